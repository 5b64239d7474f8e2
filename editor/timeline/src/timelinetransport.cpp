// The timeline's transport: play, stop, jumps, the frame steps and the
// scroll animations that send the frames entering the strip to the board.
#include "koedit/timelinewindow.h"

#include "koedit/commandids.h"
#include "timelineids.h"

#include "kovacore/kovaapi.h"
#include "media/dvglobals.h"
#include "platform/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace koedit {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAfterPlayLimit = std::chrono::milliseconds(5000);
// How long an animation waits for the board to show a frame it queued.
constexpr auto kDeviceFrameLimit = std::chrono::milliseconds(3000);

// Runs the queue until done or the limit; false when the limit ran out.
template <class Done> bool PumpUntil(Done done, Clock::duration limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ShiftHeld() { return QApplication::keyboardModifiers() & Qt::ShiftModifier; }

} // namespace

LONG TimelineWindow::GetJobState() const
{
    const LONG state = m_sequence.GetState();
    return state == kStateIdle && m_sequence.IsBusy() ? -1 : state;
}

void TimelineWindow::ShowPosition()
{
    if (Visible(CurrentFrame()))
        RedrawAll();
    else
        Refresh();
}

void TimelineWindow::StopPlayback(bool restore)
{
    if (!m_sequence.IsBusy())
        return;
    if (!m_sequence.IsPaused()) {
        m_sequence.TogglePause();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const bool scrubbing = m_sequence.GetScrubMode() != 0;
    m_stopping = true;
    m_cancelPress = false;
    if (m_sequence.GetState() != kStateIdle || m_sequence.IsBusy()) {
        m_playJobRunning = false;
        m_sequence.Stop();
        // A worker that never ends is given up: the board's output is
        // stopped so that the editor stays usable, and the user told once.
        if (!PumpUntil([this] { return !m_sequence.IsBusy() && !jobEndPending_; },
                       std::chrono::milliseconds(stopWaitLimitMs_))) {
            jobEndPending_ = false;
            m_sequence.StopOutput(FALSE, 0);
            KdvStopPlayback();
            KdvEndPlayback();
            if (!stopTimeoutReported_)
                host_->ShowMessage(kPlaybackDidNotStop);
            stopTimeoutReported_ = true;
        }
    }
    if ((scrubbing || restore) && !m_sequence.IsBusy() && HasTimeline()) {
        SeekQuiet(CurrentFrame());
        ShowPosition();
    }
    m_stopping = false;
}

void TimelineWindow::Play()
{
    if (m_stopping || m_searchState != 0)
        return;
    if (m_sequence.GetScrubMode())
        StopPlayback(true);
    if (GetJobState() == kStatePlaying) {
        m_sequence.TogglePause();
        return;
    }
    if (!HasTimeline())
        return;
    if (QApplication::keyboardModifiers() & Qt::ControlModifier)
        (void)m_sequence.RenderPendingEffects(); // the render tells of its failures
    m_playStart = CurrentFrame();
    // A cued start: the first frame waits on the board, silent, before the
    // play runs; a recording to tape starts at the timeline's first frame.
    if (ShiftHeld() || m_sequence.GetSyncRec()) {
        m_sequence.SetMute(TRUE);
        SeekQuiet(m_sequence.GetSyncRec() ? 0 : CurrentFrame());
        WaitOutputDrained();
        m_sequence.SetMute(FALSE);
    }
    // Under the overlay preview the device's notices stay away while the
    // output starts.
    const bool overlay = host_->OverlayActive();
    const HWND callback = overlay ? GetCallbackWindowHandle() : 0;
    if (overlay)
        SetCallbackWindowHandle(0);
    if (m_sequence.StartJob(kJobPlay, "", 0, Hwnd())) {
        m_playJobRunning = true;
        jobEndPending_ = true;
        // The worker brings the output up on its own thread: a bounded yield.
        const Clock::time_point deadline = Clock::now() + kDeviceFrameLimit;
        while (overlay && m_sequence.GetOutputState() != 1 && m_sequence.IsBusy() && Clock::now() < deadline)
            std::this_thread::yield();
    }
    if (overlay)
        SetCallbackWindowHandle(callback);
}

void TimelineWindow::AfterPlay()
{
    jobEndPending_ = false;
    if (!m_playJobRunning)
        return;
    PumpUntil([this] { return !m_sequence.IsBusy(); }, kAfterPlayLimit);
    m_playJobRunning = false;
    SeekQuiet(CurrentFrame());
    ShowPosition();
}

void TimelineWindow::StopCommand(bool deck)
{
    // During a search Stop only asks it to end.
    if (m_searchState != 0) {
        m_searchState = 2;
        return;
    }
    if (m_stopping)
        return;
    const bool wasBusy = m_sequence.IsBusy();
    StopPlayback(false);
    if (deck) {
        if (KdvIsConnectedDV2())
            m_sequence.StopOutput(TRUE, KdvGetInputChannel());
        else
            m_sequence.StopOutput(FALSE, 0);
        return;
    }
    if (!HasTimeline())
        return;
    // Stop with nothing running goes back to the start.
    SeekQuiet(wasBusy ? CurrentFrame() : 0);
    ShowPosition();
}

void TimelineWindow::ClearTimeline()
{
    StopPlayback(true);
    // A capture runs in its own modal dialog: nothing refuses the clear.
    (void)m_sequence.ClearTimeline();
    host_->PositionChanged(0, 0);
    geometry_.SetFirstFrame(0);
    RedrawAll();
}

bool TimelineWindow::StopForMove()
{
    if (!HasTimeline() || m_stopping)
        return false;
    StopPlayback(false);
    return true;
}

LONG TimelineWindow::PageFrames() const
{
    const TimelineGeometry& g = geometry_;
    return (g.VisibleCells() - (g.LastCellPartial() ? 1 : 0)) * static_cast<LONG>(g.FramesPerCell());
}

void TimelineWindow::PrevClip()
{
    if (!StopForMove())
        return;
    m_sequence.GoToFirstFrame();
    ShowPosition();
}

void TimelineWindow::NextClip()
{
    if (!StopForMove())
        return;
    m_sequence.GoToLastFrame();
    ShowPosition();
}

void TimelineWindow::TopFrame()
{
    if (!StopForMove())
        return;
    SeekQuiet(0);
    if (geometry_.FirstFrame() != 0)
        Refresh();
    else
        RedrawAll();
}

void TimelineWindow::EndFrame()
{
    if (!StopForMove())
        return;
    SeekQuiet(FrameCount() - 1);
    ShowPosition();
}

void TimelineWindow::PageBack()
{
    if (!StopForMove())
        return;
    const LONG d = PageFrames();
    SeekQuiet(std::max<LONG>(0, CurrentFrame() - d));
    Refresh(0, std::max<LONG>(0, static_cast<LONG>(geometry_.FirstFrame()) - d));
}

void TimelineWindow::PageForward()
{
    if (!StopForMove())
        return;
    const TimelineGeometry& g = geometry_;
    const LONG d = PageFrames();
    // Near the end the strip stops at the first frame of the last cell.
    const auto limit = static_cast<LONG>(g.AlignToScale(static_cast<DWORD>(FrameCount() - 1)));
    SeekQuiet(std::min(CurrentFrame() + d, limit));
    Refresh(0, std::min(static_cast<LONG>(g.FirstFrame()) + d, limit));
}

void TimelineWindow::FollowPlayback()
{
    const LONG f = CurrentFrame();
    if (!geometry_.FilmStrip() && (f < static_cast<LONG>(geometry_.FirstFrame()) || !Visible(f))) {
        geometry_.SetFirstFrame(geometry_.AlignToScale(static_cast<DWORD>(std::max<LONG>(f, 0))));
        RedrawAll();
        return;
    }
    // The overlay preview shows the output itself: the strip stays and only
    // the position line moves.
    if (geometry_.FilmStrip() && !host_->OverlayActive() && geometry_.FramesPerCell() == 1 &&
        KdvGetPlaybackFrame() > m_outputMark) {
        // A scrub goes the way of its speed; a play forward; a held step
        // the engine's way.
        LONG direction = g_dvEngine.steppingIndicator == 2 ? -1 : g_dvEngine.steppingIndicator == 1 ? 1 : 0;
        if (m_sequence.GetScrubMode())
            direction = m_sequence.GetShuttleSpeed() > 0 ? 1 : m_sequence.GetShuttleSpeed() < 0 ? -1 : 0;
        else if (m_sequence.GetState() == kStatePlaying)
            direction = 1;
        if (direction != 0) {
            const bool forward = direction > 0;
            RotateCells(forward);
            geometry_.SetFirstFrame(static_cast<DWORD>(std::max<LONG>(0, f - geometry_.VisibleCells() - 1)));
            const int cell = forward ? geometry_.VisibleCells() - 1 : 0;
            const int before = forward ? cell - 1 : 1; // the cell that entered last
            if (boardFrame_.TakeSent(KdvGetPlaybackFrameAddr, geometry_.Pal(), KdvGetPlaybackFrame))
                m_cellBitmaps[static_cast<std::size_t>(cell)] =
                    DecodeThumbnail(boardFrame_.Frame(), m_sequence.IsCurrentFrameWide() != 0);
            else if (before >= 0 && before < geometry_.VisibleCells())
                // Both copies may hold frames the engine wrote over: the
                // entering cell repeats the last picture, never a torn one.
                m_cellBitmaps[static_cast<std::size_t>(cell)] = m_cellBitmaps[static_cast<std::size_t>(before)];
            ++m_outputMark;
        }
    }
    RedrawAll();
}

void TimelineWindow::ScrubStart()
{
    if (m_sequence.GetScrubMode()) {
        // The strip takes a new scroll position for where the scrub ended.
        if (geometry_.FramesPerCell() == 1)
            geometry_.SetFirstFrame(0xFFFFFFFF);
        StopPlayback(true);
        if (geometry_.FramesPerCell() == 1 && CurrentFrame() == 0)
            Refresh();
        return;
    }
    if (!HasTimeline())
        return;
    const LONG state = GetJobState();
    // The capture jobs (1, and the list capture 3) keep the engine.
    if (state == kStateCapturing || state == CMltAvi::kJobCaptureList)
        return;
    if (state == kStatePlaying)
        StopPlayback(false);
    m_outputMark = m_sequence.GetNextOutputFrame();
    if (m_sequence.StartJob(kJobScrub, "", 0, Hwnd())) {
        m_playJobRunning = true;
        jobEndPending_ = true;
    }
}

void TimelineWindow::OnPositionScroll(int code, LONG position, bool restart)
{
    if (!HasTimeline())
        return;
    LONG a = GetJobState();
    bool b = m_sequence.IsPaused() != 0;
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    switch (code) {
    case 0:
    case 1:
        if (memory_.Valid() && memory_.Load(KOVA_CAPTURE_BUSY_FLAG) != 0)
            return;
        if (m_sequence.GetScrubMode())
            m_sequence.AdjustShuttleSpeed(code == 0 ? -1 : 1);
        else if (ctrl)
            code == 0 ? ScrollLeft() : ScrollRight();
        else
            code == 0 ? StepPrevFrame() : StepNextFrame();
        break;
    case 2:
    case 3:
        code == 2 ? PageBack() : PageForward();
        a = 0;
        break;
    case 4:
        if (thumbSaved_) {
            a = thumbJobState_;
            b = thumbPaused_;
            thumbSaved_ = false;
        }
        if (Visible(position)) {
            SeekQuiet(position);
            RedrawAll();
        } else {
            m_sequence.SetCurrentFrame(position);
            Refresh();
        }
        break;
    case 5:
        // A drag holds a running play until the thumb is released.
        if (!thumbSaved_) {
            thumbSaved_ = true;
            thumbJobState_ = a;
            thumbPaused_ = b;
            a = 0;
            b = false;
            StopPlayback(false);
        }
        SeekQuiet(position);
        if (geometry_.FilmStrip())
            RedrawAll();
        else
            Refresh();
        break;
    case 6: PrevClip(); break;
    case 7: NextClip(); break;
    default: return;
    }
    UpdateRecInfoAtPosition();
    if (restart && a == kStatePlaying && !b)
        PostMessage(Hwnd(), WM_COMMAND, ID_TIMELINE_PLAY, 0);
}

// ---- Frame steps ----

void TimelineWindow::StepNextFrame()
{
    if (!OfferToScrollRun(ScrollRun::Kind::Frames, true))
        StepOneForward();
}

void TimelineWindow::StepPrevFrame()
{
    if (!OfferToScrollRun(ScrollRun::Kind::Frames, false))
        StepOneBack();
}

bool TimelineWindow::StartStep()
{
    if (m_stepping || !HasTimeline() || m_stopping)
        return false;
    m_stepping = true;
    StopPlayback(true);
    m_outputMark = m_sequence.GetNextOutputFrame();
    return true;
}

LONG TimelineWindow::StepReached()
{
    const LONG p = CurrentFrame();
    // A step during a trim takes the dragged edge along.
    if (m_dragMode == kDragStartEdge || m_dragMode == kDragEndEdge || m_dragMode == kDragTitleInEffect ||
        m_dragMode == kDragTitleOutEffect)
        trim_.Follow(p);
    return p;
}

void TimelineWindow::StepOneForward()
{
    if (!StartStep())
        return;
    TimelineGeometry& g = geometry_;
    const LONG q = CurrentFrame();
    const auto r = static_cast<LONG>(g.LastVisibleFrame());
    const LONG last = FrameCount() - 1;
    m_sequence.StepForward(ID_TIMELINE_PLAY);
    const LONG p = StepReached();
    const auto cells = static_cast<DWORD>(g.VisibleCells());
    if ((ShiftHeld() && g.FramesPerCell() == 1) || (p > q + 1 && p > r)) {
        Refresh();
    } else if (q == last) {
        // From the last frame the strip still moves while its last cell is not in view.
        if (g.FirstFrame() + (cells - 1) * g.FramesPerCell() < static_cast<DWORD>(FrameCount())) {
            RotateCells(true);
            g.SetFirstFrame(g.FirstFrame() + g.FramesPerCell());
            RedrawAll();
        }
    } else if (p < static_cast<LONG>(g.FirstFrame())) {
        Refresh();
    } else if (Visible(p)) {
        RedrawAll();
    } else if (g.FramesPerCell() == 1 && static_cast<LONG>(g.FirstFrame() + cells) <= last) {
        ScrollByFrames(true);
    } else if (g.FilmStrip()) {
        ScrollByCells(true);
    } else {
        g.SetFirstFrame(g.FirstFrame() + g.FramesPerCell());
        RedrawAll();
    }
    m_stepping = false;
}

void TimelineWindow::StepOneBack()
{
    if (!StartStep())
        return;
    TimelineGeometry& g = geometry_;
    const DWORD first = g.FirstFrame();
    m_sequence.StepBackward(ID_TIMELINE_PLAY);
    const LONG p = StepReached();
    if (g.FirstFrame() != first) {
        Refresh();
    } else if (Visible(p)) {
        RedrawAll();
    } else if (first != 0) {
        if (p < static_cast<LONG>(first) - static_cast<LONG>(g.FramesPerCell()))
            Refresh();
        else if (g.FramesPerCell() == 1)
            ScrollByFrames(false);
        else if (g.FilmStrip())
            ScrollByCells(false);
        else {
            g.SetFirstFrame(first - g.FramesPerCell());
            RedrawAll();
        }
    }
    m_stepping = false;
}

// ---- Scroll animations ----

void TimelineWindow::ScrollByFrames(bool forward)
{
    TimelineGeometry& g = geometry_;
    if (g.FramesPerCell() != 1 || !HasTimeline() || (GetJobState() == kStatePlaying && !m_sequence.IsPaused()))
        return scrollRun_.End();
    const LONG last = FrameCount() - 1;
    if ((!forward && g.FirstFrame() == 0) || (forward && static_cast<LONG>(g.FirstFrame()) >= last))
        return scrollRun_.End();
    if (!EnsureOutputBegun(false))
        return scrollRun_.End();
    BeginScrollStep(ScrollRun::Kind::Frames, forward);
    DWORD a = m_sequence.GetNextOutputFrame();
    if (a < 2) {
        SeekQuiet(CurrentFrame());
        ++a;
    }
    m_refreshing = true;
    if (g.FilmStrip()) {
        // The frame entering the strip is the one the board has just shown.
        const bool shown = PumpUntil(
            [&] {
                if (KdvGetPlaybackFrame() + 1 >= a)
                    return true;
                KdvSetPlaybackFrame(a);
                return false;
            },
            kDeviceFrameLimit);
        const BYTE* slot = shown ? KdvGetPlaybackFrameAddr(a - 1) : nullptr;
        // A copy the engine may have written over is rendered from the
        // timeline instead, as when the board did not show the frame.
        const bool copied = slot && boardFrame_.Take(slot, g.Pal(), a - 1, KdvGetPlaybackFrame);
        RotateCells(forward);
        g.SetFirstFrame(forward ? g.FirstFrame() + 1 : g.FirstFrame() - 1);
        const int cell = forward ? g.VisibleCells() - 1 : 0;
        if (copied)
            m_cellBitmaps[static_cast<std::size_t>(cell)] =
                DecodeThumbnail(boardFrame_.Frame(), m_sequence.IsFrameWideAt(CurrentFrame()) != 0);
        else
            RenderCell(cell, static_cast<LONG>(g.FirstFrame()) + cell);
    } else {
        g.SetFirstFrame(forward ? g.FirstFrame() + 1 : g.FirstFrame() - 1);
    }
    RedrawAll();
    m_refreshing = false;
    EndScrollStep();
}

void TimelineWindow::ScrollByCells(bool forward)
{
    TimelineGeometry& g = geometry_;
    const auto done = [this] {
        scrollRun_.End();
        m_autoScroll = 0;
    };
    if (!host_->HoldsOutput() || !HasTimeline())
        return done();
    if (m_sequence.GetOutputState() == 0)
        SeekQuiet(CurrentFrame());
    const DWORD limit = g.AlignToScale(static_cast<DWORD>(FrameCount() - 1));
    if ((!forward && g.FirstFrame() == 0) || (forward && g.FirstFrame() >= limit)) {
        if (m_autoScroll == 1 && g.FirstFrame() == 0 && CurrentFrame() != 0) {
            SeekQuiet(0);
            RedrawAll();
        }
        return done();
    }
    if (!EnsureOutputBegun(false))
        return done();
    BeginScrollStep(ScrollRun::Kind::Cells, forward);
    SetDragRect(QRect());
    const LONG remembered = CurrentFrame();
    DWORD i = KdvGetPlaybackFrame() + 1;
    const DWORD j = i;
    DWORD target = 0;
    if (forward) {
        target = g.FirstFrame() + static_cast<DWORD>(g.VisibleCells()) * g.FramesPerCell();
        if (target >= static_cast<DWORD>(FrameCount()))
            target = limit;
    } else {
        target = g.FirstFrame() >= g.FramesPerCell() ? g.FirstFrame() - g.FramesPerCell() : 0;
    }
    m_refreshing = true;
    const DWORD state = KdvGetDriverState();
    // A failure is shown once: the steps still waiting are dropped.
    if (state != kDriverBegun && state != kDriverPlaying) {
        scrollRun_.End();
        host_->ShowMessage(kHardwareInUse);
    } else if (BYTE* slot = KdvGetPlaybackFrameAddr(i); !slot) {
        scrollRun_.End();
        host_->ShowMessage("Error of KdvGetPlaybackFrameAddr");
    } else if (m_sequence.ReadTimelineFrame(static_cast<LONG>(target), slot)) {
        ++i;
        KdvSetPlaybackFrame(i);
        // The cell enters once the board has shown the frame, decoded from
        // the ring; a board that stops taking frames ends the animation.
        const bool shown = PumpUntil(
            [&] {
                if (KdvGetPlaybackFrame() >= j)
                    return true;
                KdvSetPlaybackFrame(i);
                return false;
            },
            kDeviceFrameLimit);
        if (!shown) {
            scrollRun_.End();
            host_->ShowMessage(kHardwareInUse);
        } else {
            // As a frame step: a copy the engine may have written over is
            // rendered from the timeline instead.
            const bool copied = boardFrame_.Take(slot, g.Pal(), j, KdvGetPlaybackFrame);
            RotateCells(forward);
            g.SetFirstFrame(forward ? g.FirstFrame() + g.FramesPerCell() : g.FirstFrame() - g.FramesPerCell());
            const int cell = forward ? g.VisibleCells() - 1 : 0;
            if (copied)
                m_cellBitmaps[static_cast<std::size_t>(cell)] =
                    DecodeThumbnail(boardFrame_.Frame(), m_sequence.IsFrameWideAt(static_cast<LONG>(target)) != 0);
            else
                RenderCell(cell, static_cast<LONG>(target));
        }
    }
    m_sequence.AdvanceOutputFrame();
    SeekQuiet(remembered);
    RedrawAll();
    WaitOutputDrained();
    host_->UpdateOverlay();
    m_refreshing = false;
    EndScrollStep();
}

void TimelineWindow::ScrollLeft()
{
    if (!OfferToScrollRun(ScrollRun::Kind::Cells, false))
        ScrollCell(false);
}

void TimelineWindow::ScrollRight()
{
    if (!OfferToScrollRun(ScrollRun::Kind::Cells, true))
        ScrollCell(true);
}

void TimelineWindow::ScrollCell(bool forward)
{
    if (m_stepping || !HasTimeline() || m_stopping)
        return;
    m_stepping = true;
    forward ? ScrollCellRight() : ScrollCellLeft();
    m_stepping = false;
}

void TimelineWindow::ScrollCellLeft()
{
    const TimelineGeometry& g = geometry_;
    if (g.FirstFrame() != 0 || CurrentFrame() == 0) {
        m_sequence.SetCurrentFrame(
            static_cast<LONG>(g.FirstFrame() >= g.FramesPerCell() ? g.FirstFrame() - g.FramesPerCell() : 0));
        ScrollByCells(false);
    } else {
        SeekQuiet(0);
        RedrawAll();
    }
}

void TimelineWindow::ScrollCellRight()
{
    const TimelineGeometry& g = geometry_;
    const DWORD limit = g.AlignToScale(static_cast<DWORD>(FrameCount() - 1));
    if (!(g.FirstFrame() == limit && CurrentFrame() != FrameCount() - 1)) {
        const DWORD end = g.AlignToScale(static_cast<DWORD>(std::max<LONG>(m_sequence.GetSequenceEnd(), 1) - 1));
        m_sequence.SetCurrentFrame(static_cast<LONG>(
            std::min(g.FirstFrame() + static_cast<DWORD>(g.VisibleCells()) * g.FramesPerCell(), end)));
        ScrollByCells(true);
    } else {
        SeekQuiet(FrameCount() - 1);
        RedrawAll();
    }
}

// ---- The waiting steps of a scroll ----

bool TimelineWindow::OfferToScrollRun(ScrollRun::Kind kind, bool forward)
{
    if (!scrollRun_.Active())
        return m_stepping;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    scrollRun_.Offer({kind, forward, (mods & Qt::ShiftModifier) != 0, (mods & Qt::ControlModifier) != 0});
    return true;
}

void TimelineWindow::BeginScrollStep(ScrollRun::Kind kind, bool forward)
{
    if (!scrollRun_.Active())
        scrollRun_.Start(kind, forward);
    ++scrollSteps_;
}

void TimelineWindow::EndScrollStep()
{
    // The arrow of the scroll's direction still held asks for one more.
    const auto held = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    const bool forward = scrollRun_.Forward();
    if (scrollRun_.Active() && held(forward ? VK_RIGHT : VK_LEFT))
        scrollRun_.Offer({scrollRun_.CurrentKind(), forward, held(VK_SHIFT), held(VK_CONTROL)});
    if (scrollRun_.StepDone(m_autoScroll))
        scrollTimer_->start();
    else
        m_autoScroll = 0;
}

void TimelineWindow::ScrollRunTick()
{
    if (!scrollRun_.Active())
        return;
    const unsigned shown = scrollSteps_;
    const bool forward = scrollRun_.Forward();
    if (scrollRun_.CurrentKind() == ScrollRun::Kind::Frames)
        forward ? StepOneForward() : StepOneBack();
    else if (m_autoScroll != 0)
        ScrollByCells(forward);
    else
        ScrollCell(forward);
    // A step that could not be shown (the strip at its end, a stop meanwhile) ends the run.
    if (scrollSteps_ == shown) {
        scrollRun_.End();
        m_autoScroll = 0;
    }
}

} // namespace koedit
