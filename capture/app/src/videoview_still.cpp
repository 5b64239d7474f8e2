// Save as still image: the two frames the still capture filters, taken from
// the shown clip or from the board's input, and the two commands.
#include "videoview.h"

#include "kovacore/kovaapi.h"
#include "kovideo/capturerules.h"
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "mainframe.h"
#include "platform/timer.h"
#include "stillcapturedialog.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <thread>

namespace kovideo {

namespace {

constexpr DWORD kFrameWaitMs = 1000, kDeckStepWaitMs = 10000;
constexpr DWORD kNextFrameCode = 139;

// Waits, without messages, until the board captured more than count frames.
bool WaitForFrames(DWORD count, DWORD limitMs)
{
    const DWORD start = timeGetTime();
    while (KdvGetCapturedFrame() <= count) {
        // The unsigned difference stays right when the millisecond clock wraps round to 0.
        if (timeGetTime() - start >= limitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// Captures one frame, or two consecutive ones when second is given; each buffer must hold bytes
// bytes. Returns false if the capture does not start or the frames do not come in time.
bool TakeLiveFrames(std::size_t bytes, BYTE* first, BYTE* second)
{
    if (!KdvBeginCapture() || !KdvStartCapture())
        return false;
    // The wait is for more than the given count: 1 waits for two frames, 0 and 1, and 0 waits for
    // frame 0 alone.
    const bool taken = WaitForFrames(second ? 1 : 0, kFrameWaitMs);
    if (taken) {
        std::memcpy(first, KdvGetCapturedFrameAddr(0), bytes);
        if (second)
            std::memcpy(second, KdvGetCapturedFrameAddr(1), bytes);
    }
    // Reached after a timeout too, so a started capture is always ended; the frames have been
    // copied by then.
    KdvStopCapture();
    KdvEndCapture();
    return taken;
}

void CMltVideoView::RegisterStillCommands()
{
    still_ = std::make_unique<StillCaptureDialog>(
        frame_, pal_,
        StillSource{frame_->Hwnd(), [this](BYTE* first, BYTE* second) { return GrabFramePair(first, second); },
                    [this] { return wide_; }});
    commands_.On(ID_FILE_SAVE_STILL, [this] { OnSaveStill(); });
    commands_.On(ID_OPTIONS_STILL_SETTINGS, [this] { still_->DoModal(); });
}

void CMltVideoView::OnSaveStill()
{
    if (restartTimer_ || deckPanel_->Busy())
        return;
    // Decided before the wait for the job's end, which can change the engine's state;
    // GrabFramePair reads it later to choose between clip and input.
    showingFile_ = engine_->GetOutputState() != 0 || EngineState() != 0;
    if (!showingFile_ && KdvIsConnectedDV2() == 0)
        return;
    WaitForJobEnd();
    still_->Capture();
}

bool CMltVideoView::GrabFramePair(BYTE* first, BYTE* second)
{
    const std::size_t bytes = (pal_ ? 144000 : 120000) & ~std::size_t{3};
    if (showingFile_) {
        const LONG count = engine_->GetFrameCount(), n = engine_->GetCurrentFrame();
        if (count <= 0)
            return false;
        // The pair must lie within the clip. Of 10 frames, position 4 gives 4 and 5, position 9
        // gives 8 and 9; a single frame serves as both.
        const LONG a = count == 1 ? 0 : n >= count - 1 ? count - 2 : n;
        // A frame that cannot be read is told of, and no still is taken.
        EngineResult read = engine_->ReadFrame(a, first);
        if (read)
            read = engine_->ReadFrame(count == 1 ? 0 : a + 1, second);
        if (!read)
            ReportReadFailure(frame_->Hwnd(), read.path, read);
        return read.Ok();
    }
    // A moving deck delivers two different frames in one capture, while a deck holding one frame
    // would deliver the same one twice.
    if (!DeckShowsOneFrame(kovadrv::ReadDeckStatus(info_).mode))
        return TakeLiveFrames(bytes, first, second);
    // The next frame comes from a frame step.
    if (!TakeLiveFrames(bytes, first, nullptr))
        return false;
    const LONG position = GetDeckFrame();
    deckPanel_->Sender().SendDeckCommand(kNextFrameCode);
    const DWORD start = timeGetTime();
    // The step is done when the time code changes. Events are processed meanwhile, but no user
    // input, so no other command can be started from the window.
    while (GetDeckFrame() == position) {
        if (timeGetTime() - start >= kDeckStepWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    return TakeLiveFrames(bytes, second, nullptr);
}

} // namespace kovideo
