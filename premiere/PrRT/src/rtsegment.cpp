/*
 * Builds a segment's tree of clip objects from a host record and decides whether that tree is the
 * root or a placeholder stands in for it. When the DV clips need more decode streams than the
 * board has, the real tree moves to held, where Shown and GetRootStatus still reach it. Edits of
 * the range go to both trees so that they stay in step. GetState caches its answer in states,
 * where -1 means not yet known.
 */
#include "rtsegment.h"

#include "fileclip.h"
#include "rtstrings.h"

#include "platform/dialogs.h"

RtSegment::RtSegment(RtContext* owner_, const SegmentDescriptor* record) : owner(owner_)
{
    if (!record) {
        root = std::make_unique<RtErrorClip>(owner);
        states = {-2, -2, -2};
        RtMessage(4, MB_ICONEXCLAMATION);
        return;
    }
    scale = record->units > 0 ? record->units : 1;
    start = record->start / scale;
    end = record->end / scale;
    root = std::make_unique<RtLayerStack>(owner, this, 0, 0, *record);
    switch (root->GetStatus()) {
    case kRtFailed:
        root = std::make_unique<RtErrorClip>(owner);
        RtMessage(4, MB_ICONEXCLAMATION);
        break;
    case kRtReady:
        root->AssignStreams(this);
        if (streamCount > BoardStreams()) {
            held = std::move(root);
            root = std::make_unique<RtRenderClip>(owner);
            // The placeholder decodes nothing; a count left over the limit would make later checks
            // see streams that no root uses.
            streamCount = 0;
        }
        break;
    default: root = std::make_unique<RtRenderClip>(owner); break;
    }
}

RtSegment::RtSegment(const RtSegment& from, int)
    : start(from.start), end(from.end), scale(from.scale), owner(from.owner), states(from.states)
{
    root = CloneRtObject(*from.root, this);
    if (from.held)
        held = CloneRtObject(*from.held, this);
    else if (root)
        root->AssignStreams(this);
}

RtSegment::~RtSegment() = default;

LONG RtSegment::BoardStreams() const
{
    const BoardDescription* board = owner->Board();
    return board ? board->streams : kMaxStreams;
}

LONG RtSegment::AddStream(RtFileClip* clip)
{
    // A clip past the limit still raises the count, which is how the constructor learns that the
    // streams don't suffice.
    if (streamCount >= BoardStreams() || streamCount >= kMaxStreams)
        return streamCount++;
    for (LONG i = 0; i < streamCount; ++i) {
        RtFileClip* lead = streams[i];
        // Clips share a stream when they show the same source frame at the same timeline frame:
        // start 100 with in point 20 and start 130 with in point 50 both give 80. A follower of
        // stream 2 gets -3.
        if (lead->Reader() == clip->Reader() && lead->GetSpeed() == clip->GetSpeed() &&
            lead->GetStart() - lead->InPoint() == clip->GetStart() - clip->InPoint()) {
            lead->AddFollower(clip);
            return -1 - i;
        }
    }
    streams[streamCount] = clip;
    return streamCount++;
}

LONG RtSegment::GetState()
{
    if (states[2] == -1)
        states[2] = streamCount > BoardStreams() ? kRtNeedsRender : root->GetStatus();
    return states[2];
}

BOOL RtSegment::NeedsRendering()
{
    GetState();
    const BoardDescription* board = owner->Board();
    if (board && (board->caps2 & 1))
        return !(root->IsDirectDv() && root->IsDirectVideo());
    if (owner->Module().Prefs().decision == kRtDecideAllRealtime)
        states[0] = states[1] != -1 ? states[1] : states[2];
    if (states[1] == 0)
        return FALSE;
    return !(held == nullptr && root->IsDirectVideo());
}

LONG RtSegment::OpenEnd() const { return 0x0FFFFFFF / scale; }

void RtSegment::ShiftSegment(LONG n)
{
    if (n == 0)
        return;
    start += n;
    // An open end is a fixed marker, not a position: at scale 1001 it is 268167, and moving it
    // would break this comparison at the next shift.
    if (end != OpenEnd())
        end += n;
    root->Shift(n);
    if (held)
        held->Shift(n);
}

void RtSegment::EndAt(LONG frame)
{
    end = frame;
    root->SetEnd(frame);
    if (held)
        held->SetEnd(frame);
}

void RtSegment::StartAt(LONG frame)
{
    start = frame;
    root->TrimStart(frame);
    if (held)
        held->TrimStart(frame);
}

LONG RtSegment::GetRootStatus() const { return held ? held->GetStatus() : root->GetStatus(); }
