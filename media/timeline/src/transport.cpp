// Moving the timeline's cursor on the board: frame steps, the jumps to the
// previous and next edit point, the shuttle, the transport's status text,
// and the audio preview of an Ex Audio entry. The board shows a frame a few
// ring slots after it is queued, so steps and the shuttle remember what they
// queued and end on the frame the board actually shows.
#include "media/mltavi.h"

#include "media/devicelink.h"
#include "media/dvaudio.h"
#include "media/timelineplayback.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace {

// The high bit of GetAsyncKeyState is the key's state at this moment, so a held key is seen
// without waiting for its messages.
bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// An output frame number, on the same scale as nextOutputFrame and not a timeline position. A
// ShownHistory turns it into the position that was queued there.
DWORD BoardFrame() { return EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>(); }

// The tracks as the edit points read them.
class Edges final : public TimelineEdges {
public:
    explicit Edges(CMltAvi& timeline) : t(timeline) {}
    LONG FrameCount() const override { return t.GetFrameCount(); }
    LONG MainCount() const override { return static_cast<LONG>(t.GetMainCount()); }
    LONG MainStart(LONG entry) const override { return t.GetMainEntryStart(entry); }
    LONG MainEntryAt(LONG frame) override { return t.FindMainEntryAt(frame, FALSE, nullptr); }
    LONG InsertCount() const override { return static_cast<LONG>(t.GetInsertCount()); }
    FrameSpan InsertSpan(LONG entry) const override
    {
        return {t.GetInsertEntryStart(entry), t.GetInsertEntryEnd(entry)};
    }
    LONG TransitionCount() const override { return t.GetTransitionCount(); }
    FrameSpan TransitionSpan(LONG k) override
    {
        FrameSpan span;
        t.GetTransitionRange(k, &span.from, &span.to);
        return span;
    }
    LONG TransitionAt(LONG frame) override
    {
        // Stays -1 when no transition covers the frame, whatever the lookup leaves in k.
        LONG k = -1;
        return t.FindTransitionAt(frame, &k) ? k : -1;
    }

private:
    CMltAvi& t;
};

} // namespace

// ---- Steps ----

void CMltAvi::CutQueue(ShownHistory& history)
{
    // Saved first because the withdrawal lowers nextOutputFrame. If it goes from 50 back to 46,
    // four entries leave the history.
    const DWORD queuedUpTo = nextOutputFrame;
    WithdrawQueuedFrames(history);
    // The withdrawn frames leave the history too, so that its entries keep
    // matching the ring frames they went into.
    history.count -= queuedUpTo - nextOutputFrame;
}

void CMltAvi::StepForward(UINT command) { StepCursor(command, 1); }

void CMltAvi::StepBackward(UINT command) { StepCursor(command, -1); }

// Without Shift the loop runs once: one frame is queued and the method returns. While Shift is
// held it goes on queueing, with a step size that pace adjusts from the Space and Ctrl keys, and
// afterwards settles the cursor on what the board shows.
void CMltAvi::StepCursor(UINT command, LONG direction)
{
    // Read before WaitJobIdle, since once the job has ended its state no longer tells that a play
    // was running.
    const BOOL interruptedPlay = IsBusy() && GetState() == kStatePlaying && !paused;
    if (!WaitJobIdle() || totalFrames == 0)
        return;
    const LONG last = static_cast<LONG>(totalFrames) - 1;
    ShownHistory history;
    history.positions.assign(std::max<DWORD>(ringFrames, 1), 0);
    displayFrame = currentFrame;
    ShiftStepPace pace;
    BOOL shiftRun = FALSE;
    for (;;) {
        const bool shift = KeyDown(VK_SHIFT);
        // The clamp keeps a large step inside the timeline: from frame 3, a step of 5 backward
        // ends on 0. At either end a held Shift goes on queueing the same frame.
        currentFrame = std::clamp<LONG>(currentFrame + direction * (shift ? pace.size : 1), 0, last);
        if (shift) {
            shiftRun = TRUE;
            g_dvEngine.steppingIndicator = direction > 0 ? 1 : 2;
            OnShiftStep();
        }
        history.Record(currentFrame);
        if (outputState == 2) {
            // The history entry the board shows now; the frame just
            // recorded goes into the next output frame.
            const DWORD next = nextOutputFrame;
            // The newest history entry belongs to output frame next, which is not queued yet, so
            // the board's position is capped at next - 1. A negative result leaves displayFrame as
            // it was.
            const LONG onBoard = history.At(std::min(BoardFrame(), next - 1), next);
            if (onBoard >= 0)
                displayFrame = onBoard;
        }
        QueueFrameToDevice(currentFrame);
        PumpOneMessage();

        const bool changed = pace.Step(KeyDown(VK_SPACE), KeyDown(VK_CONTROL));
        if (!KeyDown(VK_SHIFT))
            break;
        // Frames queued at the old step size are withdrawn, so the new pace shows without first
        // playing them out.
        if (changed)
            CutQueue(history);
    }
    g_dvEngine.steppingIndicator = 0;
    if (!shiftRun)
        return;
    // Settling is needed only while the board is behind the last queued frame. With
    // nextOutputFrame at 50 the last one is 49: a board on 49 is up to date, one on 47 is not.
    if (history.count > 1 && BoardFrame() + 1 < nextOutputFrame) {
        SettleOnBoardFrame(history);
        if (const HWND main = EngineMainWindow())
            SendMessage(main, WM_COMMAND, kFrameShownCommand, currentFrame);
    }
    OnShiftRunEnded();
    // Posted rather than sent, so the command is handled after this method has returned.
    if (interruptedPlay)
        if (const HWND main = EngineMainWindow())
            PostMessage(main, WM_COMMAND, command, 0);
}

// ---- Edit points ----

LONG CMltAvi::PreviousEditPoint()
{
    Edges tracks(*this);
    return CTimelinePlayback::PreviousEditPoint(tracks, currentFrame);
}

LONG CMltAvi::NextEditPoint()
{
    Edges tracks(*this);
    return CTimelinePlayback::NextEditPoint(tracks, currentFrame);
}

// Moves to the previous edit point, which need not be frame 0. Returns 0 without moving if the job
// does not become idle or the timeline is empty.
LRESULT CMltAvi::GoToFirstFrame()
{
    if (!WaitJobIdle() || totalFrames == 0)
        return 0;
    currentFrame = PreviousEditPoint();
    return QueueFrameToDevice(currentFrame);
}

LRESULT CMltAvi::GoToLastFrame()
{
    if (!WaitJobIdle() || totalFrames == 0)
        return 0;
    currentFrame = NextEditPoint();
    return QueueFrameToDevice(currentFrame);
}

// ---- The shuttle ----

void CMltAvi::StartScrub()
{
    SelectLockedAudio();
    RebuildTransitionCache();
    scrubMode = TRUE;
    SetState(kStateScrubbing);
    shuttleSpeed = 0;
    // The scrub hears the output rate set when it starts.
    PropagateModeToClips(kJobScrub, GetEngineSettings().outputAudioRate);
    // Inside a transition no single entry's read slot is chosen here.
    if (!FindTransitionAt(currentFrame, nullptr)) {
        const LONG entry = FindMainEntryAt(currentFrame, FALSE, nullptr);
        if (entry >= 0)
            mainTrack[entry].clip->SelectAudioReadSlot(GetEntryTransitionSide(entry));
    }
    // Fewer frames queued ahead keep the picture close to the jog.
    const DWORD ring = ringFrames;
    // ScrubLoop sizes its history from this reduced value, and the full ring must be put back
    // afterwards. A ring of 8 becomes 6; one of 2 or less is left alone.
    ringFrames = ring > 2 ? ring - 2 : ring;
    ScrubLoop();
    ringFrames = ring;
    PropagateModeToClips(kJobNone, 0);
    scrubMode = FALSE;
    transitions.ClearCache();
}

void CMltAvi::ScrubLoop()
{
    if (GetMainCount() == 0) {
        SetState(kStateIdle);
        return;
    }
    const LONG last = static_cast<LONG>(totalFrames) - 1;
    ShownHistory history;
    history.positions.assign(std::max<DWORD>(ringFrames, 1), 0);
    // The clips read at normal speed forward as in a play.
    const auto tellClips = [this](LONG speed) {
        for (const auto& clip : clipPool) {
            clip->AdjustShuttleSpeed(0);
            clip->AdjustShuttleSpeed(speed);
        }
    };
    // A value no shuttle speed takes, so the first pass loads the step and hold for the starting
    // speed.
    LONG lastSpeed = 0x7FFFFFFF;
    LONG frames = 0, hold = 0, holdCounter = 0;
    BOOL shownWhileStopped = FALSE;
    while (GetState() == kStateScrubbing) {
        if (stopRequest) {
            Stop();
            break;
        }
        // One copy serves the whole pass, because the stop at the ends changes shuttleSpeed
        // midway. The next pass then sees the change and handles it above the move.
        const LONG speed = shuttleSpeed;
        if (speed != lastSpeed) {
            lastSpeed = speed;
            // The table is indexed by the speed's magnitude, which must stay within it; the sign
            // only picks the direction of the move below.
            frames = kShuttle[std::abs(speed)].step;
            hold = kShuttle[std::abs(speed)].hold;
            holdCounter = 0;
            shownWhileStopped = FALSE;
            tellClips(speed);
            if (history.count != 0)
                CutQueue(history);
        }
        // Slow speeds repeat a frame instead of moving. With a step of 1 and a hold of 2, starting
        // from frame 10, the passes queue 11, 11, 11, 12. A speed change clears the counter, so
        // the new speed moves at once.
        if (holdCounter > 0) {
            --holdCounter;
        } else {
            holdCounter = hold;
            currentFrame = speed < 0 ? std::max<LONG>(currentFrame - frames, 0)
                                     : std::min<LONG>(currentFrame + frames, last);
        }
        // A stopped shuttle queues its frame once, then nothing more until the speed changes.
        if (speed != 0 || !shownWhileStopped) {
            QueueFrameToDevice(currentFrame);
            history.Record(currentFrame);
            shownWhileStopped = speed == 0;
        }
        displayFrame = currentFrame;
        if (stopAtEnds && ((speed > 0 && currentFrame == last) || (speed < 0 && currentFrame == 0)))
            shuttleSpeed = 0;

        MSG msg;
        // At most one message is taken per pass, so a burst of input cannot hold up the queueing
        // of frames.
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (wheelMessage != 0 && msg.message == wheelMessage)
                AdjustShuttleSpeed(static_cast<LONG>(msg.wParam) < 0 ? 1 : -1);
            // The shuttle swallows wheel turns, system commands and close requests.
            else if (msg.message != WM_MOUSEWHEEL && msg.message != WM_SYSCOMMAND && msg.message != WM_CLOSE)
                DispatchMessage(&msg);
        }
        // With nothing left to queue, a stopped shuttle would otherwise spin through this loop.
        if (speed == 0)
            JobWait();
    }
    // Reached after a stop request as well, so either way out ends on the board's frame and
    // returns the clips to speed 0.
    SettleOnBoardFrame(history);
    tellClips(0);
}

// ---- Status text ----

void CMltAvi::UpdateStatusText()
{
    const LONG state = GetState();
    if (state == kStateIdle)
        return;
    if (state == kStateScrubbing) {
        CAVIThread::UpdateStatusText();
        return;
    }
    const bool capturing = state == kStateCapturing || state == CTimelinePlayback::kStateListCapturing;
    // During a capture the count of finished ring frames is displayed, otherwise the cursor.
    displayFrame = capturing ? static_cast<LONG>(ringFramesDone) : currentFrame;
    statusText = CTimelinePlayback::StatusText(state, paused);
}

// ---- The Ex Audio preview ----

void CMltAvi::PlayExAudioPreviewFrame(LONG row, LONG entry)
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    if (outputState == 0 || !ex || !ex->Valid(entry))
        return;
    const DWORD driverState = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    // The copy goes into a slot the board has already shown.
    if (!PrepareOutputSlot(driverState, TRUE))
        return;
    const BYTE* queued = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(nextOutputFrame - 1);
    BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(nextOutputFrame);
    if (!queued || !slot)
        return;
    // Both addresses can be the same slot, and memcpy must not be given overlapping buffers.
    if (queued != slot)
        std::memcpy(slot, queued, static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    const FreeEntry<CSNDThread>& e = (*ex)[entry];
    const LONG start = static_cast<LONG>(e.start);
    const LONG current = currentFrame;
    // The end is exclusive. An entry with start 100, duration 50 and in 20 maps frame 100 to
    // source 20 and frame 149 to source 69, the inclusive out frame passed to GetLevelAt; frame
    // 150 falls outside.
    if (current >= start && current < start + static_cast<LONG>(e.duration)) {
        const DWORD source = static_cast<DWORD>(current - start) + e.in;
        e.clip->BuildFrameAudio(static_cast<LONG>(source), slot);
        ScaleFrameAudio(slot, e.level->GetLevelAt(source, e.in, e.in + e.duration - 1), OutputAudioRate());
    } else {
        // The copied slot still carries the previous frame's audio, so outside the entry it is
        // scaled to level 0.
        ScaleFrameAudio(slot, 0, OutputAudioRate());
    }
    // The board is told of the new frame only after its slot is complete.
    nextOutputFrame = nextOutputFrame + 1;
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(nextOutputFrame);
}
