// DvAudioPlayer: the sound of DV frames on the computer's own output while
// the board plays them, one frame per buffer through waveOut. 34 buffers of
// 8000 bytes (more than a second), a count of buffers queued and a count of
// buffers played (raised on the audio thread) so that callers can keep the
// sound in step with the board. One player per process.
#pragma once

#include "platform/wintypes.h"
#include "waveout.h"

#include <cstdint>

constexpr int kDvAudioBuffers = 34;
constexpr DWORD kDvAudioBufferBytes = 8000;
// The rate the device opens at when none was asked for: idle, between plays.
constexpr LONG kDvAudioIdleRate = 32000;

// The number of buffers prepared, 0 on failure, 1 when already open. Rate 0
// reopens at the rate last opened with (kDvAudioIdleRate when none).
UINT DvAudioOutOpen(DWORD_PTR callbackValue, LONG rate, WORD channels, WORD bits);
void DvAudioOutClose();
// Queues one frame's audio; the first frame queued with start set starts the
// sound. False when closed or every buffer is in the device (the frame is
// dropped). A frame at another rate reopens the device at that rate.
bool DvAudioOutQueueFrame(bool pal, const BYTE* frame, bool start);
BYTE* DvAudioOutBuffer(int i);
int DvAudioOutRestart();
void DvAudioOutReset();
bool DvAudioOutIsOpen();
// The rate the open device plays at; 0 when closed.
LONG DvAudioOutRate();
DWORD DvAudioOutPlayedCount();
DWORD DvAudioOutQueuedCount();
void DvAudioOutCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// A frame's audio as interleaved 16-bit stereo (room for 2000 pairs): the
// sample count, and the rate (0 without audio).
LONG ExtractDvFrameAudio(BOOL pal, const BYTE* frame, LONG* rateOut, std::int16_t* samplesOut);
std::int16_t DvAudio12To16(WORD code);
