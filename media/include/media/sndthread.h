// CSNDThread: the engine's clip object for a WAVE file (16-bit stereo PCM
// at 32, 44.1 or 48 kHz). It is a CAVIThread whose media is the
// WAVE file instead of a DV AVI: it captures the audio of the board's DV
// input into a WAVE file (also sound-activated, and deck-driven for in/out
// ranges), plays the file to the board inside generated DV frames, shows,
// steps and scrubs through it frame by frame on the board, and previews it
// on the PC's sound output. The timeline keeps one per Ex Audio file and
// reads its samples frame by frame through two read channels.
//
// Job modes of StartJob: 1 capture, 2 play to the board, 3 deck-driven
// capture of the in/out ranges, 4 scrub; bit 0x10 with a capture makes it
// sound-activated (nothing is written until a sample reaches the silence
// threshold, and the capture ends after a second of silence).
#pragma once

#include "media/avithread.h"
#include "media/wavefile.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Job mode bit: a capture waits for sound.
constexpr LONG kSoundActivatedJob = 0x10;
// The WAVE header a capture writes: RIFF, a 16-byte fmt chunk, data.
constexpr DWORD kWaveCaptureHeaderSize = 44;

class CSNDThread : public CAVIThread {
public:
    CSNDThread();
    ~CSNDThread() override;

    // ---- The job ----

    BOOL StartJob(LONG mode, const std::string& path, LONG unused, HWND ownerWindow) override;
    void Stop() override;
    void UpdateStatusText() override;

    // ---- The WAVE clip ----

    // Opens a WAVE clip; an empty path leaves the object empty (success). A
    // name that does not end in "wav", or a file that cannot be opened or
    // that this class cannot play, is refused with the engine's message and
    // that cause returned; a missing file's cause is returned untold.
    virtual EngineResult OpenWave(const std::string& path);
    virtual bool IsWaveOpen() const { return waveFile.IsOpen(); }
    // A blank DV picture of the current standard into buffer; without a
    // buffer the board shows one for a second (see the source).
    virtual void FillBlankFrame(BYTE* buffer);
    // With four-channel DV audio (32 kHz 12-bit) the second stereo pair is
    // captured instead of the first.
    virtual void UseSecondStereoPair(BOOL flag) { useSecondPair = flag; }
    // The clip is the WAVE file: the base's moves, play and scrub test this.
    BOOL IsOpen() const override { return IsWaveOpen(); }

    // Frames the WAVE data covers at the standard's nominal rate.
    LONG FrameCountOfWave() const;
    const WaveFormat& GetWaveFormat() const { return waveFormat; }
    DWORD GetWaveDataStart() const { return waveDataStart; }
    DWORD GetWaveDataSize() const { return waveDataSize; }

    // ---- Reading the samples ----

    // samples stereo samples of frame n into buffer through read channel 0
    // or 1 (each keeps its own position, so two places of one clip can be
    // read in step); one second is buffered per channel. Past the end of the
    // data the samples are silence; what the file does not deliver is
    // silence too, and the read's cause is returned.
    EngineResult GetWaveAudio(LONG channel, LONG n, LONG samples, std::int16_t* buffer)
    {
        return ReadWaveAudio(channel, n, samples, buffer);
    }
    EngineResult ReadWaveAudio(LONG channel, LONG n, LONG samples, std::int16_t* buffer);
    // Refills a channel at frame n, or with -1 where its last read ended;
    // past the end of the data the buffer is silence. The cause when the
    // file delivers less than its data holds (its rest is then silence).
    EngineResult FillWaveBuffer(LONG channel, LONG n);
    // The next read of the channel starts afresh at the frame it asks for.
    void ResetWaveRead(LONG channel);

    // ---- Frames for the board ----

    EngineResult ReadFrame(LONG n, BYTE* buffer) override { return BuildOutputFrame(n, buffer); }
    // The blank picture, the burnt-in time code when set, and the WAVE's
    // samples of frame n in its audio blocks (silence where the file cannot
    // be read): it always makes a frame.
    EngineResult BuildOutputFrame(LONG n, BYTE* buffer);
    // The samples of frame n packed into buffer's audio blocks; the bytes
    // (samples × 4), 0 when the file could not be read.
    LONG BuildFrameAudio(LONG n, BYTE* buffer);
    void SetTimecodeBurnIn(BOOL on) { burnInTimecode = on; }

    // ---- Capture options ----

    // Level percent applied to captured audio, 100 unchanged.
    void SetLevel(DWORD percent) { level = percent; }
    DWORD GetLevel() const { return level; }
    // A sample whose magnitude reaches it counts as sound.
    void SetSilenceThreshold(std::int16_t threshold) { silenceThreshold = threshold; }
    // Frames taken from the board but not written (paused, or before the sound).
    DWORD GetSkippedFrames() const { return skippedFrames; }
    bool IsWaitingForSound() const { return waitingForSound; }

protected:
    EngineResult PrepareOutput() override;
    void ReportUnreadable(const EngineResult& cause) override;
    void FinishJob(WPARAM command, LPARAM value) override;
    void RunCaptureJob() override;
    void RunPlayJob() override { PlayWave(); }
    void ReopenCapturedClip() override { (void)OpenWave(clipPath); } // as the clip's

    // Capture building blocks, also for a capture loop of a derived class;
    // each says why it failed.
    EngineResult WriteCaptureHeader();
    // The board's refusal as HardwareInUse.
    EngineResult PrepareCapture(DWORD dataStartPosition, BOOL start);
    // One frame's audio into the second being gathered; else why not: a
    // frame without usable audio (ERROR_INVALID_DATA) or a second that
    // cannot be written. A sound-activated capture that is over sets
    // normalEnd instead.
    EngineResult CaptureFrameAudio(const BYTE* frame);
    EngineResult FlushWaveAudio();
    // Truncation after a write failure, the header, and the total-time
    // message, with the cause of the write failure or else of a failed end
    // of the file; the latter is returned.
    EngineResult FinishWaveCapture();

private:
    EngineResult ParseWaveFile();
    // The job bodies.
    void CaptureToWave();
    void DeckCapture();
    // The ring's loops writing this WAVE; pauseSkips as RingCapture's.
    RingCapture WaveRingCapture(BOOL pauseSkips);
    void PlayWave();

    // Creates the WAVE file with its header and begins (with start also
    // starts) the board's capture; says what failed.
    EngineResult BeginWaveCapture(BOOL start);
    // A frame's samples into the frame sample buffer, bytes their size;
    // else why not (the second before a change of rate is written first).
    EngineResult ExtractCapturedAudio(const BYTE* frame, LONG& bytes);

    // Members the user-interface thread reads during a capture are atomics.
    DWORD silentFrames = 0;
    std::atomic<BOOL> waitingForSound{FALSE};
    BOOL soundActivated = FALSE;
    DWORD level = 100;
    BOOL useSecondPair = FALSE;
    std::int16_t silenceThreshold = 32;
    BOOL burnInTimecode = FALSE;

    WaveFormat waveFormat;
    DWORD waveDataStart = 0;

    // Two read channels over the WAVE data, one second buffered each.
    struct WaveReadChannel {
        LONG frame = -1;     // the frame the next read continues with
        DWORD position = 0;  // file position after the last read
        std::vector<std::int16_t> buffer;
        DWORD bytes = 0;     // in the buffer
        DWORD read = 0;      // bytes of the buffer delivered
        ResamplerState resampler;
    } waveRead[2];
    DWORD waveRefillSize = 0;

    std::thread jobThread;
};
