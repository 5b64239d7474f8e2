// The copy job: frames of a clip's range read with their audio at the
// output rate and written into a new DV AVI as a capture writes them.
#include "media/copythread.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <unistd.h>

namespace {
// Room for a second of audio at any rate with what a conversion adds.
constexpr std::size_t kCopyAudioBytes = 196000;
} // namespace

// The constant is in bytes and the vector holds 16-bit samples: 196000 / 2 = 98000 elements.
CCopyThread::CCopyThread() : audio_(kCopyAudioBytes / sizeof(std::int16_t)) {}

CCopyThread::~CCopyThread()
{
    // The thread works on this object, so destruction waits until the copy has ended; it does not
    // ask the copy to stop.
    if (copyThread_.joinable())
        copyThread_.join();
}

void CCopyThread::SetSource(const std::string& path, LONG in, LONG out)
{
    sourcePath_ = path;
    in_ = in;
    out_ = out;
}

BOOL CCopyThread::StartJob(LONG mode, const std::string& destination, LONG, HWND ownerWindow)
{
    // The exchange tests and claims the job in one step. The mode is checked first, so a refused
    // mode does not leave busy set.
    if (mode != kJobCopy || busy.exchange(TRUE))
        return FALSE;
    // RunCopy clears busy shortly before it returns, so the last thread may still need joining.
    // Assigning to a joinable std::thread would end the program.
    if (copyThread_.joinable())
        copyThread_.join();
    frame_.resize(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    jobMode = mode;
    jobState = kStateIdle;
    owner = ownerWindow;
    Open(destination, TRUE);
    clipPath = destination;
    source_.reset();
    if (!sourcePath_.empty()) {
        source_ = std::make_unique<CAVIThread>();
        source_->Open(sourcePath_, TRUE);
    }
    currentFrame = in_;
    onOwnThread = TRUE;
    copyThread_ = std::thread(&CCopyThread::RunCopy, this);
    return TRUE;
}

void CCopyThread::RunCopy()
{
    const LONG outputRate = g_dvEngine.outputAudioRate;
    // These engine-wide settings are saved here and put back after the copy. CopyClipRange changes
    // videoOnly and can return early without having to restore it.
    const BOOL separate = g_dvEngine.separateCapture;
    const BOOL videoOnly = g_dvEngine.videoOnly;
    stopRequest = FALSE;
    g_dvEngine.separateCapture = FALSE;
    SetCaptureBusyFlag(1);
    // The capture's rate correction never changes the output rate of a copy.
    settings.cap32To48 = 0xFFFF;
    if (g_dvEngine.outputAudioRate == 0)
        g_dvEngine.outputAudioRate = 48000;
    CopyClipRange();
    SetCaptureBusyFlag(0);
    g_dvEngine.outputAudioRate = outputRate;
    g_dvEngine.separateCapture = separate;
    g_dvEngine.videoOnly = videoOnly;
    // Released while busy is still set, because a new StartJob may replace source_ as soon as busy
    // clears.
    source_.reset();
    jobMode = kJobNone;
    // Idle before the owner hears of the end.
    busy = FALSE;
    if (owner)
        PostMessage(owner, WM_COMMAND, kCaptureEndedCommand, 0);
}

void CCopyThread::Stop()
{
    std::lock_guard<std::mutex> hold(EngineStopLock());
    // Only the state changes here; the copy loop sees it before its next frame and then finishes
    // the file with what it has.
    if (jobState == kStateCopying) {
        jobState = kStateIdle;
        currentFrame = in_;
    }
}

void CCopyThread::CopyClipRange()
{
    if (!source_ || !source_->IsOpen())
        return;
    source_->SetPlayRange(in_, out_);
    // In this state ReadFrame packs the clip's own PCM audio into each frame, so it must be set
    // before the first read.
    source_->SetState(kStatePlaying);
    source_->SelectAudioRate(kJobPlay);
    if (!clipFile.Open(clipPath, CNoBufferingFile::modeWrite)) {
        ShowLastError(owner);
        source_.reset();
        return;
    }
    g_dvEngine.videoOnly = FALSE;
    BuildAviHeader();
    if (!WriteAviHeader() || !PrepareCapture(2048, -1, audio_.data())) {
        writeFailed = TRUE;
    }
    audioBufferBytes = static_cast<DWORD>(kCopyAudioBytes);
    LONG written = 0;
    LONG at = in_;
    jobState = writeFailed ? kStateIdle : kStateCopying;
    // Both ends belong to the range: in 10 and out 12 copy three frames.
    for (LONG left = out_ - in_ + 1; left > 0 && jobState == kStateCopying; --left) {
        if (stopRequest || EscapePressed()) {
            Stop();
            break;
        }
        if (!source_->ReadFrame(at, frame_.data()) || !WriteVideoChunk(frame_.data()) ||
            !CaptureFrameAudio(frame_.data())) {
            writeFailed = TRUE;
            break;
        }
        ++written;
        currentFrame = ++at;
        displayFrame = at;
    }
    jobState = kStateIdle;
    source_->SetState(kStateIdle);
    source_->SelectAudioRate(0);
    if (writeFailed)
        ShowEngineMessage(owner, "ファイルの書き込みに失敗しました。", MB_ICONINFORMATION);
    // With no frame copied there is nothing to index, so the file just created is removed.
    if (written == 0) {
        clipFile.Close();
        unlink(clipPath.c_str());
        return;
    }
    frameCount = written;
    if (!writeFailed && !FlushAudioChunk())
        writeFailed = TRUE;
    DWORD end;
    // After a failure the index is rebuilt from the closed file; otherwise it is written while the
    // file is still open. An end of 0 from either one removes the file.
    if (writeFailed) {
        clipFile.Close();
        end = RecoverAviIndex();
    } else {
        end = WriteAviIndex();
        clipFile.Close();
    }
    if (end == 0 || !FinishAviFile(end))
        unlink(clipPath.c_str());
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
}
