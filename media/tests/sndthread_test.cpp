// The WAVE clip object against board stand-ins: opening and measuring WAVE
// files, reading them through the two channels, the DV frames it builds for
// the board, and capture into a WAVE file from a frame ring that plays a
// tape (level, the last second, sound activation, an output that cannot be
// created). Written files are read back with ffprobe and ffmpeg.
#include "avitest.h"
#include "mediatest.h"

#include "media/audioplayer.h"
#include "media/devicelink.h"
#include "media/sndthread.h"
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using mediatest::Frame;

void PutLe(std::string& s, DWORD v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i));
}

struct WaveSpec {
    WORD channels = 2;
    DWORD rate = 48000;
    WORD bits = 16;
    const char* riff = "RIFF";
};

// A WAVE file with a LIST chunk before "fmt " (readers must walk chunks).
void WriteWave(const std::string& path, const WaveSpec& spec, const std::vector<std::int16_t>& samples)
{
    std::string s = spec.riff;
    const DWORD data = static_cast<DWORD>(samples.size() * 2);
    PutLe(s, 4 + 12 + 24 + 8 + data, 4);
    s += "WAVELIST";
    PutLe(s, 4, 4);
    s += "INFO";
    s += "fmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2);
    PutLe(s, spec.channels, 2);
    PutLe(s, spec.rate, 4);
    PutLe(s, spec.rate * spec.channels * spec.bits / 8, 4);
    PutLe(s, spec.channels * spec.bits / 8, 2);
    PutLe(s, spec.bits, 2);
    s += "data";
    PutLe(s, data, 4);
    s.append(reinterpret_cast<const char*>(samples.data()), data);
    kova::test::WriteFileBytes(path, s);
}

std::vector<std::int16_t> AudioOf(const Frame& frame)
{
    std::int16_t samples[2 * kMaxFrameSamples];
    LONG rate = 0;
    const LONG bytes = GetFrameAudio(frame.data(), samples, &rate);
    return std::vector<std::int16_t>(samples, samples + bytes / 2);
}

std::vector<std::int16_t> AsSamples(const std::vector<BYTE>& bytes)
{
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class SndThreadTest : public mediatest::MediaTest {
protected:
    std::string Wave(const std::string& name, const WaveSpec& spec, std::size_t pairs)
    {
        const std::string path = Folders().Path(name);
        WriteWave(path, spec, mediatest::Tone(0, static_cast<LONG>(pairs), spec.rate));
        return path;
    }
};

TEST_F(SndThreadTest, NamesThatOpenAndNamesThatAreRefused)
{
    const std::string wav = Wave("upper.WAV", {}, 4800);
    struct Case {
        std::string path;
        DWORD code;
        const char* message; // null: none
    } cases[] = {
        {wav, ERROR_SUCCESS, nullptr},
        {"", ERROR_SUCCESS, nullptr},
        {Folders().Path("missing.wav"), ERROR_FILE_NOT_FOUND, nullptr},
        {Folders().Path("clip.wave"), ERROR_INVALID_DATA, "ＷＡＶＥファイルではありません。"},
        {".wav", ERROR_INVALID_DATA, "ＷＡＶＥファイルではありません。"},
    };
    for (const Case& c : cases) {
        CSNDThread clip;
        const EngineResult opened = clip.OpenWave(c.path);
        EXPECT_EQ(opened.code, c.code) << c.path;
        if (!opened) {
            EXPECT_EQ(opened.path, c.path);
        }
        EXPECT_EQ(clip.IsWaveOpen(), opened && !c.path.empty()) << c.path;
        const auto reports = TakeReports();
        if (!c.message) {
            EXPECT_TRUE(reports.empty()) << c.path;
        } else {
            ASSERT_EQ(reports.size(), 1u) << c.path;
            EXPECT_EQ(reports[0].message, std::string(c.message) + "\n\n" + c.path);
        }
    }
}

TEST_F(SndThreadTest, FilesItCannotPlayAreRefused)
{
    const WaveSpec refused[] = {{1, 48000, 16}, {2, 48000, 8}, {2, 22050, 16}, {4, 48000, 16}, {2, 48000, 16, "RIFX"}};
    for (const WaveSpec& spec : refused) {
        const std::string path = Wave("refused.wav", spec, 4800);
        CSNDThread clip;
        const EngineResult opened = clip.OpenWave(path);
        EXPECT_EQ(opened.code, ERROR_INVALID_DATA) << spec.channels << " " << spec.rate << " " << spec.bits;
        EXPECT_EQ(opened.path, path);
        EXPECT_FALSE(clip.IsWaveOpen());
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "このＷＡＶＥファイルは扱えません。\n\n" + path);
    }
}

TEST_F(SndThreadTest, FrameCountCoversTheDataAndHalfAFrameMore)
{
    struct Case {
        bool pal;
        DWORD rate;
        std::size_t pairs;
        LONG frames;
    } cases[] = {
        {true, 48000, 120000, 63},     // 50 + 12 whole frames + exactly half a frame
        {true, 48000, 96000 + 959, 50}, // just under half a frame
        {true, 48000, 96000 + 960, 51},
        {true, 32000, 32000, 25},
        {false, 48000, 48048, 30},
        {false, 44100, 2 * 44145 + 736, 61}, // 736 of a 1471-sample frame is half
        {false, 48000, 0, 0},
    };
    for (const Case& c : cases) {
        mediatest::UseStandard(c.pal);
        const std::string path = Wave("count.wav", {2, c.rate, 16}, c.pairs);
        CSNDThread clip;
        ASSERT_TRUE(clip.OpenWave(path));
        EXPECT_EQ(clip.GetFrameCount(), c.frames) << c.pal << " " << c.rate << " " << c.pairs;
        EXPECT_EQ(clip.GetAudioRate(), c.rate);
    }
}

TEST_F(SndThreadTest, TwoChannelsReadTwoPlacesOfOneFile)
{
    mediatest::UseStandard(true);
    const std::vector<std::int16_t> tone = mediatest::Tone(0, 48000 * 3, 48000);
    const std::string path = Folders().Path("read.wav");
    WriteWave(path, {}, tone);
    CSNDThread clip;
    ASSERT_TRUE(clip.OpenWave(path));
    ASSERT_EQ(clip.GetFrameCount(), 75);
    std::vector<std::int16_t> buffer(2 * kMaxFrameSamples);
    const auto expect = [&](LONG channel, LONG frame) {
        ASSERT_TRUE(clip.ReadWaveAudio(channel, frame, 1920, buffer.data()));
        const auto from = tone.begin() + 2 * 1920 * frame;
        EXPECT_TRUE(std::equal(from, from + 2 * 1920, buffer.begin())) << channel << " " << frame;
    };
    // Channel 0 runs over a second's boundary while channel 1 reads elsewhere.
    for (LONG f = 20; f < 30; ++f) {
        expect(0, f);
        expect(1, 60 - f);
    }
    // Past the data: silence.
    ASSERT_TRUE(clip.GetWaveAudio(0, 80, 1920, buffer.data()));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 2 * 1920, [](std::int16_t v) { return v == 0; }));
}

TEST_F(SndThreadTest, AFileCutShortUnderTheClipReadsAsSilenceAndSaysWhy)
{
    mediatest::UseStandard(true);
    const std::vector<std::int16_t> tone = mediatest::Tone(0, 48000 * 3, 48000);
    const std::string path = Folders().Path("cut.wav");
    WriteWave(path, {}, tone);
    CSNDThread clip;
    ASSERT_TRUE(clip.OpenWave(path));
    // The file loses its data after 1.5 s while the clip holds it open.
    ASSERT_EQ(truncate(path.c_str(), clip.GetWaveDataStart() + 4 * 72000), 0);
    struct Case {
        LONG frame;
        DWORD code;
        bool heard; // the tone, else silence
    } cases[] = {
        {10, ERROR_SUCCESS, true},
        {37, ERROR_HANDLE_EOF, false}, // the file ends inside frame 37, 1.48 s on
        {60, ERROR_HANDLE_EOF, false}, // the file ends before 2.4 s
        {80, ERROR_SUCCESS, false},    // past the data: silence, no failure
    };
    std::vector<std::int16_t> buffer(2 * kMaxFrameSamples);
    for (const Case& c : cases) {
        std::fill(buffer.begin(), buffer.end(), std::int16_t{1});
        const EngineResult read = clip.ReadWaveAudio(0, c.frame, 1920, buffer.data());
        EXPECT_EQ(read.code, c.code) << c.frame;
        if (!read) {
            EXPECT_EQ(read.path, path) << c.frame;
        }
        if (c.heard)
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2 * 1920, tone.begin() + 2 * 1920 * c.frame))
                << c.frame;
        else
            EXPECT_TRUE(std::all_of(buffer.begin() + 2 * 1920 - 2, buffer.begin() + 2 * 1920, [](std::int16_t v) {
                return v == 0;
            })) << c.frame;
    }
    EXPECT_TRUE(TakeReports().empty());
}

// A play from a place the file no longer reaches does not start: the user
// hears why, with the WAVE file's own text.
TEST_F(SndThreadTest, APlayFromPastTheCutOfAFileCutShortDoesNotStart)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mediatest::UseStandard(true);
    const std::string path = Wave("cut.wav", {}, 48000 * 3);
    CSNDThread clip;
    ASSERT_TRUE(clip.OpenWave(path));
    ASSERT_EQ(truncate(path.c_str(), clip.GetWaveDataStart() + 4 * 48000), 0);
    std::vector<WPARAM> commands;
    const HWND owner = mediatest::RecordCommands("SndPlayTest", commands);
    ASSERT_NE(owner, 0u);
    clip.SetCurrentFrame(50);
    ASSERT_TRUE(clip.StartJob(kJobPlay, path, 0, owner));
    ASSERT_TRUE(mediatest::WaitDispatching([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<WPARAM>{kPlayEndedCommand});
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, std::string(kTextUnusableWave) + "\n\n" + path);
    EXPECT_EQ(reports[0].cause.code, DWORD{ERROR_HANDLE_EOF});
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate) << "the PC sound idle, not at the file's 48000";
    DestroyWindow(owner);
    // A play leaves the PC sound open and idle for the next one.
    DvAudioOutClose();
}

// The frames for the board: a black picture with the file's samples; heard
// alone (a shown frame, a scrub off normal speed) they fade in and out.
TEST_F(SndThreadTest, OutputFramesCarryTheSamplesInTheRightOrder)
{
    const std::vector<std::int16_t> tone = mediatest::Tone(0, 48048 * 2, 48000);
    const std::string path = Folders().Path("out.wav");
    WriteWave(path, {}, tone);
    CSNDThread clip;
    ASSERT_TRUE(clip.OpenWave(path));
    const LONG n = 7;
    const LONG s = clip.SamplesInFrame(n);
    const auto from = tone.begin() + clip.AudioOffsetOfFrame(n, 48000) / 2;
    const std::vector<std::int16_t> plain(from, from + 2 * s);
    std::vector<std::int16_t> reversed(2 * s);
    for (LONG i = 0; i < s; ++i) {
        reversed[2 * i] = plain[2 * (s - 1 - i)];
        reversed[2 * i + 1] = plain[2 * (s - 1 - i) + 1];
    }
    const auto faded = [s](std::vector<std::int16_t> v) {
        for (LONG i = 0; i < 100; ++i)
            for (int c = 0; c < 2; ++c) {
                v[2 * i + c] = static_cast<std::int16_t>(v[2 * i + c] * i / 100);
                v[2 * (s - 1 - i) + c] = static_cast<std::int16_t>(v[2 * (s - 1 - i) + c] * i / 100);
            }
        return v;
    };
    struct Case {
        LONG outputState;
        LONG jobState;
        LONG speed;
        std::vector<std::int16_t> expected;
    } cases[] = {
        {1, kStatePlaying, 0, plain},
        {2, kStateIdle, 0, faded(plain)},
        {2, kStateScrubbing, 3, plain},
        {2, kStateScrubbing, 5, faded(plain)},
        {2, kStateScrubbing, -3, reversed},
        {2, kStateScrubbing, -5, faded(reversed)},
    };
    Frame frame(120000, 0xA5);
    for (const Case& c : cases) {
        clip.SetOutputState(c.outputState);
        clip.SetState(c.jobState);
        clip.AdjustShuttleSpeed(0);
        clip.AdjustShuttleSpeed(c.speed);
        ASSERT_TRUE(clip.GetFrame(n, frame.data()));
        EXPECT_TRUE(AudioOf(frame) == c.expected) << c.outputState << " " << c.jobState << " " << c.speed;
    }
    clip.SetState(kStateIdle);

    // The picture is video black.
    const std::vector<BYTE> pixels = mediatest::DecodeNtscPicture(frame);
    ASSERT_FALSE(pixels.empty());
    for (std::size_t i = 0; i < pixels.size(); i += 2) {
        ASSERT_NEAR(pixels[i], 16, 2) << i;
        ASSERT_NEAR(pixels[i + 1], 128, 2) << i;
    }
}

// A board that shows nothing: its ring of four slots fills, and a frame
// that finds no room within a second is not shown over a queued one.
TEST_F(SndThreadTest, AFullRingIsNeverOverwritten)
{
    static std::vector<Frame> ring;
    static DWORD state, queued;
    ring.assign(4, Frame(120000, 0x5A));
    state = kDriverIdle;
    queued = 0;
    EngineDeviceLink link = GetEngineDeviceLink();
    link.GetDmaBufferLength = []() -> DWORD { return 4 * 120000; };
    link.KdvGetDriverState = []() -> DWORD { return state; };
    link.KdvBeginPlayback2 = []() -> BOOL { return state = kDriverPlaybackBegun, TRUE; };
    link.KdvStartPlayback = []() -> BOOL { return state = kDriverPlaying, TRUE; };
    link.KdvGetPlaybackFrame = []() -> DWORD { return 0; };
    link.KdvGetPlaybackFrameAddr = [](DWORD n) -> BYTE* { return ring[n % 4].data(); };
    link.KdvSetPlaybackFrame = [](DWORD frames) { queued = frames; };
    SetEngineDeviceLink(link);

    const std::string path = Folders().Path("ring.wav");
    WriteWave(path, {}, mediatest::Tone(0, 48048, 48000));
    CSNDThread clip;
    ASSERT_TRUE(clip.OpenWave(path));
    for (LONG n = 0; n < 3; ++n)
        clip.ShowFrameOnDevice(n);
    EXPECT_EQ(queued, 4u);
    const std::vector<Frame> before = ring;
    EXPECT_EQ(clip.ShowFrameOnDevice(3).answer, 0);
    EXPECT_EQ(queued, 4u);
    EXPECT_TRUE(ring == before);
    EXPECT_EQ(ring[0], Frame(120000, 0x5A));
}

// The capture side of the board: each look at the captured-frame count lets
// one more frame of the tape arrive, so the writer's pace decides.
struct FakeCapture {
    std::vector<Frame> tape;
    std::vector<BYTE> common = std::vector<BYTE>(8192, 0);
    std::atomic<DWORD> arrived{0};
    std::atomic<bool> ended{false};
};

FakeCapture* g_capture = nullptr;

void InstallCapture(FakeCapture& fake)
{
    g_capture = &fake;
    EngineDeviceLink link = GetEngineDeviceLink();
    link.KdvGetCommonMem = []() -> void* { return g_capture->common.data(); };
    link.GetDmaBufferLength = []() -> DWORD { return 32 * 120000; };
    link.KdvGetDriverState = []() -> DWORD { return g_capture->ended ? 0 : 257; };
    link.KdvIsConnectedDV2 = []() -> DWORD { return 1; };
    link.KdvBeginCapture = []() -> BOOL { return TRUE; };
    link.KdvStartCapture = []() -> BOOL { return TRUE; };
    link.KdvStopCapture = []() -> BOOL { return TRUE; };
    link.KdvEndCapture = []() -> BOOL { return g_capture->ended = true; };
    link.KdvGetCapturedFrame = []() -> DWORD {
        if (!g_capture->ended)
            g_capture->arrived = std::min<DWORD>(g_capture->arrived + 1, static_cast<DWORD>(g_capture->tape.size()));
        return g_capture->arrived;
    };
    link.KdvGetCapturedFrameAddr = [](DWORD n) -> BYTE* {
        return n < g_capture->arrived ? g_capture->tape[n].data() : nullptr;
    };
    link.KdvSetCapturedFrame = [](DWORD) {};
    SetEngineDeviceLink(link);
}

class SndCaptureTest : public SndThreadTest {
protected:
    void SetUp() override
    {
        SndThreadTest::SetUp();
        fake.tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 6), 120000);
        ASSERT_GE(fake.tape.size(), 160u);
        InstallCapture(fake);
        // The deck plays: it answered, mode 7, a valid track number.
        BYTE* info = mediatest::Board().infoBlock.data();
        info[606] = 0x40;
        info[590] = 7;
        const DWORD track = 0x1000;
        std::memcpy(info + 584, &track, sizeof track);
        window = mediatest::RecordCommands("SndCaptureTest", commands);
        ASSERT_NE(window, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        SndThreadTest::TearDown();
    }
    void Capture(CSNDThread& clip, LONG mode, const std::string& path)
    {
        ASSERT_TRUE(clip.StartJob(mode, path, 0, window));
        ASSERT_TRUE(mediatest::WaitDispatching([&] { return !commands.empty(); }));
        EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    }
    // The tape's audio of frames [from, to).
    std::vector<std::int16_t> TapeAudio(std::size_t from, std::size_t to) const
    {
        std::vector<std::int16_t> all;
        for (std::size_t n = from; n < to; ++n) {
            const std::vector<std::int16_t> a = AudioOf(fake.tape[n]);
            all.insert(all.end(), a.begin(), a.end());
        }
        return all;
    }
    // Replaces a tape frame's audio by n pairs of the given samples.
    void PackFrame(std::size_t f, const std::vector<std::int16_t>& samples)
    {
        DvClip packer;
        packer.workingAudioRate = 48000;
        std::copy(samples.begin(), samples.end(), packer.frameSamples);
        packer.PackFrameAudio(static_cast<LONG>(f), fake.tape[f].data(), TRUE,
                              static_cast<LONG>(samples.size() / 2), 48000);
    }

    FakeCapture fake;
    HWND window = 0;
    std::vector<WPARAM> commands;
};

// A capture ended by its frame limit keeps every frame's audio, the part
// after the last whole second too, scaled by the level.
TEST_F(SndCaptureTest, LevelAndTheLastPartOfASecondAreKept)
{
    const std::vector<std::int16_t> tape = TapeAudio(0, 100);
    for (DWORD level : {100u, 50u, 300u}) {
        commands.clear();
        fake.arrived = 0;
        fake.ended = false;
        const std::string path = Folders().Path("level" + std::to_string(level) + ".wav");
        CSNDThread clip;
        clip.SetLevel(level);
        clip.SetFrameLimit(100);
        Capture(clip, kJobCapture, path);
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 1u) << level;
        EXPECT_NE(streams[0].find("codec_name=pcm_s16le"), std::string::npos) << streams[0];
        EXPECT_NE(streams[0].find("sample_rate=48000"), std::string::npos) << streams[0];
        EXPECT_NE(streams[0].find("channels=2"), std::string::npos) << streams[0];
        std::vector<std::int16_t> expected(tape.size());
        std::transform(tape.begin(), tape.end(), expected.begin(), [level](std::int16_t v) {
            const long scaled = long(v) * long(level) / 100;
            return static_cast<std::int16_t>(scaled < -32767 ? -32768 : std::min(scaled, 32767L));
        });
        EXPECT_TRUE(AsSamples(mediatest::FfmpegAudio(path)) == expected) << level;
        // The 44-byte header and the data, without the writer's padding.
        EXPECT_EQ(GetFileLength(path), LONGLONG(44 + tape.size() * 2)) << level;
        // The clip is open on the new file.
        EXPECT_TRUE(clip.IsWaveOpen());
        EXPECT_EQ(clip.GetWaveDataSize(), tape.size() * 2);
        EXPECT_TRUE(TakeReports().size() == 1); // the total time
    }
}

// Nothing is written until a sample reaches ±32; one second of silence
// after the sound ends the capture, and that second is kept.
TEST_F(SndCaptureTest, SoundActivatedCaptureSkipsLeadingSilence)
{
    for (std::size_t f = 0; f < 40; ++f)
        PackFrame(f, std::vector<std::int16_t>(2 * 1600, f % 2 ? 31 : -31));
    std::vector<std::int16_t> firstSound(2 * 1600, 31);
    firstSound[1001] = -32;
    PackFrame(40, firstSound);
    for (std::size_t f = 100; f < fake.tape.size(); ++f)
        PackFrame(f, std::vector<std::int16_t>(2 * 1600, 0));
    const std::vector<std::int16_t> expected = TapeAudio(40, 130);

    const std::string path = Folders().Path("sound.wav");
    CSNDThread clip;
    Capture(clip, kJobCapture | kSoundActivatedJob, path);
    EXPECT_EQ(clip.GetSkippedFrames(), 40u);
    EXPECT_FALSE(clip.IsWaitingForSound());
    EXPECT_TRUE(AsSamples(mediatest::FfmpegAudio(path)) == expected);
    EXPECT_EQ(clip.GetFrameCount(), 90);
}

// Four-channel 32 kHz audio: the second stereo pair when asked for.
TEST_F(SndCaptureTest, TheSecondStereoPairOfFourChannelAudio)
{
    DvClip packer;
    packer.workingAudioRate = 32000;
    std::vector<std::int16_t> expected;
    for (std::size_t f = 0; f < 100; ++f) {
        const LONG n = packer.SamplesInFrame(static_cast<LONG>(f));
        const LONG from = static_cast<LONG>(packer.AudioOffsetOfFrame(static_cast<LONG>(f), 32000) / 4);
        const std::vector<std::int16_t> first = mediatest::Tone(from, n, 32000);
        std::vector<std::int16_t> second = mediatest::Tone(from + 777, n, 32000);
        std::copy(first.begin(), first.end(), packer.frameSamples);
        std::copy(second.begin(), second.end(), packer.secondPair);
        packer.PackFrameAudio(static_cast<LONG>(f), fake.tape[f].data(), TRUE, n, 32000);
        for (std::int16_t v : second)
            expected.push_back(Expand12BitSample(Compress12BitSample(v)));
    }
    const std::string path = Folders().Path("pair2.wav");
    CSNDThread clip;
    clip.UseSecondStereoPair(TRUE);
    clip.SetFrameLimit(100);
    Capture(clip, kJobCapture, path);
    EXPECT_EQ(clip.GetWaveFormat().samplesPerSec, 32000u);
    EXPECT_TRUE(AsSamples(mediatest::FfmpegAudio(path)) == expected);
}

// A disk that takes every second of sound but not the file's last block:
// the total as always, with the full disk as its cause, over a file that
// holds the sound that reached the disk and a header that says so.
TEST_F(SndCaptureTest, ACaptureWhoseLastBlockFindsTheDiskFullSaysWhy)
{
    const std::string path = Folders().Path("short.wav");
    const LONGLONG disk = 9 * CNoBufferingFile::kWindowSize;
    const std::vector<std::int16_t> tape = TapeAudio(0, 100);
    ASSERT_GT(LONGLONG(44 + tape.size() * 2), disk) << "the last block is past the disk's end";
    CSNDThread clip;
    clip.SetFrameLimit(100);
    SimulateDiskSpace(disk);
    Capture(clip, kJobCapture, path);
    SimulateDiskSpace(-1);

    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Total Time : 00:00:03:10 [Frame : 100] captured");
    EXPECT_EQ(reports[0].type, UINT(MB_OK));
    EXPECT_EQ(reports[0].cause.code, ERROR_DISK_FULL);
    EXPECT_EQ(reports[0].cause.path, path);
    const std::vector<BYTE> file = mediatest::ReadFile(path);
    ASSERT_EQ(LONGLONG(file.size()), disk);
    DWORD riffSize = 0;
    DWORD dataSize = 0;
    std::memcpy(&riffSize, file.data() + 4, 4);
    std::memcpy(&dataSize, file.data() + 40, 4);
    EXPECT_EQ(riffSize, DWORD(disk - 8));
    EXPECT_EQ(dataSize, DWORD(disk - 44));
    const std::vector<std::int16_t> kept = AsSamples(mediatest::FfmpegAudio(path));
    ASSERT_EQ(kept.size(), std::size_t(disk - 44) / 2);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), tape.begin()));
}

// A disk that fills while the sound comes: in the block the header is in
// (the first second's), at a second a frame completes, or at the last part
// of a second. The total as always, with the full disk under the file's path
// as its cause, from the write that ended the capture.
TEST_F(SndCaptureTest, ADiskThatFillsDuringTheCaptureIsTheTotalsCause)
{
    const LONGLONG block = CNoBufferingFile::kWindowSize;
    const auto onDisk = [this](std::size_t frames) { return LONGLONG(44 + TapeAudio(0, frames).size() * 2); };
    ASSERT_EQ(onDisk(60) / block, 5) << "the second frame 60 completes writes block 4";
    ASSERT_EQ(onDisk(90) / block, 8) << "the whole seconds leave block 8 to the last part";
    const struct Case {
        const char* what;
        LONGLONG disk;
        const char* total;
    } cases[] = {
        {"the header's block", 0, "Total Time : 00:00:01:00 [Frame : 30] captured"},
        {"a frame's second", 4 * block, "Total Time : 00:00:02:00 [Frame : 60] captured"},
        {"the last part of a second", 8 * block, "Total Time : 00:00:03:10 [Frame : 100] captured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        fake.arrived = 0;
        fake.ended = false;
        const std::string path = Folders().Path(std::string(c.what) + ".wav");
        CSNDThread clip;
        clip.SetFrameLimit(100);
        {
            // A write cut at a sector's end, as a full disk cuts it.
            mediatest::FileSizeLimit limit(static_cast<rlim_t>(c.disk + 4096));
            Capture(clip, kJobCapture, path);
        }
        EXPECT_TRUE(clip.GetWriteFailed());
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, c.total);
        EXPECT_EQ(reports[0].type, UINT(MB_OK));
        EXPECT_EQ(reports[0].cause.code, ERROR_DISK_FULL);
        EXPECT_EQ(reports[0].cause.path, path);
    }
}

TEST_F(SndCaptureTest, AnOutputThatCannotBeCreatedIsReported)
{
    const std::string path = Folders().Path("no-folder/x.wav");
    CSNDThread clip;
    Capture(clip, kJobCapture, path);
    EXPECT_TRUE(clip.GetWriteFailed());
    EXPECT_FALSE(clip.IsWaveOpen());
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("The system cannot find"), std::string::npos) << reports[0].message;
    EXPECT_EQ(fake.arrived, 0u);
}

} // namespace
