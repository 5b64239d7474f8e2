/*
 * Implements the waveOut calls of the Windows multimedia API on SDL audio devices. waveOutOpen
 * builds a device record and starts its SDL stream; waveOutWrite queues the caller's own headers,
 * and Fill, on SDL's audio thread, copies their bytes out and hands finished ones back with
 * WHDR_DONE and a WOM_DONE message. A header is prepared, written, returned and then unprepared,
 * in that order. The open handles sit in a set with its own mutex, apart from the device lock that
 * guards the queues.
 */
#include "waveout.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

struct WaveOutDevice {
    SDL_AudioDeviceID id = 0;
    WaveOutProc callback = nullptr;
    DWORD_PTR instance = 0;
    BYTE silence = 0;
    // Guarded by SDL's device lock, which the audio callback runs under.
    std::deque<WAVEHDR*> queue;
    DWORD played = 0; // bytes of the first queued buffer already played
};

namespace {

std::mutex g_devicesLock;
std::set<HWAVEOUT> g_devices;

// Looks the pointer up without dereferencing it, so a null, unknown or already closed handle is
// refused before its fields are read.
bool Valid(HWAVEOUT device)
{
    std::lock_guard<std::mutex> lock(g_devicesLock);
    return g_devices.count(device) != 0;
}

// The callback runs on the calling thread: SDL's audio thread, with the device lock held, when
// called from Fill, and the application's own thread from open, close and reset.
void Notify(HWAVEOUT device, UINT message, WAVEHDR* header)
{
    if (device->callback)
        device->callback(device, message, device->instance, reinterpret_cast<DWORD_PTR>(header), 0);
}

// The other flags survive, WHDR_PREPARED among them, so a returned header can be written again
// without a new prepare.
void ReturnBuffer(WAVEHDR* header)
{
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

// SDL's audio thread: fills the stream from the queued buffers, silence
// where there are none.
void Fill(void* user, Uint8* stream, int length)
{
    auto* device = static_cast<WaveOutDevice*>(user);
    int done = 0;
    while (done < length && !device->queue.empty()) {
        WAVEHDR* header = device->queue.front();
        // With a 4096-byte stream and two 6000-byte buffers, the first call takes 4096 bytes and
        // leaves played at 4096. The second takes the remaining 1904, returns that buffer and goes
        // on with 2192 from the next, so there is no gap between them.
        const DWORD left = header->dwBufferLength - device->played;
        const DWORD take = std::min<DWORD>(left, static_cast<DWORD>(length - done));
        std::memcpy(stream + done, header->lpData + device->played, take);
        done += static_cast<int>(take);
        device->played += take;
        // A zero-length buffer gets here at once with nothing copied. The header leaves the queue
        // and loses WHDR_INQUEUE before the message, because the callback may pass the same header
        // to waveOutWrite, which refuses one still in the queue.
        if (device->played == header->dwBufferLength) {
            device->queue.pop_front();
            device->played = 0;
            ReturnBuffer(header);
            Notify(device, WOM_DONE, header);
        }
    }
    std::memset(stream + done, device->silence, static_cast<std::size_t>(length - done));
}

} // namespace

UINT waveOutGetNumDevs()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    // SDL counts subsystem initialisations, so this undoes just the probe above and leaves devices
    // that are already open running.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1;
}

MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT size)
{
    if (!caps || size < sizeof(WAVEOUTCAPS))
        return MMSYSERR_INVALPARAM;
    if ((deviceId != WAVE_MAPPER && deviceId != 0) || waveOutGetNumDevs() == 0)
        return MMSYSERR_BADDEVICEID;
    *caps = {};
    // The structure was zeroed and the last byte is left out of the copy, so the name stays
    // terminated even if it is cut.
    std::strncpy(caps->szPname, deviceId == WAVE_MAPPER ? "Wave Mapper" : "SDL audio", sizeof caps->szPname - 1);
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* out, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    // A query needs no out pointer: it returns after the format checks, before SDL is touched.
    const bool query = flags == WAVE_FORMAT_QUERY;
    if ((!out && !query) || !format)
        return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_NULL && flags != CALLBACK_FUNCTION && !query)
        return MMSYSERR_INVALFLAG;
    const WORD bits = format->wBitsPerSample;
    // The block size must agree with the other fields: 2 channels of 16 bits need 2 * 16 / 8 = 4.
    if (format->wFormatTag != WAVE_FORMAT_PCM || (format->nChannels != 1 && format->nChannels != 2) ||
        (bits != 8 && bits != 16) || format->nSamplesPerSec == 0 || format->nSamplesPerSec > 192000 ||
        format->nBlockAlign != format->nChannels * bits / 8)
        return WAVERR_BADFORMAT;
    if (query)
        return MMSYSERR_NOERROR;
    // A successful open keeps this SDL reference until waveOutClose; a failed device open gives it
    // back below.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return MMSYSERR_NODRIVER;

    auto* device = new WaveOutDevice;
    device->callback = flags == CALLBACK_FUNCTION ? reinterpret_cast<WaveOutProc>(callback) : nullptr;
    device->instance = instance;
    // 8-bit samples are unsigned with their midpoint at 0x80, 16-bit ones are signed around 0.
    device->silence = bits == 8 ? 0x80 : 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format->nSamplesPerSec);
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format->nChannels);
    want.samples = 1024;
    want.callback = Fill;
    want.userdata = device;
    SDL_AudioSpec have{};
    // SDL converts to what the hardware takes: the buffers stay in our format.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NODRIVER;
    }
    {
        std::lock_guard<std::mutex> lock(g_devicesLock);
        g_devices.insert(device);
    }
    *out = device;
    // SDL opens devices paused. The handle is registered and stored first, so the callback can
    // already use it, and playback starts last, so WOM_OPEN comes before Fill can run.
    Notify(device, WOM_OPEN, nullptr);
    SDL_PauseAudioDevice(device->id, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    SDL_LockAudioDevice(device->id);
    const bool busy = !device->queue.empty();
    SDL_UnlockAudioDevice(device->id);
    if (busy)
        return WAVERR_STILLPLAYING;
    {
        std::lock_guard<std::mutex> lock(g_devicesLock);
        g_devices.erase(device);
    }
    // SDL's close waits for a running audio callback to finish, so Fill can't touch the record
    // when it is deleted below. It must stay ahead of the delete.
    SDL_CloseAudioDevice(device->id);
    Notify(device, WOM_CLOSE, nullptr);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    // Null data is accepted only for an empty buffer.
    if (!header || size != sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength != 0))
        return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & WHDR_DONE) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR) || (header->dwFlags & WHDR_INQUEUE))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // Flagged before queueing: once the lock is released the audio thread may finish the buffer,
    // and setting flags after that would wipe out its WHDR_DONE.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    SDL_LockAudioDevice(device->id);
    device->queue.push_back(header);
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT device)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    // Only stops the audio callback. The queue and the position in its first buffer stay, and
    // waveOutWrite still takes buffers.
    SDL_PauseAudioDevice(device->id, 1);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT device)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    SDL_PauseAudioDevice(device->id, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device)
{
    if (!Valid(device))
        return MMSYSERR_INVALHANDLE;
    SDL_LockAudioDevice(device->id);
    // The headers are copied out so that their messages can be sent after the unlock, in queue
    // order, without holding up the audio thread while the callback runs.
    std::vector<WAVEHDR*> returned(device->queue.begin(), device->queue.end());
    device->queue.clear();
    device->played = 0;
    for (WAVEHDR* header : returned)
        ReturnBuffer(header);
    SDL_UnlockAudioDevice(device->id);
    for (WAVEHDR* header : returned)
        Notify(device, WOM_DONE, header);
    return MMSYSERR_NOERROR;
}

BOOL sndPlaySound(const char* sound, UINT)
{
    // Only a null sound, the request to stop playing, reports success; a named one returns FALSE
    // and plays nothing.
    return sound == nullptr;
}
