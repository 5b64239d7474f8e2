#include "capturethreads.h"

#include "media/devicelink.h"
#include "media/dvglobals.h"
#include "media/timecode.h"

#include <algorithm>
#include <unistd.h>

StartPositionGate::Verdict StartPositionGate::Check(const BYTE* frame)
{
    if (!open_) {
        // The frame's own subcode says where it lies on the tape: its time
        // code, or its absolute track number, as adjustment 265 chooses.
        const LONG p = FrameTapePosition(frame, EngineGetAdjustment(kAdjustTapePosition) != 0);
        open_ = p != -1 && static_cast<DWORD>(p) >= static_cast<DWORD>(start_);
    }
    if (open_)
        return Verdict::Write;
    return ++passedOver_ > limit_ ? Verdict::TimedOut : Verdict::PassOver;
}

BOOL CVidThread::StartCapture(LONG mode, const std::string& path)
{
    if (IsBusy())
        return FALSE;
    ThreadResult = kCaptureRunning;
    return StartJob(mode, path, 0, 0);
}

void CVidThread::RunCaptureJob()
{
    const LONG rate = g_dvEngine.outputAudioRate;
    CaptureLoop();
    g_dvEngine.outputAudioRate = rate;
}

void CVidThread::CaptureLoop()
{
    if (clipPath.empty())
        return;
    clipFile.Close();
    dataFile.CloseAndRelease(TRUE);
    CloseReferenceSources();
    if (!clipFile.Open(clipPath, CNoBufferingFile::modeWrite)) {
        ThreadResult = kCaptureFileFailed;
        return;
    }
    BuildAviHeader();
    if (!WriteAviHeader() || !PrepareCapture(2048, 1, nullptr)) {
        clipFile.Close();
        dataFile.CloseAndRelease(TRUE);
        unlink(clipPath.c_str());
        DeleteDataFiles();
        jobState = kStateIdle;
        ThreadResult = kCaptureNotPrepared;
        return;
    }

    const DvFrameGeometry& g = g_dvEngine.geometry;
    StartPositionGate gate(StartTapePosition, 60 * static_cast<DWORD>(g.framesPerSecond));
    stopRequest = FALSE;
    overflow = FALSE;
    bool endedEarly = false; // by the frame limit or the start position's time-out
    DWORD lastBoard = 0;
    while (jobState == kStateCapturing) {
        if (!PollCaptureBoard(lastBoard, kMaxCaptureLag)) {
            if (overflow) {
                ThreadResult = kCaptureEnded;
                Stop();
            }
            break;
        }
        if (ringFramesDone >= boardFrame) {
            JobWait();
            continue;
        }
        const DWORD n = ringFramesDone;
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        const auto verdict = frame ? gate.Check(frame) : StartPositionGate::Verdict::PassOver;
        if (verdict == StartPositionGate::Verdict::TimedOut) {
            ThreadResult = kCaptureNoStartFrame;
            endedEarly = true;
            Stop();
            break;
        }
        if (verdict == StartPositionGate::Verdict::Write && !WriteCapturedFrame(frame)) {
            Stop();
            ThreadResult = kCaptureEnded;
            writeFailed = TRUE;
            break;
        }
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        if (ringFramesDone - gate.PassedOver() >= frameLimit) {
            ThreadResult = kCaptureEnded;
            endedEarly = true;
            Stop();
            break;
        }
    }
    DispatchPendingMessages();

    if (!writeFailed) {
        if (!endedEarly && !DrainRing(gate)) {
            ThreadResult = kCaptureEnded;
            writeFailed = TRUE;
        }
        if (!writeFailed && !FlushCapturedAudio())
            writeFailed = TRUE;
    }
    ringFramesDone = ringFramesDone - gate.PassedOver();
    frameCount = static_cast<LONG>(frameOffsets.size());
    FinishCapture();
}

BOOL CVidThread::DrainRing(StartPositionGate& gate)
{
    DWORD waiting = std::min(ringFrames, boardFrame - ringFramesDone);
    for (; waiting > 0; --waiting) {
        const DWORD n = ringFramesDone;
        if (waiting == 1)
            rateChanged = TRUE; // the final frame
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        if (!frame)
            return FALSE;
        const auto verdict = gate.Check(frame);
        if (verdict == StartPositionGate::Verdict::Write && !WriteCapturedFrame(frame))
            return FALSE;
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
    }
    return TRUE;
}

BOOL CAudThread::StartCapture(LONG mode, const std::string& path)
{
    if (IsBusy())
        return FALSE;
    ThreadResult = kCaptureRunning;
    return StartJob(mode, path, 0, 0);
}

void CAudThread::RunCaptureJob()
{
    const LONG rate = g_dvEngine.outputAudioRate;
    CaptureLoop();
    g_dvEngine.outputAudioRate = rate;
}

void CAudThread::CaptureLoop()
{
    if (clipPath.empty())
        return;
    waveFile.Close();
    wavePath = clipPath;
    if (!waveFile.Open(wavePath, CNoBufferingFile::modeWrite)) {
        ThreadResult = kCaptureFileFailed;
        return;
    }
    waveOpen = TRUE;
    if (!WriteCaptureHeader() || !PrepareCapture(kWaveCaptureHeaderSize, TRUE)) {
        waveFile.Close();
        waveOpen = FALSE;
        unlink(wavePath.c_str());
        jobState = kStateIdle;
        ThreadResult = kCaptureNotPrepared;
        return;
    }

    StartPositionGate gate(StartTapePosition, 20 * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond));
    stopRequest = FALSE;
    overflow = FALSE;
    bool endedEarly = false; // by the frame limit or the start position's time-out
    DWORD lastBoard = 0;
    while (jobState == kStateCapturing) {
        if (!PollCaptureBoard(lastBoard, kMaxCaptureLag)) {
            if (overflow) {
                ThreadResult = kCaptureEnded;
                Stop();
            }
            break;
        }
        if (ringFramesDone >= boardFrame) {
            JobWait();
            continue;
        }
        const DWORD n = ringFramesDone;
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        const auto verdict = frame ? gate.Check(frame) : StartPositionGate::Verdict::PassOver;
        if (verdict == StartPositionGate::Verdict::TimedOut) {
            ThreadResult = kCaptureNoStartFrame;
            endedEarly = true;
            Stop();
            break;
        }
        if (verdict == StartPositionGate::Verdict::Write && !CaptureFrameAudio(frame)) {
            Stop();
            ThreadResult = kCaptureEnded;
            writeFailed = TRUE;
            break;
        }
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        displayFrame = static_cast<LONG>(ringFramesDone - gate.PassedOver());
        if (ringFramesDone - gate.PassedOver() >= frameLimit) {
            ThreadResult = kCaptureEnded;
            endedEarly = true;
            Stop();
            break;
        }
    }
    DispatchPendingMessages();

    // The second being gathered belongs to the recording whatever ended it,
    // the frame limit too; only a failed write leaves the file as written.
    if (!writeFailed && ((!endedEarly && !DrainRing(gate)) || !FlushWaveAudio())) {
        ThreadResult = kCaptureEnded;
        writeFailed = TRUE;
    }
    ringFramesDone = ringFramesDone - gate.PassedOver();
    FinishWaveCapture();
}

BOOL CAudThread::DrainRing(StartPositionGate& gate)
{
    for (DWORD waiting = std::min(ringFrames, boardFrame - ringFramesDone); waiting > 0; --waiting) {
        const DWORD n = ringFramesDone;
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        if (!frame || (gate.Check(frame) == StartPositionGate::Verdict::Write && !CaptureFrameAudio(frame)))
            return FALSE;
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
    }
    return TRUE;
}
