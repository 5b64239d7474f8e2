/*
 * Feeds an export with the timeline's pictures and sound, read from the engine frame by frame. For
 * a picture, Render has the engine write the DV frame and Decode turns it into the requested
 * format; both report to KeepFailure. Sound goes two ways: HalfPicture gathers a frame's audio
 * until TakeCollectedAudio empties it, while ReadAudio draws on a ring that Refill loads in
 * timeline order. The constructor switches the engine and the global output modes to export, and
 * the destructor puts the saved modes back, so the state has to outlive the run it serves.
 */
#include "koedit/exportstate.h"

#include "media/dvglobals.h"
#include "media/mltavi.h"
#include "zrsoftdv.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace koedit {

namespace {
ExportState* g_current = nullptr;
}

struct ExportState::Decoder {
    zrsoftdv::DvDecoder dv;
};

ExportState::ExportState(CMltAvi& engine, bool pal, LONG rate)
    : engine_(engine), pal_(pal), rate_(rate), totalFrames_(static_cast<DWORD>(engine.GetFrameCount())),
      dv_(pal ? 144000 : 120000), picture_(1440 * (pal ? 576 : 480)), ring_(2 * kAudioRingSamples),
      frameAudio_(2 * kMaxFrameSamples), savedAudioMode_(GetOutputAudioMode()),
      savedExportFrames_(SetExportFrameMode(FALSE)), decoder_(std::make_unique<Decoder>())
{
    engine_.PrepareSequenceRun();
    SetRate(rate);
    g_current = this;
}

ExportState::~ExportState()
{
    engine_.SetClipsExportMode(0, 0);
    SetOutputAudioMode(savedAudioMode_);
    SetExportFrameMode(savedExportFrames_);
    g_current = nullptr;
}

ExportState* ExportState::Current() { return g_current; }

// Multiplies in 64 bits before dividing, so the fraction is cut once for the whole length: 30 NTSC
// frames at 48000 give 48048 samples, where 30 single frames of 1601 would give 48030.
DWORD ExportState::SamplesFor(DWORD frames, LONG rate, bool pal)
{
    const std::uint64_t r = static_cast<std::uint64_t>(rate);
    return static_cast<DWORD>(pal ? frames * r / 25 : frames * r * 1001 / 30000);
}

void ExportState::SetRate(LONG rate)
{
    rate_ = rate;
    SetOutputAudioMode(EngineAudioMode(rate));
    engine_.SetClipsExportMode(2, rate);
    audioLimit_ = SamplesFor(totalFrames_, rate, pal_);
    // Samples still in the ring were made at the former rate, so audio starts again from the first
    // frame.
    ringFill_ = ringRead_ = nextAudioFrame_ = 0;
}

// The result points into picture_, which the next call overwrites. A frame past the end gives null
// without recording a failure.
const BYTE* ExportState::Picture(DWORD frame)
{
    if (frame >= totalFrames_ || !Render(frame, dv_.data()))
        return nullptr;
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(pal_ ? 576 : 480);
    return Decode(frame, dv_.data(), format, picture_.data()) ? picture_.data() : nullptr;
}

bool ExportState::HalfPicture(DWORD frame, BYTE* picture, BYTE* dv)
{
    // Frame 0 begins a new pass, so sound left from an earlier one is dropped.
    if (frame == 0)
        collected_.clear();
    if (frame >= totalFrames_ || !Render(frame, dv))
        return false;
    const LONG count = engine_.GetTimelineAudio(static_cast<LONG>(frame), frameAudio_.data());
    // The collection holds what mpgout's buffer holds; mpgout empties it every frame.
    const std::size_t bytes =
        std::min<std::size_t>(static_cast<std::size_t>(count) * 4,
                              kCollectedAudioBytes - std::min<std::size_t>(collected_.size(), kCollectedAudioBytes));
    const auto* audio = reinterpret_cast<const BYTE*>(frameAudio_.data());
    collected_.insert(collected_.end(), audio, audio + bytes);
    BITMAPINFOHEADER format{};
    format.biSize = ZRSOFTDV_SURFACE_HEADER;
    format.biWidth = 360;
    format.biHeight = pal_ ? 288 : 240;
    format.biPlanes = 1;
    format.biBitCount = 16;
    format.biCompression = ZRSOFTDV_UYVY;
    format.biSizeImage = 720;
    return Decode(frame, dv, format, picture);
}

bool ExportState::Render(DWORD frame, BYTE* dv)
{
    EngineResult read = engine_.ReadTimelineFrame(static_cast<LONG>(frame), dv);
    const bool ok = read.Ok();
    if (!ok)
        KeepFailure(frame, std::move(read));
    return ok;
}

bool ExportState::Decode(DWORD frame, const BYTE* dv, const BITMAPINFOHEADER& format, BYTE* picture)
{
    // The length passed is that of dv_, so a caller's own buffer must also hold a whole frame:
    // 144000 bytes for PAL, 120000 for NTSC.
    if (decoder_->dv.decode(dv, dv_.size(), format, picture) == zrsoftdv::Result::Ok)
        return true;
    KeepFailure(frame, UnusableFile(engine_.GetClipPathAt(static_cast<LONG>(frame)), kTextUnusableAvi));
    return false;
}

// Only the first failure is kept: the converter may ask again after it.
void ExportState::KeepFailure(DWORD frame, EngineResult cause)
{
    if (!readFailure_.cause)
        return;
    readFailure_ = {engine_.GetClipPathAt(static_cast<LONG>(frame)), std::move(cause)};
}

DWORD ExportState::TakeCollectedAudio(BYTE* buffer)
{
    // Rounded down to whole stereo samples of 4 bytes; 4003 bytes would give 4000, and the rest is
    // discarded with the collection.
    const std::size_t bytes = std::min<std::size_t>(collected_.size(), kCollectedAudioBytes) / 4 * 4;
    std::memcpy(buffer, collected_.data(), bytes);
    collected_.clear();
    return static_cast<DWORD>(bytes);
}

// A second of frames' audio, each frame behind the last; after the last
// frame the rest of the ring is silence.
void ExportState::Refill()
{
    ringFill_ = 0;
    ringRead_ = 0;
    const DWORD batch = pal_ ? 25 : 30;
    // Stops early unless the longest possible frame still fits. Fill and read positions count
    // stereo samples, hence the factor 2 when indexing ring_.
    for (DWORD n = 0; n < batch && nextAudioFrame_ < totalFrames_ &&
                      ringFill_ + static_cast<DWORD>(kMaxFrameSamples) <= kAudioRingSamples;
         ++n) {
        const LONG count = engine_.GetTimelineAudio(static_cast<LONG>(nextAudioFrame_++), ring_.data() + 2 * ringFill_);
        ringFill_ += static_cast<DWORD>(std::max<LONG>(count, 0));
    }
    if (nextAudioFrame_ >= totalFrames_) {
        std::fill(ring_.begin() + 2 * ringFill_, ring_.end(), 0);
        ringFill_ = kAudioRingSamples;
    }
}

// The position only bounds the request; the samples come from wherever the ring stands, so calls
// must follow one another from 0 after SetRate.
DWORD ExportState::ReadAudio(DWORD position, DWORD count, std::int16_t* samples)
{
    if (position >= audioLimit_)
        return 0;
    count = std::min(count, audioLimit_ - position);
    DWORD copied = 0;
    while (copied < count) {
        if (ringRead_ >= ringFill_) {
            Refill();
            // An empty ring before the last frame means the batch gave no samples; leaving here
            // prevents an endless loop and returns a short count.
            if (ringFill_ == 0)
                break;
        }
        const DWORD n = std::min(ringFill_ - ringRead_, count - copied);
        std::memcpy(samples + 2 * copied, ring_.data() + 2 * ringRead_, n * 4);
        ringRead_ += n;
        copied += n;
    }
    return copied;
}

} // namespace koedit
