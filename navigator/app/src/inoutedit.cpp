/*
 * Edits the IN and OUT points of an index entry from grabbed frames before they are written to the
 * list. A grab goes through SetPoint into pending_, which with both ends set carries both time
 * codes and the IN point's picture and recording time, while outPoint_ keeps the OUT point's.
 * Apply then changes the current row or appends a new entry. SelectionRefreshed only marks a
 * selected row for loading; it is copied into pending_ when a later point needs its other end.
 */
#include "konavi/inoutedit.h"

#include "dv/dvformat.h"
#include "navicontrols/dvframeinfo.h"

#include <algorithm>

namespace navi {

// Both ends belong to an entry, hence the + 1: IN at frame 100 and OUT at frame 129 add 30 frames.
// An entry with an end that has no frame number is left out, and a sum below zero is shown as
// zero.
std::string TotalDurationText(const tapeindex::TapeIndex& index, bool pal, bool dropFrame)
{
    LONG total = 0;
    for (const tapeindex::IndexEntry& e : index.Entries()) {
        const LONG in = TimecodeToFrameNumber(e.data->m_in, pal, dropFrame);
        const LONG out = TimecodeToFrameNumber(e.data->m_out, pal, dropFrame);
        if (in >= 0 && out >= 0)
            total += out - in + 1;
    }
    const CTimeCode tc = FrameNumberToTimecode(static_cast<DWORD>(std::max<LONG>(total, 0)), pal, dropFrame);
    return dvformat::FormatTimecode(tc.m_hours, tc.m_minutes, tc.m_seconds, tc.m_frames,
                                    dvformat::FrameSeparator(dropFrame), 4);
}

InOutEditor::InOutEditor(tapeindex::TapeIndex& index, IndexListModel& list, IndexEditor& editor, bool pal,
                         bool dropFrame)
    : index_(index), list_(list), editor_(editor), pal_(pal), dropFrame_(dropFrame),
      pending_{std::make_unique<CIndexData>(), {}}
{
    inText_ = outText_ = Placeholder();
}

LONG InOutEditor::Frame(const CTimeCode& tc) const { return TimecodeToFrameNumber(tc, pal_, dropFrame_); }

std::string InOutEditor::Text(const CTimeCode& tc) const { return TimecodeText(tc, dropFrame_); }

std::string InOutEditor::Placeholder() const { return dropFrame_ ? "--:--:--;--" : "--:--:--:--"; }

InOutEditor::PointData InOutEditor::DataOf(const tapeindex::IndexEntry& entry)
{
    return {entry.data->m_recordingTime, entry.data->m_navigatorMode, entry.data->m_thumbnail.m_bytes, entry.display};
}

void InOutEditor::Give(const PointData& point, tapeindex::IndexEntry& entry)
{
    entry.data->m_recordingTime = point.recordingTime;
    entry.data->m_navigatorMode = point.dateValid;
    entry.data->m_thumbnail.m_bytes = point.jpeg;
    entry.display = point.display;
}

// List rows know an entry only by its data pointer, so the owner, which also holds the display
// picture, is found by comparing addresses.
tapeindex::IndexEntry* InOutEditor::EntryOf(const CIndexData* data)
{
    for (tapeindex::IndexEntry& entry : index_.Entries())
        if (entry.data.get() == data)
            return &entry;
    return nullptr;
}

// fromSelection_ stays true until a point is grabbed, and keeps Apply from writing a row's own
// values back to it.
void InOutEditor::SelectionRefreshed()
{
    if (IndexListItem* current = list_.Current()) {
        inSet_ = outSet_ = takeSelection_ = fromSelection_ = true;
        inText_ = Text(current->entry->m_in);
        outText_ = Text(current->entry->m_out);
        return;
    }
    inSet_ = outSet_ = takeSelection_ = false;
    editor_.Flags().noSelection = true;
}

// takeSelection_ is cleared before the row is looked up, so one refresh leads to one load at most
// and a later grab does not overwrite the pending points.
void InOutEditor::LoadFromSelection()
{
    if (!takeSelection_)
        return;
    takeSelection_ = false;
    IndexListItem* current = list_.Current();
    tapeindex::IndexEntry* selected = current ? EntryOf(current->entry) : nullptr;
    if (!selected)
        return;
    tapeindex::CopyIndexData(*selected->data, *pending_.data);
    pending_.display = selected->display;
    outPoint_.recordingTime = selected->data->m_recordingTime;
    outPoint_.display = selected->display;
}

// grab must supply point.data when its second argument is true and it returns 0 or more. Both ends
// get the same frame, so a single point is already a complete one-frame entry.
LONG InOutEditor::GrabPoint(const Grab& grab, tapeindex::IndexEntry& point)
{
    point.data.reset();
    const LONG n = grab(point, true);
    if (n < 0)
        return n;
    const CTimeCode t = FrameNumberToTimecode(static_cast<DWORD>(n), pal_, dropFrame_);
    point.data->m_in = point.data->m_out = t;
    point.data->m_comment.clear();
    return n;
}

LONG InOutEditor::ChangeThumbnail(const Grab& grab)
{
    editor_.Flags().multipleDelete = false;
    IndexListItem* current = list_.Current();
    tapeindex::IndexEntry* selected = current ? EntryOf(current->entry) : nullptr;
    if (selected) {
        // The snapshot has to precede the grab, which writes into the entry itself; a failed grab
        // then withdraws the undo.
        editor_.SaveChangedSnapshot(*selected->data);
        const LONG n = grab(*selected, false);
        if (n < 0) {
            editor_.Flags().undo = false;
            return n;
        }
        if (refreshRow)
            refreshRow(current);
        return n;
    }
    tapeindex::IndexEntry point;
    const LONG n = grab(point, true);
    // The clamp keeps a failed grab's negative number out of the unsigned conversion; Add still
    // gets n itself.
    const CTimeCode t = FrameNumberToTimecode(static_cast<DWORD>(std::max<LONG>(n, 0)), pal_, dropFrame_);
    if (editor_.Add(std::move(point.data), n, t)) {
        index_.Entries().back().display = std::move(point.display);
        if (changed)
            changed();
    }
    return n;
}

LONG InOutEditor::SetIn(const Grab& grab) { return SetPoint(End::in, grab); }

LONG InOutEditor::SetOut(const Grab& grab) { return SetPoint(End::out, grab); }

LONG InOutEditor::SetPoint(End end, const Grab& grab)
{
    bool& set = end == End::in ? inSet_ : outSet_;
    const bool otherSet = end == End::in ? outSet_ : inSet_;
    set = true;
    fromSelection_ = false;
    tapeindex::IndexEntry point;
    const LONG n = GrabPoint(grab, point);
    if (n < 0) {
        set = false;
        return n;
    }
    const CTimeCode t = point.data->m_in;
    editor_.Flags().noSelection = false;
    if (!otherSet) {
        outPoint_.recordingTime = point.data->m_recordingTime;
        outPoint_.display = point.display;
        pending_ = std::move(point);
        inText_ = end == End::in ? Text(t) : Placeholder();
        outText_ = end == End::out ? Text(t) : Placeholder();
        return n;
    }
    LoadFromSelection();
    const LONG other = Frame(end == End::in ? pending_.data->m_out : pending_.data->m_in);
    if (other == -1) {
        set = false;
        return -1;
    }
    // The earlier point is IN, a tie keeping the end asked for: a point on
    // the other end's far side takes that end's place, and that end moves
    // over.
    if (end == End::in ? n <= other : n < other) {
        // With IN at 400, a new OUT at 300 first moves 400 and its picture to OUT and then becomes
        // IN, giving 300 to 400. The move must come first because TakeIn overwrites both the IN
        // time and its data.
        if (end == End::out)
            MoveInToOut();
        TakeIn(t, DataOf(point));
    } else {
        if (end == End::in)
            MoveOutToIn();
        TakeOut(t, DataOf(point));
    }
    return n;
}

void InOutEditor::TakeIn(const CTimeCode& t, const PointData& data)
{
    pending_.data->m_in = t;
    Give(data, pending_);
    inText_ = Text(t);
}

void InOutEditor::TakeOut(const CTimeCode& t, PointData data)
{
    pending_.data->m_out = t;
    outPoint_ = std::move(data);
    outText_ = Text(t);
}

void InOutEditor::MoveInToOut() { TakeOut(pending_.data->m_in, DataOf(pending_)); }

void InOutEditor::MoveOutToIn() { TakeIn(pending_.data->m_out, outPoint_); }

void InOutEditor::Done()
{
    editor_.Flags().noSelection = true;
    inText_ = outText_ = Placeholder();
    inSet_ = outSet_ = false;
}

void InOutEditor::AddPending()
{
    editor_.Flags().undo = editor_.Flags().deleteAll = true;
    // AppendAdded takes ownership, so it gets a copy and pending_ keeps its data for the next
    // round.
    auto entry = std::make_unique<CIndexData>();
    tapeindex::CopyIndexData(*pending_.data, *entry);
    editor_.AppendAdded(std::move(entry), pending_.display);
    Done();
}

void InOutEditor::Finish(IndexListItem* row)
{
    if (row && refreshRow)
        refreshRow(row);
    Done();
}

void InOutEditor::Apply()
{
    editor_.Flags().multipleDelete = false;
    IndexListItem* current = list_.Current();
    CIndexData* s = current ? current->entry : nullptr;
    CIndexData& p = *pending_.data;
    if ((inSet_ || outSet_) && !s) {
        AddPending();
    } else if (inSet_ && outSet_) {
        if (!fromSelection_) {
            editor_.SaveChangedSnapshot(*s);
            s->m_in = p.m_in;
            s->m_out = p.m_out;
            s->m_recordingTime = p.m_recordingTime;
            s->m_navigatorMode = p.m_navigatorMode;
            Finish(current);
        }
        editor_.MarkModified();
    } else if (inSet_ || outSet_) {
        editor_.SaveChangedSnapshot(*s);
        const LONG i = Frame(inSet_ ? p.m_in : s->m_in);
        const LONG o = Frame(inSet_ ? s->m_out : p.m_out);
        // The row is still untouched here, so it stays as it is while the grabbed points are
        // dropped.
        if (i == -1 || o == -1) {
            Done();
            return;
        }
        // A row of 100 to 200 with a new IN at 250 becomes 200 to 250; the old OUT moves to IN
        // before it is overwritten.
        if (inSet_ && o < i) {
            s->m_in = s->m_out;
            s->m_out = p.m_in;
        } else if (inSet_) {
            s->m_in = p.m_in;
            s->m_recordingTime = p.m_recordingTime;
            s->m_navigatorMode = p.m_navigatorMode;
        } else if (o < i) {
            // A new OUT at 50 on a row of 100 to 200 gives 50 to 100, and the new frame's
            // recording time comes along because it is now the IN point.
            s->m_out = s->m_in;
            s->m_in = p.m_out;
            s->m_recordingTime = p.m_recordingTime;
            s->m_navigatorMode = p.m_navigatorMode;
        } else {
            s->m_out = p.m_out;
        }
        Finish(current);
        editor_.MarkModified();
    }
    if (changed)
        changed();
}

} // namespace navi
