// PCM output from a ring of fixed 8000-byte buffers on the computer's wave
// output: the monitor of the KOVA device's audio. Every operation holds the
// player's own lock; the output's completion callback only records which
// buffer came back last.
#pragma once

#include "waveout.h"

#include <atomic>
#include <mutex>
#include <vector>

// 16-bit PCM format record for rate, channels and bits.
WAVEFORMATEX MakeWaveFormat(DWORD rate, WORD channels, WORD bits);

class WaveRingPlayer {
public:
    static constexpr DWORD kBufferBytes = 8000;

    // Reads every device's capabilities and whether it takes 16-bit stereo
    // at 32000, 44100 and 48000 Hz (index 0 is the wave mapper).
    WaveRingPlayer();
    virtual ~WaveRingPlayer();
    WaveRingPlayer(const WaveRingPlayer&) = delete;
    WaveRingPlayer& operator=(const WaveRingPlayer&) = delete;

    // index 0 the wave mapper, i + 1 device i.
    virtual BOOL OpenDevice(int index, const WAVEFORMATEX* format, int bufferCount);
    virtual BOOL CloseDevice();
    virtual BOOL ResetDevice();
    // Copies at most 8000 bytes into buffer index modulo the count; the bytes.
    virtual int WriteBuffer(int index, const void* data, int bytes);
    // Hands buffers to the output until upTo have been submitted; 0 when
    // every buffer is still busy, -1 when closed, else the submitted count.
    virtual int SubmitBuffers(int upTo);
    virtual int LastCompleted();
    virtual int DeviceSlots();

private:
    static void OnDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

    HWAVEOUT output_ = nullptr;
    UINT deviceCount_ = 0;
    std::vector<WAVEOUTCAPS> caps_;
    std::vector<DWORD> flags_; // bit 0: a format was refused
    std::vector<WAVEHDR> headers_;
    std::vector<std::vector<char>> blocks_;
    std::atomic<int> lastCompleted_{-1};
    int submitted_ = 0;
    WAVEFORMATEX format_{};
    std::mutex lock_;
};
