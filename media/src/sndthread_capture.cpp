// Capture of the board's DV audio into a WAVE file: frames taken from the
// board's ring in place, their first (or second) stereo pair gathered into
// one-second blocks, optionally only once the sound begins, and the file
// finished with its 44-byte header.
#include "media/sndthread.h"

#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/riff.h"
#include "media/ringcapture.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// The deck plays and reports a valid track position.
bool DeckPlaying()
{
    return deck::Answered() && deck::Mode() == deck::kModePlaying && deck::BoardTrackNumber() != deck::kNoTrack;
}

} // namespace

EngineResult CSNDThread::WriteCaptureHeader()
{
    // The fixed fields; sizes and rates are patched when the capture ends.
    BYTE* h = g_dvEngine.waveHeader;
    std::memset(h, 0, kWaveCaptureHeaderSize);
    PutWaveHeader(h, 0);
    return waveFile.Write(h, kWaveCaptureHeaderSize);
}

EngineResult CSNDThread::PrepareCapture(DWORD dataStartPosition, BOOL start)
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    frameCount = currentFrame = 0;
    displayFrame = 0;
    boardFrame = 0;
    ringFramesDone = 0;
    lag = 0;
    workingAudioRate = sourceAudioRate = detectedRate = 0;
    framesInSecond = 0;
    bytesBuffered = 0;
    framesPerAudioSecond = g.framesPerSecond;
    // A second at any rate, with room for what the rate correction adds.
    const std::size_t samples = 2 * static_cast<std::size_t>(kMaxFrameSamples) * (g.framesPerSecond + 1);
    ownSecond.assign(samples, 0);
    audioBufferStart = audioWrite = ownSecond.data();
    audioBufferBytes = static_cast<DWORD>(samples * sizeof(std::int16_t));
    waveDataStart = dataStartPosition;
    waveDataSize = 0;
    writeFailed = FALSE;
    writeCause = {};
    normalEnd = FALSE;
    fourChannel = FALSE;
    std::memset(g_dvEngine.lastGood, 0, sizeof g_dvEngine.lastGood);
    // Waiting for sound is the pause of a sound-activated capture.
    if (soundActivated)
        paused = startPaused = FALSE;
    else
        paused = startPaused.load();
    skippedFrames = 0;
    silentFrames = 0;
    waitingForSound = soundActivated;
    jobState = kStateCapturing;
    if (EngineResult begun = BeginBoardCapture(start); !begun)
        return begun;
    resamplerA = resamplerB = ResamplerState{};
    rateCorrected = FALSE;
    rateChanged = FALSE;
    firstSecondCheck = TRUE;
    return {};
}

EngineResult CSNDThread::ExtractCapturedAudio(const BYTE* frame, LONG& bytes)
{
    const int sequences = g_dvEngine.geometry.sequences;
    const BYTE* pack = FirstAauxSourcePack(frame, sequences);
    int code;
    LONG n;
    if (!pack || !DecodeAauxSource(pack, code, n))
        return {ERROR_INVALID_DATA, wavePath, {}};
    const auto rate = static_cast<WORD>(AudioRateOfCode(code));
    if (workingAudioRate != 0 && rate != workingAudioRate) {
        // The recorded rate changed: the second so far goes out at the old one.
        rateChanged = TRUE;
        if (EngineResult flushed = FlushWaveAudio(); !flushed)
            return flushed;
        firstSecondCheck = TRUE;
    }
    workingAudioRate = detectedRate = rate;
    const LONG n2 = DeshuffleFrameHalves(frame, sequences, pack, code, n);
    const BYTE* half1 = halfBuffer[0];
    const BYTE* half2 = halfBuffer[1];
    std::int16_t* out = frameSamples;
    std::int16_t* last = g_dvEngine.lastGood;
    if (!fourChannel) {
        DecodeSixteenBitPair(half1, half2, n, out, last);
    } else if (useSecondPair) {
        n = n2;
        DecodeTwelveBitPair(half2, n, out, last + 2);
    } else {
        DecodeTwelveBitPair(half1, n, out, last);
    }
    if (level != 100) {
        for (LONG i = 0; i < 2 * n; ++i) {
            const LONGLONG v = LONGLONG(out[i]) * level / 100;
            out[i] = v < -32767 ? -32768 : static_cast<std::int16_t>(std::min<LONGLONG>(v, 32767));
        }
    }
    bytes = n * 4;
    return {};
}

EngineResult CSNDThread::CaptureFrameAudio(const BYTE* frame)
{
    if (soundActivated && !DeckPlaying()) {
        // Before the sound the deck is waited for; once it sounded, the
        // deck leaving play ends the recording.
        if (waitingForSound)
            ++skippedFrames;
        else
            normalEnd = TRUE;
        return {};
    }
    LONG bytes = 0;
    if (EngineResult extracted = ExtractCapturedAudio(frame, bytes); !extracted)
        return extracted;
    if (soundActivated) {
        const std::int16_t* samples = frameSamples;
        const bool sounds = std::any_of(samples, samples + bytes / 2, [this](std::int16_t v) {
            return v >= silenceThreshold || v <= -silenceThreshold;
        });
        if (!sounds) {
            if (waitingForSound) {
                ++skippedFrames;
                return {};
            }
            if (silentFrames >= static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond)) {
                normalEnd = TRUE;
                return {};
            }
            ++silentFrames;
        } else {
            waitingForSound = FALSE;
            silentFrames = 0;
        }
    }
    std::memcpy(audioWrite, frameSamples, static_cast<std::size_t>(bytes));
    audioWrite += bytes / 2;
    bytesBuffered += static_cast<DWORD>(bytes);
    if (++framesInSecond >= framesPerAudioSecond)
        return FlushWaveAudio();
    return {};
}

EngineResult CSNDThread::FlushWaveAudio()
{
    if (bytesBuffered > 0) {
        DWORD bytes = bytesBuffered;
        if (!g_dvEngine.geometry.pal) {
            DecideSecondRate(bytes);
            if (rateCorrected)
                bytes = ConvertSecondRate(audioBufferStart, bytes, resamplerA, resamplerB);
        }
        if (EngineResult appended = AppendCaptureWave(audioBufferStart, bytes); !appended)
            return appended;
    }
    audioWrite = audioBufferStart;
    bytesBuffered = 0;
    framesInSecond = 0;
    if (rateChanged) {
        rateChanged = FALSE;
        resamplerA = resamplerB = ResamplerState{};
    }
    return {};
}

EngineResult CSNDThread::BeginWaveCapture(BOOL start)
{
    (void)waveFile.Close(); // the file is made anew
    wavePath = clipPath;
    // A file that cannot be made is said, not passed over as a capture of nothing.
    if (EngineResult opened = waveFile.Open(wavePath, CNoBufferingFile::modeWrite); !opened) {
        KeepWriteFailure(opened);
        ReportFailure(owner, opened);
        return opened;
    }
    waveOpen = TRUE;
    EngineResult prepared = WriteCaptureHeader();
    if (prepared)
        prepared = PrepareCapture(kWaveCaptureHeaderSize, start);
    if (prepared)
        return {};
    (void)waveFile.Close(); // the file goes, the cause told below
    waveOpen = FALSE;
    unlink(wavePath.c_str());
    jobState = kStateIdle;
    ReportResult(owner, WithText(prepared, kTextHardwareInUse), MB_OK);
    return prepared;
}

CAVIThread::RingCapture CSNDThread::WaveRingCapture(BOOL pauseSkips)
{
    return RingCapture(*this, {kNoLagLimit, pauseSkips, TRUE, FALSE,
                               [this](const BYTE* frame) { return CaptureFrameAudio(frame); },
                               [this] { return FlushWaveAudio(); }, [this] { return StopDeckAnyMode(); }});
}

void CSNDThread::CaptureToWave()
{
    if (clipPath.empty() || !BeginWaveCapture(TRUE))
        return;
    WaveRingCapture(!soundActivated).CaptureBoard();
    (void)FinishWaveCapture(); // tells its owner of its end itself
}

EngineResult CSNDThread::FinishWaveCapture()
{
    const LONG captured = static_cast<LONG>(ringFramesDone - skippedFrames);
    // FinishCaptureWave trims the data to what reached the disk in whole
    // samples, cuts the writer's padding and patches sizes and rates.
    const EngineResult finished = FinishCaptureWave();
    paused = FALSE;
    startPaused = FALSE;
    frameCount = captured;
    // The failed write that ended the capture, else one that failed its file.
    if (owner)
        ReportCapturedTotal(owner, CapturedTotalText(captured), writeCause ? finished : writeCause);
    if (captured == 0)
        unlink(wavePath.c_str());
    return finished;
}
