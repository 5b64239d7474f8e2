// waveOut: PCM output as the programs use the Windows wave output, over
// SDL2's audio (which also runs with its dummy or disk driver where there is
// no sound card: SDL_AUDIODRIVER=dummy, or disk with SDL_DISKAUDIOFILE).
//
// A device plays the buffers written to it in order; each one returns to the
// caller with WHDR_DONE set and, with CALLBACK_FUNCTION, a WOM_DONE call on
// the audio thread. The callback must not call back into waveOut. A device
// starts playing when opened; waveOutPause holds it, waveOutRestart resumes.
#pragma once

#include "platform/timer.h"
#include "platform/wintypes.h"

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
// With WAVE_FORMAT_QUERY, waveOutOpen only says whether the format plays.
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// (device, message, instance, first parameter: the WAVEHDR for WOM_DONE, 0).
using WaveOutProc = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

struct WAVEOUTCAPS {
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};

// One device (SDL's default output) when SDL's audio can start, else none.
UINT waveOutGetNumDevs();
// The device's name and stereo channels; WAVE_MAPPER or device 0.
MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT size);

// One device: the wave mapper (WAVE_MAPPER) or device 0. PCM of 1 or 2
// channels, 8 or 16 bits. flags: a callback kind, or WAVE_FORMAT_QUERY.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Stops the output and returns every queued buffer as done.
MMRESULT waveOutReset(HWAVEOUT device);

// The simple sound call. Nothing in the suite plays sounds through it, so
// only its stop form is offered: a null sound gives TRUE, any other FALSE.
BOOL sndPlaySound(const char* sound, UINT flags);
