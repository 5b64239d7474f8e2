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

BOOL CAVIThread::PrepareOutput()
{
    PrepareOutputRange();
    SelectAudioRate(0);
    SelectLockedAudio();
    const BOOL filled = FillAudioBuffer(currentFrame);
    fourChannel = workingAudioRate == 32000;
    return filled;
}

void CAVIThread::ResyncPcAudio()
{
    DvAudioOutClose();
    DvAudioOutOpen(0, workingAudioRate, 2, 16);
    for (DWORD n = boardFrame + 1; n + 1 < ringFramesDone; ++n)
        if (const BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(n))
            DvAudioOutQueueFrame(g_dvEngine.geometry.pal, slot, FALSE);
}

void CAVIThread::PlayToDevice()
{
    if (!IsOpen())
        return;
    const BOOL pal = g_dvEngine.geometry.pal;
    if (onOwnThread) {
        for (int i = 0; i < 500 && DvAudioOutPlayedCount() < DvAudioOutQueuedCount(); ++i)
            SleepOneMillisecond();
        DvAudioOutClose();
        DvAudioOutOpen(0, workingAudioRate, 2, 16);
    }
    PrepareOutput();
    const BOOL pcAudio = onOwnThread && DvAudioOutIsOpen();
    LONG framesLeft = playRangeOut - currentFrame + 1;
    if (recordToTape)
        StopOutput(FALSE, 0);

    const DWORD state = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    BOOL resumeHeld = FALSE;
    if (outputState == 0 && IsPlaybackState(state)) {
        ShowEngineMessage(owner, kTextHardwareInUse, MB_OK);
        return;
    }
    if (recordToTape) {
        // The deck reports its own failure.
        jobState = kStatePlaying;
        const BOOL ready = PrepareDeckForSyncRec();
        jobState = kStateIdle;
        if (!ready)
            return;
    }
    if (state == kDriverIdle) {
        outputState = 0;
        StopDeckForOutput(TRUE);
        if (!EngineCall<&EngineDeviceLink::KdvBeginPlayback>()) {
            ShowEngineMessage(owner, kTextHardwareInUse, MB_OK);
            return;
        }
    } else if (IsPlaybackState(state)) {
        // This object's own output is still begun, holding its last frame.
        outputState = 2;
        if (state == kDriverPlaybackBegun && !(recordToTape ? EngineCall<&EngineDeviceLink::KdvSyncRecStart>(framesLeft)
                                                            : EngineCall<&EngineDeviceLink::KdvStartPlayback>()))
            return;
        EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
        resumeHeld = TRUE;
    } else {
        ShowEngineMessage(owner, kTextHardwareInUse, MB_OK);
        return;
    }

    const DWORD start = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
    ringFramesDone = start + 1;
    jobState = kStatePlaying;
    LONG firstSource = currentFrame;
    DWORD passStart = start;

    // One clip frame into the next ring slot and over to the board.
    const auto queueFrame = [&]() -> bool {
        BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(ringFramesDone);
        if (!slot || !ReadFrame(static_cast<LONG>(nextSourceFrame), slot))
            return false;
        ++nextSourceFrame;
        ringFramesDone = ringFramesDone + 1;
        EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(ringFramesDone);
        if (pcAudio)
            DvAudioOutQueueFrame(pal, slot, FALSE);
        --framesLeft;
        return true;
    };

    // A recording starts on a full ring.
    const DWORD preroll = recordToTape ? ringFrames - 1 : 5;
    if (recordToTape)
        startDelay = 0;
    for (DWORD i = 0; i < preroll && framesLeft > 0; ++i) {
        if (!EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(ringFramesDone)) {
            ShowEngineMessage(owner, kTextHardwareInUse, MB_OK);
            jobState = kStateIdle;
            return;
        }
        if (!queueFrame()) {
            jobState = kStateIdle;
            return;
        }
    }
    const DWORD rangeFrames = static_cast<DWORD>(playRangeOut - currentFrame + 1);
    const BOOL started = resumeHeld     ? EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE)
                         : recordToTape ? EngineCall<&EngineDeviceLink::KdvSyncRecStart>(rangeFrames)
                                        : EngineCall<&EngineDeviceLink::KdvStartPlayback>();
    if (!started) {
        jobState = kStateIdle;
        return;
    }
    outputState = 1;
    paused = FALSE;
    HoldStartDelay();

    DWORD lastBoard = start;
    BOOL wasPaused = FALSE;
    DWORD restartAt = 0;
    while (jobState == kStatePlaying) {
        boardFrame = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>();
        const DWORD driver = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
        if (stopRequest || (driver != kDriverPlaying && driver != kDriverPlaybackPaused)) {
            Stop();
            break;
        }
        if (boardFrame != lastBoard) {
            lastBoard = boardFrame;
            if (restartAt && boardFrame >= restartAt) {
                restartAt = 0;
                DvAudioOutRestart();
            }
            currentFrame = std::max<LONG>(playRangeIn, firstSource + static_cast<LONG>(boardFrame - passStart - 1));
            if (currentFrame > playRangeOut && !repeat) {
                framesLeft = 0;
                currentFrame = playRangeOut;
            }
            displayFrame = currentFrame;
            lag = static_cast<LONG>(ringFramesDone - boardFrame);
            if (pcAudio && !paused && static_cast<LONG>(DvAudioOutQueuedCount() - DvAudioOutPlayedCount()) < lag - 3) {
                ResyncPcAudio();
                restartAt = boardFrame + 3;
            }
            if (EscapePressed()) {
                Stop();
                break;
            }
        }
        if (paused != wasPaused) {
            wasPaused = paused;
            if (wasPaused) {
                EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
                if (pcAudio)
                    ResyncPcAudio();
                if (BYTE* held = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(boardFrame))
                    ApplyPauseFieldMode(held);
            } else {
                restartAt = boardFrame + 3;
                EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
            }
        }
        if (framesLeft > 0) {
            if (ringFramesDone < ringFrames + boardFrame - 1) {
                if (boardFrame >= ringFramesDone) {
                    // The board caught up: skip to its position rather than show old frames.
                    ringFramesDone = boardFrame + 1;
                    nextSourceFrame = static_cast<DWORD>(firstSource) + (ringFramesDone - passStart - 1);
                    framesLeft = playRangeOut - static_cast<LONG>(nextSourceFrame) + 1;
                    if (framesLeft <= 0)
                        continue;
                }
                if (!queueFrame()) {
                    Stop();
                    break;
                }
                if (framesLeft == 0 && repeat)
                    FillAudioBuffer(playRangeIn);
            } else {
                JobWait();
            }
        } else if (!repeat || recordToTape) {
            if (currentFrame >= playRangeOut) {
                // The recording runs out by itself and the deck stays in
                // record pause: the stop only releases one more frame.
                paused = recordToTape;
                recordToTape = FALSE;
                Stop();
                currentFrame = playRangeOut;
                break;
            }
            if (!paused)
                EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(ringFramesDone);
            JobWait();
        } else {
            firstSource = playRangeIn;
            nextSourceFrame = static_cast<DWORD>(playRangeIn);
            framesLeft = playRangeOut - playRangeIn + 1;
            passStart = ringFramesDone - 1;
        }
    }
    currentFrame = std::clamp<LONG>(firstSource + static_cast<LONG>(boardFrame - passStart - 1), playRangeIn,
                                    playRangeOut);
    recordToTape = FALSE;
    if (onOwnThread) {
        DvAudioOutClose();
        DvAudioOutOpen(0, 0, 2, 16);
    }
}

LRESULT CAVIThread::ShowFrameOnDevice(LONG n)
{
    const DWORD state = EngineCall<&EngineDeviceLink::KdvGetDriverState>();
    if (outputState == 0) {
        if (IsPlaybackState(state))
            return 0;
        StopDeckForOutput(TRUE);
        if (!EngineCall<&EngineDeviceLink::KdvBeginPlayback2>())
            return 0;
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
                    return 0;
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
        return 0;
    }
    ReadFrame(n, slot);
    nextOutputFrame = nextOutputFrame + 1;
    EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(nextOutputFrame);
    if (outputState == 0 || state == kDriverPlaybackBegun) {
        if (!EngineCall<&EngineDeviceLink::KdvStartPlayback>())
            return 0;
        outputState = 2;
    } else if (outputState == 1) {
        EngineCall<&EngineDeviceLink::KdvPausePlayback>(FALSE);
        outputState = 2;
    }
    if (jobState == kStateScrubbing || !g_mainWindow)
        return 0;
    PostMessage(g_mainWindow, WM_COMMAND, kFrameShownCommand, n);
    return SendMessage(g_mainWindow, WM_COMMAND, kFrameShownCommand, n);
}
