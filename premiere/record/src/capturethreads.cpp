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

template <class Engine>
BOOL CaptureThread<Engine>::StartCapture(LONG mode, const std::string& path)
{
    if (this->IsBusy())
        return FALSE;
    ThreadResult = kCaptureRunning;
    return this->StartJob(mode, path, 0, 0);
}

template <class Engine>
void CaptureThread<Engine>::RunCaptureJob()
{
    const LONG rate = GetEngineSettings().outputAudioRate;
    CaptureLoop();
    ChangeEngineSettings([rate](EngineSettings& s) { s.outputAudioRate = rate; });
}

template <class Engine>
bool CaptureThread<Engine>::PollBoard(StartPositionGate& gate)
{
    this->stopRequest = FALSE;
    this->overflow = FALSE;
    DWORD lastBoard = 0;
    while (this->jobState == kStateCapturing) {
        if (!this->PollCaptureBoard(lastBoard, kMaxCaptureLag)) {
            if (this->overflow) {
                ThreadResult = kCaptureEnded;
                this->Stop();
            }
            return false;
        }
        if (this->ringFramesDone >= this->boardFrame) {
            this->JobWait();
            continue;
        }
        const DWORD n = this->ringFramesDone;
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        const auto verdict = frame ? gate.Check(frame) : StartPositionGate::Verdict::PassOver;
        if (verdict == StartPositionGate::Verdict::TimedOut) {
            ThreadResult = kCaptureNoStartFrame;
            this->Stop();
            return true;
        }
        if (verdict == StartPositionGate::Verdict::Write && !WriteFrame(frame)) {
            this->Stop();
            ThreadResult = kCaptureEnded;
            this->writeFailed = TRUE;
            return false;
        }
        this->ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        const DWORD written = this->ringFramesDone - gate.PassedOver();
        this->displayFrame = static_cast<LONG>(written);
        if (written >= this->frameLimit) {
            ThreadResult = kCaptureEnded;
            this->Stop();
            return true;
        }
    }
    return false;
}

template <class Engine>
BOOL CaptureThread<Engine>::DrainRing(StartPositionGate& gate, bool markFinal)
{
    for (DWORD waiting = std::min(this->ringFrames, this->boardFrame - this->ringFramesDone); waiting > 0; --waiting) {
        const DWORD n = this->ringFramesDone;
        if (markFinal && waiting == 1)
            this->rateChanged = TRUE;
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        if (!frame || (gate.Check(frame) == StartPositionGate::Verdict::Write && !WriteFrame(frame)))
            return FALSE;
        this->ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
    }
    return TRUE;
}

template class CaptureThread<CAVIThread>;
template class CaptureThread<CSNDThread>;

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

    StartPositionGate gate(StartTapePosition, 60 * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond));
    const bool endedEarly = PollBoard(gate); // by the frame limit or the start position's time-out
    DispatchPendingMessages();

    if (!writeFailed) {
        if (!endedEarly && !DrainRing(gate, true)) {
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
    const bool endedEarly = PollBoard(gate);
    DispatchPendingMessages();

    // The second being gathered belongs to the recording whatever ended it,
    // the frame limit too; only a failed write leaves the file as written.
    if (!writeFailed && ((!endedEarly && !DrainRing(gate, false)) || !FlushWaveAudio())) {
        ThreadResult = kCaptureEnded;
        writeFailed = TRUE;
    }
    ringFramesDone = ringFramesDone - gate.PassedOver();
    FinishWaveCapture();
}
