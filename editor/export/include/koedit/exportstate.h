// What an export of the timeline holds while the converter runs: the
// engine, the DV frame and picture buffers, the audio ring that is filled a
// second of frames at a time, and the audio collected for mpgout. The
// converters' callbacks are plain functions: they reach the one running
// export through ExportState::Current().
#pragma once

#include "media/enginemessages.h"
#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMltAvi;

namespace koedit {

constexpr DWORD kAudioRingSamples = 49000;     // 196000 bytes of 16-bit stereo
constexpr DWORD kCollectedAudioBytes = 196000; // mpgout's audio buffer

// A frame the export could not render or decode: the clip the timeline has
// there (empty: none) and why; an Ok cause when every frame was made.
struct ExportReadFailure {
    std::string clip;
    EngineResult cause;
};

class ExportState {
public:
    // The engine's audio at rate for the length of the export; the state is
    // the current one until it goes.
    ExportState(CMltAvi& engine, bool pal, LONG rate);
    ~ExportState();
    ExportState(const ExportState&) = delete;
    ExportState& operator=(const ExportState&) = delete;

    static ExportState* Current();

    // Stereo samples of frames at rate: the audio of the timeline's frames.
    static DWORD SamplesFor(DWORD frames, LONG rate, bool pal);
    // The rate the engine mixes at: 32 kHz as 16-bit stereo.
    static LONG EngineAudioMode(LONG rate) { return rate == 32000 ? 32016 : rate; }

    DWORD TotalFrames() const { return totalFrames_; }
    // A new rate chosen by the converter: the engine mixes at it, the audio
    // limit follows.
    void SetRate(LONG rate);
    DWORD AudioLimit() const { return audioLimit_; }

    // The frame rendered as DV into the frame buffer and decoded as YUY2
    // 720 x lines; null when the engine cannot render it.
    const BYTE* Picture(DWORD frame);
    // The first frame that could not be rendered or decoded, kept as the
    // reason a failed export ended.
    const ExportReadFailure& ReadFailure() const { return readFailure_; }
    // The DV frame Picture rendered last.
    const BYTE* RenderedFrame() const { return dv_.data(); }
    // mpgout's form: rendered into dv, its audio collected, decoded at half
    // size as UYVY into picture (720 bytes a line).
    bool HalfPicture(DWORD frame, BYTE* picture, BYTE* dv);
    // The audio collected since the last call into buffer (at most
    // kCollectedAudioBytes, whole samples); the bytes copied.
    DWORD TakeCollectedAudio(BYTE* buffer);
    // Sequential reads of the timeline's audio: at most count samples, none
    // at or past the audio limit; never more than the ring holds at once.
    DWORD ReadAudio(DWORD position, DWORD count, std::int16_t* samples);

private:
    void Refill();
    // The frame rendered as DV into dv; a failure is kept.
    bool Render(DWORD frame, BYTE* dv);
    // dv decoded into picture in format; a failure is kept.
    bool Decode(DWORD frame, const BYTE* dv, const BITMAPINFOHEADER& format, BYTE* picture);
    void KeepFailure(DWORD frame, EngineResult cause);

    CMltAvi& engine_;
    bool pal_;
    LONG rate_;
    DWORD totalFrames_;
    DWORD audioLimit_ = 0;
    std::vector<BYTE> dv_;
    std::vector<BYTE> picture_;
    std::vector<std::int16_t> ring_;
    DWORD ringFill_ = 0;
    DWORD ringRead_ = 0;
    DWORD nextAudioFrame_ = 0;
    std::vector<BYTE> collected_;
    std::vector<std::int16_t> frameAudio_;
    LONG savedAudioMode_;
    BOOL savedExportFrames_;
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    ExportReadFailure readFailure_;
};

} // namespace koedit
