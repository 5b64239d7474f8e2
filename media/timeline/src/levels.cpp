// The level envelopes of the entries as the timeline window edits them:
// per track, in timeline frames, with points designated by index or by -2
// (the start level) and -3 (the end level).
#include "media/mltavi.h"

#include "trackentry.h"

#include <algorithm>

using timeline::EditedOrRefused;

// A short-lived view of one entry's levels, shared by the three tracks. The points are stored in
// source frames while callers think in timeline frames, so the view carries the entry's inclusive
// source range and its timeline start to convert between them. It does not own the level record:
// edits go through the pointer straight into the entry, and the view must not outlive it. A
// default view, with a null level, stands for a missing entry, and each method checks for it, so
// the track methods need no check of their own.
struct CMltAvi::Envelope {
    CAviAudioLevel* level = nullptr;
    DWORD in = 0;
    DWORD out = 0;
    LONG start = 0;

    // With in 100 and start 500, source frame 130 lies at timeline frame 530.
    LONG TimelineFrame(DWORD sourceFrame) const { return static_cast<LONG>(sourceFrame - in) + start; }
    // As out is inclusive, in 100, out 149 and start 500 give 549, not 550.
    LONG LastFrame() const { return start + static_cast<LONG>(out - in); }
    // The edge designators are negative and so fail here; callers must test for them first. The
    // sign is checked before the cast, which would turn a negative point into a huge index.
    bool ValidPoint(LONG point) const { return level && point >= 0 && static_cast<DWORD>(point) < level->pointCount; }

    WORD LevelAt(DWORD source) const { return level ? level->GetLevelAt(source, in, out) : 0; }

    // A level at a source frame: an edge, an existing point, or a new point
    // in frame order. The designator of what was set.
    LONG SetLevelAt(DWORD source, WORD value)
    {
        // Without a record there is no designator to return, and -1 is distinct from both edges
        // and from any point index.
        if (!level)
            return -1;
        // The edges have fields of their own and are never stored as points here. For an entry of
        // a single frame in equals out, and the start level wins.
        if (source == in) {
            level->startLevel = value;
            return kStartLevelPoint;
        }
        if (source == out) {
            level->endLevel = value;
            return kEndLevelPoint;
        }
        // The search relies on the points being sorted by frame. With points at 110 and 130,
        // source 120 stops at 130 and is inserted there as index 1, while source 110 only gets a
        // new level. Inserting shifts the later points, so indices a caller kept for them no
        // longer fit.
        for (DWORD i = 0; i < level->pointCount; ++i) {
            if (level->pointFrames[i] == source) {
                level->pointLevels[i] = value;
                return static_cast<LONG>(i);
            }
            if (level->pointFrames[i] > source) {
                level->InsertPoint(i, source, value);
                return static_cast<LONG>(i);
            }
        }
        // Every point lies before the source frame, so the new one goes last. The count is read
        // before the append because it is the index the new point will have.
        const auto index = static_cast<LONG>(level->pointCount);
        level->AppendPoint(source, value);
        return index;
    }

    // The edits: FALSE (nothing changed) without a record or such a point.
    BOOL SetPoint(LONG point, DWORD source, WORD value)
    {
        // An edge takes only the level, since its frame is fixed by the entry's range and source
        // is ignored. An inner point takes both, which is how it is moved.
        if (level && point == kStartLevelPoint)
            level->startLevel = value;
        else if (level && point == kEndLevelPoint)
            level->endLevel = value;
        else if (ValidPoint(point))
            level->SetPoint(static_cast<DWORD>(point), source, value);
        else
            return FALSE;
        return TRUE;
    }

    WORD PointLevel(LONG point) const
    {
        if (level && point == kStartLevelPoint)
            return level->startLevel;
        if (level && point == kEndLevelPoint)
            return level->endLevel;
        // A missing point or record reads as 0, the same as a point whose level is 0; callers who
        // need to tell them apart must check the count.
        return ValidPoint(point) ? level->pointLevels[point] : 0;
    }

    WORD Point(LONG point, LONG* frame) const
    {
        // The frame is written only for a point that exists, so the caller's value survives
        // otherwise. The level is returned either way.
        if (frame && level) {
            if (point == kStartLevelPoint)
                *frame = start;
            else if (point == kEndLevelPoint)
                *frame = LastFrame();
            else if (ValidPoint(point))
                *frame = TimelineFrame(level->pointFrames[point]);
        }
        return PointLevel(point);
    }

    // The frames between which a point may move: its neighbours, or the
    // entry's first and last frame where it has none.
    void Segment(LONG point, LONG* from, LONG* to) const
    {
        // Without a record both outputs keep what the caller put in them.
        if (!level)
            return;
        const auto count = static_cast<LONG>(level->pointCount);
        // The widest range comes first and is narrowed by whatever neighbours exist. For an entry
        // over frames 500 to 549 with points at 510 and 530, point 0 gets 500 to 530, point 1 gets
        // 510 to 549, the start level 500 to 510 and the end level 530 to 549. The bounds are the
        // neighbours' own frames, not the frames beside them. An unknown point gets the whole
        // entry.
        LONG lo = start, hi = LastFrame();
        if (point == kStartLevelPoint) {
            if (count)
                hi = TimelineFrame(level->pointFrames[0]);
        } else if (point == kEndLevelPoint) {
            if (count)
                lo = TimelineFrame(level->pointFrames[count - 1]);
        } else if (ValidPoint(point)) {
            if (point > 0)
                lo = TimelineFrame(level->pointFrames[point - 1]);
            if (point < count - 1)
                hi = TimelineFrame(level->pointFrames[point + 1]);
        }
        if (from)
            *from = lo;
        if (to)
            *to = hi;
    }

    BOOL RemovePoint(LONG point)
    {
        // The edges cannot be taken out of the record, so removing one sets it to kUnchanged
        // instead. Removing an inner point lowers the index of those after it.
        if (level && point == kStartLevelPoint)
            level->startLevel = CAviAudioLevel::kUnchanged;
        else if (level && point == kEndLevelPoint)
            level->endLevel = CAviAudioLevel::kUnchanged;
        else if (ValidPoint(point))
            level->RemovePoint(static_cast<DWORD>(point));
        else
            return FALSE;
        return TRUE;
    }

    BOOL Offset(LONG offset, const std::vector<WORD>& snapshot)
    {
        if (level)
            level->ApplyOffset(offset, snapshot);
        // The result tells only whether there was a record to work on, not whether any level
        // changed; SetEdges and Reset answer the same way.
        return level != nullptr;
    }
    DWORD PointCount() const { return level ? level->pointCount : 0; }
    BOOL SetEdges(WORD startLevel, WORD endLevel)
    {
        if (level) {
            level->startLevel = startLevel;
            level->endLevel = endLevel;
        }
        return level != nullptr;
    }
    void GetEdges(WORD* startLevel, WORD* endLevel) const
    {
        // The outputs stay untouched without a record, so callers should set them beforehand.
        // Either pointer may be null.
        if (!level)
            return;
        if (startLevel)
            *startLevel = level->startLevel;
        if (endLevel)
            *endLevel = level->endLevel;
    }
    BOOL Reset()
    {
        // Both edges go back to kUnchanged, the same value RemovePoint gives a single edge.
        if (level)
            level->Reset(CAviAudioLevel::kUnchanged, CAviAudioLevel::kUnchanged);
        return level != nullptr;
    }
    // Passes on the record's own result, or 0 when the entry has none.
    DWORD SetAll(WORD value) { return level ? level->SetAllLevels(value) : 0; }
};

// ---- Where each track's envelopes lie ----

CMltAvi::Envelope CMltAvi::MainEnvelope(LONG entry) const
{
    // The sign test comes first so that the -1 of a failed lookup never reaches the cast or the
    // array. The empty view returned instead makes every later call a refusal or a 0.
    if (entry < 0 || static_cast<DWORD>(entry) >= GetMainCount())
        return {};
    const MainEntry& e = mainTrack[entry];
    // Main entries have their start worked out from their index, while the free entries below
    // store it. The last source frame is in + duration - 1, so in 100 and duration 50 give 149.
    // Although this method is const, the view can still change the levels, as a const smart
    // pointer hands out a writable object.
    return {e.level.get(), e.in, e.in + e.duration - 1, GetMainEntryStart(entry)};
}

CMltAvi::Envelope CMltAvi::InsertEnvelope(LONG entry) const
{
    if (!rows.Insert().Valid(entry))
        return {};
    const FreeEntry<CAVIThread>& e = rows.Insert()[entry];
    return {e.level.get(), e.in, e.in + e.duration - 1, static_cast<LONG>(e.start)};
}

CMltAvi::Envelope CMltAvi::ExAudioEnvelope(LONG row, LONG entry) const
{
    // The row itself may be missing here, so it is tested before the entry; both cases give the
    // empty view.
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    if (!ex || !ex->Valid(entry))
        return {};
    const FreeEntry<CSNDThread>& e = (*ex)[entry];
    return {e.level.get(), e.in, e.in + e.duration - 1, static_cast<LONG>(e.start)};
}

// ---- Main AV ----

WORD CMltAvi::GetMainLevelAtFrame(LONG frame)
{
    // The lookup fills source while the envelope is being chosen, and the language evaluates that
    // part before the argument of LevelAt, so LevelAt sees the frame found. A frame without an
    // entry reads as 0.
    DWORD source = 0;
    return MainEnvelope(FindMainEntryAt(frame, TRUE, &source)).LevelAt(source);
}

LONG CMltAvi::SetMainLevelAtFrame(LONG frame, WORD level)
{
    // Frames outside the timeline are turned away before any lookup. The negative test must come
    // first, as the cast would make such a frame look like a very large one.
    if (frame < 0 || static_cast<DWORD>(frame) >= totalFrames)
        return -1;
    DWORD source = 0;
    return MainEnvelope(FindMainEntryAt(frame, TRUE, &source)).SetLevelAt(source, level);
}

EngineResult CMltAvi::SetMainLevelPoint(LONG entry, LONG point, LONG frame, WORD level)
{
    DWORD source = 0;
    // The frame must lie on an entry even when an edge is set and its source goes unused. The left
    // side of the && has to run first, since it fills source for the right side.
    return EditedOrRefused(FindMainEntryAt(frame, TRUE, &source) >= 0 &&
                           MainEnvelope(entry).SetPoint(point, source, level));
}

EngineResult CMltAvi::OffsetMainLevels(LONG entry, LONG offset, const std::vector<WORD>& snapshot)
{
    // EditedOrRefused turns the view's plain yes or no into the engine's result, so an entry
    // without a level record is refused.
    return EditedOrRefused(MainEnvelope(entry).Offset(offset, snapshot));
}

// A count of 0 means either no inner points or no such entry; the two edges are not counted.
DWORD CMltAvi::GetMainLevelPointCount(LONG entry) const { return MainEnvelope(entry).PointCount(); }

EngineResult CMltAvi::SetMainEdgeLevels(LONG entry, WORD start, WORD end)
{
    return EditedOrRefused(MainEnvelope(entry).SetEdges(start, end));
}

void CMltAvi::GetMainEdgeLevels(LONG entry, WORD* start, WORD* end) const
{
    MainEnvelope(entry).GetEdges(start, end);
}

WORD CMltAvi::GetMainLevelPoint(LONG entry, LONG point, LONG* frame) const
{
    return MainEnvelope(entry).Point(point, frame);
}

void CMltAvi::GetMainLevelSegment(LONG entry, LONG point, LONG* from, LONG* to) const
{
    MainEnvelope(entry).Segment(point, from, to);
}

EngineResult CMltAvi::RemoveMainLevelPoint(LONG entry, LONG point)
{
    return EditedOrRefused(MainEnvelope(entry).RemovePoint(point));
}

EngineResult CMltAvi::ResetMainLevels(LONG entry) { return EditedOrRefused(MainEnvelope(entry).Reset()); }

DWORD CMltAvi::SetMainLevelsAll(LONG entry, WORD level) { return MainEnvelope(entry).SetAll(level); }

WORD CMltAvi::GetMainLevelPointLevel(LONG entry, LONG point) const { return MainEnvelope(entry).PointLevel(point); }

// ---- Insert AV ----

WORD CMltAvi::GetInsertLevelAtFrame(LONG frame) const
{
    DWORD source = 0;
    // The same order holds as in GetMainLevelAtFrame: the lookup writes source before LevelAt
    // reads it.
    return InsertEnvelope(FindInsertEntryAt(frame, &source)).LevelAt(source);
}

LONG CMltAvi::SetInsertLevelAtFrame(LONG frame, WORD level)
{
    if (frame < 0 || static_cast<DWORD>(frame) >= totalFrames)
        return -1;
    DWORD source = 0;
    // Between free entries there may be a gap; the lookup then finds nothing and the empty view
    // answers -1.
    return InsertEnvelope(FindInsertEntryAt(frame, &source)).SetLevelAt(source, level);
}

EngineResult CMltAvi::SetInsertLevelPoint(LONG entry, LONG point, LONG frame, WORD level)
{
    DWORD source = 0;
    return EditedOrRefused(FindInsertEntryAt(frame, &source) >= 0 &&
                           InsertEnvelope(entry).SetPoint(point, source, level));
}

EngineResult CMltAvi::OffsetInsertLevels(LONG entry, LONG offset, const std::vector<WORD>& snapshot)
{
    return EditedOrRefused(InsertEnvelope(entry).Offset(offset, snapshot));
}

DWORD CMltAvi::GetInsertLevelPointCount(LONG entry) const { return InsertEnvelope(entry).PointCount(); }

EngineResult CMltAvi::SetInsertEdgeLevels(LONG entry, WORD start, WORD end)
{
    return EditedOrRefused(InsertEnvelope(entry).SetEdges(start, end));
}

void CMltAvi::GetInsertEdgeLevels(LONG entry, WORD* start, WORD* end) const
{
    InsertEnvelope(entry).GetEdges(start, end);
}

WORD CMltAvi::GetInsertLevelPoint(LONG entry, LONG point, LONG* frame) const
{
    return InsertEnvelope(entry).Point(point, frame);
}

void CMltAvi::GetInsertLevelSegment(LONG entry, LONG point, LONG* from, LONG* to) const
{
    InsertEnvelope(entry).Segment(point, from, to);
}

EngineResult CMltAvi::RemoveInsertLevelPoint(LONG entry, LONG point)
{
    return EditedOrRefused(InsertEnvelope(entry).RemovePoint(point));
}

EngineResult CMltAvi::ResetInsertLevels(LONG entry) { return EditedOrRefused(InsertEnvelope(entry).Reset()); }

DWORD CMltAvi::SetInsertLevelsAll(LONG entry, WORD level) { return InsertEnvelope(entry).SetAll(level); }

WORD CMltAvi::GetInsertLevelPointLevel(LONG entry, LONG point) const { return InsertEnvelope(entry).PointLevel(point); }

// ---- Ex Audio ----

WORD CMltAvi::GetExAudioLevelAtFrame(LONG row, LONG frame) const
{
    DWORD source = 0;
    // The index starts at -1 so that a lookup which sets nothing leads to the empty view and a
    // level of 0.
    LONG entry = -1;
    FindExAudioEntryAt(row, frame, &source, &entry);
    return ExAudioEnvelope(row, entry).LevelAt(source);
}

LONG CMltAvi::SetExAudioLevelAtFrame(LONG row, LONG frame, WORD level)
{
    // There is no test against totalFrames here, unlike on Main AV and Insert AV; only the row's
    // own lookup decides whether the frame can take a level.
    DWORD source = 0;
    LONG entry = -1;
    FindExAudioEntryAt(row, frame, &source, &entry);
    return ExAudioEnvelope(row, entry).SetLevelAt(source, level);
}

EngineResult CMltAvi::SetExAudioLevelPoint(LONG row, LONG entry, LONG point, LONG frame, WORD level)
{
    DWORD source = 0;
    // Only the source frame is wanted from the lookup, so the found index is not asked for; the
    // point is set on the entry the caller names.
    return EditedOrRefused(FindExAudioEntryAt(row, frame, &source, nullptr) &&
                           ExAudioEnvelope(row, entry).SetPoint(point, source, level));
}

EngineResult CMltAvi::OffsetExAudioLevels(LONG row, LONG entry, LONG offset, const std::vector<WORD>& snapshot)
{
    return EditedOrRefused(ExAudioEnvelope(row, entry).Offset(offset, snapshot));
}

DWORD CMltAvi::GetExAudioLevelPointCount(LONG row, LONG entry) const
{
    return ExAudioEnvelope(row, entry).PointCount();
}

EngineResult CMltAvi::SetExAudioEdgeLevels(LONG row, LONG entry, WORD start, WORD end)
{
    return EditedOrRefused(ExAudioEnvelope(row, entry).SetEdges(start, end));
}

void CMltAvi::GetExAudioEdgeLevels(LONG row, LONG entry, WORD* start, WORD* end) const
{
    ExAudioEnvelope(row, entry).GetEdges(start, end);
}

WORD CMltAvi::GetExAudioLevelPoint(LONG row, LONG entry, LONG point, LONG* frame) const
{
    return ExAudioEnvelope(row, entry).Point(point, frame);
}

void CMltAvi::GetExAudioLevelSegment(LONG row, LONG entry, LONG point, LONG* from, LONG* to) const
{
    ExAudioEnvelope(row, entry).Segment(point, from, to);
}

EngineResult CMltAvi::RemoveExAudioLevelPoint(LONG row, LONG entry, LONG point)
{
    return EditedOrRefused(ExAudioEnvelope(row, entry).RemovePoint(point));
}

EngineResult CMltAvi::ResetExAudioLevels(LONG row, LONG entry)
{
    return EditedOrRefused(ExAudioEnvelope(row, entry).Reset());
}

DWORD CMltAvi::SetExAudioLevelsAll(LONG row, LONG entry, WORD level)
{
    return ExAudioEnvelope(row, entry).SetAll(level);
}

WORD CMltAvi::GetExAudioLevelPointLevel(LONG row, LONG entry, LONG point) const
{
    return ExAudioEnvelope(row, entry).PointLevel(point);
}
