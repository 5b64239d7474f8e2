// RtSpeedClip: a DV clip played at another speed. From a magnitude of 2 on
// it reads one source frame per output frame through the prefetch and the
// decode streams; below that it places each output field between source
// fields (in half frames, with a fraction in 1/8192), keeps the last four
// decoded source frames and builds the field by copying, interpolating or
// blending source fields on the field render pair (job 7).
#pragma once

#include "fileclip.h"

#include <array>

// One output field's recipe: a source field is the even (parity 0) or odd
// (1) lines of a picture, shifted up one line when its row k is picture
// line 2k + parity - 2.
struct RtFieldSource {
    const BYTE* picture = nullptr;
    int parity = 0;
    bool shifted = false;
};
enum class RtFieldOp { kCopy, kInterpolate, kBlend };
struct RtFieldRecipe {
    RtFieldOp op = RtFieldOp::kCopy;
    RtFieldSource own;   // copied, or blended toward the other
    RtFieldSource other; // interpolated, or blended in by weight (1/8192)
    int weight = 0;
};
// The plain routines round through the line pair's sum, the vector ones
// average the other field's lines first and floor.
enum class RtSpeedVariant { kPlain, kVector };
struct RtSpeedJob {
    BYTE* output;
    LONG lineBytes;
    LONG height;
    std::array<RtFieldRecipe, 2> fields; // by output field: even lines, odd lines
    RtSpeedVariant variant;
};
void SpeedField(const RtSpeedJob& job, int field);

class RtSpeedClip final : public RtFileClip {
public:
    RtSpeedClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, DWORD clipFlags);
    ~RtSpeedClip() override;

    LONG TrimStart(LONG frame) override;
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void ChangeSegment() override { DropCache(); }
    void EndRender() override { DropCache(); }
    BOOL IsDirectVideo() const override { return FALSE; }
    BOOL IsDirectDv() const override { return TRUE; }
    LONG DirectDvMask() const override { return !SkipsPreread(); }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    BOOL IsSpeedClip() const override { return TRUE; }
    double GetSpeed() const override { return speed_; }
    LONG ReadDvFrame(LONG frame, BYTE* buffer) override;
    LONG GetDvFrame(LONG, BYTE*) override { return 0; }
    BOOL SkipsPreread() const override { return speed_ > -2 && speed_ < 2; }

    struct FieldPosition {
        LONG position; // in source half frames: 2 x frame + 1 for its even lines
        LONG fraction; // 0..8191
    };
    // The even lines' field and the odd lines' field of a frame.
    std::array<FieldPosition, 2> FieldPositions(LONG frame) const;
    // Source frames decoded for the cache so far.
    LONG Decodes() const { return decodes_; }

private:
    RtSpeedClip(const RtSpeedClip& from, RtSegment* segment);
    const BYTE* FetchCachedFrame(LONG n);
    // The output picture's two fields from the cached source frames.
    void RenderFields(LONG frame, BYTE* picture);
    void DropCache();

    double speed_ = 1.0;
    double base_ = 0.0;
    struct CacheEntry {
        BYTE* picture = nullptr;
        LONG frame = -1;
    };
    std::array<CacheEntry, 4> cache_{};
    LONG decodes_ = 0;
};
