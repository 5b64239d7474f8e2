#include "capturethreads.h"

#include "media/devicelink.h"
#include "media/dvglobals.h"
#include "media/ringcapture.h"
#include "media/timecode.h"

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
    ForgetCause();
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
void CaptureThread<Engine>::CaptureRing(DWORD startSeconds, std::function<EngineResult()> flush)
{
    using Ring = CAVIThread::RingCapture;
    StartPositionGate gate(StartTapePosition, startSeconds * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond));
    Ring(*this, {kMaxCaptureLag, FALSE, FALSE, FALSE, [this](const BYTE* frame) { return WriteFrame(frame); },
                 std::move(flush), {},
                 [this, &gate](const BYTE* frame) {
                     switch (gate.Check(frame)) {
                     case StartPositionGate::Verdict::Write: return Ring::Admit::Write;
                     case StartPositionGate::Verdict::PassOver: return Ring::Admit::PassOver;
                     case StartPositionGate::Verdict::TimedOut: break;
                     }
                     ThreadResult = kCaptureNoStartFrame;
                     return Ring::Admit::GiveUp;
                 }})
        .CaptureBoard();
    // A frame or the last part of a second that could not be written ends
    // the capture with 10.
    if (this->normalEnd || this->overflow || this->writeFailed)
        EndWith(kCaptureEnded);
}

template class CaptureThread<CAVIThread>;
template class CaptureThread<CSNDThread>;

void CVidThread::CaptureLoop()
{
    if (clipPath.empty())
        return;
    BOOL made = FALSE;
    if (EngineResult started = StartAviFile(1, &made); !started) {
        FailWith(made ? kCaptureNotPrepared : kCaptureFileFailed, std::move(started));
        return;
    }

    CaptureRing(60, [this] { return FlushCapturedAudio(); });
    frameCount = static_cast<LONG>(frameOffsets.size());
    // A file whose index or header could not be written is deleted: a write failure.
    if (!FinishCapture())
        EndWith(kCaptureEnded);
}

void CAudThread::CaptureLoop()
{
    if (clipPath.empty())
        return;
    (void)waveFile.Close(); // the file is made anew
    wavePath = clipPath;
    if (EngineResult opened = waveFile.Open(wavePath, CNoBufferingFile::modeWrite); !opened) {
        FailWith(kCaptureFileFailed, std::move(opened));
        return;
    }
    waveOpen = TRUE;
    EngineResult prepared = WriteCaptureHeader();
    if (prepared)
        prepared = PrepareCapture(kWaveCaptureHeaderSize, TRUE);
    if (!prepared) {
        (void)waveFile.Close(); // the file goes, the cause told below
        waveOpen = FALSE;
        unlink(wavePath.c_str());
        jobState = kStateIdle;
        FailWith(kCaptureNotPrepared, std::move(prepared));
        return;
    }

    // The second being gathered belongs to the recording whatever ended it,
    // the frame limit too; only a failed write leaves the file as written.
    CaptureRing(20, [this] { return FlushWaveAudio(); });
    // A file whose last block or header could not be written: a write failure.
    if (!FinishWaveCapture())
        EndWith(kCaptureEnded);
}
