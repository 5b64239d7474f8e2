// The timeline on the board: its job thread, the play job that streams the
// sequence into the board's output ring (also recording it to tape), the
// single-frame output that every cursor move uses, and stopping.
#include "media/mltavi.h"

#include "media/audioplayer.h"
#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/dvaudio.h"
#include "media/enginemessages.h"
#include "media/packedit.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr DWORD kDriverCaptureBegun = 256;
// Job modes of a two-processor render.
constexpr LONG kJobTransitionWorker = 7;
constexpr LONG kJobTitleWorker = 8;

bool IsPlaybackState(DWORD state) { return state >= kDriverPlaybackBegun && state <= kDriverPlaybackPaused; }

DWORD BoardFrame() { return EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>(); }

BYTE* RingSlot(DWORD frame) { return EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(frame); }

void QueueUpTo(DWORD frames) { EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(frames); }

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

} // namespace

// ---- The job thread ----

BOOL CMltAvi::StartJob(LONG mode, const std::string&, LONG, HWND ownerWindow)
{
    if (!BeginJob(jobThread, mode, ownerWindow))
        return FALSE;
    jobThread = std::jthread([this] {
        jobThreadId = std::this_thread::get_id();
        RunJob();
    });
    return TRUE;
}

BOOL CMltAvi::OnJobThread() const { return jobThreadId.load() == std::this_thread::get_id(); }

void CMltAvi::RunOtherJob()
{
    if (jobMode == kJobTransitionWorker)
        TransitionWorker();
    else if (jobMode == kJobTitleWorker)
        TitleWorker();
}

// The base's settings go after these; the object is idle only then.
void CMltAvi::FinishJob(WPARAM command, LPARAM value)
{
    jobThreadId = std::thread::id();
    statusText.clear();
    CAVIThread::FinishJob(command, value);
}

void CMltAvi::Stop()
{
    std::lock_guard<std::mutex> hold(EngineStopLock());
    switch (GetState()) {
    case kStateCapturing:
        SetState(kStateIdle);
        currentFrame = 0;
        if (EngineCall<&EngineDeviceLink::KdvGetDriverState>() == kDriverCapturing)
            EngineCall<&EngineDeviceLink::KdvStopCapture>();
        if (EngineCall<&EngineDeviceLink::KdvGetDriverState>() == kDriverCaptureBegun)
            EngineCall<&EngineDeviceLink::KdvEndCapture>();
        break;
    case kStatePlaying:
        if (recordToTape) {
            recordToTape = FALSE;
            EngineCall<&EngineDeviceLink::KdvSyncRecAbort>();
            // A deck that will not stop has nothing of the play left to record.
            (void)StopDeckAnyMode();
        }
        SetState(kStateIdle);
        if (!paused) {
            EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            if (BYTE* shown = RingSlot(BoardFrame()))
                ApplyPauseFieldMode(shown);
        }
        paused = FALSE;
        break;
    case kStateScrubbing:
        SetState(kStateIdle);
        break;
    default:
        break;
    }
}

DWORD CMltAvi::GetNextOutputFrame() const { return outputState == 0 ? 0 : nextOutputFrame.load(); }

LONG CMltAvi::IsWide() const { return const_cast<CMltAvi*>(this)->IsCurrentFrameWide(); }

// ---- Single frames ----

BOOL CMltAvi::PrepareOutputSlot(DWORD driverState, BOOL requeue)
{
    if (outputState == 0) {
        // Another program's output is left alone.
        if (IsPlaybackState(driverState))
            return FALSE;
        if (clipsChanged)
            RevalidateClips();
        StopDeckForOutput(TRUE);
        if (!EngineCall<&EngineDeviceLink::KdvBeginPlayback2>())
            return FALSE;
        AdvanceOutputFrame();
        return TRUE;
    }
    if (outputState == 1) {
        AdvanceOutputFrame();
        return TRUE;
    }
    DWORD board = BoardFrame();
    if (RingReached(board, nextOutputFrame)) {
        nextOutputFrame = board + 1;
        return TRUE;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!RingReached(board + ringFrames - 1, nextOutputFrame)) {
        if (std::chrono::steady_clock::now() >= until)
            return FALSE;
        if (requeue) {
            QueueUpTo(nextOutputFrame);
            SleepOneMillisecond();
        } else {
            std::this_thread::yield();
        }
        board = BoardFrame();
    }
    return TRUE;
}

BOOL CMltAvi::QueueOutputSlot(DWORD driverState)
{
    nextOutputFrame = nextOutputFrame + 1;
    QueueUpTo(nextOutputFrame);
    if (outputState == 0 || driverState == kDriverPlaybackBegun) {
        if (!EngineCall<&EngineDeviceLink::KdvStartPlayback>())
            return FALSE;
    } else if (outputState == 1) {
        EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
    }
    outputState = 2;
    return TRUE;
}

LRESULT CMltAvi::QueueFrameToDevice(LONG frame)
{
    const DWORD driverState = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (!PrepareOutputSlot(driverState, TRUE))
        return 0;
    BYTE* slot = RingSlot(nextOutputFrame);
    if (!slot) {
        outputState = 0;
        return 0;
    }
    // A frame that cannot be read leaves the slot unqueued rather than
    // showing whatever it held; an output begun for it is ended again.
    if (!ReadTimelineFrame(frame, slot)) {
        if (outputState == 0)
            EngineCall<&EngineDeviceLink::KdvEndPlayback>();
        return 0;
    }
    if (mute)
        ScaleFrameAudio(slot, 0, OutputAudioRate());
    if (!QueueOutputSlot(driverState))
        return 0;
    if (GetState() == kStateScrubbing)
        return 1;
    // A job thread has no main window.
    const HWND main = OnJobThread() ? 0 : EngineMainWindow();
    if (!main)
        return 0;
    const LONG shown = g_dvEngine.steppingIndicator ? displayFrame.load() : frame;
    return PostMessage(main, WM_COMMAND, kFrameShownCommand, shown);
}

void CMltAvi::OutputRenderedFrame(const BYTE* frame, BOOL muteAudio)
{
    const DWORD driverState = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (!PrepareOutputSlot(driverState, FALSE))
        return;
    BYTE* slot = RingSlot(nextOutputFrame);
    if (!slot) {
        outputState = 0;
        return;
    }
    std::memcpy(slot, frame, static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    if (deck::IsDvcpro()) {
        // DVCPRO frames need their audio packs even when silent.
        g_dvEngine.lockedAudio = TRUE;
        g_dvEngine.secondMode = TRUE;
        WriteAudioPacks(displayFrame, slot, 48000, TRUE);
        ScaleFrameAudio(slot, 0, OutputAudioRate());
    } else if (muteAudio) {
        ScaleFrameAudio(slot, 0, OutputAudioRate());
    }
    QueueOutputSlot(driverState);
}

LRESULT CMltAvi::GoToFrame(LONG frame)
{
    if (!WaitJobIdle())
        return 0;
    if (clipsChanged)
        RevalidateClips();
    currentFrame = std::min(frame, static_cast<LONG>(totalFrames) - 1);
    return QueueFrameToDevice(currentFrame);
}

LRESULT CMltAvi::SeekToMainEntry(LONG index)
{
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount() || !WaitJobIdle())
        return 0;
    currentFrame = GetMainEntryStart(index);
    return QueueFrameToDevice(currentFrame);
}

void CMltAvi::PauseOnBoardFrame()
{
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
    if (BYTE* shown = RingSlot(BoardFrame()))
        ApplyPauseFieldMode(shown);
}

// ---- The play job ----

// One play of the sequence on the board, beside the timeline frames the
// playback part follows: the PC sound's state, the board's last position,
// the pause, the wait at the end and the first frame it could not read.
struct CMltAvi::SequencePlay {
    LONG rate = 0;
    BOOL pal = FALSE;
    BOOL pcAudio = FALSE;
    DWORD lastBoard = 0;
    BOOL wasPaused = FALSE;
    LONG movesSinceRestart = 0;
    std::optional<std::chrono::steady_clock::time_point> endWait;
    LONG unreadFrame = -1;
    EngineResult unread;
};

void CMltAvi::PlaySequence()
{
    if (GetMainCount() == 0)
        return;
    // Playing fixes an unset output rate at 48000 for later runs too; the
    // play itself hears the rate it started with.
    if (GetEngineSettings().outputAudioRate == 0)
        ChangeEngineSettings([](EngineSettings& s) { s.outputAudioRate = 48000; });
    SequencePlay play;
    play.rate = GetEngineSettings().outputAudioRate;
    play.pal = g_dvEngine.geometry.pal;
    ReopenPcAudio(play.rate);
    play.pcAudio = onOwnThread && DvAudioOutIsOpen();
    PrepareSequenceRun();
    const LONG start = playRangeIn, end = playRangeOut;

    if (!onOwnThread) {
        // The board keeps the picture it sends now while the output restarts.
        BYTE* shown = RingSlot(BoardFrame());
        BYTE* first = RingSlot(0);
        if (shown && first && shown != first)
            std::memcpy(first, shown, static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
        StopOutput(FALSE, 0);
    } else if (recordToTape) {
        StopOutput(FALSE, 0);
    }
    EngineResult started = OpenPlayOutput(static_cast<DWORD>(end - currentFrame + 1), TRUE);
    if (started)
        started = PrerollSequence(play, start, end);
    if (started)
        RunSequencePlay(play);
    // However the play ended, even before it began, the PC sound goes back
    // to idle rather than stay open at the play's rate.
    ClosePcAudio();
    // Once the play is over the user hears why it could not start, or which
    // clip it could not read on and why.
    ReportUnlessCancelled(owner, started);
    if (!play.unread)
        ReportFrameReadFailure(owner, play.unreadFrame, play.unread);
}

void CMltAvi::RunSequencePlay(SequencePlay& play)
{
    while (GetState() == kStatePlaying && SequencePlayTurn(play))
        PumpOneMessage();

    currentFrame = playback.StoppedFrame(boardFrame);
    recordToTape = FALSE;
    while (PumpOneMessage()) {
    }
    PropagateModeToClips(kJobNone, 0);
    transitions.ClearCache();
}

BOOL CMltAvi::FeedSequenceFrame(SequencePlay& play, BYTE* slot)
{
    const LONG frame = playback.FrameToFeed(ringFramesDone);
    if (EngineResult read = ReadTimelineFrame(frame, slot); !read) {
        if (play.unread) {
            play.unreadFrame = frame;
            play.unread = std::move(read);
        }
        return FALSE;
    }
    ringFramesDone = ringFramesDone + 1;
    QueueUpTo(ringFramesDone);
    if (play.pcAudio)
        DvAudioOutQueueFrame(play.pal, slot, FALSE);
    playback.Fed();
    return TRUE;
}

EngineResult CMltAvi::PrerollSequence(SequencePlay& play, LONG start, LONG end)
{
    const DWORD startBoard = BoardFrame();
    ringFramesDone = startBoard + 1;
    SetState(kStatePlaying);
    const BOOL exportMode = SetExportFrameMode(FALSE);
    // With a start delay the clips keep their own rates; the mix hears the play's.
    if (startDelay == 0)
        PropagateModeToClips(kJobPlay, play.rate);
    else
        SelectAudioRun(kJobPlay, play.rate);
    playback.BeginPlay(start, end, currentFrame, ringFramesDone);
    play.lastBoard = startBoard;
    const auto abandon = [this](EngineResult cause) {
        SetState(kStateIdle);
        PropagateModeToClips(kJobNone, 0);
        return cause;
    };

    // A recording starts on a full ring.
    const DWORD preroll = recordToTape ? ringFrames - 1 : 5;
    if (recordToTape)
        startDelay = 0;
    SetSequentialAudio(TRUE);
    for (DWORD i = 0; i < preroll && playback.Remaining() > 0; ++i) {
        BYTE* slot = RingSlot(ringFramesDone);
        if (!slot) {
            SetSequentialAudio(FALSE);
            SetExportFrameMode(exportMode);
            return abandon(HardwareInUse());
        }
        if (!FeedSequenceFrame(play, slot))
            break;
    }
    SetSequentialAudio(FALSE);
    SetExportFrameMode(exportMode);
    if (EngineResult output = StartPlayOutput(static_cast<DWORD>(end - currentFrame + 1)); !output)
        return abandon(output);
    outputState = 1;
    paused = FALSE;
    HoldStartDelay();
    return {};
}

void CMltAvi::ResyncSequenceAudio(SequencePlay& play)
{
    DvAudioOutClose();
    DvAudioOutOpen(0, play.rate, 2, 16);
    for (DWORD n = boardFrame + 1; n < ringFramesDone; ++n)
        if (const BYTE* slot = RingSlot(n))
            DvAudioOutQueueFrame(play.pal, slot, FALSE);
    play.movesSinceRestart = 0;
}

BOOL CMltAvi::SequencePlayTurn(SequencePlay& play)
{
    if (!ReadBoardPosition())
        return FALSE;
    if (boardFrame != play.lastBoard && !FollowBoardWithSequence(play))
        return FALSE;
    const PauseChange change = FollowPauseFlag(play.wasPaused);
    if (change == PauseChange::Paused && play.pcAudio)
        ResyncSequenceAudio(play);
    else if (change == PauseChange::Resumed)
        play.movesSinceRestart = 0;
    if (!FeedSequenceFrames(play)) {
        Stop();
        return FALSE;
    }
    return AfterSequenceFeed(play);
}

BOOL CMltAvi::FollowBoardWithSequence(SequencePlay& play)
{
    play.lastBoard = boardFrame;
    if (play.pcAudio && ++play.movesSinceRestart == 3)
        DvAudioOutRestart();
    currentFrame = playback.FollowBoard(boardFrame, repeat);
    displayFrame = currentFrame;
    lag = static_cast<LONG>(ringFramesDone - boardFrame);
    if (play.pcAudio && !paused && static_cast<LONG>(DvAudioOutQueuedCount() - DvAudioOutPlayedCount()) + 3 < lag)
        ResyncSequenceAudio(play);
    if (EscapePressed()) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

BOOL CMltAvi::FeedSequenceFrames(SequencePlay& play)
{
    while (playback.Remaining() > 0 && !RingReached(ringFramesDone, boardFrame + ringFrames - 1)) {
        if (RingReached(boardFrame, ringFramesDone)) {
            ringFramesDone = boardFrame + 1;
            if (!playback.ResumeFeedAt(ringFramesDone))
                break;
        }
        BYTE* slot = RingSlot(ringFramesDone);
        if (!slot || !FeedSequenceFrame(play, slot))
            return FALSE;
    }
    return TRUE;
}

BOOL CMltAvi::AfterSequenceFeed(SequencePlay& play)
{
    if (playback.Remaining() > 0) {
        if (onOwnThread)
            SleepOneMillisecond();
        return TRUE;
    }
    if (repeat && !recordToTape) {
        playback.QueueRepeatPass(ringFramesDone);
        return TRUE;
    }
    if (currentFrame >= playback.RangeEnd()) {
        if (!play.endWait) {
            if (recordToTape) {
                // The recording runs out by itself: the stop neither
                // aborts it nor stops the deck.
                recordToTape = FALSE;
                paused = TRUE;
            } else {
                PauseOnBoardFrame();
                paused = TRUE;
            }
            play.wasPaused = TRUE;
            play.endWait = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        } else if (std::chrono::steady_clock::now() >= *play.endWait) {
            Stop();
            currentFrame = playback.RangeEnd();
            return FALSE;
        }
    }
    SleepOneMillisecond();
    return TRUE;
}
