// A WAVE clip on the board: generated DV frames (a black picture, the time
// code burnt in when asked, the WAVE's samples in the audio blocks), played
// out by the play job, shown, stepped and scrubbed by the base's moves.
#include "media/sndthread.h"

#include "dv/dvformat.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/packedit.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "zrsoftdv.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Samples faded in at the start and out at the end of a frame heard alone.
constexpr LONG kFadeSamples = 100;

// A black picture of a standard as a DV frame, encoded once per process.
const std::vector<BYTE>& BlackFrame(BOOL pal)
{
    static std::mutex lock;
    static std::vector<BYTE> frames[2];
    std::lock_guard<std::mutex> hold(lock);
    std::vector<BYTE>& frame = frames[pal ? 1 : 0];
    if (frame.empty()) {
        const DvFrameGeometry& g = StandardGeometry(pal);
        const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(g.lines);
        // Y 16, U and V 128: video black.
        std::vector<BYTE> pixels(static_cast<std::size_t>(720 * 2 * g.lines));
        for (std::size_t i = 0; i < pixels.size(); i += 2) {
            pixels[i] = 16;
            pixels[i + 1] = 128;
        }
        frame.assign(static_cast<std::size_t>(g.frameSize), 0);
        if (!SoftCodecEncodeDV(&format, pixels.data(), frame.data()))
            frame.clear();
    }
    return frame;
}

// Sample i of s scaled up over the first and down over the last samples.
void FadeEnds(std::int16_t* samples, LONG s)
{
    for (LONG i = 0; i < s; ++i) {
        LONG scale = std::min<LONG>({kFadeSamples, i, s - 1 - i});
        if (scale >= kFadeSamples)
            continue;
        samples[2 * i] = static_cast<std::int16_t>(samples[2 * i] * scale / kFadeSamples);
        samples[2 * i + 1] = static_cast<std::int16_t>(samples[2 * i + 1] * scale / kFadeSamples);
    }
}

void ReverseSamples(std::int16_t* samples, LONG s)
{
    for (LONG i = 0, j = s - 1; i < j; ++i, --j) {
        std::swap(samples[2 * i], samples[2 * j]);
        std::swap(samples[2 * i + 1], samples[2 * j + 1]);
    }
}

} // namespace

void CSNDThread::FillBlankFrame(BYTE* buffer)
{
    const BOOL pal = g_dvEngine.geometry.pal;
    const std::vector<BYTE>& black = BlackFrame(pal);
    if (buffer) {
        std::copy(black.begin(), black.end(), buffer);
        return;
    }
    // No buffer: the board shows a blank frame for a second.
    StopDeckForOutput(TRUE);
    if (!EngineCall<&EngineDeviceLink::KdvBeginPlayback>() || !EngineCall<&EngineDeviceLink::KdvStartPlayback>()) {
        ReportResult(owner, HardwareInUse(), MB_OK);
        return;
    }
    EngineCall<&EngineDeviceLink::KdvPausePlayback>(TRUE);
    const DWORD next = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>() + 1;
    if (BYTE* slot = EngineCall<&EngineDeviceLink::KdvGetPlaybackFrameAddr>(next)) {
        std::copy(black.begin(), black.end(), slot);
        EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(next + 1);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EngineCall<&EngineDeviceLink::KdvStopPlayback>();
    EngineCall<&EngineDeviceLink::KdvEndPlayback>();
}

EngineResult CSNDThread::BuildOutputFrame(LONG n, BYTE* buffer)
{
    FillBlankFrame(buffer);
    if (burnInTimecode) {
        WORD h, m, s, f;
        FrameToTimecode(static_cast<DWORD>(std::max<LONG>(n, 0)), h, m, s, f);
        DrawTextIntoDvFrame(19, 5, dvformat::FormatTimecode(h, m, s, f), buffer);
    }
    BuildFrameAudio(n, buffer);
    return {};
}

LONG CSNDThread::BuildFrameAudio(LONG n, BYTE* buffer)
{
    const LONG rate = static_cast<LONG>(waveFormat.samplesPerSec);
    LONG s = SamplesInFrame(n);
    const DWORD offset = AudioOffsetOfFrame(n, rate);
    if (n == frameCount - 1) {
        const LONG left = offset < waveDataSize ? static_cast<LONG>((waveDataSize - offset) / 4) : 0;
        s = std::max(s, std::min(left, MaxSamplesForCode(AudioRateCode(rate))));
    }
    s = std::min<LONG>(s, kMaxFrameSamples);
    std::int16_t* samples = frameSamples;
    const DWORD bytes = static_cast<DWORD>(s) * 4;
    std::memset(samples, 0, bytes);
    if (waveFile.Seek(LONGLONG(waveDataStart) + offset, 0) == CNoBufferingFile::kSeekFailed)
        return 0;
    // Past the data, or muted: silence.
    const DWORD inData = offset < waveDataSize ? std::min(bytes, waveDataSize - offset) : 0;
    if (waveFile.Read(samples, inData) != inData || mute)
        std::memset(samples, 0, bytes);

    const LONG speed = shuttleSpeed;
    const bool scrubbing = jobState == kStateScrubbing;
    if (scrubbing && speed < 0) {
        ReverseSamples(samples, s);
        if (speed != -3)
            FadeEnds(samples, s);
    } else if (outputState == 2 && !(scrubbing && speed == 3)) {
        FadeEnds(samples, s);
    }
    PackFrameAudio(n, buffer, TRUE, s, rate);
    return s * 4;
}

EngineResult CSNDThread::PrepareOutput()
{
    PrepareOutputRange();
    SelectLockedAudio();
    fourChannel = waveFormat.samplesPerSec == 32000;
    if (fourChannel)
        std::memset(secondPair, 0, sizeof secondPair);
    if (waveFile.Seek(LONGLONG(waveDataStart) + AudioOffsetOfFrame(currentFrame, waveFormat.samplesPerSec), 0) ==
        CNoBufferingFile::kSeekFailed)
        return LastErrorResult(wavePath);
    return {};
}

void CSNDThread::ReportUnreadable(const EngineResult& cause)
{
    ReportFileFailure(owner, WithText(cause, kTextUnusableWave));
}

void CSNDThread::PlayWave()
{
    if (!IsWaveOpen() || waveFormat.channels != 2 || waveFormat.bitsPerSample != 16 ||
        NominalRate(waveFormat.samplesPerSec) == 0)
        return;
    // The base's play job, with this object's preparation and frames.
    PlayToDevice();
}
