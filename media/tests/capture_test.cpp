// Capture to AVI against a board stand-in whose frame ring plays a tape from
// mkdvtape: the files are read back with ffprobe/ffmpeg and compared with
// the tape, and the job's messages, flags and failure paths are checked.
#include "avitest.h"
#include "mediatest.h"

#include "media/avithread.h"
#include "media/devicelink.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using mediatest::Frame;

// The capture side of the board: each look at the captured-frame count
// lets one more tape frame arrive (or `burst` frames at once), so the
// writer's pace decides the test, never the clock.
struct FakeCapture {
    std::vector<Frame> tape;
    std::vector<BYTE> common = std::vector<BYTE>(8192, 0);
    std::atomic<DWORD> arrived{0};
    std::atomic<DWORD> handedBack{0};
    std::atomic<DWORD> burst{1};
    std::atomic<bool> beginFails{false};
    std::atomic<bool> begun{false};
    std::atomic<bool> ended{false};
    std::atomic<DWORD> busySeenDuringCapture{0};
    std::atomic<DWORD> waits{0};
    // Each job that asks the board to begin waits here until the test lets it on.
    mediatest::Turnstile beginAsked;
    // When `stopAt` frames have arrived, eight more arrive at once and the
    // job is asked to stop, as a user would with frames still in the ring.
    CAVIThread* stopTarget = nullptr;
    DWORD stopAt = 0;
};

FakeCapture* g_capture = nullptr;

DWORD BusyWord() { return *reinterpret_cast<const DWORD*>(g_capture->common.data() + kCaptureBusyFlagOffset); }

void InstallCapture(FakeCapture& fake)
{
    g_capture = &fake;
    EngineDeviceLink link = GetEngineDeviceLink();
    link.KdvGetCommonMem = []() -> void* { return g_capture->common.data(); };
    link.GetDmaBufferLength = []() -> DWORD { return 32 * 120000; };
    link.KdvGetDriverState = []() -> DWORD { return g_capture->begun && !g_capture->ended ? 257 : 0; };
    link.KdvIsConnectedDV2 = []() -> DWORD { return 1; };
    link.KdvBeginCapture = []() -> BOOL {
        g_capture->beginAsked.Pass();
        return !g_capture->beginFails;
    };
    link.KdvStartCapture = []() -> BOOL { return g_capture->begun = true; };
    link.KdvStopCapture = []() -> BOOL { return TRUE; };
    link.KdvEndCapture = []() -> BOOL { return g_capture->ended = true; };
    link.KdvGetCapturedFrame = []() -> DWORD {
        g_capture->busySeenDuringCapture = BusyWord();
        if (g_capture->stopTarget && g_capture->arrived == g_capture->stopAt) {
            g_capture->arrived += 8;
            std::exchange(g_capture->stopTarget, nullptr)->RequestStop();
        } else if (!g_capture->ended) {
            const DWORD next = std::min<DWORD>(g_capture->arrived + g_capture->burst,
                                               static_cast<DWORD>(g_capture->tape.size()));
            g_capture->arrived = next;
        }
        return g_capture->arrived;
    };
    link.KdvGetCapturedFrameAddr = [](DWORD n) -> BYTE* {
        return n < g_capture->arrived ? g_capture->tape[n].data() : nullptr;
    };
    link.KdvSetCapturedFrame = [](DWORD frames) { g_capture->handedBack = frames; };
    // This stand-in's frames arrive as the count is read; a test that lets
    // them arrive through the wait installs one.
    link.KdvWaitCapturedFrame = nullptr;
    SetEngineDeviceLink(link);
}

class CaptureTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        const std::string tapePath = mediatest::MakeTape(Folders().Path("tape.dv"), false, 12);
        fake.tape = mediatest::ReadFrames(tapePath, 120000);
        ASSERT_GE(fake.tape.size(), 300u);
        tape = tapePath;
        InstallCapture(fake);
        window = RegisterWindow("MediaCaptureTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.push_back(wParam);
                busyAtMessage = job && job->IsBusy();
            }
            return 0;
        });
        ASSERT_NE(window, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        MediaTest::TearDown();
    }

    // Runs a capture job to its end message. A job that asks the board to
    // begin is held there while a second start is refused; one that ends
    // before may already be over, when a second start would be taken.
    void Capture(CAVIThread& thread, const std::string& path, bool asksTheBoard = true)
    {
        job = &thread;
        const int pass = fake.beginAsked.Reached() + 1;
        ASSERT_TRUE(thread.StartJob(kJobCapture, path, 0, window));
        if (asksTheBoard) {
            // Nothing may return before the release: the thread's destructor waits for the job.
            EXPECT_TRUE(mediatest::WaitDispatching([&] { return fake.beginAsked.Reached() == pass; }));
            EXPECT_FALSE(thread.StartJob(kJobCapture, path, 0, window));
            fake.beginAsked.Release();
        }
        ASSERT_TRUE(mediatest::WaitDispatching([&] { return !commands.empty(); }));
    }

    // The job ended with one report: the total as always, with the full
    // disk under path as its cause.
    void ExpectTotalWithFullDisk(const std::string& total, const std::string& path)
    {
        EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, total);
        EXPECT_EQ(reports[0].type, UINT(MB_OK));
        EXPECT_EQ(reports[0].cause.code, ERROR_DISK_FULL);
        EXPECT_EQ(reports[0].cause.path, path);
    }

    FakeCapture fake;
    std::string tape;
    HWND window = 0;
    CAVIThread* job = nullptr;
    std::vector<WPARAM> commands;
    bool busyAtMessage = true;
};

// The first ten seconds of a raw DV tape's audio as ffmpeg decodes it.
std::vector<BYTE> TapeAudio(const std::string& path)
{
    const std::vector<std::string> args = {"-v", "error", "-f", "dv", "-i", path, "-t", "10", "-map", "0:a:0",
                                           "-f", "s16le", "-"};
    std::string out;
    EXPECT_EQ(mediatest::Run("ffmpeg", args, &out), 0);
    return std::vector<BYTE>(out.begin(), out.end());
}

TEST_F(CaptureTest, FrameLimitCaptureMatchesTheTape)
{
    const std::string path = Folders().Path("capture.avi");
    CAVIThread thread;
    thread.SetFrameLimit(300);
    Capture(thread, path);

    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    EXPECT_FALSE(busyAtMessage);
    EXPECT_EQ(fake.busySeenDuringCapture, 1u);
    EXPECT_EQ(BusyWord(), 0u);
    // The limit ends the capture without draining the ring.
    EXPECT_EQ(fake.handedBack, 300u);

    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("codec_tag_string=TDVC"), std::string::npos) << streams[0];
    EXPECT_NE(streams[0].find("nb_read_packets=300"), std::string::npos) << streams[0];
    EXPECT_NE(streams[1].find("codec_name=pcm_s16le"), std::string::npos) << streams[1];
    // The clip was reopened for reading: every frame as the tape had it.
    ASSERT_EQ(thread.GetFrameCount(), 300);
    std::vector<BYTE> raw(120000);
    for (LONG n : {0L, 1L, 29L, 150L, 299L}) {
        ASSERT_TRUE(thread.ReadRawFrame(n, raw.data())) << n;
        EXPECT_EQ(raw, fake.tape[n]) << "frame " << n;
    }
    EXPECT_EQ(thread.audioChunkCount, 10);
    // Ten whole seconds of the tape's tone, sample for sample.
    const std::vector<BYTE> captured = mediatest::FfmpegAudio(path);
    const std::vector<BYTE> original = TapeAudio(tape);
    ASSERT_GT(captured.size(), 10u * 48000 * 4 - 4 * 100);
    EXPECT_NE(std::count(captured.begin(), captured.end(), 0), static_cast<long>(captured.size()));
    const std::size_t n = std::min(captured.size(), original.size());
    EXPECT_TRUE(std::equal(captured.begin(), captured.begin() + n, original.begin()));

    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Total Time : 00:00:10:00 [Frame : 300] captured");
    EXPECT_TRUE(reports[0].cause) << "a capture that went well reports no cause";
}

TEST_F(CaptureTest, OnItsThreadTheJobWaitsForTheBoardsNextFrame)
{
    // Frames arrive only while the job waits for one: a job that polled the
    // count instead would never see a frame.
    EngineDeviceLink link = GetEngineDeviceLink();
    link.KdvGetCapturedFrame = []() -> DWORD { return g_capture->arrived; };
    link.KdvWaitCapturedFrame = [](DWORD seen, DWORD, DWORD*) -> DWORD {
        ++g_capture->waits;
        if (g_capture->arrived == seen)
            g_capture->arrived = seen + 1;
        return g_capture->arrived;
    };
    SetEngineDeviceLink(link);
    const std::string path = Folders().Path("waited.avi");
    CAVIThread thread;
    thread.SetFrameLimit(30);
    Capture(thread, path);

    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    EXPECT_EQ(fake.waits, 30u);
    ASSERT_EQ(thread.GetFrameCount(), 30);
    std::vector<BYTE> raw(120000);
    ASSERT_TRUE(thread.ReadRawFrame(29, raw.data()));
    EXPECT_EQ(raw, fake.tape[29]);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Total Time : 00:00:01:00 [Frame : 30] captured");
}

TEST_F(CaptureTest, StopRequestDrainsTheRing)
{
    const std::string path = Folders().Path("stopped.avi");
    CAVIThread thread;
    fake.stopTarget = &thread;
    fake.stopAt = 100;
    Capture(thread, path);
    // Everything that reached the ring before the stop is in the file.
    EXPECT_EQ(thread.GetFrameCount(), 108);
    EXPECT_EQ(fake.handedBack, fake.arrived);
    std::vector<BYTE> raw(120000);
    const LONG last = thread.GetFrameCount() - 1;
    ASSERT_TRUE(thread.ReadRawFrame(last, raw.data()));
    EXPECT_EQ(raw, fake.tape[last]);
}

TEST_F(CaptureTest, WriterFallingBehindStopsWithTheDiskMessage)
{
    const std::string path = Folders().Path("overflow.avi");
    CAVIThread thread;
    fake.burst = 40;
    Capture(thread, path);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_EQ(reports[0].message.rfind("ディスクの転送速度が遅いのでキャプチャを停止します。\n\nTotal Time : ", 0), 0u);
    // What the ring holds (32 slots) was still written.
    EXPECT_EQ(thread.GetFrameCount(), 32);
    EXPECT_NE(mediatest::FfprobeStreams(path).at(0).find("nb_read_packets=32"), std::string::npos);
}

TEST_F(CaptureTest, AFullDiskEndsTheCaptureWithWholeSecondsThatReachedIt)
{
    const std::string path = Folders().Path("full.avi");
    CAVIThread thread;
    // About 3.6 seconds of frames and audio fit.
    SimulateDiskSpace(200 * 65536);
    Capture(thread, path);
    SimulateDiskSpace(-1);
    ExpectTotalWithFullDisk("Total Time : 00:00:03:00 [Frame : 90] captured", path);

    const LONG frames = thread.GetFrameCount();
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(thread.audioChunkCount, 3);
    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("nb_read_packets=90"), std::string::npos) << streams[0];
    // Three whole seconds of the tape's sound, as ffmpeg reads them.
    EXPECT_EQ(mediatest::FfmpegAudio(path).size(), thread.totalAudioBytes);
    EXPECT_NEAR(thread.totalAudioBytes / 4.0, 3 * 48048, 6);
    std::vector<BYTE> raw(120000);
    ASSERT_TRUE(thread.ReadRawFrame(89, raw.data()));
    EXPECT_EQ(raw, fake.tape[89]);
}

// A disk that takes every frame and second of sound but not the index: the
// file cannot be a clip and goes, and the total says why, as for a disk
// that fills while frames come.
TEST_F(CaptureTest, AnIndexThatFindsTheDiskFullIsReportedWithItsCause)
{
    // Where the index begins, from a capture the disk takes whole.
    DWORD beforeIndex = 0;
    {
        const std::string whole = Folders().Path("whole.avi");
        CAVIThread thread;
        thread.SetFrameLimit(300);
        Capture(thread, whole);
        const DWORD indexSize = 8 + 16 * static_cast<DWORD>(thread.GetFrameCount() + thread.audioChunkCount);
        beforeIndex = static_cast<DWORD>(GetFileLength(whole)) - indexSize;
        TakeReports();
    }
    commands.clear();
    fake.arrived = fake.handedBack = 0;
    fake.begun = fake.ended = false;

    const std::string path = Folders().Path("noindex.avi");
    CAVIThread thread;
    thread.SetFrameLimit(300);
    // Every block before the one the index begins in.
    SimulateDiskSpace(beforeIndex / CNoBufferingFile::kWindowSize * CNoBufferingFile::kWindowSize);
    Capture(thread, path);
    SimulateDiskSpace(-1);
    ExpectTotalWithFullDisk("Total Time : 00:00:10:00 [Frame : 300] captured", path);
    EXPECT_FALSE(FileExists(path));
}

// A disk that fills in the block the header is in, at a frame, or at the
// last part of a second: the total of what was kept, as always, with the
// full disk under the file's path as its cause.
TEST_F(CaptureTest, ADiskThatFillsDuringTheCaptureIsTheTotalsCause)
{
    const auto capture = [this](const std::string& path) {
        commands.clear();
        fake.arrived = fake.handedBack = 0;
        fake.begun = fake.ended = false;
        auto thread = std::make_unique<CAVIThread>();
        thread->SetFrameLimit(100);
        Capture(*thread, path);
        return thread;
    };
    // Where the last part of a second begins, from a capture the disk takes whole.
    DWORD lastPart = 0;
    {
        const std::string whole = Folders().Path("whole.avi");
        const auto thread = capture(whole);
        ASSERT_EQ(thread->GetFrameCount(), 100);
        ASSERT_EQ(thread->audioChunkCount, 4);
        const DWORD indexSize = 8 + 16 * static_cast<DWORD>(100 + thread->audioChunkCount);
        lastPart = static_cast<DWORD>(GetFileLength(whole)) - indexSize - 8 - thread->audioChunkSizes.back();
        TakeReports();
    }
    const DWORD block = CNoBufferingFile::kWindowSize;
    const struct Case {
        const char* what;
        DWORD disk;
        const char* total;
    } cases[] = {
        {"the header's block", 0, "Total Time : 00:00:00:00 [Frame : 0] captured"},
        {"a frame", 100 * block, "Total Time : 00:00:01:00 [Frame : 30] captured"},
        {"the last part of a second", lastPart / block * block, "Total Time : 00:00:03:00 [Frame : 90] captured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Folders().Path(std::string(c.what) + ".avi");
        {
            // A write cut at a sector's end, as a full disk cuts it.
            mediatest::FileSizeLimit limit(c.disk + 4096);
            capture(path);
        }
        ExpectTotalWithFullDisk(c.total, path);
    }
}

TEST_F(CaptureTest, BoardInUseLeavesNoFileAndStillEndsTheJob)
{
    const std::string path = Folders().Path("busy.avi");
    CAVIThread thread;
    fake.beginFails = true;
    Capture(thread, path);
    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    EXPECT_FALSE(busyAtMessage);
    EXPECT_FALSE(FileExists(path));
    const auto reports = TakeReports();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "他のアプリケーションでハードウェアが使用されています。");
    EXPECT_EQ(reports[0].cause.code, ERROR_BUSY);
}

// A target the capture cannot make ends the job before the board is asked,
// with the cause reported: the system's text, the path kept with it.
TEST_F(CaptureTest, ATargetThatCannotBeMadeIsReportedWithItsCause)
{
    kova::test::WriteFileBytes(Folders().Path("notes.txt"), "not a folder");
    const struct Case {
        const char* what;
        std::string path;
        DWORD code;
    } cases[] = {
        {"in a folder that does not exist", Folders().Path("none/capture.avi"), ERROR_PATH_NOT_FOUND},
        {"under a file", Folders().Path("notes.txt/capture.avi"), ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        CAVIThread thread;
        commands.clear();
        Capture(thread, c.path, false);
        EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand}) << c.what;
        EXPECT_FALSE(fake.begun) << c.what;
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].cause.code, c.code) << c.what;
        EXPECT_EQ(reports[0].cause.path, c.path) << c.what;
        EXPECT_EQ(reports[0].message, SystemErrorText(c.code)) << c.what;
    }
}

// A parallel WAVE file that cannot be made is told with its path, and the
// capture goes on into its AVI with the clip's own sound.
TEST_F(CaptureTest, AWaveFileThatCannotBeMadeIsToldAndTheCaptureGoesOn)
{
    const std::string path = Folders().Path("wave.avi");
    const std::string wave = Folders().Path("wave.wav");
    ASSERT_EQ(mkdir(wave.c_str(), 0755), 0) << "a folder where the WAVE file would go";
    CAVIThread thread;
    thread.SetCaptureWave(TRUE);
    thread.SetFrameLimit(30);
    Capture(thread, path);

    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].cause.path, wave);
    EXPECT_FALSE(reports[0].cause);
    EXPECT_EQ(reports[1].message, "Total Time : 00:00:01:00 [Frame : 30] captured");
    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("nb_read_packets=30"), std::string::npos) << streams[0];
    EXPECT_NE(streams[1].find("codec_name=pcm_s16le"), std::string::npos) << streams[1];
}

TEST_F(CaptureTest, PlayRangeAndShuttleSpeed)
{
    CAVIThread thread;
    thread.frameCount = 100;
    EXPECT_EQ(thread.SetPlayRange(10, 5), 10);
    EXPECT_EQ(thread.GetCurrentFrame(), 10);
    EXPECT_EQ(thread.SetPlayRange(-1, 7), 99);
    struct Case {
        LONG start, delta, result, speed;
    } cases[] = {{7, 5, 9, 9}, {-8, -5, 9, -9}, {4, 0, 0, 0}, {0, 3, 9, 3}};
    for (const Case& c : cases) {
        thread.AdjustShuttleSpeed(0);
        thread.AdjustShuttleSpeed(c.start);
        EXPECT_EQ(thread.AdjustShuttleSpeed(c.delta), c.result);
        EXPECT_EQ(thread.GetShuttleSpeed(), c.speed);
    }
}

} // namespace
