// Moving through a clip on the board's output: go-to, single and repeated
// steps, the shuttle scrub, and the status text.
#include "media/avithread.h"

#include "media/devicelink.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The high bit tells whether the key is down at this moment; the other bits are masked off.
bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// One window message, the wheel dropped.
void DispatchOneMessage()
{
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_MOUSEWHEEL)
        DispatchMessage(&msg);
}

} // namespace

// Picks the size of the next repeated step: Space gives 1, Space with Ctrl 4, Ctrl alone 20, and
// neither gives 4 for the first 90 calls and 10 after that. Returns true when the change calls for
// withdrawing queued frames; growing from 4 to 10 with no key held does not, so the queue runs on.
bool ShiftStepPace::Step(bool space, bool ctrl)
{
    ++steps;
    const LONG paced = steps <= 90 ? 4 : 10;
    const LONG next = space ? (ctrl ? 4 : 1) : ctrl ? 20 : paced;
    const bool changed = next != size && !(size == 4 && next == 10 && !space && !ctrl);
    size = next;
    return changed;
}

// Looks up the clip position recorded for an output slot, counting back from lastSlot, the newest.
// With 10 recorded in 8 entries, slot 5 of lastSlot 7 is 2 back: index 7, entry 7. Returns -1 for
// slots older than the history holds. slot must not lie past lastSlot.
LONG CAVIThread::ShownHistory::At(DWORD slot, DWORD lastSlot) const
{
    const LONG back = static_cast<LONG>(lastSlot - slot);
    const LONG index = static_cast<LONG>(count) - 1 - back;
    if (index < 0 || back >= static_cast<LONG>(positions.size()))
        return -1;
    return positions[static_cast<std::size_t>(index) % positions.size()];
}

// Messages are still dispatched during the wait, one between sleeps, so the window keeps
// responding.
void CAVIThread::StopAndWaitIdle()
{
    Stop();
    while (IsBusy()) {
        DispatchOneMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Interrupts playing or scrubbing, but any other running job is left alone and its state returned.
// Without an open clip or frames the answer is 0; otherwise n is clamped to the clip.
LRESULT CAVIThread::GoToFrame(LONG n)
{
    if (IsBusy()) {
        if (jobState != kStatePlaying && jobState != kStateScrubbing)
            return jobState;
        StopAndWaitIdle();
    }
    if (!IsOpen() || frameCount <= 0)
        return 0;
    currentFrame = std::clamp<LONG>(n, 0, frameCount - 1);
    return ShowFrameOnDevice(currentFrame).answer;
}

LRESULT CAVIThread::GoToFirstFrame() { return GoToFrame(0); }

LRESULT CAVIThread::GoToLastFrame() { return GoToFrame(frameCount - 1); }

// Drops frames queued more than two ahead of the board. With the board at 100 and 110 next, 103 to
// 109 are given up, output resumes at 103, and currentFrame returns to the position the history
// gives for 102.
void CAVIThread::WithdrawQueuedFrames(const ShownHistory& history)
{
    const DWORD board = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
    const DWORD next = nextOutputFrame;
    if (next <= board + 3)
        return;
    const LONG kept = history.At(board + 2, next - 1);
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(board + 3);
    nextOutputFrame = board + 3;
    if (kept >= 0)
        currentFrame = kept;
}

// Gives up everything queued after the frame the board is on and moves currentFrame back to that
// frame's position. Both counters are set to the same number while playback is paused. Nothing
// happens if no frame is queued beyond the board's.
void CAVIThread::SettleOnBoardFrame(const ShownHistory& history)
{
    const DWORD board = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
    const DWORD next = nextOutputFrame;
    if (history.count < 2 || board + 1 >= next)
        return;
    const LONG shown = history.At(board, next - 1);
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
    nextOutputFrame = board + 1;
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(board + 1);
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
    if (shown >= 0)
        currentFrame = shown;
}

void CAVIThread::StepForward(UINT command) { Step(command, 1); }

void CAVIThread::StepBackward(UINT command) { Step(command, -1); }

// Moves a single step, or keeps stepping while Shift is held. Capturing is never interrupted. Only
// the repeated form settles the queue, notifies the main window and posts the command again after
// interrupted play.
void CAVIThread::Step(UINT command, LONG direction)
{
    BOOL interruptedPlay = FALSE;
    if (IsBusy()) {
        if (jobState == kStateCapturing)
            return;
        // Read before StopAndWaitIdle, since stopping ends the state it tests.
        interruptedPlay = jobState == kStatePlaying && !paused;
        StopAndWaitIdle();
    }
    if (!IsOpen() || frameCount <= 0)
        return;
    ShownHistory history;
    history.positions.assign(std::max<DWORD>(ringFrames, 1), 0);
    ShiftStepPace pace;
    BOOL repeating = FALSE;
    const auto move = [&](LONG by) { currentFrame = std::clamp<LONG>(currentFrame + direction * by, 0, frameCount - 1); };
    for (;;) {
        if (KeyDown(VK_SHIFT)) {
            move(pace.size);
            // Done once, on the first repeated step; the enabling call at the end of the function
            // is its counterpart.
            if (!repeating) {
                EngineCall<&EngineDeviceLink::DisableCallbackWindowHandle>();
                repeating = TRUE;
                g_dvEngine.steppingIndicator = direction > 0 ? 1 : 2;
            }
        } else {
            move(1);
        }
        ShowFrameOnDevice(currentFrame);
        DispatchOneMessage();
        history.Record(currentFrame);

        if (pace.Step(KeyDown(VK_SPACE), KeyDown(VK_CONTROL))) {
            if (!KeyDown(VK_SHIFT))
                break;
            // Frames queued at the old size are withdrawn so that the new one takes effect soon.
            WithdrawQueuedFrames(history);
        }
        if (!KeyDown(VK_SHIFT))
            break;
    }
    g_dvEngine.steppingIndicator = 0;
    if (!repeating)
        return;
    SettleOnBoardFrame(history);
    if (HWND main = EngineMainWindow()) {
        PostMessage(main, WM_COMMAND, kFrameShownCommand, currentFrame);
        SendMessage(main, WM_COMMAND, kFrameShownCommand, currentFrame);
    }
    EngineCall<&EngineDeviceLink::EnableCallbackWindowHandle>();
    if (interruptedPlay)
        if (HWND main = EngineMainWindow())
            PostMessage(main, WM_COMMAND, command, 0);
}

void CAVIThread::StartScrub()
{
    SelectLockedAudio();
    shuttleSpeed = 0;
    scrubMode = TRUE;
    jobState = kStateScrubbing;
    SelectAudioRate(kJobNone, 0);
    // Fewer frames queued ahead keep the scrub close to the jog.
    const DWORD ring = ringFrames;
    // Lowered before ScrubLoop, which sizes its history from this value, and put back afterwards;
    // a ring of 10 scrubs with 8.
    ringFrames = ring > 2 ? ring - 2 : ring;
    ScrubLoop();
    ringFrames = ring;
    scrubMode = FALSE;
}

void CAVIThread::ScrubLoop()
{
    if (!IsOpen() || frameCount <= 0) {
        // StartScrub has already set the scrubbing state, so it has to be undone here.
        jobState = kStateIdle;
        return;
    }
    ShownHistory history;
    history.positions.assign(std::max<DWORD>(ringFrames, 1), 0);
    // Differs from every shuttle speed, so the first pass loads step and hold from the table.
    LONG lastSpeed = 0x7FFFFFFF;
    LONG step = 0, hold = 0, holdCounter = 0;
    BOOL shownWhileStopped = FALSE;
    BOOL ticked = FALSE;
    while (jobState == kStateScrubbing) {
        if (stopRequest) {
            Stop();
            break;
        }
        const LONG speed = shuttleSpeed;
        if (speed != lastSpeed) {
            lastSpeed = speed;
            if (speed >= -9 && speed <= 9) {
                step = kShuttle[std::abs(speed)].step;
                hold = kShuttle[std::abs(speed)].hold;
                // Lets a new speed move on this very pass instead of waiting out the old hold.
                holdCounter = 0;
            }
            if (speed == 0)
                shownWhileStopped = FALSE;
            // On the first pass the history is still empty, so nothing is withdrawn.
            if (ticked)
                WithdrawQueuedFrames(history);
        }
        ticked = TRUE;
        bool moved = false;
        if (holdCounter > 0) {
            --holdCounter;
        } else {
            // A hold of 2 moves on one pass and rests for two, one move in three passes. While the
            // speed is not 0, the resting passes show the same frame again.
            holdCounter = hold;
            const LONG before = currentFrame;
            currentFrame = speed < 0 ? std::max<LONG>(currentFrame - step, 0)
                                     : std::min<LONG>(currentFrame + step, frameCount - 1);
            moved = currentFrame != before;
        }
        if (speed != 0) {
            ShowFrameOnDevice(currentFrame);
        } else if (!shownWhileStopped) {
            // At a standstill the frame is shown once, muted, and the previous mute setting is
            // restored.
            const BOOL wasMuted = mute;
            mute = TRUE;
            ShowFrameOnDevice(currentFrame);
            mute = wasMuted;
            shownWhileStopped = TRUE;
        }
        displayFrame = currentFrame;
        // Arriving at either end stops the shuttle; the next pass sees the speed change to 0 and
        // shows the frame once more, muted.
        if (moved && ((speed > 0 && currentFrame == frameCount - 1) || (speed < 0 && currentFrame == 0)))
            shuttleSpeed = 0;

        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_MOUSEWHEEL) {
            if (wheelMessage != 0 && msg.message == wheelMessage)
                AdjustShuttleSpeed(static_cast<LONG>(msg.wParam) < 0 ? 1 : -1);
            else
                DispatchMessage(&msg);
        }
        history.Record(currentFrame);
        if (speed == 0)
            JobWait();
    }
    SettleOnBoardFrame(history);
}

void CAVIThread::UpdateStatusText()
{
    const LONG state = jobState;
    if (state == kStateIdle)
        return;
    const bool capturing = jobMode == kJobCapture || jobMode == kJobDeckCapture;
    // During a capture this is the number of frames written, the same difference CountFrame uses.
    displayFrame = capturing ? static_cast<LONG>(ringFramesDone - skippedFrames) : currentFrame;
    if (state == kStatePlaying) {
        statusText = "PLAY";
        if (paused)
            statusText += " PAUSE";
        else if (playRangeSet)
            statusText += " IN-OUT";
    } else if (state == kStateScrubbing) {
        const LONG speed = shuttleSpeed;
        statusText = "SHUTTLE ";
        if (speed >= -9 && speed <= 9)
            statusText += std::string(speed < 0 ? "-" : "") + kShuttle[std::abs(speed)].text;
    } else if (state == kStateCapturing) {
        statusText = "REC";
        if (paused)
            statusText += " PAUSE";
        if (rateCorrected)
            statusText += " + SC";
    } else {
        statusText = "STOP";
    }
}
