// RtTitleClip: a title or colour matte on the timeline, a still picture.
// The host renders the clip once into a 32-bit RGB picture; the module
// converts it to YUY2 with a 16-bit alpha plane for the transparency kind
// the title is composited under, finds the rectangle of its visible pixels
// and keeps the result in the title cache, shared by every title with an
// equal key. Rendering a frame is then a copy.
#pragma once

#include "rtobject.h"
#include "titlecache.h"

#include <memory>
#include <vector>

// One half of an entry's conversion (field render job 4): RGB lines
// h x H/2 .. h x H/2 + H/2 - 1 (bottom-up) into picture and alpha lines.
void ConvertTitleHalf(TitleCacheEntry& entry, int half);
// The rectangle of the visible pixels: left and right on 4 pixels, top and
// bottom on 2 lines, right and bottom exclusive; (0, 0, 4, 2) when none.
RtRect TitleBoundingBox(const std::vector<WORD>& alpha, LONG width, LONG height);
// Every cached title is rendered again at its next build.
void InvalidateTitles(RtTitleCache& cache);

class RtTitleClip final : public RtObject {
public:
    RtTitleClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, LONG keyMode, LONG reverse,
                LONG layerFlag);
    ~RtTitleClip() override;

    BOOL IsSameAs(const RtObject* other) const override;
    BOOL HasAlpha() const override { return entry_ && entry_->transparent; }
    RtRect GetRect() const override;
    const WORD* GetAlphaPlane() const override { return entry_ ? entry_->alpha.data() : nullptr; }
    BOOL IsPlainSource() const override { return TRUE; }
    LONG GetHoldLength(LONG frame) const override { return start_ + length_ - frame; }
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    BOOL IsDirectVideo() const override { return TRUE; }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    const TitleCacheEntry* Entry() const { return entry_; }
    // The cached YUY2 picture (the frame's size), none without an entry.
    BYTE* Picture() const { return entry_ ? entry_->picture.data() : nullptr; }

private:
    RtTitleClip(const RtTitleClip& from);
    // The entry of the key, rendered by the host and converted when new or
    // invalidated; none when the host gives no picture.
    TitleCacheEntry* Acquire(const HostMediaClip& clip);

    BOOL titleFlag_ = FALSE;
    TitleKey key_;
    TitleCacheEntry* entry_ = nullptr;
};
