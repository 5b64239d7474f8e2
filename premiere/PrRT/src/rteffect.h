// RtEffectClip: a transition or key on the host's timeline that one of the
// maker's effect modules renders while the board plays (the transition,
// picture-in-picture, chroma key and luminance key modules). The transition
// module also renders the transitions of the realtime effect plug-ins in
// the "RT-Effects" folder, found at start-up: each says through its
// FunctionControl entry which host transition it stands for.
#pragma once

#include "outside.h"
#include "rtobject.h"

#include "prhost/playrecords.h"

#include <map>
#include <string>

// The "RT-Effects" folder of the install folder enumerated into names (at
// start-up).
void DiscoverRealtimeEffects(RtEffectNames& names);

class RtEffectClip final : public RtObject {
public:
    RtEffectClip(RtContext* owner, RtSegment* segment, LONG layer, int depth, const HostEffectClip& effect);
    ~RtEffectClip() override;

    BOOL IsSameAs(const RtObject* other) const override;
    void BeginRender() override;
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void EndRender() override;
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    BOOL IsTransition() const { return transition_; }
    // The parameter block the effect module gets (none: null) and its size.
    const BYTE* Params() const { return params_; }
    std::size_t ParamSize() const { return paramSize_; }

private:
    std::array<RtObject*, 2> Held() const override { return { a_.get(), b_.get() }; }
    RtEffectClip(const RtEffectClip& from, RtSegment* segment);
    struct Record;
    // The record for a frame without pictures yet (created on first use);
    // FALSE when it cannot be created.
    bool PrepareRecord(LONG frame);
    void CallEntry(short selector);
    void SetParams(const BYTE* data, std::size_t size);
    void GiveBackWork();
    // The source that renders first (A, or B when reversed), the other, and
    // whether the DV frame goes to the first.
    struct Roles {
        RtObject& first;
        RtObject& second;
        bool dvToFirst;
    };
    Roles SourceRoles() const;
    // The work pictures of a frame: A' and B' for a transition, else P (in
    // the second slot).
    void TakeWork();
    // Both sources, first A then B, where they exist.
    template <class Operation> void EachSource(Operation operation);

    std::unique_ptr<RtObject> a_, b_;
    RtSegment* segment_ = nullptr;
    std::string name_;
    DWORD direction_ = 0;
    LONG reverse_ = 0;
    BYTE* params_ = nullptr; // in the host's memory
    std::size_t paramSize_ = 0;
    BOOL transition_ = FALSE, pip_ = FALSE, chroma_ = FALSE, luma_ = FALSE;
    HostPluginEntry entry_ = nullptr;
    std::unique_ptr<Record> record_;
    BYTE* workA_ = nullptr;
    BYTE* workB_ = nullptr;
};
