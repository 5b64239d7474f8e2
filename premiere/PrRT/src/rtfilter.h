// RtFilterClip: a clip with a video filter of the maker that plays in real
// time because the module calls the filter's entry itself: the maker's
// video filter or the title motion filter. The child renders into a work
// picture (a title is taken from its cached picture); the filter draws its
// result into the output through a call record of picture records. Any
// other filter leaves the clip to the host.
#pragma once

#include "paramtrack.h"
#include "rtobject.h"

#include "prhost/filterrecords.h"

#include <array>

class RtFilterClip final : public RtObject {
public:
    RtFilterClip(RtContext* owner, RtSegment* segment, LONG layer, int depth, const HostFilteredClip& clip,
                 LONG keyMode, LONG reverse, LONG layerFlag);
    ~RtFilterClip() override;

    BOOL IsSameAs(const RtObject* other) const override;
    BOOL HasAlpha() const override { return child_ && child_->HasAlpha(); }
    RtRect GetRect() const override { return child_ ? child_->GetRect() : rect_; }
    const WORD* GetAlphaPlane() const override { return child_ ? child_->GetAlphaPlane() : nullptr; }
    LONG CountStreams() const override { return child_ ? child_->CountStreams() : 0; }
    void AssignStreams(RtSegment* segment) override;
    void BeginRender() override;
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void ChangeSegment() override;
    void EndRender() override;
    LONG DirectDvMask() const override { return child_ ? child_->DirectDvMask() : 0; }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    // The opacity of the even and the odd lines' field (a composite's).
    void SetOpacity(std::array<WORD, 2> pair) { pair_ = pair; }
    BOOL IsTitleMotionFilter() const { return titleFilter_; }
    BOOL IsVideoFilter() const { return videoFilter_; }
    // The filter's answer to its query (selector -2); FALSE without a record.
    BOOL QueryFilter();
    const RtObject* Child() const { return child_.get(); }

private:
    std::array<RtObject*, 2> Held() const override { return { child_.get(), nullptr }; }
    RtFilterClip(const RtFilterClip& from, RtSegment* segment);
    struct CallRecord;
    // The record for a frame (created on first use); FALSE when it cannot
    // be created.
    bool UpdateRecord(LONG position, BYTE* source, BYTE* destination, std::array<WORD, 2> pair);
    void CallEntry(short selector);
    // The child's alpha scaled by the clip's pair, at the rectangle origin.
    const WORD* ScaledAlpha(std::size_t origin);
    void FreeRecord();

    std::unique_ptr<RtObject> child_;
    std::string name_;
    std::shared_ptr<RtParamTrack> track_;
    BOOL videoFilter_ = FALSE;
    BOOL titleFilter_ = FALSE;
    BOOL titlePath_ = FALSE;
    // Called as the type the module defines: a call through another
    // function type is undefined.
    FilterEntry entry_ = nullptr;
    std::unique_ptr<CallRecord> record_;
    DWORD instance_ = 0;
    BYTE* work_ = nullptr;
    std::array<WORD, 2> pair_{4096, 4096};
    std::array<WORD, 2> cachedPair_{4097, 4097};
    BOOL overBlack_ = FALSE;
    BYTE* scaled_ = nullptr; // a pool picture holding the scaled alpha plane
};
