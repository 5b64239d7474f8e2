// The clip objects of a segment: one object per host clip, effect or layer,
// all derived from RtObject. A segment's root renders a frame by asking its
// tree; every object knows its place on the timeline, whether it plays in
// real time, which decode streams it needs, and how to give a YUY2 picture
// and, where it can, a DV frame for the board. This file holds the base and
// the trivial types: black, error, not yet rendered, and the layer stack.
#pragma once

#include "rtcontext.h"

#include "prhost/playrecords.h"

#include "platform/wintypes.h"

#include <array>
#include <memory>

class RtSegment;

enum RtType : LONG {
    kRtFileClip = 1,
    kRtBlank = 2,
    kRtTitle = 3,
    kRtFilter = 4,
    kRtEffect = 5,
    kRtComposite = 6,
    kRtLayerStack = 7,
    kRtError = 8,
    kRtRender = 9,
};

// Status: 0 plays in real time, 1 needs rendering by the host, -2 failed,
// 5 not a clip this module can play.
enum RtStatus : LONG { kRtReady = 0, kRtNeedsRender = 1, kRtFailed = -2, kRtNotPlayable = 5 };

// Records nest at most this deep (layers inside layers).
constexpr int kRtMaxDepth = 256;

class RtObject {
public:
    RtObject(RtContext* owner, LONG layer, LONG type);
    virtual ~RtObject() = default;
    RtObject(const RtObject&) = delete;
    RtObject& operator=(const RtObject&) = delete;

    virtual BOOL IsSameAs(const RtObject* other) const { return FALSE; }
    LONG GetType() const { return type_; }
    virtual BOOL HasAlpha() const { return FALSE; }
    virtual RtRect GetRect() const { return rect_; }
    virtual const WORD* GetAlphaPlane() const { return nullptr; }
    virtual BOOL IsPlainSource() const { return FALSE; }
    virtual LONG GetHoldLength(LONG frame) const { return 1; }
    LONG GetStart() const { return start_; }
    // The timeline's edits: the objects this one holds are edited first.
    virtual LONG TrimStart(LONG frame);
    virtual LONG Shift(LONG n);
    virtual LONG SetEnd(LONG frame);
    LONG GetLength() const { return length_; }
    LONG GetLayer() const { return layer_; }
    virtual LONG ReadAudio(LONG frame, void* buffer) { return 0; }
    virtual LONG GetStatus() const { return status_; }
    virtual LONG CountStreams() const { return 0; }
    virtual void AssignStreams(RtSegment* segment) {}
    virtual void BeginRender() {}
    virtual void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) {}
    // Completes the frame: the picture and the DV frame, each when given.
    virtual void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) {}
    virtual void ChangeSegment() {}
    virtual void EndRender() {}
    virtual BOOL IsDirectVideo() const { return FALSE; }
    virtual BOOL IsDirectDv() const { return FALSE; }
    virtual LONG DirectDvMask() const { return 0; }
    virtual BOOL IsBlank() const { return FALSE; }
    // A new object of the same type for another segment (CloneRtObject).
    virtual std::unique_ptr<RtObject> Clone(RtSegment* segment) const = 0;

protected:
    // The objects this one holds, in the order the timeline's edits reach
    // them; null where it holds none.
    virtual std::array<RtObject*, 2> Held() const { return {}; }
    // The base fields of another object, for a copy.
    void CopyBase(const RtObject& from);
    // What the module shares with its cut lists' objects.
    RtModuleContext& Module() const { return owner_->Module(); }
    const RtGeometry& Geometry() const { return Module().Geometry(); }
    const RtPlaceholders& Placeholders() const { return Module().Placeholders(); }

    RtContext* owner_;
    LONG layer_;
    LONG type_;
    LONG start_ = 0;
    LONG length_ = 0;
    LONG status_ = kRtNeedsRender;
    RtRect rect_;
};

// Black over its whole segment.
class RtBlankClip final : public RtObject {
public:
    RtBlankClip(RtContext* owner, const RtSegment& segment);
    BOOL IsSameAs(const RtObject* other) const override { return other && other->GetType() == kRtBlank; }
    BOOL IsPlainSource() const override { return TRUE; }
    LONG GetHoldLength(LONG frame) const override { return start_ + length_ - frame; }
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    BOOL IsDirectVideo() const override { return TRUE; }
    BOOL IsDirectDv() const override { return TRUE; }
    LONG DirectDvMask() const override { return 1; }
    BOOL IsBlank() const override { return TRUE; }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;
    // Copies the prepared black DV frame.
    LONG WriteBlankDv(BYTE* dvFrame);

private:
    explicit RtBlankClip(RtContext* owner) : RtObject(owner, 0, kRtBlank) {}
};

// A segment that failed to build: the error picture.
class RtErrorClip final : public RtObject {
public:
    explicit RtErrorClip(RtContext* owner);
    BOOL IsSameAs(const RtObject* other) const override { return other && other->GetType() == kRtError; }
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;
};

// A segment the host still has to render: the not-yet-rendered picture. It
// never equals anything, so such segments are always rebuilt.
class RtRenderClip final : public RtObject {
public:
    explicit RtRenderClip(RtContext* owner);
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;
};

// The top of a segment's layer chain.
class RtLayerStack final : public RtObject {
public:
    RtLayerStack(RtContext* owner, RtSegment* segment, LONG layer, int depth, const SegmentDescriptor& record);
    BOOL IsSameAs(const RtObject* other) const override;
    BOOL IsPlainSource() const override { return TRUE; }
    LONG GetHoldLength(LONG frame) const override { return child_ ? child_->GetHoldLength(frame) : 1; }
    LONG ReadAudio(LONG frame, void* buffer) override { return child_ ? child_->ReadAudio(frame, buffer) : 0; }
    LONG CountStreams() const override { return child_ ? child_->CountStreams() : 0; }
    void AssignStreams(RtSegment* segment) override;
    void BeginRender() override;
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void ChangeSegment() override;
    void EndRender() override;
    BOOL IsDirectVideo() const override { return child_ && child_->IsDirectVideo(); }
    BOOL IsDirectDv() const override { return child_ && child_->IsDirectDv(); }
    LONG DirectDvMask() const override { return child_ ? child_->DirectDvMask() : 0; }
    BOOL IsBlank() const override { return child_ && child_->IsBlank(); }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    const RtObject* Child() const { return child_.get(); }

private:
    std::array<RtObject*, 2> Held() const override { return { child_.get(), nullptr }; }
    explicit RtLayerStack(RtContext* owner, LONG layer) : RtObject(owner, layer, kRtLayerStack) {}
    // A superimposed track's composite over what lies below, or its upper
    // object alone when that always covers the lower one.
    static std::unique_ptr<RtObject> Superimpose(RtContext* owner, RtSegment* segment, int depth,
                                                 std::unique_ptr<RtObject> lower, const HostLayerNode& node);

    std::unique_ptr<RtObject> child_;
};

// An object for a host clip (null: black over the segment); none for an
// unknown clip kind.
std::unique_ptr<RtObject> CreateRtObject(RtContext* owner, RtSegment* segment, LONG layer, int depth,
                                         const HostClip* hostClip, LONG keyMode, LONG reverseKey, LONG layerFlag);
std::unique_ptr<RtObject> CloneRtObject(const RtObject& object, RtSegment* segment);
