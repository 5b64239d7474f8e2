/*
 * Plays PCM through the Windows wave output from a ring of reused buffers. The constructor probes
 * the devices, OpenDevice allocates the ring, WriteBuffer fills a slot and SubmitBuffers queues
 * slots in order, numbering them by a running count. The completion callback stores that number,
 * which LastCompleted returns. Fill a buffer before submitting it, since submission sends whatever
 * the slot holds.
 */
#include "waveringplayer.h"

#include <algorithm>
#include <cstring>

WAVEFORMATEX MakeWaveFormat(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    // Bits round up to whole bytes: stereo at 16 bits gives 4 bytes per block, so 48000 Hz needs
    // 192000 bytes a second.
    format.nBlockAlign = static_cast<WORD>(channels * ((bits + 7) / 8));
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    format.cbSize = 0;
    return format;
}

namespace {

UINT DeviceId(int index) { return index == 0 ? WAVE_MAPPER : static_cast<UINT>(index - 1); }

} // namespace

WaveRingPlayer::WaveRingPlayer()
{
    deviceCount_ = waveOutGetNumDevs();
    caps_.resize(deviceCount_ + 1);
    flags_.resize(deviceCount_ + 1);
    for (UINT i = 0; i <= deviceCount_; ++i) {
        waveOutGetDevCaps(DeviceId(static_cast<int>(i)), &caps_[i], sizeof(WAVEOUTCAPS));
        // WAVE_FORMAT_QUERY asks without opening the device. One refused rate sets the bit, and
        // OpenDevice then turns the index down for every format.
        for (DWORD rate : {32000u, 44100u, 48000u}) {
            const WAVEFORMATEX format = MakeWaveFormat(rate, 2, 16);
            if (waveOutOpen(nullptr, DeviceId(static_cast<int>(i)), &format, 0, 0, WAVE_FORMAT_QUERY) !=
                MMSYSERR_NOERROR)
                flags_[i] |= 1;
        }
    }
}

// A virtual call from a destructor runs this class's own CloseDevice, not an override.
WaveRingPlayer::~WaveRingPlayer() { CloseDevice(); }

// Runs while waveOutReset may be waiting with lock_ held, so it must not take the lock; the atomic
// is all it writes.
void WaveRingPlayer::OnDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message != WOM_DONE)
        return;
    auto* player = reinterpret_cast<WaveRingPlayer*>(instance);
    player->lastCompleted_ = static_cast<int>(reinterpret_cast<WAVEHDR*>(param1)->dwUser);
}

BOOL WaveRingPlayer::OpenDevice(int index, const WAVEFORMATEX* format, int bufferCount)
{
    std::lock_guard hold(lock_);
    // Refuses a second open while a ring exists, and also refuses the mapper when the computer has
    // no wave device.
    if (caps_.empty() || index < 0 || static_cast<UINT>(index) >= deviceCount_ + 1 || (flags_[index] & 1) ||
        !format || output_ || !headers_.empty() || deviceCount_ == 0 || bufferCount <= 0)
        return FALSE;
    if (waveOutOpen(&output_, DeviceId(index), format, reinterpret_cast<DWORD_PTR>(&OnDone),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        output_ = nullptr;
        return FALSE;
    }
    format_ = *format;
    lastCompleted_ = -1;
    submitted_ = 0;
    blocks_.assign(bufferCount, std::vector<char>(kBufferBytes, 0));
    // The output keeps pointers to these headers and blocks, so neither vector may be resized
    // until the device is closed.
    headers_.assign(bufferCount, WAVEHDR{});
    for (int i = 0; i < bufferCount; ++i)
        headers_[i].lpData = blocks_[i].data();
    return TRUE;
}

BOOL WaveRingPlayer::CloseDevice()
{
    std::lock_guard hold(lock_);
    if (!output_)
        return FALSE;
    // Reset returns the queued buffers first; a header still queued cannot be unprepared, and
    // waveOutClose fails while buffers are playing.
    waveOutReset(output_);
    for (WAVEHDR& header : headers_)
        if (header.dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(output_, &header, sizeof header);
    // On failure the handle and ring stay, so the call can be repeated.
    if (waveOutClose(output_) != MMSYSERR_NOERROR)
        return FALSE;
    output_ = nullptr;
    headers_.clear();
    blocks_.clear();
    lastCompleted_ = -1;
    submitted_ = 0;
    return TRUE;
}

BOOL WaveRingPlayer::ResetDevice()
{
    std::lock_guard hold(lock_);
    if (!output_)
        return FALSE;
    const bool reset = waveOutReset(output_) == MMSYSERR_NOERROR;
    // Set after the reset, whose callbacks for the returned buffers would otherwise overwrite the
    // -1. Numbering starts again at 0.
    lastCompleted_ = -1;
    submitted_ = 0;
    for (WAVEHDR& header : headers_) {
        if (header.dwFlags & WHDR_DONE) {
            waveOutUnprepareHeader(output_, &header, sizeof header);
            header.dwFlags = 0;
        }
    }
    return reset;
}

int WaveRingPlayer::WriteBuffer(int index, const void* data, int bytes)
{
    std::lock_guard hold(lock_);
    if (index < 0 || !data || bytes < 0 || !output_ || headers_.empty())
        return 0;
    // The check above keeps negative indexes out of this unsigned modulo. With 4 buffers, index 9
    // is slot 1.
    WAVEHDR& header = headers_[index % headers_.size()];
    const DWORD n = std::min<DWORD>(static_cast<DWORD>(bytes), kBufferBytes);
    std::memcpy(header.lpData, data, n);
    header.dwBufferLength = n;
    return static_cast<int>(n);
}

int WaveRingPlayer::SubmitBuffers(int upTo)
{
    std::lock_guard hold(lock_);
    if (!output_)
        return -1;
    // upTo is a running total since opening or reset, not a number to add: with 4 submitted, 6
    // queues two more.
    while (submitted_ < upTo) {
        WAVEHDR& header = headers_[submitted_ % headers_.size()];
        if (header.dwFlags & WHDR_DONE)
            waveOutUnprepareHeader(output_, &header, sizeof header);
        // The next slot in order is still playing or queued. The result is 0 even if this call has
        // already queued others.
        if ((header.dwFlags & WHDR_PREPARED) && !(header.dwFlags & WHDR_DONE))
            return 0;
        // Stores the running number, not the slot, so the callback can report progress beyond one
        // turn of the ring.
        header.dwUser = static_cast<DWORD_PTR>(submitted_);
        header.dwFlags = 0;
        if (waveOutPrepareHeader(output_, &header, sizeof header) != MMSYSERR_NOERROR ||
            waveOutWrite(output_, &header, sizeof header) != MMSYSERR_NOERROR)
            break;
        ++submitted_;
    }
    return submitted_;
}

int WaveRingPlayer::LastCompleted() { return lastCompleted_; }

int WaveRingPlayer::DeviceSlots() { return static_cast<int>(deviceCount_ + 1); }
