// The copy job: a clip's range into a new DV AVI, or a reference copy that
// points where the frames lie; read back with ffprobe and our reader. Also
// the CPU clock probe.
#include "avitest.h"
#include "mediatest.h"

#include "media/copythread.h"
#include "media/mltavi.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using mediatest::Frame;

const char kWriteFailed[] = "ファイルの書き込みに失敗しました。";

using mediatest::SamePicture;

std::string Field(const std::string& stream, const std::string& key)
{
    const std::size_t at = stream.find(key + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size() + 1;
    return stream.substr(from, stream.find('|', from) - from);
}

// Disk space as a test sets it, given back however the test ends.
class DiskSpace {
public:
    explicit DiskSpace(LONGLONG bytes) { SimulateDiskSpace(bytes); }
    ~DiskSpace() { SimulateDiskSpace(-1); }
};

class CopyTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ReadTapeFrames(frames, 60));
        mediatest::PackTone(frames);
        source = Folders().Path("source.avi");
        WriteSource(source, 0);
        window = RegisterWindow("MediaCopyTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.push_back(wParam);
                busyAtMessage = job && job->IsBusy();
            }
            return 0;
        });
    }
    void TearDown() override
    {
        DestroyWindow(window);
        MediaTest::TearDown();
    }
    // The frames as a clip; with maxPerFile a separate capture over data files.
    void WriteSource(const std::string& path, DWORD maxPerFile)
    {
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = maxPerFile != 0; });
        ASSERT_NE(mediatest::WriteClipFile(path, frames, maxPerFile), 0u);
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
    }
    // Runs a copy to its end message.
    void Copy(CCopyThread& copy, LONG mode, const std::string& from, LONG in, LONG out, const std::string& to)
    {
        commands.clear();
        job = &copy;
        copy.SetSource(from, in, out);
        ASSERT_TRUE(copy.StartJob(mode, to, 0, window));
        ASSERT_TRUE(mediatest::WaitDispatching([&] { return !commands.empty(); }));
        EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
        EXPECT_FALSE(busyAtMessage);
    }
    // Our reader sees count frames whose pictures are the source's from first on.
    void ExpectPictures(const std::string& path, LONG first, LONG count)
    {
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE)) << path;
        ASSERT_EQ(clip.GetFrameCount(), count);
        Frame frame(120000);
        for (LONG n = 0; n < count; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
            ASSERT_TRUE(SamePicture(frame, frames[first + n])) << "frame " << n;
        }
    }

    std::vector<Frame> frames;
    std::string source;
    HWND window = 0;
    CAVIThread* job = nullptr;
    std::vector<WPARAM> commands;
    bool busyAtMessage = true;
};

TEST_F(CopyTest, RangeIsCopiedIntoAPlayableClipAtTheOutputRate)
{
    struct Case {
        LONG mode;
        LONG rate;
    } cases[] = {{0, 48000}, {44100, 44100}, {32016, 32000}};
    for (const Case& c : cases) {
        SetOutputAudioMode(c.mode);
        const std::string path = Folders().Path("copy" + std::to_string(c.mode) + ".avi");
        CCopyThread copy;
        Copy(copy, kJobCopy, source, 10, 49, path);
        EXPECT_TRUE(TakeReports().empty());
        EXPECT_EQ(GetOutputAudioMode(), c.mode) << "the output mode comes back";
        EXPECT_EQ(copy.GetCurrentFrame(), 50);

        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(Field(streams[0], "nb_read_packets"), "40") << streams[0];
        EXPECT_EQ(Field(streams[1], "sample_rate"), std::to_string(c.rate)) << streams[1];
        // The source's audio, converted: 40 frames' worth at the new rate.
        const double samples = static_cast<double>(mediatest::FfmpegAudio(path).size()) / 4;
        EXPECT_NEAR(samples, 40 * c.rate * 1001.0 / 30000, c.rate / 100.0) << c.mode;
        // Indexed, but not marked as a capture file.
        const std::vector<BYTE> bytes = mediatest::ReadFile(path);
        EXPECT_EQ(bytes[44] | bytes[45] << 8 | bytes[46] << 16, 0x10);
        ExpectPictures(path, 10, 40);
    }
}

TEST_F(CopyTest, ReferenceCopiesPointWhereTheFramesLieAndMoveWithThem)
{
    for (DWORD perFile : {0u, 20u}) {
        const std::string folder = Folders().Path(perFile ? "separate" : "plain");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string from = folder + "/source.avi";
        WriteSource(from, perFile);
        const std::string path = folder + "/ref.avi";
        CCopyThread copy;
        Copy(copy, kJobReferenceCopy, from, 10, 49, path);
        EXPECT_TRUE(TakeReports().empty());
        // Records, not frames.
        EXPECT_LT(mediatest::ReadFile(path).size(), 40u * 1000 + 2 * 48048 * 4);
        {
            CAVIThread clip;
            ASSERT_TRUE(clip.Open(path, FALSE));
            for (LONG n : {0L, 15L, 39L}) {
                std::string referenced;
                const LONG index = clip.GetFrameReference(n, referenced);
                if (perFile) {
                    char data[16];
                    std::snprintf(data, sizeof data, "%03d", (10 + n) / 20);
                    EXPECT_EQ(referenced, folder + "/source." + data) << n;
                    EXPECT_EQ(index, 0) << n;
                } else {
                    EXPECT_EQ(referenced, from) << n;
                    EXPECT_EQ(index, 10 + n);
                }
            }
            CAVIThread plain;
            ASSERT_TRUE(plain.Open(from, FALSE));
            std::string none;
            EXPECT_EQ(plain.GetFrameReference(0, none), perFile ? 0 : -1);
        }
        // One reference list per file touched, after the index.
        const std::vector<BYTE> bytes = mediatest::ReadFile(path);
        const std::string text(bytes.begin(), bytes.end());
        std::size_t lists = 0;
        for (std::size_t at = text.find("REFI"); at != std::string::npos; at = text.find("REFI", at + 1))
            ++lists;
        EXPECT_EQ(lists, perFile ? 3u : 1u);

        // Moved with what it points into, it finds it beside itself.
        const std::string moved = folder + "-moved";
        ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
        mediatest::ExpectReadsBack(moved + "/ref.avi",
                                   std::vector<Frame>(frames.begin() + 10, frames.begin() + 50), 40);
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(CopyTest, AReferenceCopyOverItsSourceFolderKeepsTheDataFilesItPointsInto)
{
    const std::string capture = Folders().Path("clip.avi");
    WriteSource(capture, 20);
    const std::string first = Folders().Path("first.avi");
    CCopyThread copy;
    Copy(copy, kJobReferenceCopy, capture, 0, 59, first);
    // The capture's AVI is replaced by a reference copy of the first copy:
    // its records point into the data files that carry its own numbers.
    Copy(copy, kJobReferenceCopy, first, 0, 59, capture);
    EXPECT_TRUE(TakeReports().empty());
    for (const char* data : {"clip.000", "clip.001", "clip.002"})
        EXPECT_TRUE(FileExists(Folders().Path(data))) << data;
    mediatest::ExpectReadsBack(capture, frames, 60);
    mediatest::ExpectReadsBack(first, frames, 60);
}

// Reference lists ("REFI") in a file.
std::size_t CountReferenceLists(const std::string& path)
{
    const std::vector<BYTE> bytes = mediatest::ReadFile(path);
    const std::string text(bytes.begin(), bytes.end());
    std::size_t lists = 0;
    for (std::size_t at = text.find("REFI"); at != std::string::npos; at = text.find("REFI", at + 1))
        ++lists;
    return lists;
}

TEST_F(CopyTest, TimelineIsCopiedAsItPlays)
{
    CMltAvi timeline;
    ASSERT_TRUE(timeline.LoadMainEntry(source, 40, 49, FALSE));
    ASSERT_TRUE(timeline.LoadMainEntry(source, 5, 24, FALSE));
    ASSERT_TRUE(timeline.LoadGeneratedMainEntry("still.col", frames[55].data(), 120000, 5, ""));
    ASSERT_EQ(timeline.AddTitle(12, 0, "", {}, 3, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    std::vector<LONG> expected;
    for (LONG n = 40; n <= 49; ++n)
        expected.push_back(n);
    for (LONG n = 5; n <= 24; ++n)
        expected.push_back(n);
    expected.insert(expected.end(), 5, 55);

    for (LONG mode : {LONG{kJobCopy}, kJobReferenceCopy}) {
        const std::string path = Folders().Path("timeline" + std::to_string(mode) + ".avi");
        CCopyThread copy;
        copy.SetTimelineSource(&timeline);
        Copy(copy, mode, "", 0, 34, path);
        EXPECT_TRUE(TakeReports().empty());
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(Field(streams[1], "sample_rate"), "48000") << streams[1];
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE));
        ASSERT_EQ(clip.GetFrameCount(), 35);
        Frame frame(120000);
        for (LONG n = 0; n < 35; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data())) << n;
            EXPECT_TRUE(SamePicture(frame, frames[expected[n]])) << n;
            if (mode != kJobReferenceCopy)
                continue;
            // Frames under the title and of the still are data; the rest
            // point at the clip's own frames.
            std::string referenced;
            const bool data = (n >= 12 && n <= 14) || n >= 30;
            EXPECT_EQ(clip.GetFrameReference(n, referenced), data ? -1 : expected[n]) << n;
        }
        // With frames as data no lists follow the index.
        EXPECT_EQ(CountReferenceLists(path), 0u);
    }
    EXPECT_EQ(timeline.GetState(), kStateIdle);
}

TEST_F(CopyTest, ATimelineReferenceCopyKeepsTheDataFilesItsClipsReadFrom)
{
    const std::string capture = Folders().Path("clip.avi");
    WriteSource(capture, 20);
    const std::string first = Folders().Path("first.avi");
    CCopyThread copy;
    Copy(copy, kJobReferenceCopy, capture, 0, 59, first);
    CMltAvi timeline;
    ASSERT_TRUE(timeline.LoadMainEntry(first, 0, 59, FALSE));
    // The capture's AVI is replaced by a reference copy of the timeline,
    // whose clip reads the data files that carry the capture's numbers.
    CCopyThread timelineCopy;
    timelineCopy.SetTimelineSource(&timeline);
    Copy(timelineCopy, kJobReferenceCopy, "", 0, 59, capture);
    EXPECT_TRUE(TakeReports().empty());
    for (const char* data : {"clip.000", "clip.001", "clip.002"})
        EXPECT_TRUE(FileExists(Folders().Path(data))) << data;
    EXPECT_EQ(CountReferenceLists(capture), 3u);
    mediatest::ExpectReadsBack(capture, frames, 60);
}

// Stops itself when the first audio second is written, as a user would.
class StoppingCopy : public CCopyThread {
protected:
    EngineResult FlushAudioChunk() override
    {
        EngineResult ok = CCopyThread::FlushAudioChunk();
        if (!stopped_) {
            stopped_ = true;
            Stop();
        }
        return ok;
    }
    bool stopped_ = false;
};

TEST_F(CopyTest, AStoppedCopyIsFinishedAndGoesBackToTheInPoint)
{
    const std::string path = Folders().Path("stopped.avi");
    StoppingCopy copy;
    Copy(copy, kJobCopy, source, 5, 59, path);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(copy.GetCurrentFrame(), 5);
    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(Field(streams[0], "nb_read_packets"), "30") << streams[0];
    ExpectPictures(path, 5, 30);
}

// Waits before it copies until the test lets it on.
class HeldCopy : public CCopyThread {
public:
    explicit HeldCopy(mediatest::Turnstile& turnstile) : turnstile_(turnstile) {}
    void CopyClipRange() override
    {
        turnstile_.Pass();
        CCopyThread::CopyClipRange();
    }

private:
    mediatest::Turnstile& turnstile_;
};

TEST_F(CopyTest, ASecondStartIsRefusedWhileACopyRunsAndTakenAfterItsEnd)
{
    mediatest::Turnstile turnstile;
    HeldCopy copy(turnstile);
    job = &copy;
    copy.SetSource(source, 0, 59);
    const std::string path = Folders().Path("held.avi");
    const std::string refused = Folders().Path("refused.avi");
    ASSERT_TRUE(copy.StartJob(kJobCopy, path, 0, window));
    // Nothing may return before the release: the copy's destructor waits for its job.
    EXPECT_TRUE(mediatest::WaitDispatching([&] { return turnstile.Reached() == 1; }));
    EXPECT_TRUE(copy.IsBusy());
    for (LONG mode : {LONG{kJobCopy}, kJobReferenceCopy})
        EXPECT_FALSE(copy.StartJob(mode, refused, 0, window)) << mode;
    turnstile.Release();
    ASSERT_TRUE(mediatest::WaitDispatching([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    EXPECT_FALSE(busyAtMessage);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_FALSE(FileExists(refused));
    ExpectPictures(path, 0, 60);

    // Once the end message is in, the next start is taken.
    turnstile.Release();
    const std::string next = Folders().Path("next.avi");
    Copy(copy, kJobReferenceCopy, source, 0, 59, next);
    EXPECT_TRUE(TakeReports().empty());
    mediatest::ExpectReadsBack(next, frames, 60);
}

TEST_F(CopyTest, WriteFailuresAreReportedAndWhatReachedTheDiskStaysPlayable)
{
    struct Case {
        LONGLONG space;
        LONG frames; // kept whole seconds; 0: no file
    } cases[] = {{0, 0}, {95 * 65536, 30}};
    for (const Case& c : cases) {
        const std::string path = Folders().Path("full" + std::to_string(c.space) + ".avi");
        {
            DiskSpace space(c.space);
            CCopyThread copy;
            Copy(copy, kJobCopy, source, 0, 59, path);
        }
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.space;
        EXPECT_EQ(reports[0].message, kWriteFailed);
        EXPECT_EQ(reports[0].cause.code, ERROR_DISK_FULL);
        EXPECT_EQ(reports[0].cause.path, path);
        EXPECT_EQ(reports[0].type & 0xF0, MB_ICONINFORMATION);
        if (c.frames == 0) {
            EXPECT_FALSE(FileExists(path));
            continue;
        }
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(Field(streams[0], "nb_read_packets"), std::to_string(c.frames)) << streams[0];
        EXPECT_EQ(Field(streams[1], "nb_read_packets"), "1") << streams[1];
        ExpectPictures(path, 0, c.frames);
    }
}

// A source that ends inside a frame ends the copy there: the clip is told
// as unusable, as always, and the report's cause is the end of the file
// that is short, a data file of a separate capture too.
TEST_F(CopyTest, ACopyOverASourceCutShortSaysWhichFileEnded)
{
    const std::string separate = Folders().Path("sep.avi");
    WriteSource(separate, 40); // frames 40-59 in sep.001
    const std::string plain = Folders().Path("short.avi");
    WriteSource(plain, 0);
    CMltAvi timeline;
    ASSERT_TRUE(timeline.LoadMainEntry(plain, 0, 59, FALSE));
    CAVIThread reader;
    ASSERT_TRUE(reader.Open(plain, FALSE));
    ASSERT_EQ(truncate(plain.c_str(), reader.frameOffsets[40] + 4), 0);
    ASSERT_EQ(truncate(Folders().Path("sep.001").c_str(), 100), 0);
    struct Case {
        const char* what;
        CMltAvi* timeline;
        std::string from;  // the clip the message names
        std::string ended; // the file the cause names
    } const cases[] = {
        {"a clip's data file", nullptr, separate, Folders().Path("sep.001")},
        {"a timeline's clip", &timeline, plain, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Folders().Path(std::string(c.what) + ".avi");
        CCopyThread copy;
        if (c.timeline)
            copy.SetTimelineSource(c.timeline);
        Copy(copy, kJobCopy, c.timeline ? "" : c.from, 0, 59, path);
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, std::string(kTextUnusableAvi) + "\n\n" + c.from);
        EXPECT_EQ(reports[0].cause.code, ERROR_HANDLE_EOF);
        EXPECT_EQ(reports[0].cause.path, c.ended);
        // The frames before the short one are kept.
        ExpectPictures(path, 0, 40);
    }
}

TEST_F(CopyTest, ACopyThatCannotBeginIsReported)
{
    ASSERT_EQ(mkdir(Folders().Path("folder.avi").c_str(), 0700), 0);
    struct Case {
        std::string from, to;
        const char* message;
        std::string named; // the file the cause names
    } cases[] = {
        {Folders().Path("missing.avi"), Folders().Path("copy.avi"), "The system cannot find the file specified.",
         Folders().Path("missing.avi")},
        {source, Folders().Path("no/such/folder/copy.avi"), "The system cannot find the path specified.",
         Folders().Path("no/such/folder/copy.avi")},
        {source, Folders().Path("folder.avi"), "Access is denied.", Folders().Path("folder.avi")},
    };
    for (const Case& c : cases) {
        CCopyThread copy;
        Copy(copy, kJobCopy, c.from, 0, 9, c.to);
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.to;
        EXPECT_EQ(reports[0].message, c.message) << c.to;
        EXPECT_EQ(reports[0].cause.path, c.named);
        struct stat st {};
        EXPECT_TRUE(stat(c.to.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) << c.to << ": no copy was made";
    }
}

TEST(CpuClock, CountsTheTimeStampCounterForASecond)
{
    // The counter's own rate, against the steady clock.
    const auto start = std::chrono::steady_clock::now();
    const ULONGLONG first = CCopyThread::ReadTimeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ULONGLONG second = CCopyThread::ReadTimeStampCounter();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double mhz = static_cast<double>(second - first) / us;
    ASSERT_GT(mhz, 0);
    // 1002 ms of counting.
    EXPECT_NEAR(CCopyThread::MeasureCpuMhz(), mhz * 1.002, mhz * 0.05);
}

} // namespace
