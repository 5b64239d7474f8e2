#include "rtobject.h"

#include "fileclip.h"
#include "geometry.h"
#include "placeholder.h"
#include "rtcomposite.h"
#include "rteffect.h"
#include "rtfilter.h"
#include "rtsegment.h"
#include "rttitle.h"
#include "speedclip.h"

// The rectangle starts as the whole frame.
RtObject::RtObject(RtContext* owner, LONG layer, LONG type)
    : owner_(owner), layer_(layer), type_(type), rect_{0, 0, Geometry().width, Geometry().height}
{
}

// Moves the start and keeps the end: start 10 and length 20 trimmed to 15 give length 15, still
// ending before frame 30. The held objects get the same absolute frame. An earlier frame gives a
// negative result and a longer clip.
LONG RtObject::TrimStart(LONG frame)
{
    for (RtObject* held : Held())
        if (held)
            held->TrimStart(frame);
    const LONG moved = frame - start_;
    start_ = frame;
    length_ -= moved;
    return moved;
}

// The length is untouched, so start and end move together.
LONG RtObject::Shift(LONG n)
{
    for (RtObject* held : Held())
        if (held)
            held->Shift(n);
    start_ += n;
    return n;
}

// The frame given is the first one after the clip: with start 10, an end of 30 gives length 20 and
// a last frame of 29.
LONG RtObject::SetEnd(LONG frame)
{
    for (RtObject* held : Held())
        if (held)
            held->SetEnd(frame);
    length_ = frame - start_;
    return length_;
}

// Owner and type are not copied, so the constructor of the copy must already have set them.
void RtObject::CopyBase(const RtObject& from)
{
    layer_ = from.layer_;
    start_ = from.start_;
    length_ = from.length_;
    status_ = from.status_;
    rect_ = from.rect_;
}

RtBlankClip::RtBlankClip(RtContext* owner, const RtSegment& segment) : RtObject(owner, 0, kRtBlank)
{
    start_ = segment.start;
    // The segment's end is its last frame, hence the + 1: 100 to 149 is 50 frames.
    length_ = segment.end - segment.start + 1;
    status_ = kRtReady;
}

// Either target may be null; each is filled on its own.
void RtBlankClip::RenderFrame(LONG, BYTE* picture, BYTE* dvFrame)
{
    if (picture)
        DrawPlaceholder(picture, nullptr, Geometry().width, Geometry().height);
    if (dvFrame)
        Placeholders().CopyBlackDv(dvFrame, Geometry().dvFrameSize);
}

LONG RtBlankClip::WriteBlankDv(BYTE* dvFrame)
{
    Placeholders().CopyBlackDv(dvFrame, Geometry().dvFrameSize);
    return 1;
}

std::unique_ptr<RtObject> RtBlankClip::Clone(RtSegment*) const
{
    // The segment passed in is not used: the times come from the original, including any trim or
    // shift made since.
    std::unique_ptr<RtBlankClip> copy(new RtBlankClip(owner_));
    copy->CopyBase(*this);
    return copy;
}

// The failed status is what a layer stack passes on as its own.
RtErrorClip::RtErrorClip(RtContext* owner) : RtObject(owner, 0, kRtError) { status_ = kRtFailed; }

void RtErrorClip::RenderFrame(LONG, BYTE* picture, BYTE* dvFrame)
{
    if (picture)
        Placeholders().FillErrorPicture(picture, Geometry().width, Geometry().height);
    if (dvFrame)
        Placeholders().CopyErrorDv(dvFrame, Geometry().dvFrameSize);
}

std::unique_ptr<RtObject> RtErrorClip::Clone(RtSegment*) const
{
    auto copy = std::make_unique<RtErrorClip>(owner_);
    copy->CopyBase(*this);
    return copy;
}

// Unlike the blank clip, this one never sets itself ready, so its status stays as the base class
// set it.
RtRenderClip::RtRenderClip(RtContext* owner) : RtObject(owner, 0, kRtRender) {}

void RtRenderClip::RenderFrame(LONG, BYTE* picture, BYTE* dvFrame)
{
    if (picture)
        Placeholders().FillRenderPicture(picture, Geometry().width, Geometry().height);
    if (dvFrame)
        Placeholders().CopyRenderDv(dvFrame, Geometry().dvFrameSize);
}

std::unique_ptr<RtObject> RtRenderClip::Clone(RtSegment*) const
{
    auto copy = std::make_unique<RtRenderClip>(owner_);
    copy->CopyBase(*this);
    return copy;
}

// Puts one layer on top of what has been built so far, taking over the lower object. The layer
// number is four times the track, so track 1 starts at 4 and tests for a layer below 4 mean track
// 0.
std::unique_ptr<RtObject> RtLayerStack::Superimpose(RtContext* owner, RtSegment* segment, int depth,
                                                    std::unique_ptr<RtObject> lower, const HostLayerNode& node)
{
    // A layer with nothing beneath it is blended over a blank clip.
    if (!lower)
        lower = std::make_unique<RtBlankClip>(owner, *segment);
    auto composite =
        std::make_unique<RtCompositeClip>(owner, segment, 4 * node.track, depth + 1, std::move(lower), node);
    // An upper that always covers the lower plays alone.
    if (!composite->NeedsBlend(TRUE) && composite->Upper())
        if (auto upper = CloneRtObject(*composite->Upper(), segment))
            return upper;
    return composite;
}

RtLayerStack::RtLayerStack(RtContext* owner, RtSegment* segment, LONG layer, int depth, const SegmentDescriptor& record)
    : RtObject(owner, layer, kRtLayerStack)
{
    // Leaves the stack without a child, which is why the forwarding methods below test for one.
    if (depth >= kRtMaxDepth)
        return;
    // Guards the divisions against a unit count of zero.
    const LONG scale = record.units > 0 ? record.units : 1;
    start_ = record.start / scale;
    // The end is inclusive here too: start 1000 and end 1490 with 10 units give frames 100 to 149,
    // length 50.
    length_ = record.end / scale - start_ + 1;
    // Each node is laid over the result of those before it, so the list order decides what covers
    // what. A node on track 0 replaces whatever came before it.
    for (const HostLayerNode* node = record.layers; node; node = node->next) {
        if (node->track == 0)
            child_ = CreateRtObject(owner, segment, 0, depth + 1, node->clip, 0, 0, 0);
        else
            child_ = Superimpose(owner, segment, depth, std::move(child_), *node);
        if (!child_)
            break;
    }
    // Reached when the list is empty or the clip on track 0 is of an unknown kind.
    if (!child_)
        child_ = std::make_unique<RtBlankClip>(owner, *segment);
    // A failure below shows as the stack's own, so that the segment shows
    // the error picture.
    if (child_->GetStatus() == kRtReady || child_->GetStatus() == kRtFailed)
        status_ = child_->GetStatus();
}

// Only the children are compared; the stacks' own times do not matter.
BOOL RtLayerStack::IsSameAs(const RtObject* other) const
{
    if (!other || other->GetType() != kRtLayerStack)
        return FALSE;
    const RtObject* theirs = static_cast<const RtLayerStack*>(other)->child_.get();
    return child_ && theirs && child_->IsSameAs(theirs);
}

void RtLayerStack::AssignStreams(RtSegment* segment)
{
    if (child_)
        child_->AssignStreams(segment);
}

void RtLayerStack::BeginRender()
{
    if (child_)
        child_->BeginRender();
}

void RtLayerStack::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (child_)
        child_->StartFrame(frame, picture, dvFrame);
}

void RtLayerStack::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (child_)
        child_->RenderFrame(frame, picture, dvFrame);
}

void RtLayerStack::ChangeSegment()
{
    if (child_)
        child_->ChangeSegment();
}

void RtLayerStack::EndRender()
{
    if (child_)
        child_->EndRender();
}

std::unique_ptr<RtObject> RtLayerStack::Clone(RtSegment* segment) const
{
    std::unique_ptr<RtLayerStack> copy(new RtLayerStack(owner_, layer_));
    copy->CopyBase(*this);
    // The child is cloned for the new segment, so the two stacks share no objects.
    if (child_)
        copy->child_ = child_->Clone(segment);
    return copy;
}

// Returns null only for an unknown clip kind, and callers must handle that: RtFilterClip, for one,
// marks itself failed.
std::unique_ptr<RtObject> CreateRtObject(RtContext* owner, RtSegment* segment, LONG layer, int depth,
                                         const HostClip* hostClip, LONG keyMode, LONG reverseKey, LONG layerFlag)
{
    // Clips on track 0 always carry the flag, which lets RtFilterClip accept a child with alpha
    // there.
    if (layerFlag == 0 && layer < 4)
        layerFlag = 1;
    if (!hostClip)
        return std::make_unique<RtBlankClip>(owner, *segment);
    // The kind is the only evidence of the record's real layout, so each cast below depends on its
    // own case.
    switch (hostClip->clipKind) {
    case kHostMediaClip: {
        const auto& media = *reinterpret_cast<const HostMediaClip*>(hostClip);
        // Tested before the speed, so a title stays a title clip whatever its speed.
        if (media.titleData)
            return std::make_unique<RtTitleClip>(owner, segment, layer, media, keyMode, reverseKey, layerFlag);
        if (media.speed != 1.0) {
            // Other speeds play on boards that can place fields; the host
            // renders them for the others.
            const BoardDescription* board = owner->Board();
            if (board && (board->caps3 & 2))
                return std::make_unique<RtSpeedClip>(owner, segment, layer, media, media.clipFlags);
            return std::make_unique<RtRenderClip>(owner);
        }
        return std::make_unique<RtFileClip>(owner, segment, layer, media, media.clipFlags);
    }
    case kHostFilteredClip:
        return std::make_unique<RtFilterClip>(owner, segment, layer, depth,
                                              *reinterpret_cast<const HostFilteredClip*>(hostClip), keyMode, reverseKey,
                                              layerFlag);
    // Effects and layer stacks take no key mode, reverse or layer flag; those settings stop here.
    case kHostEffectClip:
        return std::make_unique<RtEffectClip>(owner, segment, layer, depth,
                                              *reinterpret_cast<const HostEffectClip*>(hostClip));
    case kHostLayersClip:
        return std::make_unique<RtLayerStack>(owner, segment, layer, depth,
                                              reinterpret_cast<const HostLayersClip*>(hostClip)->segment);
    default: return nullptr;
    }
}

std::unique_ptr<RtObject> CloneRtObject(const RtObject& object, RtSegment* segment) { return object.Clone(segment); }
