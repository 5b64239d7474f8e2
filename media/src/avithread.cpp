// The job object: construction, starting a job on its own thread, the end
// messages, stopping, and the helpers all jobs share.
#include "media/avithread.h"

#include "media/devicelink.h"
#include "media/packedit.h"
#include "platform/sharedlock.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>

std::mutex& EngineStopLock()
{
    static std::mutex lock;
    return lock;
}

CAVIThread::CAVIThread()
{
    settings = SelectDvStandard();
    InitDv12BitAudioTables();
    LoadPauseFieldMode();
    const DWORD frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    ringFrames = frameSize ? EngineCall<&EngineDeviceLink::GetDmaBufferLength>() / frameSize : 0;
}

CAVIThread::~CAVIThread()
{
    if (thread_.joinable())
        thread_.join();
}

BOOL CAVIThread::StartJob(LONG mode, const std::string& path, LONG, HWND ownerWindow)
{
    if (!BeginJob(thread_, mode, ownerWindow))
        return FALSE;
    clipPath = path;
    thread_ = std::thread(&CAVIThread::RunJob, this);
    return TRUE;
}

void CAVIThread::SetUpJobRun(LONG mode, HWND ownerWindow)
{
    jobState = kStateIdle;
    jobMode = mode;
    owner = ownerWindow;
    displayFrame = currentFrame;
    // Cleared here, not on the job's thread: a stop asked for before that
    // thread starts must still stop the job.
    stopRequest = FALSE;
    onOwnThread = TRUE;
}

void CAVIThread::RunJob()
{
    switch (jobMode) {
    case kJobCapture:
    case kJobDeckCapture:
        SetCaptureBusyFlag(1);
        RunCaptureJob();
        SetCaptureBusyFlag(0);
        ReopenCapturedClip();
        FinishJob(kCaptureEndedCommand, 0);
        break;
    case kJobPlay:
        RunPlayJob();
        FinishJob(kPlayEndedCommand, currentFrame);
        break;
    case kJobScrub:
        StartScrub();
        FinishJob(kScrubEndedCommand, currentFrame);
        break;
    default:
        RunOtherJob();
        FinishJob(0, 0);
        break;
    }
}

void CAVIThread::RunCaptureJob()
{
    if (jobMode == kJobCapture)
        CaptureToAvi();
    else
        DeckCapture();
}

// The owner may start the next job as soon as it hears of this one's end,
// so the object is idle before the message goes out.
void CAVIThread::FinishJob(WPARAM command, LPARAM value)
{
    recordToTape = FALSE;
    jobMode = kJobNone;
    startDelay = 0;
    playRangeSet = FALSE;
    playRangeIn = playRangeOut = -1;
    {
        std::lock_guard<std::mutex> hold(endMutex);
        busy = FALSE;
    }
    ended.notify_all();
    if (command)
        PostToOwner(command, value);
}

void CAVIThread::RequestStop()
{
    stopRequest = TRUE;
    SharedWordWake(StopWord());
}

DWORD* CAVIThread::StopWord()
{
    // The futex behind the wait takes the word's address, as std::atomic's
    // own wait does.
    static_assert(sizeof(stopRequest) == sizeof(DWORD) && std::atomic<DWORD>::is_always_lock_free);
    return reinterpret_cast<DWORD*>(&stopRequest);
}

BOOL CAVIThread::WaitJobEnd(DWORD ms)
{
    std::unique_lock<std::mutex> hold(endMutex);
    return ended.wait_for(hold, std::chrono::milliseconds(ms), [this] { return !busy; }) ? TRUE : FALSE;
}

void CAVIThread::PostToOwner(WPARAM command, LPARAM value) const
{
    if (owner)
        PostMessage(owner, WM_COMMAND, command, value);
}

void CAVIThread::Stop()
{
    std::lock_guard<std::mutex> hold(EngineStopLock());
    switch (jobState) {
    case kStateCapturing:
        jobState = kStateIdle;
        currentFrame = 0;
        if (EngineCall<&EngineDeviceLink::KdvGetDriverState>() == kDriverCapturing)
            EngineCall<&EngineDeviceLink::KdvStopCapture>();
        EngineCall<&EngineDeviceLink::KdvEndCapture>();
        break;
    case kStatePlaying:
        if (recordToTape) {
            recordToTape = FALSE;
            EngineCall<&EngineDeviceLink::KdvSyncRecAbort>();
            // The recording is aborted; a deck that does not stop records
            // nothing more of it.
            (void)StopDeck();
        }
        jobState = kStateIdle;
        if (paused) {
            EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>() +
                                                               1);
        } else {
            EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        paused = FALSE;
        break;
    case kStateScrubbing:
        jobState = kStateIdle;
        break;
    default:
        break;
    }
}

LONG CAVIThread::SetPlayRange(LONG in, LONG out)
{
    if (in == -1) {
        playRangeSet = FALSE;
        playRangeIn = 0;
        playRangeOut = frameCount - 1;
        return frameCount - 1;
    }
    playRangeSet = TRUE;
    currentFrame = in;
    if (out < in) {
        playRangeIn = 0;
        playRangeOut = frameCount - 1;
    } else {
        playRangeIn = in;
        playRangeOut = out;
    }
    return in;
}

LONG CAVIThread::AdjustShuttleSpeed(LONG delta)
{
    if (delta == 0) {
        shuttleSpeed = 0;
        return 0;
    }
    shuttleSpeed = std::clamp<LONG>(shuttleSpeed + delta, -9, 9);
    return 9;
}

void CAVIThread::JobWait()
{
    if (!onOwnThread) {
        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_MOUSEWHEEL) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CAVIThread::WaitBoardFrame(DWORD seen)
{
    // Longer than a PAL frame period, so that a running stream wakes the job
    // once per frame, by its count alone; a stop from another thread ends
    // the wait through the stop word, and a deck that goes away is seen
    // within it.
    constexpr DWORD kFrameWaitMs = 45;
    if (onOwnThread && GetEngineDeviceLink().KdvWaitCapturedFrame)
        EngineCall<&EngineDeviceLink::KdvWaitCapturedFrame>(seen, kFrameWaitMs, StopWord());
    else
        JobWait();
}

void CAVIThread::DispatchPendingMessages()
{
    if (onOwnThread)
        return;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        if (msg.message != WM_MOUSEWHEEL)
            DispatchMessage(&msg);
}

BOOL CAVIThread::EscapePressed() const
{
    return owner && GetActiveWindow() == owner && (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
}
