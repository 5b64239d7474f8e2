/*
 * Plays the sound of DV frames through one waveOut device whose state lives in g_player.
 * DvAudioOutOpen prepares a ring of buffers and leaves the device paused. DvAudioOutQueueFrame
 * lets ExtractDvFrameAudio decode a frame straight into the next buffer, reopens the device if the
 * frame's rate differs, and queues the buffer. The callback counts finished buffers, and queued
 * minus played shows whether the ring has room. The callback touches nothing but that atomic
 * count; the rest of the state has no lock, so the other functions must not run at the same time.
 */
#include "media/audioplayer.h"

#include "media/dvaudio.h"
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr LONG kMaxSamples = kMaxFrameSamples;

struct Player {
    HWAVEOUT device = nullptr;
    BYTE buffers[kDvAudioBuffers * kDvAudioBufferBytes] = {};
    WAVEHDR headers[kDvAudioBuffers] = {};
    int prepared = 0;
    int next = 0;
    DWORD queued = 0;
    // Atomic because the driver's callback may raise it on another thread while
    // DvAudioOutQueueFrame reads it.
    std::atomic<DWORD> played{0};
    LONG rate = 0;
    LONG openRate = 0; // the rate the open device plays at
    std::int16_t lastGood[2] = {};
    // Room for three bytes a sample: a 12-bit pair packs both channels into three bytes of
    // half[0], while 16-bit sound takes two bytes a sample from each half.
    BYTE half[2][3 * kMaxSamples] = {};
};

Player g_player;

} // namespace

std::int16_t DvAudio12To16(WORD code) { return Expand12BitSample(code); }

// Returns the samples per channel, or 0 with a rate of 0 when no source pack can be decoded. It
// works in the player's scratch halves even with no device open, and out needs room for two values
// a sample.
LONG ExtractDvFrameAudio(BOOL pal, const BYTE* frame, LONG* rateOut, std::int16_t* out)
{
    const DvFrameGeometry& geometry = StandardGeometry(pal);
    *rateOut = 0;
    const BYTE* pack = FirstAauxSourcePack(frame, geometry.sequences);
    int code;
    LONG n;
    if (!pack || !DecodeAauxSource(pack, code, n, geometry))
        return 0;
    const BYTE* first = AauxSourcePack(frame, 0);
    const bool twelveBit = (first[0] == 0x50 && (first[4] & 0x07) == 1) || (code == 2 && (pack[4] & 0x07) == 1);
    const int pairing = (pack[2] >> 5) & 0x03;
    const int mode = pack[2] & 0x0F;
    const bool mono = pairing == 1 && mode == 1;
    // Both outputs then carry the sum: 30000 + 10000 is clamped to 32767.
    const bool summed = pairing == 0 && mode == 2;

    Player& p = g_player;
    DeshuffleFrameAudio(frame, geometry.sequences, twelveBit, n, twelveBit ? 0 : n, p.half[0], p.half[1]);
    for (LONG j = 0; j < n; ++j) {
        std::int16_t a;
        std::int16_t b;
        if (twelveBit) {
            WORD left;
            WORD right;
            GetPairSlot(p.half[0] + 3 * j, left, right);
            a = DvAudio12To16(left);
            b = DvAudio12To16(right);
        } else {
            a = GetBigEndianSample(p.half[0] + 2 * j);
            b = GetBigEndianSample(p.half[1] + 2 * j);
        }
        if (mono) {
            b = a;
        } else if (summed) {
            // Saturated, and never the invalid marker itself.
            a = b = (a == kInvalidSample || b == kInvalidSample)
                        ? kInvalidSample
                        : static_cast<std::int16_t>(std::clamp<LONG>(LONG(a) + b, -32767, 32767));
        }
        // lastGood outlives the call, so a bad sample at a frame's start can fall back on the
        // frame before.
        out[2 * j] = GoodSample(a, p.lastGood[0]);
        out[2 * j + 1] = GoodSample(b, p.lastGood[1]);
    }
    *rateOut = AudioRateOfCode(code);
    return n;
}

// Returns the number of buffers prepared, 0 on failure, or 1 with nothing changed if the device is
// already open.
UINT DvAudioOutOpen(DWORD_PTR callbackValue, LONG rate, WORD channels, WORD bits)
{
    Player& p = g_player;
    if (p.device)
        return 1;
    p.queued = 0;
    p.played = 0;
    p.next = 0;
    p.lastGood[0] = p.lastGood[1] = 0;
    if (rate != 0)
        p.rate = rate;
    else
        rate = p.rate != 0 ? p.rate : kDvAudioIdleRate;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;

    sndPlaySound(nullptr, 0);
    if (waveOutOpen(&p.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&DvAudioOutCallback), callbackValue,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        p.device = nullptr;
        return 0;
    }
    p.prepared = 0;
    for (int i = 0; i < kDvAudioBuffers; ++i) {
        WAVEHDR& h = p.headers[i];
        h = WAVEHDR{};
        h.lpData = reinterpret_cast<char*>(p.buffers + i * kDvAudioBufferBytes);
        h.dwBufferLength = kDvAudioBufferBytes;
        if (waveOutPrepareHeader(p.device, &h, sizeof h) != MMSYSERR_NOERROR)
            break;
        ++p.prepared;
    }
    // One buffer cannot play while another fills, so fewer than two counts as failure. The pause
    // lets frames queue up before sound starts.
    if (p.prepared > 1) {
        waveOutPause(p.device);
        p.openRate = rate;
        return static_cast<UINT>(p.prepared);
    }
    DvAudioOutClose();
    return 0;
}

void DvAudioOutClose()
{
    Player& p = g_player;
    if (!p.device)
        return;
    // The reset takes the buffers back from the driver; a header still queued cannot be
    // unprepared.
    waveOutReset(p.device);
    for (int i = p.prepared - 1; i >= 0; --i)
        waveOutUnprepareHeader(p.device, &p.headers[i], sizeof(WAVEHDR));
    const DWORD start = timeGetTime();
    for (;;) {
        if (waveOutClose(p.device) == MMSYSERR_NOERROR) {
            p.device = nullptr;
            p.rate = 0;
            p.openRate = 0;
            return;
        }
        if (timeGetTime() - start >= 1000)
            return;
        Sleep(1);
    }
}

bool DvAudioOutQueueFrame(bool pal, const BYTE* frame, bool start)
{
    Player& p = g_player;
    // With 8 buffers prepared, 12 queued and 4 played, the ring is full. The unsigned difference
    // stays right when the counters wrap.
    if (!p.device || p.queued - p.played.load() >= static_cast<DWORD>(p.prepared))
        return false;
    LONG rate = 0;
    BYTE* buffer = DvAudioOutBuffer(p.next);
    const LONG samples = ExtractDvFrameAudio(pal, frame, &rate, reinterpret_cast<std::int16_t*>(buffer));
    // Reopening sets next to 0, so the samples already decoded move to buffer 0. The old pointer
    // still holds, as the buffers are part of g_player and opening does not clear them.
    if (samples != 0 && rate != p.rate) {
        DvAudioOutClose();
        if (DvAudioOutOpen(0, rate, 2, 16) == 0)
            return false;
        std::memmove(DvAudioOutBuffer(0), buffer, static_cast<std::size_t>(samples) * 4);
    }
    WAVEHDR& h = p.headers[p.next];
    // Four bytes per stereo 16-bit sample: 1920 samples make 7680 bytes.
    h.dwBufferLength = static_cast<DWORD>(samples) * 4;
    if (waveOutWrite(p.device, &h, sizeof h) != MMSYSERR_NOERROR)
        return false;
    if (start && p.queued == 0)
        waveOutRestart(p.device);
    ++p.queued;
    p.next = (p.next + 1) % p.prepared;
    return true;
}

BYTE* DvAudioOutBuffer(int i) { return g_player.buffers + i * kDvAudioBufferBytes; }

int DvAudioOutRestart()
{
    if (g_player.device)
        waveOutRestart(g_player.device);
    return 1;
}

void DvAudioOutReset()
{
    if (g_player.device)
        waveOutReset(g_player.device);
}

bool DvAudioOutIsOpen() { return g_player.device != nullptr; }

LONG DvAudioOutRate() { return g_player.device ? g_player.openRate : 0; }

DWORD DvAudioOutPlayedCount() { return g_player.played.load(); }

DWORD DvAudioOutQueuedCount() { return g_player.queued; }

void DvAudioOutCallback(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (message == WOM_DONE)
        ++g_player.played;
}
