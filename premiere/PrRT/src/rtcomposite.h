// RtCompositeClip: a superimposed track over the tracks below it. The lower
// object renders into the output picture, the upper one into a work
// picture, and the field render pair blends the upper over the lower by
// the host's opacity keys and, where the upper has one, its alpha plane.
// The host's transparency settings (the pseudo filter "Prem50 Transparency"
// around the upper clip) decide what plays in real time.
#pragma once

#include "paramtrack.h"
#include "rtobject.h"

#include <array>

// The opacity of the even lines' field and of the odd lines' field at t
// frames from the clip's start, between the keys around t; 4096 (opaque)
// without keys.
std::array<WORD, 2> OpacityPairAt(const RtParamTrack* track, LONG t);

class RtCompositeClip final : public RtObject {
public:
    // Transparency modes.
    enum Mode : LONG { kNone = 0, kAlphaChannel = 4, kBlackMatte = 5, kWhiteMatte = 6 };

    RtCompositeClip(RtContext* owner, RtSegment* segment, LONG layer, int depth, std::unique_ptr<RtObject> lower,
                    const HostLayerNode& node);

    BOOL IsSameAs(const RtObject* other) const override;
    LONG GetHoldLength(LONG frame) const override;
    LONG CountStreams() const override;
    void AssignStreams(RtSegment* segment) override;
    void BeginRender() override;
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void ChangeSegment() override;
    void EndRender() override;
    BOOL IsDirectVideo() const override { return !NeedsBlend(FALSE); }
    BOOL IsDirectDv() const override { return !NeedsBlend(FALSE) && upper_ && upper_->IsDirectDv(); }
    LONG DirectDvMask() const override;
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    BOOL NeedsBlend(BOOL considerFilters) const;
    // The opacity (0..4096) of the even lines' field and of the odd lines'
    // field at a frame; 4096 without keys.
    std::array<WORD, 2> OpacityAt(LONG frame) const;
    const RtObject* Upper() const { return upper_.get(); }
    LONG Mode() const { return mode_; }
    // How the upper is drawn: weighed by its alpha plane; rendered whole
    // into the work picture and blended (else it draws onto the output
    // itself); onto black.
    BOOL AlphaInUse() const { return alpha_; }
    BOOL OpaqueSource() const { return opaque_; }
    BOOL ClearFirst() const { return clearFirst_; }

private:
    std::array<RtObject*, 2> Held() const override { return { upper_.get(), lower_.get() }; }
    RtCompositeClip(RtContext* owner, LONG layer) : RtObject(owner, layer, kRtComposite) {}
    void BuildUpper(RtSegment* segment, int depth, const HostClip* clip);
    // The flags and status by what the upper turned out to be.
    void Classify(LONG kind, bool settings);
    // A filter clip's flags by its filter and its query; FALSE leaves the
    // composite to the host (status 1).
    bool ClassifyFilter(LONG kind, bool settings);
    void ReleaseWork();

    std::unique_ptr<RtObject> upper_, lower_;
    RtSegment* segment_ = nullptr;
    BOOL alpha_ = FALSE;
    BOOL opaque_ = FALSE;
    BOOL clearFirst_ = FALSE;
    LONG reverse_ = 0;
    std::shared_ptr<const RtParamTrack> opacity_;
    BYTE* work_ = nullptr;
    LONG frameInWork_ = 0;
    std::array<WORD, 2> pair_{4096, 4096};
    LONG mode_ = kNone;
};
