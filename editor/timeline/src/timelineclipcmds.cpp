// The clip commands of the timeline's menus: in and out points at the
// position, separate, the Ex Audio trim and delete, the level menu, adding
// a clip to the bin and saving it as a new file.
#include "koedit/timelinewindow.h"

#include "koedit/trimdialog.h"
#include "suite/clipkind.h"
#include "suite/siblinglink.h"
#include "suite/timecodetext.h"
#include "timelineids.h"

namespace koedit {

// Runs the trim dialog on a copy of the values. v changes only on OK, so a caller that gets false
// can simply return; clipLength and beginEnabled are inputs and are not copied back.
bool TimelineHost::EditTrim(TrimValues& v)
{
    TrimDialog dialog(nullptr, GetVideoFlags());
    dialog.values = {v.in, v.out, v.duration, v.clipLength, v.begin, v.beginEnabled, false};
    if (dialog.DoModal() != IDOK)
        return false;
    v.in = dialog.values.in;
    v.out = dialog.values.out;
    v.duration = dialog.values.duration;
    v.begin = dialog.values.begin;
    return true;
}

// Reads the entry back from the engine and sends that, so it must be called after the edit and
// with the index the entry has by then. Without a link it does nothing.
void TimelineWindow::NotifyLinkedSibling(LONG index, DWORD clipType)
{
    SiblingLink* link = host_->Link();
    if (!link)
        return;
    std::string path;
    DWORD in = 0, out = 0;
    if (clipType == kClipMainAV)
        m_sequence.GetMainEntryInfo(index, &path, &in, &out);
    else if (clipType == kClipInsertAV)
        m_sequence.GetInsertEntryInfo(index, &path, &in, &out, nullptr);
    else
        m_sequence.GetExAudioEntryInfo(clipType == kClipExAudio2 ? 1 : 0, index, &path, &in, &out, nullptr);
    link->SendTrim(clipType, static_cast<DWORD>(index), path, static_cast<LONG>(in), static_cast<LONG>(out));
}

// Ends an edit whose undo snapshot the caller has already taken. A refused edit drops that
// snapshot, so no empty undo step remains, and is reported to the user, as a file failure if the
// result names a path. On false the caller should stop without marking a change.
bool TimelineWindow::EditTaken(const EngineResult& edited)
{
    if (edited)
        return true;
    host_->DropUndoSnapshot();
    if (edited.path.empty())
        ReportFailure(Hwnd(), edited);
    else
        ReportFileFailure(Hwnd(), edited);
    return false;
}

// Prepares the in and out point commands: finds the target entry and fills t with its source
// range, start and the current position. On true an undo snapshot has been taken, so the caller
// must pass its edit through EditTaken. On false none was taken.
bool TimelineWindow::BeginTrimHere(TrimTarget& t)
{
    if (m_stopping || !TargetEntry(&t.track, &t.entry))
        return false;
    // Stopped before the position is read, so that the frame used for the cut no longer moves.
    StopPlayback(false);
    t.frame = CurrentFrame();
    host_->TakeUndoSnapshot();
    if (t.track == kTrackInsertAV) {
        m_sequence.GetInsertEntryInfo(t.entry, nullptr, &t.in, &t.out, &t.start);
    } else {
        m_sequence.GetMainEntryInfo(t.entry, nullptr, &t.in, &t.out);
        t.start = static_cast<DWORD>(m_sequence.GetMainEntryStart(t.entry));
    }
    return true;
}

void TimelineWindow::SetInPointHere(Qt::KeyboardModifiers mods)
{
    TrimTarget t;
    if (!BeginTrimHere(t))
        return;
    const LONG p = t.frame, e = t.entry;
    // Distance of the position into the entry, which is also how far the in point advances in the
    // source. With start 100 and position 130, an in point of 20 becomes 50.
    const LONG d = p - static_cast<LONG>(t.start);
    if (t.track == kTrackInsertAV) {
        // With Shift the rest of the material stays where it was.
        const LONG start = (mods & Qt::ShiftModifier) ? p : static_cast<LONG>(t.start);
        if (!EditTaken(m_sequence.SetInsertEntryTrim(e, t.in + d, t.out, start, TRUE)))
            return;
        NotifyLinkedSibling(e, kClipInsertAV);
        m_sequence.GoToFrame(p);
        Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    } else {
        if (!EditTaken(m_sequence.SetMainEntryTrim(e, t.in + d, t.out, 1)))
            return;
        NotifyLinkedSibling(e, kClipMainAV);
        // The frame that was at the position is now the entry's first, so the position goes to the
        // entry's start to keep showing it.
        m_sequence.GoToFrame(static_cast<LONG>(t.start));
        const DWORD first = geometry_.FirstFrame();
        // The view moves left by the d frames removed, stopping at 0: a first frame of 100 with d
        // 30 gives 70, aligned to the scale. The comparison comes first because the unsigned
        // subtraction would wrap.
        Refresh(0, static_cast<LONG>(static_cast<DWORD>(d) > first ? 0 : geometry_.AlignToScale(first - d)));
    }
    AfterEdit();
}

void TimelineWindow::SetOutPointHere()
{
    TrimTarget t;
    if (!BeginTrimHere(t))
        return;
    const LONG p = t.frame, e = t.entry;
    // Out is inclusive, so the frame at the position stays as the last one. With in 20, start 100
    // and position 130, out becomes 50 and the entry keeps 31 frames.
    const DWORD out = t.in + (p - t.start);
    const bool insert = t.track == kTrackInsertAV;
    if (!EditTaken(insert ? m_sequence.SetInsertEntryTrim(e, t.in, out, static_cast<LONG>(t.start), TRUE)
                          : m_sequence.SetMainEntryTrim(e, t.in, out, 1)))
        return;
    NotifyLinkedSibling(e, insert ? kClipInsertAV : kClipMainAV);
    m_sequence.GoToFrame(p);
    Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    AfterEdit();
}

// Collects an entry's level points that lie before a source frame, as pairs of source frame and
// level. SeparateClip and SeparateExAudioClip call it before they trim, to carry the points over
// to the first part.
std::vector<std::pair<DWORD, WORD>> TimelineWindow::LevelPointsBefore(int track, LONG entry, DWORD sourceCut)
{
    std::vector<std::pair<DWORD, WORD>> points;
    const LONG row = track - kTrackExAudio1;
    const DWORD count = track == kTrackMainAV     ? m_sequence.GetMainLevelPointCount(entry)
                        : track == kTrackInsertAV ? m_sequence.GetInsertLevelPointCount(entry)
                                                  : m_sequence.GetExAudioLevelPointCount(row, entry);
    for (DWORD k = 0; k < count; ++k) {
        LONG frame = 0;
        const WORD level = track == kTrackMainAV     ? m_sequence.GetMainLevelPoint(entry, k, &frame)
                           : track == kTrackInsertAV ? m_sequence.GetInsertLevelPoint(entry, k, &frame)
                                                     : m_sequence.GetExAudioLevelPoint(row, entry, k, &frame);
        // Stopping at the first point past the cut relies on the engine listing points in frame
        // order.
        if (static_cast<DWORD>(frame) >= sourceCut)
            break;
        points.emplace_back(static_cast<DWORD>(frame), level);
    }
    return points;
}

// Writes saved points back by timeline frame, so the entry that is to take them must already be in
// place. A point at source frame 80, with start 200 and in 50, goes to frame 230.
void TimelineWindow::SetLevelPoints(int track, DWORD start, DWORD in, const std::vector<std::pair<DWORD, WORD>>& points)
{
    for (const auto& [source, level] : points) {
        const auto frame = static_cast<LONG>(start + (source - in));
        if (track == kTrackMainAV)
            m_sequence.SetMainLevelAtFrame(frame, level);
        else if (track == kTrackInsertAV)
            m_sequence.SetInsertLevelAtFrame(frame, level);
        else
            m_sequence.SetExAudioLevelAtFrame(track - kTrackExAudio1, frame, level);
    }
}

void TimelineWindow::SetExAudioInHere() { TrimExAudioHere(true); }
void TimelineWindow::SetExAudioOutHere() { TrimExAudioHere(false); }

// Finds the entry under the current position on the row the menu was opened for; it does not use
// the entry the menu hit. The outputs are meaningful only when it returns true.
bool TimelineWindow::ExAudioEntryHere(LONG* e, std::string* path, DWORD* i, DWORD* o, DWORD* s)
{
    if (m_stopping || !HasTimeline())
        return false;
    if (!m_sequence.GetExAudioClipAt(m_menuExRow, CurrentFrame(), path, e, i, o) || *e < 0)
        return false;
    m_sequence.GetExAudioEntryInfo(m_menuExRow, *e, nullptr, nullptr, nullptr, s);
    return true;
}

// Moves one end of the entry to the position. The start s is passed unchanged in both cases, so a
// new in point shortens the entry from its end on the timeline: start 100, in 20 and position 130
// give in 50, still starting at 100.
void TimelineWindow::TrimExAudioHere(bool setIn)
{
    LONG e = -1;
    DWORD i = 0, o = 0, s = 0;
    if (!ExAudioEntryHere(&e, nullptr, &i, &o, &s))
        return;
    StopPlayback(false);
    const DWORD d = static_cast<DWORD>(CurrentFrame()) - s;
    host_->TakeUndoSnapshot();
    if (!EditTaken(setIn ? m_sequence.SetExAudioEntryTrim(m_menuExRow, e, i + d, o, s)
                         : m_sequence.SetExAudioEntryTrim(m_menuExRow, e, i, i + d, s)))
        return;
    NotifyLinkedSibling(e, ExAudioClipType(m_menuExRow));
    update();
    AfterEdit();
}

// An Insert AV entry at the position is enough. Without one, the position must lie outside any
// Main AV transition.
bool TimelineWindow::CanSeparate()
{
    if (!HasTimeline())
        return false;
    const LONG p = CurrentFrame();
    LONG k = -1;
    return m_sequence.GetInsertClipAt(p, nullptr, nullptr, nullptr, nullptr) || !m_sequence.FindTransitionAt(p, &k);
}

void TimelineWindow::SeparateClip()
{
    if (m_stopping || !CanSeparate())
        return;
    const LONG p = CurrentFrame();
    int track = kTrackMainAV;
    LONG e = -1;
    DWORD i = 0, o = 0, s = 0;
    std::string path;
    // Loads path, range and start of a Main AV entry into the outer variables and tells whether p
    // falls within [s, s + length). The variables are overwritten even when the answer is false,
    // so they count only after true.
    const auto mainAt = [&](LONG index) {
        if (!m_sequence.GetMainEntryInfo(index, &path, &i, &o))
            return false;
        DWORD length = 0;
        s = static_cast<DWORD>(m_sequence.GetMainEntryStart(index, &length));
        return p >= static_cast<LONG>(s) && p < static_cast<LONG>(s + length);
    };
    // The selected Main AV entry comes first if the position is inside it, then an Insert AV
    // entry, then whatever Main AV entry is there.
    if (m_selTrack == kTrackMainAV && mainAt(m_selIndex)) {
        e = m_selIndex;
    } else if (m_sequence.GetInsertClipAt(p, &path, &e, &i, &o)) {
        track = kTrackInsertAV;
        m_sequence.GetInsertEntryInfo(e, nullptr, nullptr, nullptr, &s);
    } else if (!m_sequence.GetMainClipAt(p, nullptr, &e, nullptr, nullptr, FALSE) || !mainAt(e)) {
        return;
    }
    const DWORD d = static_cast<DWORD>(p) - s;
    // On the entry's first frame there is nothing to split off: the first part would end at i - 1,
    // before its own in point.
    if (d == 0)
        return;
    StopPlayback(false);
    const bool main = track == kTrackMainAV;
    // The discard hold and the ripple mode are put back at the end of the method, so nothing
    // between here and there may return early.
    m_sequence.SetDiscardHold(TRUE);
    if (main)
        m_sequence.SetRippleMode(FALSE);
    WORD start = 100, end = 100;
    if (main)
        m_sequence.GetMainEdgeLevels(e, &start, &end);
    else
        m_sequence.GetInsertEdgeLevels(e, &start, &end);
    // The levels on both sides of the cut are read while the entry is whole. They become the
    // second part's start level and the first part's end level, so the sound does not jump at the
    // cut.
    const WORD atCut = main ? m_sequence.GetMainLevelAtFrame(p) : m_sequence.GetInsertLevelAtFrame(p);
    const WORD beforeCut = main ? m_sequence.GetMainLevelAtFrame(p - 1) : m_sequence.GetInsertLevelAtFrame(p - 1);
    const auto points = LevelPointsBefore(track, e, i + d);
    // The lengths of the transitions into and out of a Main AV entry.
    LONG ending = -1, starting = -1;
    DWORD endingLength = 0, startingLength = 0;
    if (main) {
        // Noted before the edit so that the lengths can be set again once both parts are in place.
        if (m_sequence.FindTransitionEndingAt(e, nullptr, &ending))
            endingLength = m_sequence.GetTransitionLength(ending);
        if (m_sequence.FindTransitionStartingAt(e, nullptr, &starting))
            startingLength = m_sequence.GetTransitionLength(starting);
    }
    host_->TakeUndoSnapshot();
    // The entry becomes the second part; the first goes in before it. The
    // levels and lengths below are set on entries and transitions the
    // engine holds, which it takes; a first part it cannot place it tells of.
    const bool trimmed = EditTaken(main ? m_sequence.SetMainEntryTrim(e, i + d, o, 1)
                                        : m_sequence.SetInsertEntryTrim(e, i + d, o, p, FALSE));
    if (trimmed && main) {
        (void)m_sequence.SetMainEdgeLevels(e, atCut, end);
        NotifyLinkedSibling(e, kClipMainAV);
        // With start 100, source 20 to 79 and position 130, d is 30: the trimmed entry keeps 50 to
        // 79 and this part takes 20 to 49. It goes in at index e, which pushes the second part to
        // e + 1.
        if (InsertMainClipByKind(e, path, i, i + d - 1)) {
            (void)m_sequence.SetMainEdgeLevels(e, start, beforeCut);
            SetLevelPoints(track, s, i, points);
            LinksInserted(kClipMainAV, e);
        }
        if (ending >= 0)
            (void)m_sequence.SetTransitionLength(ending, endingLength);
        // The transition out now belongs to the second part at e + 1, and its own index may have
        // changed, so it is looked up again.
        if (starting >= 0 && m_sequence.FindTransitionStartingAt(e + 1, nullptr, &starting))
            (void)m_sequence.SetTransitionLength(starting, startingLength);
    } else if (trimmed) {
        (void)m_sequence.SetInsertEdgeLevels(e, atCut, end);
        NotifyLinkedSibling(e, kClipInsertAV);
        // The trim above moved the entry's start to p, which leaves s to p - 1 free for this part.
        if (InsertInsertClipByKind(e, path, i, i + d - 1, s)) {
            (void)m_sequence.SetInsertEdgeLevels(e, start, beforeCut);
            SetLevelPoints(track, s, i, points);
            LinksInserted(kClipInsertAV, e);
        }
    }
    if (trimmed) {
        update();
        host_->MarkModified();
    }
    // Back to the user's setting, whether or not the trim was taken.
    if (main)
        m_sequence.SetRippleMode(rippleEdit_);
    m_sequence.SetDiscardHold(FALSE);
}

// Splits in the same order as SeparateClip: levels and points are read first, the entry is trimmed
// to the second part, then the first part goes in before it. Ex Audio needs no transition or
// ripple handling here.
void TimelineWindow::SeparateExAudioClip()
{
    LONG e = -1;
    DWORD i = 0, o = 0, s = 0;
    std::string path;
    if (!ExAudioEntryHere(&e, &path, &i, &o, &s))
        return;
    const int row = m_menuExRow;
    const LONG p = CurrentFrame();
    const DWORD d = static_cast<DWORD>(p) - s;
    if (d == 0)
        return;
    StopPlayback(false);
    const int track = kTrackExAudio1 + row;
    WORD start = 100, end = 100;
    m_sequence.GetExAudioEdgeLevels(row, e, &start, &end);
    const WORD atCut = m_sequence.GetExAudioLevelAtFrame(row, p);
    const WORD beforeCut = m_sequence.GetExAudioLevelAtFrame(row, p - 1);
    const auto points = LevelPointsBefore(track, e, i + d);
    host_->TakeUndoSnapshot();
    // As SeparateClip: only the trim can be refused.
    if (!EditTaken(m_sequence.SetExAudioEntryTrim(row, e, i + d, o, static_cast<DWORD>(p))))
        return;
    (void)m_sequence.SetExAudioEdgeLevels(row, e, atCut, end);
    NotifyLinkedSibling(e, ExAudioClipType(row));
    // The trimmed entry now starts at p, so the first part fits in s to p - 1. Once inserted it
    // has index e, and the levels set below go to it.
    if (m_sequence.InsertExAudioEntry(row, e, path, i, i + d - 1, s)) {
        (void)m_sequence.SetExAudioEdgeLevels(row, e, start, beforeCut);
        SetLevelPoints(track, s, i, points);
        LinksInserted(ExAudioClipType(row), e);
    }
    update();
    AfterEdit();
}

// Trims the entry the menu hit, not the one at the position. The start can be edited too, as the
// last value passed to the dialog enables it.
void TimelineWindow::TrimExAudioClip()
{
    if (!HasTimeline() || m_menuExEntry < 0)
        return;
    const int row = m_menuExRow;
    DWORD in = 0, out = 0, start = 0;
    LONG length = 0;
    if (!m_sequence.GetExAudioEntryInfo(row, m_menuExEntry, nullptr, &in, &out, &start, &length))
        return;
    // Out is inclusive, hence the added one: 10 to 39 is 30 frames.
    TrimValues v{static_cast<LONG>(in),           static_cast<LONG>(out),
                 static_cast<LONG>(out - in + 1), length,
                 static_cast<LONG>(start),        true};
    if (!host_->EditTrim(v))
        return;
    // Taken only after the dialog is accepted, so cancelling leaves the undo steps alone.
    host_->TakeUndoSnapshot();
    if (!EditTaken(m_sequence.SetExAudioEntryTrim(row, m_menuExEntry, static_cast<DWORD>(v.in),
                                                  static_cast<DWORD>(v.out), static_cast<DWORD>(v.begin))))
        return;
    NotifyLinkedSibling(m_menuExEntry, ExAudioClipType(row));
    update();
    AfterEdit();
}

void TimelineWindow::DeleteExAudioClip()
{
    if (m_menuExEntry < 0)
        return;
    host_->TakeUndoSnapshot();
    if (!m_sequence.RemoveExAudioEntry(m_menuExRow, m_menuExEntry).Ok()) {
        host_->DropUndoSnapshot();
        return;
    }
    LinksRemoved(ExAudioClipType(m_menuExRow), m_menuExEntry);
    // The index no longer names the removed entry; -1 makes the other commands that test it do
    // nothing.
    m_menuExEntry = -1;
    update();
    host_->MarkModified();
}

// Common frame for the level menu commands: snapshot, change, report or mark modified. The row
// handed to change is meaningful only for Ex Audio tracks; for the others the callbacks ignore it.
void TimelineWindow::LevelCommand(int track, const std::function<EngineResult(LONG row)>& change)
{
    host_->TakeUndoSnapshot();
    const EngineResult changed = change(track - kTrackExAudio1);
    // The pointer is reset before the result is tested, so a refused change resets it as well.
    m_cursorShape = 0;
    SetCursorId(kCursorArrow);
    if (!EditTaken(changed))
        return;
    update();
    host_->MarkModified();
}

void TimelineWindow::DeleteLevelPoint(int track, LONG entry, LONG point)
{
    // Without a point there is no change, so this returns before LevelCommand takes a snapshot.
    if (point == -1)
        return;
    LevelCommand(track, [&](LONG row) {
        if (track == kTrackMainAV)
            return m_sequence.RemoveMainLevelPoint(entry, point);
        if (track == kTrackInsertAV)
            return m_sequence.RemoveInsertLevelPoint(entry, point);
        return m_sequence.RemoveExAudioLevelPoint(row, entry, point);
    });
}

void TimelineWindow::DeleteAllLevelPoints(int track, LONG entry)
{
    LevelCommand(track, [&](LONG row) {
        if (track == kTrackMainAV)
            return m_sequence.ResetMainLevels(entry);
        if (track == kTrackInsertAV)
            return m_sequence.ResetInsertLevels(entry);
        return m_sequence.ResetExAudioLevels(row, entry);
    });
}

void TimelineWindow::ZeroAllLevelPoints(int track, LONG entry)
{
    LevelCommand(track, [&](LONG row) {
        // Every point of an entry the menu hit: nothing to refuse.
        if (track == kTrackMainAV)
            m_sequence.SetMainLevelsAll(entry, 0);
        else if (track == kTrackInsertAV)
            m_sequence.SetInsertLevelsAll(entry, 0);
        else
            m_sequence.SetExAudioLevelsAll(row, entry, 0);
        return EngineResult{};
    });
}

// Reads path and source range of the target entry; a track other than Insert AV is read as Main
// AV.
bool TimelineWindow::TargetClip(std::string* path, DWORD* in, DWORD* out)
{
    int track = 0;
    LONG e = -1;
    if (!TargetEntry(&track, &e))
        return false;
    return (track == kTrackInsertAV ? m_sequence.GetInsertEntryInfo(e, path, in, out, nullptr)
                                    : m_sequence.GetMainEntryInfo(e, path, in, out)) != FALSE;
}

void TimelineWindow::AddClipToBin()
{
    std::string path;
    DWORD in = 0, out = 0;
    if (TargetClip(&path, &in, &out))
        host_->AddToBin(path, static_cast<LONG>(in), static_cast<LONG>(out));
}

void TimelineWindow::AddExAudioClipToBin()
{
    std::string path;
    DWORD in = 0, out = 0;
    if (m_menuExEntry >= 0 && m_sequence.GetExAudioEntryInfo(m_menuExRow, m_menuExEntry, &path, &in, &out, nullptr))
        host_->AddToBin(path, static_cast<LONG>(in), static_cast<LONG>(out));
}

void TimelineWindow::SaveClipAsFile(int kind)
{
    std::string path;
    DWORD in = 0, out = 0;
    if (!TargetClip(&path, &in, &out))
        return;
    const std::string written = host_->SaveClipAs(path, static_cast<LONG>(in), static_cast<LONG>(out), kind == 1);
    // An empty name means no file to add. The new file is added with -1 for both points, since the
    // old entry's range refers to the old source.
    if (!written.empty())
        host_->AddToBin(written, -1, -1);
}

int TimelineWindow::MenuClipKind()
{
    std::string path;
    DWORD in = 0, out = 0;
    return TargetClip(&path, &in, &out) ? ClipKindOfPath(path) : 0;
}

void TimelineWindow::TrimClip()
{
    int track = 0;
    LONG index = -1;
    if (m_stopping || !HasTimeline() || !TargetEntry(&track, &index))
        return;
    // Playback stops before the dialog opens, so the position stands still while it is shown.
    StopPlayback(true);
    const bool insert = track == kTrackInsertAV;
    DWORD in = 0, out = 0, start = 0;
    LONG length = 0;
    const BOOL found = insert ? m_sequence.GetInsertEntryInfo(index, nullptr, &in, &out, &start, &length)
                              : m_sequence.GetMainEntryInfo(index, nullptr, &in, &out, &length);
    if (!found)
        return;
    if (!insert)
        start = static_cast<DWORD>(m_sequence.GetMainEntryStart(index));
    // A still or colour clip has no source frames: only its length.
    const bool generated = insert ? m_sequence.IsInsertEntryGenerated(index) : m_sequence.IsMainEntryGenerated(index);
    const LONG duration = static_cast<LONG>(out - in + 1);
    // For a generated clip the duration also serves as the clip length. The start is shown but
    // cannot be edited.
    TrimValues v{generated ? 0 : static_cast<LONG>(in), generated ? 0 : static_cast<LONG>(out), duration,
                 generated ? duration : length, static_cast<LONG>(start), false};
    if (!host_->EditTrim(v))
        return;
    const DWORD newIn = generated ? 0 : static_cast<DWORD>(v.in);
    // A duration of 150 becomes the range 0 to 149.
    const DWORD newOut = generated ? static_cast<DWORD>(v.duration - 1) : static_cast<DWORD>(v.out);
    host_->TakeUndoSnapshot();
    if (!EditTaken(insert ? m_sequence.SetInsertEntryTrim(index, newIn, newOut, -1, TRUE)
                          : m_sequence.SetMainEntryTrim(index, newIn, newOut, 1)))
        return;
    NotifyLinkedSibling(index, insert ? kClipInsertAV : kClipMainAV);
    host_->PositionChanged(FrameCount(), CurrentFrame());
    // A Main AV start is read again after the trim, while Insert AV uses the start noted before
    // it.
    m_sequence.GoToFrame(insert ? static_cast<LONG>(start) : m_sequence.GetMainEntryStart(index));
    Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    host_->MarkModified();
}

} // namespace koedit
