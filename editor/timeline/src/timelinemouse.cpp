// The timeline's mouse: positioning in the scale band and the film strip,
// edge trims and moves on the rows, their commits at the release, hover
// cursors, the header switches and the double click.
#include "koedit/timelinewindow.h"

#include "koedit/askforfile.h"
#include "platform/dialogs.h"
#include "platform/ownerword.h"
#include "sequencetrimrows.h"
#include "timelineids.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>

namespace koedit {

namespace {

// The four modes that trim_ drives. DragMove and EndPress branch on this, so a new edge mode must
// be listed here or its drag would neither follow the pointer nor be committed.
bool EdgeMode(int mode)
{
    return mode == kDragStartEdge || mode == kDragEndEdge || mode == kDragTitleInEffect || mode == kDragTitleOutEffect;
}

// Takes a drag mode or a hover result, which share one set of values. Anything that is not an
// edge, the 0 that HoverTrack starts from included, gives the arrow.
int CursorOfShape(int shape)
{
    switch (shape) {
    case kDragStartEdge: return kCursorTrimStart;
    case kDragEndEdge: return kCursorTrimEnd;
    case kDragTitleInEffect: return kCursorTitleInEffect;
    case kDragTitleOutEffect: return kCursorTitleOutEffect;
    default: return kCursorArrow;
    }
}

// Several ids share one Qt shape, so the id cannot be read back from the widget's cursor. That is
// why SetCursorId keeps it in cursorId_.
Qt::CursorShape QtShapeOf(int id)
{
    switch (id) {
    case kCursorTrimStart:
    case kCursorTrimEnd:
    case kCursorTitleInEffect:
    case kCursorTitleOutEffect: return Qt::SizeHorCursor;
    case kCursorMove: return Qt::SizeAllCursor;
    case kCursorTransitionDrag: return Qt::DragLinkCursor;
    case kCursorLevelPoint:
    case kCursorLevelLine: return Qt::CrossCursor;
    case kCursorLevelOffset:
    case kCursorLevelOffsetAll: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

void TimelineWindow::SetCursorId(int id)
{
    cursorId_ = id;
    setCursor(QCursor(QtShapeOf(id)));
}

// An empty QRect clears the outline. The repaint is only scheduled by update(), so several calls
// within one event cost one paint.
void TimelineWindow::SetDragRect(const QRect& rect)
{
    m_dragRect = rect;
    update();
}

std::vector<TimelineWindow::RowItem> TimelineWindow::RowItems(int track)
{
    return SequenceTrimRows(m_sequence).Items(track);
}

// Returns the index of the row's entry at frame f, or -1 for a gap or an unknown row. The result
// of each lookup decides, so whatever a failed lookup leaves in index is not returned.
LONG TimelineWindow::EntryAt(int track, LONG f)
{
    LONG index = -1;
    switch (track) {
    case kTrackMainAV: return m_sequence.GetMainClipAt(f, nullptr, &index, nullptr, nullptr, FALSE) ? index : -1;
    case kTrackInsertAV: return m_sequence.GetInsertClipAt(f, nullptr, &index, nullptr, nullptr) ? index : -1;
    case kTrackExAudio1:
    case kTrackExAudio2:
        return m_sequence.GetExAudioClipAt(ExRow(track), f, nullptr, &index, nullptr, nullptr) ? index : -1;
    case kTrackTransitions: return m_sequence.FindTransitionAt(f, &index) ? index : -1;
    case kTrackTitle: return m_sequence.FindTitleAt(f, &index) ? index : -1;
    default: return -1;
    }
}

LONG TimelineWindow::NextStartAfter(int track, LONG index)
{
    return SequenceTrimRows(m_sequence).NextStart(track, index);
}

// ---- Press ----

void TimelineWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // The flag survives while the engine is busy, so that a release noted during a stop still ends
    // the press it belongs to at the next mouse move.
    if (!m_sequence.IsBusy())
        m_cancelPress = false;
    m_transitionDrag = false;
    const TimelineGeometry& g = geometry_;
    if (HasTimeline() && y > 0 && x > kHeaderWidth) {
        const MouseArea area = g.AreaAt(x, y);
        if (area.kind == MouseArea::kScale || area.kind == MouseArea::kFilmStrip) {
            StopPlayback(false);
            // The scale gives the exact frame, the film strip the first frame of the clicked cell.
            // With 100-pixel cells of 30 frames and a first frame of 600, a click 250 pixels into
            // the strip gives cell 2 and frame 660.
            const LONG f =
                area.kind == MouseArea::kScale
                    ? static_cast<LONG>(g.XToFrame(x))
                    : static_cast<LONG>(g.FirstFrame() +
                                        static_cast<DWORD>((x - kHeaderWidth) / g.CellWidth()) * g.FramesPerCell());
            SetCursorId(kCursorArrow);
            SetDragRect(QRect());
            // Both conversions can land past the end of the timeline, so the seek is held to the
            // last frame.
            SeekQuiet(std::min(f, FrameCount() - 1));
            RedrawAll();
            // Moving with the button down then scrubs the position.
            captured_ = area.kind == MouseArea::kScale;
        } else if (area.kind == MouseArea::kTrack) {
            BeginTrackPress(x, y, area.track, event->modifiers());
        }
        return;
    }
    // Reached in the header column, or anywhere when there is no timeline, so the row switches
    // also work on an empty window.
    PressHeaderButton(x, y);
}

// Arms a switch without flipping it: EndPress flips the row only if the button comes up over the
// same switch. m_headerDrag holds 1 to 3 while armed, and 0 means none, so items must not be
// numbered from 0.
bool TimelineWindow::PressHeaderButton(int x, int y)
{
    for (int item = 1; item <= 3; ++item) {
        if (geometry_.HitHeaderButton(item, x, y)) {
            captured_ = true;
            m_headerDrag = item;
            update();
            return true;
        }
    }
    return false;
}

// Offers the press to level editing, then trimming, then moving, and the first that accepts owns
// the drag. The undo snapshot is taken before any of them, because starting a trim can already
// edit the entry. If none accepts, it is dropped at the end.
void TimelineWindow::BeginTrackPress(int x, int y, int track, Qt::KeyboardModifiers mods)
{
    StopPlayback(true);
    const auto f = static_cast<LONG>(geometry_.XToFrame(x));
    m_dragChanged = false;
    host_->TakeUndoSnapshot();
    if (track <= kTrackExAudio2)
        if (const LONG entry = EntryAt(track, f); entry >= 0 && BeginLevelPress(x, y, track, entry, mods))
            return;
    // Shift skips the trim test, so a Shift press close to an edge can still start a move.
    if (!(mods & Qt::ShiftModifier)) {
        if (BeginTrim(x, track, mods)) {
            captured_ = true;
            m_cursorShape = m_dragMode;
            SetCursorId(CursorOfShape(m_dragMode));
            // DragMove and CommitTrim choose their row by m_pressTrack, so it has to be set for
            // each accepted trim. BeginTrim works from its own argument and leaves this to the
            // caller.
            m_pressTrack = track;
            return;
        }
    }
    // A press on the timeline's last frame starts no move. With 300 frames that is frame 299.
    if (f != FrameCount() - 1 && BeginMove(x, f, track, mods))
        return;
    host_->DropUndoSnapshot();
}

// trim_ decides whether x is on an edge and what the drag needs; this method carries that out on
// the engine and the view. What it switches off here, CommitTrim switches back on, and the
// scrolled view is put back by EndPress.
bool TimelineWindow::BeginTrim(int x, int track, Qt::KeyboardModifiers mods)
{
    SequenceTrimRows rows(m_sequence);
    TimelineGeometry& g = geometry_;
    if (!trim_.Press(rows, g, track, x, mods & Qt::ControlModifier))
        return false;
    const TrimPress& p = trim_.Pressed();
    const LONG n = p.item.index;
    // A Main AV entry that has a transition side is drawn in the lower band, so its outline must
    // use that band too.
    const bool lower = track == kTrackMainAV && m_sequence.GetEntryTransitionSide(n) != 0;
    const RowBand band = g.EntryBand(track, lower);
    const int left = g.ItemLeft(p.item.start);
    // Keeps the outline at least one pixel wide. If both edges fall on x 200, right becomes 201
    // and the rectangle, whose corners are inclusive, covers pixel 200 alone.
    const int right = std::max(left + 1, g.ItemRight(p.item.end));
    // Main AV's outline leaves room for the transition strip below it.
    const int bottom = band.bottom - (track == kTrackMainAV ? 2 : 1);
    SetDragRect(QRect(QPoint(left, band.top), QPoint(right - 1, bottom)));
    // Must be read before the shift further down, since EndPress returns the view to this frame
    // before committing.
    m_dragSavedFirst = g.FirstFrame();
    // The press found the entry and its rows, and a drag keeps to the limits
    // the engine takes: the edits of a drag are not refused.
    if (p.opened) {
        // The last argument of the Main AV and Insert calls marks a provisional edit here.
        // CommitTrim makes the same calls with it set. Extra audio has no such flag.
        const EntryTrim& o = *p.opened;
        if (track == kTrackMainAV)
            (void)m_sequence.SetMainEntryTrim(n, o.in, o.out, 0);
        else if (track == kTrackInsertAV)
            (void)m_sequence.SetInsertEntryTrim(n, o.in, o.out, o.start, FALSE);
        else
            (void)m_sequence.SetExAudioEntryTrim(ExRow(track), n, o.in, o.out, static_cast<DWORD>(o.start));
    }
    g.SetFirstFrame(g.FirstFrame() + p.firstFrameShift);
    if (p.insertRowOff) {
        // Read before the row is switched off, otherwise the release would restore the disabled
        // state for a row that was on.
        m_dragSavedInsertEnabled = m_sequence.IsRowEnabled(CMltAvi::kRowInsertAV);
        (void)m_sequence.SetRowEnabled(CMltAvi::kRowInsertAV, FALSE);
    }
    if (p.effectsOff)
        m_sequence.SetEffectsOff(TRUE);
    // From here on the drag counts as a trim for DragMove and EndPress.
    m_dragMode = p.edge;
    if (p.seek)
        SeekQuiet(p.frame);
    RedrawAll();
    return true;
}

// Records which entry moves, where it was grabbed and what outline to show, and leaves its
// position alone. Transitions cannot be moved this way: a press on their row is refused and the
// caller drops the undo snapshot.
bool TimelineWindow::BeginMove(int, LONG f, int track, Qt::KeyboardModifiers mods)
{
    if (track == kTrackTransitions)
        return false;
    const LONG index = EntryAt(track, f);
    if (index < 0)
        return false;
    const TimelineGeometry& g = geometry_;
    if (track == kTrackTitle) {
        DWORD s = 0, e = 0;
        m_sequence.GetTitleRange(index, &s, &e);
        // A title's range includes its last frame, hence the + 1: frames 100 to 129 are 30 frames
        // long.
        SetDragRect(g.EntryRect(kTrackTitle, s, e - s + 1));
        // The start at the press is kept because the title moves in the engine during the drag.
        // MoveTitle needs it to put the title back after a drop on another one.
        m_moveTitle = static_cast<LONG>(s);
    } else {
        const auto entry = m_sequence.GetRowEntry(track, index);
        const bool lower = track == kTrackMainAV && m_sequence.GetEntryTransitionSide(index) != 0;
        SetDragRect(g.EntryRect(track, static_cast<DWORD>(entry->start), entry->duration, lower));
    }
    m_pressTrack = track;
    m_moveEntry = index;
    // The frame that was grabbed. MoveStart gets it together with the pointer's frame to work out
    // the entry's new start.
    m_moveStartFrame = f;
    // Ctrl on Main AV drags out a transition instead of reordering the entries. UpdateMove can
    // also switch to this later, when Ctrl goes down during the drag.
    if (track == kTrackMainAV && (mods & Qt::ControlModifier)) {
        SetCursorId(kCursorTransitionDrag);
        m_transitionDrag = true;
    } else {
        SetCursorId(kCursorMove);
    }
    m_dragMode = kDragMove;
    m_cursorShape = kDragMove;
    captured_ = true;
    if ((mods & Qt::ShiftModifier) && m_sequence.GetOutputState() == 0 &&
        (track == kTrackExAudio1 || track == kTrackExAudio2))
        SeekQuiet(CurrentFrame());
    if (track == kTrackInsertAV) {
        // The engine leaves the dragged entry out while it moves.
        (void)m_sequence.SetDraggedEntry(CMltAvi::kRowInsertAV, index); // the entry under the press
        SeekQuiet(CurrentFrame());
        m_sequence.SetEffectsOff(TRUE);
        DWORD in = 0, out = 0, start = 0;
        m_sequence.GetInsertEntryInfo(index, nullptr, &in, &out, &start);
        // The span before the move. At the drop MoveFreeEntry needs it to invalidate the titles
        // over the old place, which the engine no longer knows by then.
        m_dragSaved = {in, out, static_cast<LONG>(start)};
        if (g.FramesPerCell() == 1)
            Refresh(0, static_cast<LONG>(g.FirstFrame()));
    }
    return true;
}

// ---- Drag ----

void TimelineWindow::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    if (captured_) {
        // Ends a press whose release never reached the captured state: either the release came
        // during a stop and was noted in m_cancelPress, or no drag is active and the left button
        // is already up.
        if (m_cancelPress || (m_dragMode == kDragNone && m_headerDrag == 0 && !(event->buttons() & Qt::LeftButton))) {
            captured_ = false;
            EndPress(x, y, event->modifiers());
            m_cancelPress = false;
        } else {
            DragMove(x, y, event->modifiers());
        }
        return;
    }
    if (x > kHeaderWidth) {
        const MouseArea area = geometry_.AreaAt(x, y);
        // Track -1 stands for a place off the rows. HoverTrack then finds no item and sets the
        // arrow.
        HoverTrack(x, y, area.kind == MouseArea::kTrack ? area.track : -1, event->modifiers());
    } else if (cursorId_ != kCursorArrow) {
        SetCursorId(kCursorArrow);
        SetDragRect(QRect());
    }
}

// Handles one mouse move of a captured press. Level drags, trims and armed switches each return
// early, so the code after them deals with entry moves only.
void TimelineWindow::DragMove(int x, int y, Qt::KeyboardModifiers mods)
{
    TimelineGeometry& g = geometry_;
    if (m_dragMode == kDragLevelPoint || m_dragMode == kDragLevelOffset) {
        LevelDragMove(x, y, mods);
        return;
    }
    if (EdgeMode(m_dragMode)) {
        const auto raw = static_cast<LONG>(g.XToFrame(x));
        // trim_ may hold the frame back at a limit. If the pointer is at frame 95 and the limit is
        // 100, f is 100 and the outline edge is drawn at the x of frame 100; otherwise the edge
        // follows the pointer's own pixel.
        const LONG f = trim_.Move(raw);
        if (m_dragMode == kDragStartEdge || m_dragMode == kDragEndEdge) {
            const int edgeX = f == raw ? x : g.FrameToX(static_cast<DWORD>(f));
            QRect r = m_dragRect;
            if (m_dragMode == kDragStartEdge)
                r.setLeft(edgeX);
            else
                r.setRight(edgeX);
            SetDragRect(r);
        }
        SequenceTrimRows rows(m_sequence);
        // Titles are retimed in the engine during the drag, so the outline is taken from the range
        // the engine now reports. This replaces the edge set above and stays right even when the
        // new timing is refused.
        if (m_pressTrack == kTrackTitle) {
            const LONG n = trim_.Pressed().item.index;
            m_sequence.DiscardRenderedTitle(n);
            UpdateTitleTrim();
            DWORD s = 0, e = 0;
            m_sequence.GetTitleRange(n, &s, &e);
            SetDragRect(g.EntryRect(kTrackTitle, s, e - s + 1));
        }
        if (trim_.MoveSeeks(rows))
            SeekQuiet(f);
        RedrawAll();
        return;
    }
    if (m_headerDrag != 0) {
        update();
        return;
    }
    if (m_dragMode != kDragMove)
        return;
    // Set by a captured move even if the frame stays the same. The release code uses it to tell a
    // drag from a plain click, and a click leaves no undo step.
    m_dragChanged = true;
    // False means that the preview should stay where it is, which happens when an extra audio
    // entry is dragged with Shift. Scrolling is skipped as well.
    if (!UpdateMove(x, false, mods))
        return;
    if (x > kHeaderWidth && x < width()) {
        // m_autoScroll is 0 when idle, 1 for backward, 2 for forward and 3 once the pointer has
        // come back inside. While it is not 0, moves inside the window do not seek, and moves
        // outside start no second scroll.
        if (m_autoScroll != 0) {
            m_autoScroll = 3;
        } else {
            SeekQuiet(std::min(static_cast<LONG>(g.XToFrame(x)), FrameCount() - 1));
            RedrawAll();
        }
    } else if (m_autoScroll == 0) {
        // Past the window's edge the strip scrolls a cell at a time.
        const bool forward = x >= width();
        if (forward || x < 60) {
            m_autoScroll = forward ? 2 : 1;
            ScrollByCells(forward);
        }
    }
    (void)y;
}

// ---- Release ----

void TimelineWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    if (captured_) {
        captured_ = false;
        EndPress(x, y, event->modifiers());
        return;
    }
    // The release came while playback was still being stopped, before the press had captured the
    // mouse. It is noted here so that the next move can end the press.
    if (m_stopping) {
        m_cancelPress = true;
        return;
    }
    // The scale corner: a click picks a scale by its x.
    if (x < 60 && y >= 15 && y <= 29) {
        // The label position is either the fit entry or a scale step. The step depends on the
        // frame rate, so it is worked out at each click.
        const int position = TimelineGeometry::PositionOfLabelClick(x);
        if (position == kFitScalePosition)
            FitScale();
        else
            SetScale(TimelineGeometry::StepOfPosition(position, geometry_.FramesPerSecond()));
    }
}

// Finishes whichever press is active and returns the state to idle. mouseReleaseEvent and
// mouseMoveEvent both come here and clear captured_ first. A press on the scale has no drag mode
// and no switch, so it only resets the scrolling.
void TimelineWindow::EndPress(int x, int y, Qt::KeyboardModifiers mods)
{
    if (m_dragMode != kDragNone) {
        if (m_dragMode != kDragLevelPoint)
            SetDragRect(QRect());
        if (EdgeMode(m_dragMode)) {
            // Undoes the scroll made by the press before the commit, so CommitTrim converts x and
            // refreshes the strip in the original view.
            geometry_.SetFirstFrame(m_dragSavedFirst);
            CommitTrim(x, mods);
        } else if (m_dragMode == kDragMove) {
            // Effects come back before the final update, so the seek and refresh at the drop show
            // the picture with them.
            if (m_pressTrack == kTrackInsertAV)
                m_sequence.SetEffectsOff(FALSE);
            // Runs before the drag state is cleared, because the drop still depends on
            // m_dragChanged, m_moveEntry and m_transitionDrag.
            UpdateMove(x, true, mods);
            if (!m_dragChanged)
                host_->DropUndoSnapshot();
        } else if (RowLevels(m_pressTrack) == m_levelsAtPress) {
            host_->DropUndoSnapshot(); // a level drag that changed nothing
        }
        m_dragMode = kDragNone;
        FreeLevelSnapshots();
        SetCursorId(kCursorArrow);
        m_cursorShape = 0;
        m_autoScroll = 0;
        return;
    }
    if (m_headerDrag != 0) {
        const int item = m_headerDrag;
        m_headerDrag = 0;
        // Sliding off the switch before letting go cancels the click.
        if (geometry_.HitHeaderButton(item, x, y)) {
            const LONG row = TimelineGeometry::HeaderButtonTrack(item);
            (void)m_sequence.SetRowEnabled(row, !m_sequence.IsRowEnabled(row)); // one of the rows
            // The first switch also affects the picture, so the current frame is sought again and
            // the strip refreshed. The other two need only the repaint below.
            if (item == 1 && HasTimeline()) {
                StopPlayback(true);
                SeekQuiet(CurrentFrame());
                Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
            }
        }
        update();
    }
    m_autoScroll = 0;
}

// Turns the trim held in trim_ into a final edit. The row and effect settings changed by the press
// are restored first, before the early return, so a trim that changes nothing restores them too.
void TimelineWindow::CommitTrim(int x, Qt::KeyboardModifiers mods)
{
    SequenceTrimRows rows(m_sequence);
    const TrimPress& p = trim_.Pressed();
    const LONG n = p.item.index;
    if (p.insertRowOff)
        (void)m_sequence.SetRowEnabled(CMltAvi::kRowInsertAV, m_dragSavedInsertEnabled); // as the press found it
    if (p.effectsOff)
        m_sequence.SetEffectsOff(FALSE);
    const TrimCommit c = trim_.Release(rows, mods & Qt::ShiftModifier, static_cast<LONG>(geometry_.XToFrame(x)));
    // Nothing to commit: the snapshot goes away and the project is not marked as modified.
    if (c.dropUndo) {
        host_->DropUndoSnapshot();
        return;
    }
    // As while dragging: the release keeps to the limits the engine takes.
    switch (m_pressTrack) {
    // Two steps: the provisional call puts the entry at c.restore, then the committing call
    // applies c.trim. Without the first, the commit would start from the opened span left by
    // BeginTrim. The Insert row does the same.
    case kTrackMainAV:
        (void)m_sequence.SetMainEntryTrim(n, c.restore->in, c.restore->out, 0);
        (void)m_sequence.SetMainEntryTrim(n, c.trim->in, c.trim->out, 1);
        break;
    case kTrackInsertAV:
        (void)m_sequence.SetInsertEntryTrim(n, c.restore->in, c.restore->out, c.restore->start, FALSE);
        (void)m_sequence.SetInsertEntryTrim(n, c.trim->in, c.trim->out, c.trim->start, TRUE);
        break;
    case kTrackExAudio1:
    case kTrackExAudio2:
        (void)m_sequence.SetExAudioEntryTrim(ExRow(m_pressTrack), n, c.trim->in, c.trim->out,
                                       static_cast<DWORD>(c.trim->start));
        break;
    case kTrackTransitions:
        // Trimmed down to nothing, the entries join with a cut.
        if (*c.transitionLength <= 0) {
            (void)m_sequence.RemoveTransition(n);
        } else {
            (void)m_sequence.SetTransitionLength(n, static_cast<DWORD>(*c.transitionLength));
            // The range is read again after the length has changed, so the preview lands on the
            // new position of the edge that was dragged.
            LONG s = 0, e = 0;
            m_sequence.GetTransitionRange(n, &s, &e);
            SeekQuiet(p.edge == kDragStartEdge ? s : e);
        }
        break;
    case kTrackTitle:
        // The drag has already applied the timing step by step. This applies the final one, and
        // the rendered title is discarded afterwards so that it is not kept from an earlier step.
        UpdateTitleTrim();
        m_sequence.DiscardRenderedTitle(n);
        break;
    default: return;
    }
    if (c.seek)
        SeekQuiet(*c.seek);
    host_->MarkModified();
    host_->PositionChanged(FrameCount(), CurrentFrame());
    // Trims on these three rows can change the pictures in the film strip, so the strip is
    // refreshed. For the audio and title rows a redraw is enough.
    if (m_pressTrack == kTrackMainAV || m_pressTrack == kTrackInsertAV || m_pressTrack == kTrackTransitions)
        Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    else
        RedrawAll();
}

// Applies the timing that trim_ currently holds. It returns false, and leaves the host untold, if
// there is no valid timing or the engine refuses it. Trimming keeps the title's index, so the old
// and new index are the same.
bool TimelineWindow::UpdateTitleTrim()
{
    SequenceTrimRows rows(m_sequence);
    const LONG i = trim_.Pressed().item.index;
    const std::optional<TitleSpan> next = trim_.TitleTiming(rows);
    if (!next)
        return false;
    const EngineResult set =
        m_sequence.SetTitleTiming(i, static_cast<DWORD>(next->start), static_cast<DWORD>(next->duration),
                                  static_cast<DWORD>(next->inDuration), static_cast<DWORD>(next->outDuration));
    if (!set.Ok())
        return false;
    host_->TitleTimingChanged(i, i);
    return true;
}

// ---- Moves ----

bool TimelineWindow::UpdateMove(int x, bool drop, Qt::KeyboardModifiers mods)
{
    auto f = static_cast<LONG>(geometry_.XToFrame(x));
    bool atEnd = false;
    // Beyond the end the frame is clamped but the fact is kept. With 300 frames, an x at frame 320
    // gives f 299 with atEnd set, which lets a Main AV entry go behind the last one instead of
    // onto it.
    if (f >= FrameCount()) {
        f = FrameCount() - 1;
        atEnd = true;
    }
    switch (m_pressTrack) {
    case kTrackMainAV:
        // Main AV entries stay in place during the drag and are reordered only at the drop.
        // Pressing Ctrl at any moment turns the drag into a transition drag, and releasing Ctrl
        // does not turn it back.
        if (!drop) {
            if (mods & Qt::ControlModifier) {
                m_transitionDrag = true;
                SetCursorId(kCursorTransitionDrag);
            }
            return true;
        }
        MoveMainEntry(f, atEnd, mods);
        return true;
    case kTrackInsertAV:
    case kTrackExAudio1:
    case kTrackExAudio2:
        MoveFreeEntry(f, drop, mods);
        // The result tells DragMove whether to seek to the pointer.
        return !(mods & Qt::ShiftModifier) || m_pressTrack == kTrackInsertAV;
    case kTrackTitle: MoveTitle(f, drop, mods); return true;
    default: return true;
    }
}

// Carries out a Main AV drop in one of three ways: a transition drag edits the transition with a
// neighbour, a drop on another entry reorders, and a drop on itself is treated as a click. A drop
// where no entry is found does nothing.
void TimelineWindow::MoveMainEntry(LONG f, bool dropAtEnd, Qt::KeyboardModifiers mods)
{
    const LONG m = m_moveEntry;
    LONG j = EntryAt(kTrackMainAV, f);
    if (j < 0)
        return;
    if (m_dragChanged && m_transitionDrag) {
        // A transition with the neighbour on the side it was dropped; the
        // engine takes a length or start within the entries found here.
        LONG t = -1;
        // GetMainEntryStart returns the start and gives the length through its second argument;
        // only the length is wanted here.
        const auto duration = [&](LONG e) {
            DWORD d = 0;
            m_sequence.GetMainEntryStart(e, &d);
            return static_cast<LONG>(d);
        };
        if (j < m) {
            // A transition joins adjacent entries only, so a drop further left counts as one on
            // the first frame of the entry just before, which makes o 0. If that entry starts at
            // 100 with 50 frames and the drop is at 130, o is 30 and an existing transition
            // becomes 20 frames long.
            if (j < m - 1) {
                j = m - 1;
                f = m_sequence.GetMainEntryStart(m - 1);
            }
            const LONG o = f - m_sequence.GetMainEntryStart(j);
            const LONG existing = m_sequence.FindTransitionByEntries(j, m);
            if (existing >= 0)
                (void)m_sequence.SetTransitionLength(existing, static_cast<DWORD>(duration(j) - o));
            else
                t = m_sequence.AddTransition(j, o, 0, nullptr);
        } else if (j > m) {
            // The mirror case: a drop further right counts as one on the last frame of entry m +
            // 1. Entry m + 2 exists here because j is at least that. If the neighbour starts at
            // 200 and the drop is at 212, o is 12; with an 80-frame entry m, a new transition
            // starts at its offset 68.
            if (j > m + 1) {
                j = m + 1;
                f = m_sequence.GetMainEntryStart(m + 2) - 1;
            }
            const LONG o = f - m_sequence.GetMainEntryStart(j);
            const LONG existing = m_sequence.FindTransitionByEntries(m, j);
            if (existing >= 0)
                (void)m_sequence.SetTransitionLength(existing, static_cast<DWORD>(o));
            else
                t = m_sequence.AddTransition(m, duration(m) - o, 0, nullptr);
        } else {
            LONG k = -1;
            if (m_sequence.FindTransitionAt(f, &k)) {
                const LONG s = m_sequence.GetMainEntryStart(m);
                // The offset counts from the start of the dragged entry. With a start of 100 and a
                // drop at 100, the second form gives -1, which the check below rejects before the
                // cast to an unsigned value.
                const LONG offset = m_sequence.IsEntryInTransition(m, k) ? f - s : f - s - 1;
                // A drop on the entry's own first frame has no place before it.
                if (offset >= 0)
                    (void)m_sequence.SetTransitionStart(k, static_cast<DWORD>(offset));
            }
        }
        if (t >= 0) {
            m_sequence.RestoreTransitionLevelPoints(t, TRUE, TRUE, 0xFFFF, 0xFFFF);
            LONG s = 0;
            m_sequence.GetTransitionRange(t, &s, nullptr);
            SeekQuiet(s);
            SetDragRect(QRect());
            host_->PositionChanged(FrameCount(), CurrentFrame());
            Refresh(0, -1);
            host_->MarkModified();
        }
        m_transitionDrag = false;
        return;
    }
    if (j != m) {
        // An index of -1 moves the entry to the end. The entry's index changes with the move, so
        // the seek uses the one returned.
        const LONG k = m_sequence.MoveMainEntry(m, dropAtEnd ? -1 : j);
        m_sequence.SeekToMainEntry(k);
        SetDragRect(QRect());
        Refresh(0, -1);
        host_->MarkModified();
        return;
    }
    if ((mods & Qt::ControlModifier) && !m_dragChanged)
        m_sequence.SeekToMainEntry(m);
    ShowPosition();
    m_transitionDrag = false;
}

// Called for each move and once more for the drop. The entry is moved in the engine during the
// drag and may overlap its neighbours; only the drop fits it between them and commits.
void TimelineWindow::MoveFreeEntry(LONG f, bool drop, Qt::KeyboardModifiers mods)
{
    const bool insert = m_pressTrack == kTrackInsertAV;
    const LONG row = insert ? CMltAvi::kRowInsertAV : m_pressTrack;
    const bool ctrl = mods & Qt::ControlModifier;
    const LONG m = m_moveEntry;
    DWORD in = 0, out = 0, s0 = 0;
    // The dragged mark is lifted while the entry is edited. If the drag goes on, it is set again
    // further down under the index the entry then has.
    if (insert) {
        (void)m_sequence.SetDraggedEntry(CMltAvi::kRowInsertAV, -1); // none: nothing to refuse
        m_sequence.GetInsertEntryInfo(m, nullptr, &in, &out, &s0);
    } else {
        m_sequence.GetExAudioEntryInfo(ExRow(row), m, nullptr, &in, &out, &s0);
    }
    LONG s = MoveStart(f, static_cast<LONG>(s0), m_moveStartFrame, ctrl);
    LONG k = m;
    if (m_dragChanged) {
        // Before the first other entry that starts after the new start.
        LONG before = -1;
        // Keeps the row sorted by start. If the other entries start at 0, 100 and 200 and s is
        // 150, the entry goes before the one at 200; with no later entry, before stays -1 and it
        // goes last.
        for (LONG i = 0; i < static_cast<LONG>(m_sequence.GetRowEntryCount(row)); ++i)
            if (i != m && m_sequence.GetRowEntry(row, i)->start > s) {
                before = i;
                break;
            }
        k = insert ? m_sequence.MoveInsertEntry(m, before, drop) : m_sequence.MoveExAudioEntry(ExRow(row), m, before);
    }
    // The entry the press found, moved within its row: nothing refuses it.
    const auto place = [&](BOOL commit) {
        // The lambda captures by reference, so the drop's later changes to s and out are what the
        // final call writes.
        if (insert)
            (void)m_sequence.SetInsertEntryTrim(k, in, out, s, commit);
        else
            (void)m_sequence.SetExAudioEntryTrim(ExRow(row), k, in, out, static_cast<DWORD>(s));
    };
    if (!drop) {
        place(FALSE);
        const auto e = m_sequence.GetRowEntry(row, k);
        SetDragRect(geometry_.EntryRect(m_pressTrack, static_cast<DWORD>(e->start), e->duration));
        if (insert)
            (void)m_sequence.SetDraggedEntry(CMltAvi::kRowInsertAV, k);
        // The move may have given the entry another index, and the next mouse move has to find it
        // by that one.
        m_moveEntry = k;
        return;
    }
    // A click without a drag: Ctrl goes to the entry's start. Otherwise an Insert entry only
    // refreshes the strip, which the press had redrawn at one frame per cell.
    if (!m_dragChanged) {
        if (ctrl) {
            SeekQuiet(static_cast<LONG>(s0));
            ShowPosition();
        } else if (insert && geometry_.FramesPerCell() == 1) {
            Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
        }
        return;
    }
    // Dropped onto a neighbour: right after the one before, cut before the next.
    if (k > 0) {
        // If the previous entry starts at 100 and lasts 50 frames, a drop at 130 is pushed to 150.
        // The start is settled before the end is limited, since the limit depends on it.
        const auto prev = m_sequence.GetRowEntry(row, k - 1);
        s = std::max(s, prev->start + static_cast<LONG>(prev->duration));
    }
    out = LimitBeforeNext({in, out, s}, NextStartAfter(row, k));
    // Covers the place the entry came from. A saved start of 300 with in 10 and out 39 gives
    // frames 300 to 329.
    if (insert)
        m_sequence.InvalidateTitlesInRange(
            m_dragSaved.start, m_dragSaved.start + static_cast<LONG>(m_dragSaved.out - m_dragSaved.in), -1, -1, -1, -1);
    place(TRUE);
    host_->PositionChanged(FrameCount(), CurrentFrame());
    host_->MarkModified();
    if (insert) {
        SeekQuiet(ctrl ? s : f);
        Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    } else {
        RedrawAll();
    }
}

// Moves the title in the engine with each mouse move, letting it overlap others until the drop
// decides whether the place is free.
void TimelineWindow::MoveTitle(LONG f, bool drop, Qt::KeyboardModifiers mods)
{
    const bool ctrl = mods & Qt::ControlModifier;
    DWORD s0 = 0, end = 0;
    m_sequence.GetTitleRange(m_moveEntry, &s0, &end);
    const LONG s = MoveStart(f, static_cast<LONG>(s0), m_moveStartFrame, ctrl);
    if (m_dragChanged) {
        // The rendered title is discarded while its index is still valid. The move can renumber
        // titles, so the host gets both the old and the new index.
        m_sequence.DiscardRenderedTitle(m_moveEntry);
        const LONG moved = m_moveEntry;
        m_moveEntry = m_sequence.MoveTitle(m_moveEntry, static_cast<DWORD>(s));
        host_->TitleTimingChanged(moved, m_moveEntry);
    }
    if (!drop) {
        DWORD ns = 0, ne = 0;
        m_sequence.GetTitleRange(m_moveEntry, &ns, &ne);
        SetDragRect(geometry_.EntryRect(kTrackTitle, ns, ne - ns + 1));
        return;
    }
    if (!m_dragChanged) {
        if (ctrl) {
            SeekQuiet(static_cast<LONG>(s0));
            if (Visible(CurrentFrame()) && geometry_.FramesPerCell() != 1)
                RedrawAll();
            else
                Refresh(0, -1);
        } else if (geometry_.FramesPerCell() == 1) {
            SeekQuiet(CurrentFrame());
            Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
        }
        return;
    }
    // A title dropped onto another goes back, and leaves no undo step.
    if (!m_sequence.IsTitlePlacementFree(m_moveEntry, static_cast<DWORD>(s))) {
        // m_moveTitle is the start at the press. EndPress drops the snapshot only for an unchanged
        // drag, and this one has changed, so the snapshot is not dropped twice.
        const LONG moved = m_moveEntry;
        m_moveEntry = m_sequence.MoveTitle(m_moveEntry, static_cast<DWORD>(m_moveTitle));
        host_->TitleTimingChanged(moved, m_moveEntry);
        host_->DropUndoSnapshot();
    } else {
        m_sequence.DiscardRenderedTitle(m_moveEntry);
    }
    RedrawAll();
    host_->MarkModified();
}

// ---- Hover ----

void TimelineWindow::HoverTrack(int x, int y, int track, Qt::KeyboardModifiers)
{
    const TimelineGeometry& g = geometry_;
    m_cursorShape = 0;
    if (track >= 0 && HasTimeline()) {
        // The early break relies on the row's items coming in order of start: after the first one
        // beyond the view, none can be visible.
        for (const RowItem& item : RowItems(track)) {
            if (item.start > g.LastVisibleFrame())
                break;
            if (item.end <= g.FirstFrame())
                continue;
            // An item that runs past the view is tested only for its visible part, between the
            // header and the right end of the track.
            const int left = item.start < g.FirstFrame() ? kHeaderWidth : g.FrameToX(item.start);
            const int right = item.end > g.LastVisibleFrame() ? g.TrackRight() : g.FrameToX(item.end);
            if (x < left || x > right)
                continue;
            m_cursorShape = EdgeAt(g, x, item.start, item.end);
            // The title's own edges take precedence. Its effect edges are tried only if the
            // pointer is on neither of them.
            if (track == kTrackTitle && m_cursorShape == kDragNone) {
                const auto t = m_sequence.GetTitleView(item.index);
                m_cursorShape =
                    TitleEffectEdgeAt(g, x,
                                      {static_cast<LONG>(t->start), static_cast<LONG>(t->duration),
                                       static_cast<LONG>(t->inDuration), static_cast<LONG>(t->outDuration)});
            }
            break;
        }
        if (track == kTrackMainAV)
            HoverFrontEntry(x, y);
    }
    SetCursorId(CursorOfShape(m_cursorShape));
}

// Moving the pointer over Main AV decides which entry of a transition lies in front. Away from a
// transition it acts on the entry under the pointer; over one it acts only within the narrow strip
// where the other entry shows.
void TimelineWindow::HoverFrontEntry(int x, int y)
{
    const TimelineGeometry& g = geometry_;
    const auto f = static_cast<LONG>(g.XToFrame(x));
    const LONG e = EntryAt(kTrackMainAV, f);
    if (e < 0)
        return;
    // The preview follows when the current frame lies in an unrendered
    // transition whose front entry changed.
    const auto follow = [this](bool refreshStrip) {
        LONG t = -1;
        const LONG p = CurrentFrame();
        // A rendered transition needs no new preview, and a busy engine is not asked to seek.
        if (m_sequence.IsBusy() || !m_sequence.FindTransitionAt(p, &t) || m_sequence.GetTransitionView(t)->rendered)
            return;
        SeekQuiet(p);
        if (refreshStrip && geometry_.FramesPerCell() == 1)
            Refresh(0, -1);
    };
    LONG t = -1;
    if (!m_sequence.FindTransitionAt(f, &t)) {
        // The entry under the pointer comes to the front in the transitions
        // that touch it.
        if (m_sequence.ToggleTransitionFlags(e).Ok()) {
            update();
            follow(false);
        }
        return;
    }
    // Over a transition, the 6-pixel strip of the entry behind brings it
    // to the front.
    const int t0 = g.TrackTop(kTrackMainAV);
    const bool lower = m_sequence.GetEntryTransitionSide(e) != 0;
    // The strip lies on the opposite side of the entry found: above it for an entry in the lower
    // band, below it otherwise. Both strips are six pixels high with their ends included.
    const RowBand strip = lower ? RowBand{t0 + 6, t0 + 11} : RowBand{t0 + 48, t0 + 53};
    if (!strip.Contains(y))
        return;
    // The entries of a transition the pointer is over.
    const auto v = m_sequence.GetTransitionView(t);
    const bool inA = m_sequence.IsEntryInTransition(e, t) != 0;
    if (inA && v->aSide)
        (void)m_sequence.ToggleTransitionFlags(v->b);
    else if (!inA && !v->aSide)
        (void)m_sequence.ToggleTransitionFlags(v->a);
    else
        return;
    update();
    follow(true);
}

// ---- Double click ----

void TimelineWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const TimelineGeometry& g = geometry_;
    // The header beside the scale, the strip and Main AV opens an AVI file
    // onto the timeline.
    const int mainTop = g.TrackTop(kTrackMainAV);
    // This area answers only while the Main AV row is shown, since its lower limit is measured
    // from that row. The branch returns even when no file is chosen, so the double click is not
    // also taken as a press on a switch.
    if (p.x() < kHeaderWidth && mainTop != kTrackHidden && p.y() < mainTop + 81) {
        const std::string path = AskForFile(Hwnd(), true, "OpenDir2", "AVI Files (*.avi)|*.avi||", "",
                                            OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES, "ファイルの設定");
        if (!path.empty()) {
            StopPlayback(true);
            DropClip(path, -1, -1, nullptr);
        }
        return;
    }
    // The second click of a double click on a track switch is a press of
    // its own: its release flips the switch again.
    if (event->button() == Qt::LeftButton && PressHeaderButton(p.x(), p.y()))
        return;
    if (!HasTimeline())
        return;
    // A double click in the film strip passes no point, for which OpenClipAt stops playback and
    // opens nothing.
    const bool inStrip = p.x() >= kHeaderWidth && p.x() < kHeaderWidth + g.CellWidth() * g.VisibleCells() &&
                         p.y() >= kFilmTop && p.y() < kFilmTop + g.ThumbHeight();
    OpenClipAt(inStrip ? nullptr : &p);
}

// Opens whatever lies under the point: a transition or a title in the host's editor, a clip in the
// sibling program. Playback is stopped before the point and the lock word are checked, so it stops
// even when nothing opens.
void TimelineWindow::OpenClipAt(const QPoint* point)
{
    if (m_stopping)
        return;
    StopPlayback(true);
    if ((memory_.Valid() && OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG))) || !point ||
        point->x() <= kHeaderWidth || point->y() <= geometry_.TracksTop())
        return;
    const TimelineGeometry& g = geometry_;
    const auto f = static_cast<LONG>(g.XToFrame(point->x()));
    const int y = point->y();
    const int t0 = g.TrackTop(kTrackMainAV), t5 = g.TrackTop(kTrackTitle);
    LONG index = -1;
    // Hidden rows are ruled out before their top is used in the sums, because kTrackHidden is a
    // marker and not a position. The same holds for the title and clip rows below.
    if (t0 != kTrackHidden && y >= t0 + 59 && y <= t0 + 74 && m_sequence.FindTransitionAt(f, &index)) {
        host_->EditTransition(index);
        return;
    }
    if (t5 != kTrackHidden && y >= t5 + 3 && y <= t5 + 24 && m_sequence.FindTitleAt(f, &index)) {
        host_->EditTitle(index);
        return;
    }
    // The top and bottom are pixel offsets from the row's top, both included. An Insert row at y
    // 200 answers from 203 to 244.
    struct Row {
        int track, top, bottom, clipType;
    };
    const Row rows[] = {{kTrackMainAV, 6, 47, kClipMainAV},
                        {kTrackInsertAV, 3, 44, kClipInsertAV},
                        {kTrackExAudio1, 3, 44, kClipExAudio1},
                        {kTrackExAudio2, 3, 44, kClipExAudio2}};
    for (const Row& r : rows) {
        const int t = g.TrackTop(r.track);
        if (t == kTrackHidden || y < t + r.top || y > t + r.bottom)
            continue;
        std::string path;
        DWORD in = 0, out = 0;
        const bool found = r.track == kTrackMainAV ? m_sequence.GetMainClipAt(f, &path, &index, &in, &out, FALSE)
                           : r.track == kTrackInsertAV
                               ? m_sequence.GetInsertClipAt(f, &path, &index, &in, &out)
                               : m_sequence.GetExAudioClipAt(ExRow(r.track), f, &path, &index, &in, &out);
        if (found)
            host_->OpenInSibling(r.clipType, path, index, in, out);
        // The first row that contains y settles the matter, even if there is no clip at that
        // frame.
        return;
    }
}

} // namespace koedit
