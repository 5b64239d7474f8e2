// Capture to AVI: frames straight from the board's ring into the file,
// their audio gathered into one-second chunks (with the rate correction of
// unlocked NTSC audio), and the file finished with its index and header.
#include "media/avithread.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/ringcapture.h"
#include "media/timecode.h"
#include "platform/dialogs.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The nominal samples of a silent frame at a detected rate, 0 for none.
LONG SilentFrameSamples(LONG rate, BOOL pal)
{
    switch (rate) {
    case 32000: return pal ? 1280 : 1067;
    case 44100: return pal ? 1764 : 1471;
    case 48000: return pal ? 1920 : 1601;
    default: return 0;
    }
}

} // namespace

EngineResult CAVIThread::BeginBoardCapture(BOOL start)
{
    if (!EngineCall<&EngineDeviceLink::KdvBeginCapture>())
        return HardwareInUse();
    if (start && !EngineCall<&EngineDeviceLink::KdvStartCapture>()) {
        // Release what was begun, and only that.
        EngineCall<&EngineDeviceLink::KdvEndCapture>();
        return HardwareInUse();
    }
    return {};
}

EngineResult CAVIThread::PrepareCapture(DWORD dataStartPosition, LONG start, std::int16_t* audioBuffer)
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    displayFrame = 0;
    boardFrame = 0;
    ringFramesDone = 0;
    framesInSecond = 0;
    bytesBuffered = secondPairBuffered = 0;
    framesPerAudioSecond = g.framesPerSecond;
    // A second at any rate, with room for what the rate correction adds.
    const std::size_t samples = 2 * static_cast<std::size_t>(kMaxFrameSamples) * (g.framesPerSecond + 1);
    ownSecond.assign(samples, 0);
    ownSecondPair.assign(samples, 0);
    audioBufferStart = audioWrite = audioBuffer ? audioBuffer : ownSecond.data();
    audioBufferBytes = static_cast<DWORD>(samples * sizeof(std::int16_t));
    secondPairWrite = ownSecondPair.data();
    writeFailed = FALSE;
    writeCause = {};
    paused = startPaused.load();
    jobState = kStateCapturing;
    std::memset(g_dvEngine.lastGood, 0, sizeof g_dvEngine.lastGood);
    pendingSilentFrames = 0;
    normalEnd = FALSE;
    skippedFrames = 0;
    PrepareAviWrite(dataStartPosition);

    if (start != -1) {
        if (EngineResult begun = BeginBoardCapture(start != 0); !begun)
            return begun;
    }
    resamplerA = resamplerB = resamplerC = resamplerD = ResamplerState{};
    rateCorrected = FALSE;
    rateChanged = FALSE;
    firstSecondCheck = TRUE;
    detectedRate = 0;
    return {};
}

EngineResult CAVIThread::CaptureFrameAudio(const BYTE* frame)
{
    if (JobSettings().videoOnly)
        return {};
    const LONG bytes = ExtractFrameAudio(frame, TRUE);
    if (workingAudioRate == 0) {
        // No AAUX pack yet: silence at the rate of the first pack.
        ++pendingSilentFrames;
        return {};
    }
    const EngineResult invalid{ERROR_INVALID_DATA, clipPath, "Invalid DV data"};
    EngineResult silence;
    if (bytes == -1 || (pendingSilentFrames && !(silence = FlushPendingSilence()))) {
        ReportResult(owner, invalid, MB_OK);
        // The silence's write failure, not the frame, is why the audio stops.
        return silence ? invalid : silence;
    }
    return AppendFrameAudio(bytes);
}

EngineResult CAVIThread::AppendFrameAudio(LONG bytes)
{
    const BOOL wavePair = fourChannel && waveOpen;
    if (bytes > 0) {
        std::memcpy(audioWrite, frameSamples, static_cast<std::size_t>(bytes));
        if (wavePair && secondPairBytes > 0) {
            std::memcpy(secondPairWrite, secondPair, static_cast<std::size_t>(secondPairBytes));
            secondPairWrite += secondPairBytes / 2;
            secondPairBuffered += static_cast<DWORD>(secondPairBytes);
        }
    } else {
        const LONG n = SilentFrameSamples(detectedRate, g_dvEngine.geometry.pal);
        if (n == 0)
            return {ERROR_INVALID_DATA, clipPath, {}};
        bytes = n * 4;
        std::memset(audioWrite, 0, static_cast<std::size_t>(bytes));
        if (wavePair) {
            std::memset(secondPairWrite, 0, static_cast<std::size_t>(bytes));
            secondPairWrite += bytes / 2;
            secondPairBuffered += static_cast<DWORD>(bytes);
        }
    }
    bytesBuffered += static_cast<DWORD>(bytes);
    if (++framesInSecond >= framesPerAudioSecond)
        return FlushAudioChunk();
    audioWrite += bytes / 2;
    return {};
}

EngineResult CAVIThread::FlushPendingSilence()
{
    if (pendingSilentFrames == 0)
        return {};
    if (workingAudioRate == 0)
        workingAudioRate = detectedRate = 44100;
    for (; pendingSilentFrames > 0; --pendingSilentFrames)
        if (EngineResult appended = AppendFrameAudio(0); !appended)
            return appended;
    return {};
}

void CAVIThread::DecideSecondRate(DWORD bytes)
{
    // Only a whole second's count measures the source's rate: the short
    // block that ends a capture (or comes before a rate change) falls short
    // of the nominal count by its missing frames, not by any drift.
    if (!firstSecondCheck || framesInSecond < framesPerAudioSecond)
        return;
    // Runs on NTSC only: NominalRate gives the 525/60 counts.
    const LONG B = workingAudioRate;
    const DWORD v = bytes / 4;
    DWORD sounding = 0;
    for (DWORD i = 0; i < v; ++i)
        sounding += audioBufferStart[2 * i] != 0 && audioBufferStart[2 * i + 1] != 0;
    if (sounding * 10 <= v * 8)
        return;
    // Decided once, on the first second that really sounds.
    firstSecondCheck = FALSE;
    rateCorrected = FALSE;
    correctionSource = static_cast<LONG>(v);
    const LONG A = NominalRate(detectedRate);
    const LONG drift = std::labs(static_cast<LONG>(v) - A);
    const bool camera3 = g_dvEngine.cameraAudio == 3;
    if (B != detectedRate) {
        rateCorrected = TRUE;
        if (settings.cap32To48 == 0xFFFF || drift <= 6) {
            correctedRate = B;
            correctionSource = detectedRate;
        } else {
            correctedRate = NominalRate(B);
            if (!camera3 && detectedRate == 32000)
                correctionSource = 32053;
            else if (!camera3 && detectedRate == 48000)
                correctionSource = 48058;
        }
    } else if (settings.cap32To48 != 0xFFFF && drift > 6) {
        rateCorrected = TRUE;
        if (B == 32000) {
            correctedRate = 32000;
            if (!camera3)
                correctionSource = 32053;
        } else if (B == 44100) {
            correctedRate = 44100;
        } else {
            correctedRate = 48048;
            if (!camera3)
                correctionSource = 48058;
        }
    }
}

DWORD CAVIThread::ConvertSecondRate(std::int16_t* buffer, DWORD bytes, ResamplerState& first, ResamplerState& second)
{
    if (workingAudioRate != detectedRate || workingAudioRate == 48000)
        return ConvertAudioRate(correctionSource, correctedRate, bytes / 4, buffer, audioBufferBytes, first);
    bytes = ConvertAudioRate(correctionSource, 48048, bytes / 4, buffer, audioBufferBytes, second);
    if (settings.cap32To48 == 0)
        bytes = ConvertAudioRate(48000, correctedRate, bytes / 4, buffer, audioBufferBytes, first);
    return bytes;
}

BOOL CAVIThread::PollCaptureBoard(DWORD& lastBoard, DWORD maxLag)
{
    if (stopRequest || !EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>()) {
        Stop();
        return FALSE;
    }
    boardFrame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrame>();
    if (boardFrame != lastBoard) {
        lastBoard = boardFrame;
        lag = static_cast<LONG>(boardFrame - ringFramesDone);
        if (boardFrame - ringFramesDone > maxLag) {
            overflow = TRUE;
            return FALSE;
        }
        if (EscapePressed()) {
            Stop();
            return FALSE;
        }
    }
    return TRUE;
}

EngineResult CAVIThread::FlushAudioChunk()
{
    if (!audioBufferStart)
        return {};
    const DvFrameGeometry& g = g_dvEngine.geometry;
    if (bytesBuffered > 0) {
        if (!g.pal)
            DecideSecondRate(bytesBuffered);
        const BOOL wavePair = fourChannel && waveOpen;
        DWORD size = bytesBuffered;
        if (rateCorrected) {
            size = ConvertSecondRate(audioBufferStart, size, resamplerA, resamplerB);
            if (wavePair)
                secondPairBuffered = ConvertSecondRate(ownSecondPair.data(), secondPairBuffered, resamplerC, resamplerD);
        }

        // The writer refuses a chunk past the 2 GB limit.
        if (EngineResult written = WriteAudioChunk(audioBufferStart, size); !written)
            return written;
        if (wavePair && secondPairBuffered > 0) {
            if (EngineResult appended = AppendCaptureWave(ownSecondPair.data(), secondPairBuffered); !appended)
                return appended;
        }
    }
    audioWrite = audioBufferStart;
    secondPairWrite = ownSecondPair.data();
    bytesBuffered = secondPairBuffered = 0;
    framesInSecond = 0;
    if (rateChanged) {
        rateChanged = FALSE;
        resamplerA = resamplerB = resamplerC = ResamplerState{};
    }
    return {};
}

EngineResult CAVIThread::WriteCapturedFrame(const BYTE* frame)
{
    if (EngineResult written = WriteVideoChunk(frame); !written)
        return written;
    return CaptureFrameAudio(frame);
}

EngineResult CAVIThread::FlushCapturedAudio()
{
    if (EngineResult flushed = FlushPendingSilence(); !flushed)
        return flushed;
    return FlushAudioChunk();
}

void CAVIThread::KeepWriteFailure(const EngineResult& written)
{
    if (written)
        return;
    writeFailed = TRUE;
    writeCause = written;
}

EngineResult CAVIThread::StartAviFile(LONG start, BOOL* made)
{
    (void)clipFile.Close(); // the file is made anew
    dataFile.CloseAndRelease(TRUE);
    CloseReferenceSources();
    *made = FALSE;
    if (EngineResult opened = clipFile.Open(clipPath, CNoBufferingFile::modeWrite); !opened)
        return opened;
    *made = TRUE;
    BuildAviHeader();
    EngineResult prepared = WriteAviHeader();
    if (prepared)
        prepared = PrepareCapture(2048, start, nullptr);
    if (!prepared) {
        (void)clipFile.Close(); // the file goes, the caller tells the cause
        dataFile.CloseAndRelease(TRUE);
        unlink(clipPath.c_str());
        DeleteDataFiles();
        jobState = kStateIdle;
    }
    return prepared;
}

EngineResult CAVIThread::BeginAviCapture(LONG start)
{
    // A file that cannot be made is said, not passed over as a capture of nothing.
    BOOL made = FALSE;
    if (EngineResult started = StartAviFile(start, &made); !started) {
        if (made)
            ReportResult(owner, WithText(started, kTextHardwareInUse), MB_OK);
        else
            ReportFailure(owner, started);
        return started;
    }
    waveOpen = FALSE;
    // Without its WAVE file the capture goes on with the clip's own sound.
    if (captureWave)
        if (EngineResult opened = OpenCaptureWave(); !opened)
            ReportFailure(owner, opened);
    return {};
}

CAVIThread::RingCapture CAVIThread::AviRingCapture()
{
    return RingCapture(*this, {kMaxCaptureLag, TRUE, FALSE, TRUE,
                               [this](const BYTE* frame) { return WriteCapturedFrame(frame); },
                               [this] { return FlushCapturedAudio(); }, [this] { return StopDeck(); }});
}

void CAVIThread::CaptureToAvi()
{
    if (clipPath.empty() || !BeginAviCapture(1))
        return;
    AviRingCapture().CaptureBoard();
    EndAviCapture();
}

void CAVIThread::EndAviCapture()
{
    paused = FALSE;
    frameCount = static_cast<LONG>(frameOffsets.size());
    startPaused = FALSE;
    (void)FinishCapture(); // tells its owner of its end itself
}

EngineResult CAVIThread::FinishCapture()
{
    // The data file's last block is written as it closes.
    if (separateActive)
        KeepWriteFailure(dataFile.Close());
    // A capture without frames leaves no file: nothing of it is to finish.
    const bool captured = frameCount > 0;
    DWORD end = 0;
    EngineResult finished;
    if (writeFailed) {
        RemoveLastDataFileFrame();
        (void)clipFile.Close(); // recovered from what reached the disk
        finished = RecoverAviIndex(end);
    } else {
        finished = WriteAviIndex(end);
        // Closing writes the last block, which a full disk may refuse too.
        if (EngineResult closed = clipFile.Close(); finished && !closed) {
            finished = closed;
            end = 0;
        }
    }
    if (rateCorrected && workingAudioRate != 48000 && settings.cap32To48 != 0)
        workingAudioRate = 48000;
    // The parallel WAVE file keeps what reached the disk: a failed end fails
    // the capture's end as a lost index does, the clip file kept.
    const EngineResult waveFinished = FinishCaptureWave();
    if (end != 0 && !(finished = FinishAviFile(end)))
        end = 0;
    if (finished && !waveFinished)
        finished = waveFinished;
    if (!captured)
        finished = {};

    if (owner) {
        const std::string total = CapturedTotalText(frameCount);
        // The failed write that ended the capture, else one that failed its file.
        const EngineResult& cause = writeCause ? finished : writeCause;
        if (overflow) {
            ReportResult(owner, EngineResult{ERROR_WRITE_FAULT, clipPath, std::string(kTextDiskTooSlow) + "\n\n" + total},
                         MB_ICONEXCLAMATION);
            overflow = FALSE;
        } else {
            ReportCapturedTotal(owner, total, cause);
        }
    }
    const LONG written = frameCount;
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
    if (written == 0 || end == 0) {
        unlink(clipPath.c_str());
        if (separateActive)
            DeleteDataFiles();
    }
    return finished;
}
