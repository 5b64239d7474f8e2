// The WAVE clip object: its job thread, opening a WAVE clip, its length in
// DV frames, and reading its samples frame by frame through two channels.
#include "media/sndthread.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// ParseWaveFile opens a WAVE only at one of these three rates; 22050 Hz, for example, is refused
// as unusable.
bool IsStandardRate(DWORD rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

} // namespace

CSNDThread::CSNDThread() = default;

CSNDThread::~CSNDThread()
{
    // The job's thread works on this object's members, so it has to end before they go; destroying
    // a thread that is still joinable would also terminate the program.
    if (jobThread.joinable())
        jobThread.join();
}

BOOL CSNDThread::StartJob(LONG mode, const std::string& path, LONG, HWND ownerWindow)
{
    if (!BeginJob(jobThread, mode & 0x0F, ownerWindow))
        return FALSE;
    // Both are set before the thread starts, since the job reads them from there. When BeginJob
    // refuses, they keep the values of the earlier job.
    soundActivated = (mode & kSoundActivatedJob) != 0;
    clipPath = path;
    jobThread = std::thread([this] { RunJob(); });
    return TRUE;
}

void CSNDThread::RunCaptureJob()
{
    if (jobMode == kJobCapture)
        CaptureToWave();
    else
        DeckCapture();
}

// The base's settings go after these; the object is idle only then.
void CSNDThread::FinishJob(WPARAM command, LPARAM value)
{
    jobState = kStateIdle;
    statusText.clear();
    CAVIThread::FinishJob(command, value);
}

void CSNDThread::UpdateStatusText()
{
    CAVIThread::UpdateStatusText();
    if (jobState != kStateCapturing)
        return;
    // Waiting for sound is a pause.
    statusText = "REC";
    if (paused || waitingForSound)
        statusText += " PAUSE";
    if (rateCorrected)
        statusText += " + SC";
}

EngineResult CSNDThread::OpenWave(const std::string& path)
{
    // The shortest name that passes has five characters, as in "a.wav"; the ending is compared
    // without regard to case. A refused path leaves the clip already open untouched.
    if (!path.empty() && (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 3, "wav") != 0)) {
        const EngineResult notWave = UnusableFile(path, "ＷＡＶＥファイルではありません。");
        ReportFileFailure(owner, notWave);
        return notWave;
    }
    (void)waveFile.Close(); // a read file: nothing to write
    wavePath = clipPath = path;
    currentFrame = 0;
    frameCount = 0;
    // An empty path only closes the clip: no frames, and no error.
    if (path.empty())
        return {};
    if (!FileExists(path))
        return {ERROR_FILE_NOT_FOUND, path, {}};
    return ParseWaveFile();
}

EngineResult CSNDThread::ParseWaveFile()
{
    if (EngineResult opened = waveFile.Open(wavePath, CNoBufferingFile::modeRead); !opened) {
        ReportFailure(owner, opened);
        return opened;
    }
    WaveFormat format;
    DWORD start = 0, size = 0;
    // Only two channels: every reader and the frame sample buffer hold one
    // stereo pair per sample.
    if (!ParseWaveHeader(waveFile, format, start, size) || format.channels != 2 ||
        !IsStandardRate(format.samplesPerSec) || format.bitsPerSample != 16) {
        (void)waveFile.Close(); // read only
        const EngineResult unusable = UnusableFile(wavePath, kTextUnusableWave);
        ReportFileFailure(owner, unusable);
        return unusable;
    }
    waveFormat = format;
    waveDataStart = start;
    waveDataSize = size;
    channels = format.channels;
    workingAudioRate = sourceAudioRate = static_cast<WORD>(format.samplesPerSec);
    waveRefillSize = static_cast<DWORD>(NominalRate(format.samplesPerSec)) * channels * 2;
    // Both channels start over, and only now, because ResetWaveRead copies the waveDataStart set
    // above.
    ResetWaveRead(0);
    ResetWaveRead(1);
    frameCount = FrameCountOfWave();
    // A position on or past the last frame goes back to the start: of 100 frames, 98 is kept and
    // 99 becomes 0.
    if (currentFrame >= frameCount - 1)
        currentFrame = 0;
    return {};
}

LONG CSNDThread::FrameCountOfWave() const
{
    const LONG rate = NominalRate(waveFormat.samplesPerSec);
    if (rate == 0 || waveFormat.channels == 0)
        return 0;
    const LONG samples = static_cast<LONG>(waveDataSize / (waveFormat.channels * 2u));
    // Whole seconds are counted at once and only the rest frame by frame. With 1920 samples to a
    // frame, a rest of 2900 gives one frame and leaves 980; twice that reaches 1920, so a second
    // frame is counted and the loop ends at -940.
    LONG frames = samples / rate * g_dvEngine.geometry.framesPerSecond;
    // The rest of the last second: whole frames, and one more for at least half a frame.
    for (LONG rest = samples % rate; rest > 0;) {
        const LONG next = SamplesInFrame(frames);
        if (2 * rest < next)
            break;
        rest -= next;
        ++frames;
    }
    return frames;
}

void CSNDThread::ResetWaveRead(LONG channel)
{
    WaveReadChannel& c = waveRead[channel & 1];
    // No real frame is numbered -1, so the next ReadWaveAudio finds a mismatch and fills the
    // buffer anew.
    c.frame = -1;
    c.position = waveDataStart;
    c.bytes = c.read = 0;
    c.resampler = ResamplerState{};
}

EngineResult CSNDThread::FillWaveBuffer(LONG channel, LONG n)
{
    WaveReadChannel& c = waveRead[channel & 1];
    // A second at the file's rate, with room for a conversion up to 48 kHz.
    const std::size_t room = std::max<std::size_t>(waveRefillSize, 4u * 48048) / 2 + 2 * kMaxFrameSamples;
    if (c.buffer.size() < room)
        c.buffer.assign(room, 0);
    // A frame number jumps to that frame's offset; -1 goes on at the byte after the last read,
    // which keeps consecutive blocks free of gaps. The position counts from the start of the
    // sample data, not of the file.
    DWORD position;
    if (n != -1) {
        position = AudioOffsetOfFrame(n, sourceAudioRate);
        c.frame = n;
    } else {
        position = c.position - waveDataStart;
    }
    auto* out = reinterpret_cast<BYTE*>(c.buffer.data());
    EngineResult read;
    DWORD got = 0;
    if (position < waveDataSize) {
        const DWORD want = std::min(waveRefillSize, waveDataSize - position);
        if (waveFile.Seek(LONGLONG(waveDataStart) + position, 0) == CNoBufferingFile::kSeekFailed)
            read = LastErrorResult(wavePath);
        else
            read = waveFile.ReadExactly(out, want, &got);
        c.position = waveDataStart + position + got;
    }
    // What the file did not give becomes silence, so a block past the end of the data or after a
    // failed read still has its full length, and the caller gets samples along with the error.
    std::memset(out + got, 0, waveRefillSize - got);
    // The conversion works in place, which is why the buffer has more room than the block read.
    // From here on c.bytes counts converted bytes, not bytes of the file.
    c.bytes = ConvertAudioRate(sourceAudioRate, OutputAudioRate(), waveRefillSize / 4, c.buffer.data(),
                               static_cast<DWORD>(c.buffer.size() * 2), c.resampler);
    c.read = 0;
    return read;
}

EngineResult CSNDThread::ReadWaveAudio(LONG channel, LONG n, LONG samples, std::int16_t* buffer)
{
    WaveReadChannel& c = waveRead[channel & 1];
    DWORD wanted = static_cast<DWORD>(std::clamp<LONG>(samples, 0, kMaxFrameSamples)) * channels * 2;
    EngineResult read;
    // Frames asked for in order are served from the buffer; only a jump makes the channel seek.
    if (n != c.frame)
        read = FillWaveBuffer(channel, n);
    auto* out = reinterpret_cast<BYTE*>(buffer);
    const auto* in = reinterpret_cast<const BYTE*>(c.buffer.data());
    // The frame straddles two blocks: with 1000 bytes left of 7680 wanted, those 1000 are copied,
    // the next block is read, and 6680 come from its start.
    if (c.bytes - c.read < wanted) {
        const DWORD first = c.bytes - c.read;
        std::memcpy(out, in + c.read, first);
        out += first;
        wanted -= first;
        // An earlier failure is kept; the second read's result counts only when the first was
        // good.
        if (EngineResult next = FillWaveBuffer(channel, -1); read)
            read = next;
    }
    wanted = std::min(wanted, c.bytes - c.read);
    std::memcpy(out, in + c.read, wanted);
    c.read += wanted;
    // Set even after a failure, so the following frame reads on instead of seeking again.
    c.frame = n + 1;
    return read;
}
