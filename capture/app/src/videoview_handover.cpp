// The board handed to another program and taken back, the still picture
// shown meanwhile, the wait for the engine, and the view's end.
#include "videoview.h"


#include "kovacore/kovaapi.h"
#include "kovideo/deckctrl.h"
#include "kovideo/sequenceload.h"
#include "mainframe.h"
#include "media/audioplayer.h"
#include "platform/ownerword.h"
#include "platform/window.h"
#include "zrsoftdv.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <cstring>
#include <vector>

namespace kovideo {

namespace {

constexpr DWORD kDriverPlaybackFirst = 512, kDriverPlaybackLast = 514;

} // namespace

// Lets go of the board for another program, but only if nothing is being captured or recorded to
// tape. On the way it decides which picture stays visible and notes in showingFile_ what
// RestorePicture is to bring back.
void CMltVideoView::SuspendPreview()
{
    const bool busy =
        OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)) || memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG);
    const LONG mode = engine_->GetJobMode();
    if (busy || (engine_->IsBusy() && (mode == kJobCapture || mode == kJobDeckCapture)) || engine_->GetSyncRec())
        return;
    // A second call while already suspended does nothing, so callers need not keep count.
    if (!previewAllowed_ || suspended_)
        return;
    // The handle is cleared only when it is this frame's; another program may have put its own
    // window there.
    if (GetCallbackWindowHandle() == frame_->Hwnd())
        SetCallbackWindowHandle(0);
    callbackRegistered_ = false;
    OnStop();
    // A restart still waiting means that the board was not taken back yet. Dropping the timer is
    // enough, and picture and showingFile_ stay as the earlier suspend left them.
    if (restartTimer_) {
        delete restartTimer_;
        restartTimer_ = nullptr;
    } else {
        showingFile_ = engine_->GetOutputState() != 0;
        if (showingFile_)
            WaitForJobEnd();
        // Read again after the wait, because ending the job can change the output state. The first
        // reading only decides whether to wait.
        showingFile_ = engine_->GetOutputState() != 0 || EngineState() != 0;
        engine_->StopOutput(FALSE, 0);
        if (showingFile_)
            ShowStillFrame(true);
        else
            picture_ = QImage();
    }
    // Audio and overlay are closed before FreeBoard, so that whoever takes the board next finds
    // them already released.
    DvAudioOutClose();
    OverlayOff();
    suspended_ = true;
    memory_.FreeBoard();
    update();
}

// True while the preview is allowed and not yet given up. That includes the wait for a restart, as
// ResumePreview clears suspended_ before the board is back.
bool CMltVideoView::SuspendPending() const { return previewAllowed_ && !suspended_; }

// Does not take the board itself. After a suspend it starts a timer whose ticks wait for the
// board; if nothing was suspended it only registers the callback window again.
void CMltVideoView::ResumePreview()
{
    // A running timer ends the call here, so two waits never run side by side.
    if (OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)) || memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG) ||
        restartTimer_)
        return;
    if (suspended_ && previewAllowed_) {
        boardWait_.Start();
        restartTimer_ = new QTimer(this);
        connect(restartTimer_, &QTimer::timeout, this, [this] { RestartTick(); });
        restartTimer_->start(koedit::BoardWait::kTickMs);
        suspended_ = false;
        return;
    }
    SetCallbackWindowHandle(frame_->Hwnd());
    callbackRegistered_ = true;
}

void CMltVideoView::RestartTick()
{
    // The tick takes the board as soon as the wait allows it. Any answer but Wait ends the
    // polling, and only TakeLate is passed on as late.
    const koedit::BoardWait::Step step = boardWait_.TickAndTake(memory_);
    if (step == koedit::BoardWait::Step::Wait)
        return;
    delete restartTimer_;
    restartTimer_ = nullptr;
    RestartPreview(step == koedit::BoardWait::Step::TakeLate);
}

void CMltVideoView::RestartPreview(bool late)
{
    // Taken when freed, the overlay comes back on; one that stayed on
    // leaves the picture as it stands. Taken late, the picture is restored.
    if (late) {
        RestorePicture(true);
    } else if (!overlay_.Active()) {
        OverlayOn();
        RestorePicture(false);
    }
    dropFrame_ = !pal_ && KdvGetAdjustment(260) == 1;
    // No frame has the number -1, so the next one counts as new and is shown.
    lastOutputFrame_ = lastMonitoredFrame_ = -1;
    SetCallbackWindowHandle(frame_->Hwnd());
    callbackRegistered_ = true;
    DvAudioOutOpen(0, 0, 2, 16);
    update();
}

// Puts the file's current frame back on the output if a file was showing and is still open;
// otherwise it goes back to the live input.
void CMltVideoView::RestorePicture(bool late)
{
    if (showingFile_ && engine_->IsOpen()) {
        // Taken late, the deck is waited for; taken when freed, it is not.
        deckPanel_->StopDeckIfRunning(late);
        engine_->AdvanceOutputFrame();
        engine_->GoToFrame(engine_->GetCurrentFrame());
    } else {
        ReselectInput();
    }
}

// Setting the channel to the value it already has makes the driver select it anew. Driver states
// 512, 513 and 514 are left alone: 513 does nothing here, 515 selects again.
void CMltVideoView::ReselectInput()
{
    const DWORD state = KdvGetDriverState();
    if (state < kDriverPlaybackFirst || state > kDriverPlaybackLast)
        KdvSetInputChannel(KdvGetInputChannel());
}

void CMltVideoView::ShowStillFrame(bool repaint)
{
    // The size of one DV frame, 144000 bytes for PAL and 120000 for NTSC. Both divide by four, so
    // the rounding in the live grab below takes nothing away.
    const std::size_t frameBytes = pal_ ? 144000 : 120000;
    std::vector<BYTE> frame(frameBytes);
    bool taken = false;
    if (showingFile_) {
        taken = engine_->ReadFrame(engine_->GetCurrentFrame(), frame.data()).Ok();
    } else {
        // A grab that timed out keeps the picture shown before: the ring's
        // first slot may hold a frame of long ago.
        taken = TakeLiveFrames(frameBytes & ~std::size_t{3}, frame.data(), nullptr);
    }
    // If no frame could be read, picture_ keeps its old content instead of being decoded from an
    // empty buffer.
    if (taken)
        DecodePicture(frame.data());
    if (repaint)
        update();
}

// Ends the current job and returns once the engine is idle. Events are handled meanwhile, so
// timers and posted messages can run other methods of the view; callers must read engine state
// again afterwards.
void CMltVideoView::WaitForJobEnd()
{
    if (!engine_->IsBusy())
        return;
    waitingForEngine_ = true;
    engine_->RequestStop();
    while (engine_->IsBusy()) {
        // User input is held back so that no key or click starts a new command in the middle of
        // the wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        engine_->RequestStop();
    }
    waitingForEngine_ = false;
    // A close asked for during the wait is passed to the frame only now that the engine is idle.
    // The flag is cleared first, so the frame hears of it once.
    if (closeRequested_) {
        closeRequested_ = false;
        frame_->JobWaitEnded();
    }
}

// Only notes the wish and asks the job to stop. The frame is told by WaitForJobEnd, so this is for
// use while that loop is running.
void CMltVideoView::RequestClose()
{
    closeRequested_ = true;
    engine_->RequestStop();
}

// Runs once, however often it is called. Callbacks and the restart timer go first so that nothing
// wakes the view again, then the job, the output and the overlay.
void CMltVideoView::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (GetCallbackWindowHandle() == frame_->Hwnd())
        SetCallbackWindowHandle(0);
    callbackRegistered_ = false;
    delete restartTimer_;
    restartTimer_ = nullptr;
    if (engine_->IsBusy()) {
        engine_->Stop();
        WaitForJobEnd();
    }
    engine_->StopOutput(TRUE, KdvGetInputChannel());
    OverlayOff();
    // The job has ended by now, so the engine no longer reads these rendered files.
    if (sequence_)
        DeleteRenderedTempFiles(*sequence_);
    EndLinkedClip();
    if (line_.mode == StartMode::Player)
        EndBridgeSession();
    // Comes last because the steps above still use the shared memory; EndBridgeSession, for one,
    // writes to it.
    memory_.FreeBoard();
    memory_.RemoveUser();
}

} // namespace kovideo
