// Play to the board: a clip or its range frame by frame into the device's
// playback ring (looping with repeat), its sound on the PC kept in step,
// and single frames shown on the board without a job.
#include "media/avithread.h"

#include "media/audioplayer.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/packedit.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

HWND g_mainWindow = 0;

bool IsPlaybackState(DWORD state) { return state >= kDriverPlaybackBegun && state <= kDriverPlaybackPaused; }

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

} // namespace

void SetEngineMainWindow(HWND window) { g_mainWindow = window; }

HWND EngineMainWindow() { return g_mainWindow; }

void CAVIThread::StopOutput(BOOL restoreInput, DWORD channel)
{
    if (outputState == 0)
        return;
    outputState = 0;
    EngineCall<&EngineDeviceLink::KdvStopPlayback>();
    EngineCall<&EngineDeviceLink::KdvEndPlayback>();
    if (restoreInput)
        EngineCall<&EngineDeviceLink::KdvSetInputChannel>(channel);
}

DWORD CAVIThread::AdvanceOutputFrame()
{
    nextOutputFrame = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>() + 1;
    return nextOutputFrame;
}

void CAVIThread::HoldStartDelay()
{
    if (startDelay != 1 && startDelay != 2)
        return;
    const int seconds = startDelay == 1 ? 1 : 3;
    startDelay = 0;
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
}

void CAVIThread::PrepareOutputRange()
{
    if (!playRangeSet) {
        playRangeIn = 0;
        playRangeOut = frameCount - 1;
        if (currentFrame >= frameCount - 1)
            currentFrame = 0;
    }
    nextSourceFrame = static_cast<DWORD>(currentFrame);
    boardFrame = 0;
    ringFramesDone = 0;
    paused = FALSE;
}

EngineResult CAVIThread::PrepareOutput()
{
    PrepareOutputRange();
    SelectAudioRate(kJobNone, 0);
    SelectLockedAudio();
    EngineResult filled = FillAudioBuffer(currentFrame);
    fourChannel = workingAudioRate == 32000;
    return filled;
}

void CAVIThread::ReportUnreadable(const EngineResult& cause) { ReportReadFailure(owner, clipPath, cause); }

void CAVIThread::ResyncPcAudio()
{
    DvAudioOutClose();
    DvAudioOutOpen(0, workingAudioRate, 2, 16);
    for (DWORD n = boardFrame + 1; n + 1 < ringFramesDone; ++n)
        if (const BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(n))
            DvAudioOutQueueFrame(g_dvEngine.geometry.pal, slot, FALSE);
}

void CAVIThread::ReopenPcAudio(LONG rate)
{
    if (!onOwnThread)
        return;
    for (int i = 0; i < 500 && DvAudioOutPlayedCount() < DvAudioOutQueuedCount(); ++i)
        SleepOneMillisecond();
    DvAudioOutClose();
    DvAudioOutOpen(0, rate, 2, 16);
}

void CAVIThread::ClosePcAudio()
{
    if (!onOwnThread)
        return;
    DvAudioOutClose();
    DvAudioOutOpen(0, 0, 2, 16);
}

EngineResult CAVIThread::StartBoardOutput(DWORD frames)
{
    const BOOL started = recordToTape ? EngineCall<&EngineDeviceLink::KdvSyncRecStart>(frames)
                                      : EngineCall<&EngineDeviceLink::KdvStartPlayback>();
    return started ? EngineResult{} : HardwareInUse();
}

EngineResult CAVIThread::StartPlayOutput(DWORD frames)
{
    if (outputState == 0)
        return StartBoardOutput(frames);
    return EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE) ? EngineResult{} : HardwareInUse();
}

EngineResult CAVIThread::OpenPlayOutput(DWORD frames, BOOL emptyRing)
{
    const DWORD state = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (outputState == 0 && IsPlaybackState(state))
        return HardwareInUse();
    if (recordToTape) {
        // A stop while the deck gets ready ends the wait as the user's.
        jobState = kStatePlaying;
        const EngineResult ready = PrepareDeckForSyncRec();
        jobState = kStateIdle;
        if (!ready)
            return FailureWithText(ready, kTextNoDvDevice);
    }
    if (state == kDriverIdle) {
        outputState = 0;
        StopDeckForOutput(TRUE);
        const BOOL begun = emptyRing ? EngineCall<&EngineDeviceLink::KdvBeginPlayback2>()
                                     : EngineCall<&EngineDeviceLink::KdvBeginPlayback>();
        return begun ? EngineResult{} : HardwareInUse();
    }
    if (!IsPlaybackState(state))
        return HardwareInUse();
    // This object's own output is still begun, holding its last frame.
    outputState = 2;
    if (state == kDriverPlaybackBegun)
        if (EngineResult started = StartBoardOutput(frames); !started)
            return started;
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
    return {};
}

CAVIThread::PauseChange CAVIThread::FollowPauseFlag(BOOL& wasPaused)
{
    if (paused == wasPaused)
        return PauseChange::None;
    wasPaused = paused;
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(wasPaused ? TRUE : FALSE);
    if (!wasPaused)
        return PauseChange::Resumed;
    if (BYTE* held = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(boardFrame))
        ApplyPauseFieldMode(held);
    return PauseChange::Paused;
}

BOOL CAVIThread::ReadBoardPosition()
{
    boardFrame = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
    const DWORD driver = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (stopRequest || (driver != kDriverPlaying && driver != kDriverPlaybackPaused)) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

// One play of a clip: where its passes lie in the ring, what is left to
// queue, the PC sound's state and the cause of its first read that failed.
struct CAVIThread::ClipPlay {
    BOOL pal = FALSE;
    BOOL pcAudio = FALSE;
    LONG framesLeft = 0;
    LONG firstSource = 0; // the clip frame of the pass's first ring frame
    DWORD passStart = 0;  // the ring frame before the pass's first
    DWORD lastBoard = 0;
    BOOL wasPaused = FALSE;
    DWORD restartAt = 0;  // the board frame the PC sound restarts at (0: none)
    EngineResult unread;
};

void CAVIThread::PlayToDevice()
{
    if (!IsOpen())
        return;
    ClipPlay play;
    play.pal = g_dvEngine.geometry.pal;
    ReopenPcAudio(workingAudioRate);
    const EngineResult started = RunClipPlay(play);
    // However the play ended, even before it began, the PC sound goes back
    // to idle rather than stay open at the play's rate.
    ClosePcAudio();
    // Once the play is over the user hears why it could not start, or which
    // clip it could not read on and why.
    ReportUnlessCancelled(owner, started);
    if (!play.unread)
        ReportUnreadable(play.unread);
}

EngineResult CAVIThread::RunClipPlay(ClipPlay& play)
{
    if (EngineResult prepared = PrepareOutput(); !prepared) {
        play.unread = std::move(prepared);
        return {};
    }
    play.pcAudio = onOwnThread && DvAudioOutIsOpen();
    play.framesLeft = playRangeOut - currentFrame + 1;
    if (recordToTape)
        StopOutput(FALSE, 0);
    if (EngineResult opened = OpenPlayOutput(static_cast<DWORD>(play.framesLeft), FALSE); !opened)
        return opened;
    if (EngineResult prerolled = PrerollClip(play); !prerolled) {
        // An output begun for the play is ended again, so that the board
        // is free for the next frame shown. A frame not read is told as
        // the clip's.
        if (outputState == 0)
            EngineCall<&EngineDeviceLink::KdvEndPlayback>();
        return play.unread ? prerolled : EngineResult{};
    }
    if (EngineResult output = StartClipOutput(); !output)
        return output;
    while (jobState == kStatePlaying && ClipPlayTurn(play)) {
    }
    currentFrame = std::clamp<LONG>(play.firstSource + static_cast<LONG>(boardFrame - play.passStart - 1),
                                    playRangeIn, playRangeOut);
    recordToTape = FALSE;
    return {};
}

EngineResult CAVIThread::QueueClipFrame(ClipPlay& play)
{
    BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(ringFramesDone);
    if (!slot)
        return HardwareInUse();
    if (EngineResult read = ReadFrame(static_cast<LONG>(nextSourceFrame), slot); !read) {
        if (play.unread)
            play.unread = read;
        return read;
    }
    ++nextSourceFrame;
    ringFramesDone = ringFramesDone + 1;
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(ringFramesDone);
    if (play.pcAudio)
        DvAudioOutQueueFrame(play.pal, slot, FALSE);
    --play.framesLeft;
    return {};
}

EngineResult CAVIThread::PrerollClip(ClipPlay& play)
{
    const DWORD start = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
    ringFramesDone = start + 1;
    jobState = kStatePlaying;
    play.firstSource = currentFrame;
    play.passStart = start;
    play.lastBoard = start;

    // A recording starts on a full ring.
    const DWORD preroll = recordToTape ? ringFrames - 1 : 5;
    if (recordToTape)
        startDelay = 0;
    for (DWORD i = 0; i < preroll && play.framesLeft > 0; ++i) {
        EngineResult queued = QueueClipFrame(play);
        if (!queued) {
            jobState = kStateIdle;
            return queued;
        }
    }
    return {};
}

EngineResult CAVIThread::StartClipOutput()
{
    if (EngineResult started = StartPlayOutput(static_cast<DWORD>(playRangeOut - currentFrame + 1)); !started) {
        jobState = kStateIdle;
        return started;
    }
    outputState = 1;
    paused = FALSE;
    HoldStartDelay();
    return {};
}

BOOL CAVIThread::ClipPlayTurn(ClipPlay& play)
{
    if (!ReadBoardPosition())
        return FALSE;
    if (boardFrame != play.lastBoard && !FollowBoardWithClip(play))
        return FALSE;
    const PauseChange change = FollowPauseFlag(play.wasPaused);
    if (change == PauseChange::Paused && play.pcAudio)
        ResyncPcAudio();
    else if (change == PauseChange::Resumed)
        play.restartAt = boardFrame + 3;
    if (play.framesLeft > 0)
        return FeedClipFrames(play);
    if (!repeat || recordToTape) {
        if (currentFrame >= playRangeOut) {
            // The recording runs out by itself and the deck stays in
            // record pause: the stop only releases one more frame.
            paused = recordToTape;
            recordToTape = FALSE;
            Stop();
            currentFrame = playRangeOut;
            return FALSE;
        }
        if (!paused)
            EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(ringFramesDone);
        JobWait();
        return TRUE;
    }
    play.firstSource = playRangeIn;
    nextSourceFrame = static_cast<DWORD>(playRangeIn);
    play.framesLeft = playRangeOut - playRangeIn + 1;
    play.passStart = ringFramesDone - 1;
    return TRUE;
}

BOOL CAVIThread::FollowBoardWithClip(ClipPlay& play)
{
    play.lastBoard = boardFrame;
    if (play.restartAt && RingReached(boardFrame, play.restartAt)) {
        play.restartAt = 0;
        DvAudioOutRestart();
    }
    currentFrame = std::max<LONG>(playRangeIn, play.firstSource + static_cast<LONG>(boardFrame - play.passStart - 1));
    if (currentFrame > playRangeOut && !repeat) {
        play.framesLeft = 0;
        currentFrame = playRangeOut;
    }
    displayFrame = currentFrame;
    lag = static_cast<LONG>(ringFramesDone - boardFrame);
    if (play.pcAudio && !paused && static_cast<LONG>(DvAudioOutQueuedCount() - DvAudioOutPlayedCount()) < lag - 3) {
        ResyncPcAudio();
        play.restartAt = boardFrame + 3;
    }
    if (EscapePressed()) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

BOOL CAVIThread::FeedClipFrames(ClipPlay& play)
{
    if (RingReached(ringFramesDone, ringFrames + boardFrame - 1)) {
        JobWait();
        return TRUE;
    }
    if (RingReached(boardFrame, ringFramesDone)) {
        // The board caught up: skip to its position rather than show old frames.
        ringFramesDone = boardFrame + 1;
        nextSourceFrame = static_cast<DWORD>(play.firstSource) + (ringFramesDone - play.passStart - 1);
        play.framesLeft = playRangeOut - static_cast<LONG>(nextSourceFrame) + 1;
        if (play.framesLeft <= 0)
            return TRUE;
    }
    if (!QueueClipFrame(play)) {
        Stop();
        return FALSE;
    }
    if (play.framesLeft == 0 && repeat)
        HeardAsSilence(FillAudioBuffer(playRangeIn));
    return TRUE;
}

CAVIThread::FrameShown CAVIThread::ShowFrameOnDevice(LONG n)
{
    const DWORD state = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (outputState == 0) {
        if (IsPlaybackState(state))
            return {};
        StopDeckForOutput(TRUE);
        if (!EngineCall<&EngineDeviceLink::KdvBeginPlayback2>())
            return {};
        AdvanceOutputFrame();
    } else if (outputState == 1) {
        AdvanceOutputFrame();
    } else {
        DWORD played = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
        if (played < nextOutputFrame) {
            // Wait for a free slot; a frame still queued is never overwritten.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (played + ringFrames - 1 < nextOutputFrame) {
                if (std::chrono::steady_clock::now() >= until)
                    return {};
                EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(nextOutputFrame);
                SleepOneMillisecond();
                played = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
            }
        } else {
            nextOutputFrame = played + 1;
        }
    }
    BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(nextOutputFrame);
    if (!slot) {
        outputState = 0;
        return {};
    }
    // A frame not read leaves its slot unqueued, so the board keeps its
    // picture rather than show what the slot held; an output begun for it
    // is ended again.
    if (EngineResult read = ReadFrame(n, slot); !read) {
        if (outputState == 0)
            EngineCall<&EngineDeviceLink::KdvEndPlayback>();
        return {0, std::move(read)};
    }
    nextOutputFrame = nextOutputFrame + 1;
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(nextOutputFrame);
    if (outputState == 0 || state == kDriverPlaybackBegun) {
        if (!EngineCall<&EngineDeviceLink::KdvStartPlayback>())
            return {};
        outputState = 2;
    } else if (outputState == 1) {
        EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
        outputState = 2;
    }
    if (jobState == kStateScrubbing || !g_mainWindow)
        return {};
    PostMessage(g_mainWindow, WM_COMMAND, kFrameShownCommand, n);
    return {SendMessage(g_mainWindow, WM_COMMAND, kFrameShownCommand, n), {}};
}
