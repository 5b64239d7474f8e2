// Batch capture of a clip list against a private board service: the deck is
// cued to each item's in frame and each AVI holds exactly its range; an
// abort keeps the items done before it; items without tape positions follow
// each other frame for frame.
#include "decktest.h"

#include "avitest.h"
#include "media/mltavi.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr DWORD kNoTapePosition = 0xFFFFFFFFu;
// The board runs on its real clock: at twice its speed the writer of a busy
// machine fell more frames behind than the ring allows, and the capture
// stopped as on a slow disk.
constexpr int kClockRate = 1;

struct Item {
    DWORD in; // tape frame, or kNoTapePosition
    DWORD frames;
};

// Spaced so that each cue finds the tape playing less than 150 frames
// before the next in frame's preroll point: no search between items.
const std::vector<Item> kTapeItems = {{150, 45}, {450, 60}, {770, 30}};

class BatchCaptureTest : public mediatest::DeckTest {
protected:
    std::vector<std::string> AppendItems(CMltAvi& list, const std::vector<Item>& items)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < items.size(); ++i) {
            paths.push_back(Folders().Path("item" + std::to_string(i) + ".avi"));
            const Item& item = items[i];
            const DWORD out = item.in == kNoTapePosition ? item.frames : item.in + item.frames - 1;
            EXPECT_TRUE(list.AppendAviFile(paths.back(), item.in, out));
        }
        return paths;
    }

    // The AVI holds exactly the tape's frames from `in` on, byte for byte,
    // and ffprobe counts as many.
    void ExpectTapeRange(const std::string& path, const std::vector<Frame>& tape, DWORD in, DWORD frames)
    {
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u) << path;
        EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(frames)), std::string::npos) << streams[0];
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE));
        ASSERT_EQ(clip.GetFrameCount(), static_cast<LONG>(frames)) << path;
        const std::vector<LONG> positions = ClipPositions(clip);
        ASSERT_EQ(positions.size(), frames);
        EXPECT_EQ(positions.front(), static_cast<LONG>(in)) << path;
        Frame frame(kFrameSize);
        for (DWORD n = 0; n < frames; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(static_cast<LONG>(n), frame.data()));
            ASSERT_TRUE(frame == tape[in + n]) << path << " frame " << n << " (tape frame " << positions[n] << ")";
        }
    }

    std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> texts;
        for (const EngineReport& report : TakeReports())
            texts.push_back(report.message);
        return texts;
    }
};

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST_F(BatchCaptureTest, ItemsCuedByInFrameHoldExactlyTheirRanges)
{
    const std::vector<Frame> tape = mediatest::ReadFrames(mediatest::MakeTape(TapePath(), false, 30), kFrameSize);
    StartBoard({}, kClockRate);
    CMltAvi list;
    const std::vector<std::string> paths = AppendItems(list, kTapeItems);
    ASSERT_TRUE(RunJob(list, CMltAvi::kJobCaptureList, "", 300s));

    EXPECT_FALSE(list.GetWriteFailed());
    for (std::size_t i = 0; i < kTapeItems.size(); ++i)
        ExpectTapeRange(paths[i], tape, kTapeItems[i].in, kTapeItems[i].frames);
    // One summary for the whole list: 135 frames.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Total Time : 00:00:04:15 [Frame : 135] captured"});
    EXPECT_EQ(KdvDeckStatus(), 2u);
}

// Without KeepCapFiles an abort deletes every item: the one finished
// before it, the one it cut short and the ones not begun.
TEST_F(BatchCaptureTest, AnAbortWithoutKeepCapFilesDeletesEveryItem)
{
    const std::vector<Frame> tape = mediatest::ReadFrames(mediatest::MakeTape(TapePath(), false, 30), kFrameSize);
    StartBoard({}, kClockRate);
    CMltAvi list;
    const std::vector<std::string> paths = AppendItems(list, kTapeItems);
    std::atomic<bool> reached{false};
    std::thread aborter([&] {
        reached = kova::test::WaitUntil([&] { return list.GetCaptureItem() == 1 && list.GetDisplayFrame() >= 10; },
                                        240s);
        list.Stop();
    });
    const bool ended = RunJob(list, CMltAvi::kJobCaptureList, "", 300s);
    aborter.join();
    ASSERT_TRUE(reached);
    ASSERT_TRUE(ended);

    EXPECT_TRUE(list.GetWriteFailed());
    EXPECT_FALSE(Exists(paths[0]));
    EXPECT_FALSE(Exists(paths[1]));
    EXPECT_FALSE(Exists(paths[2]));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
}

// A target that cannot be made (its folder is gone) stops the list before
// anything is captured, says which file, and reports the list aborted, so
// that the dialog keeps its rows; the other target is not left behind.
TEST_F(BatchCaptureTest, ATargetThatCannotBeMadeStopsTheListBeforeItBegins)
{
    mediatest::MakeTape(TapePath(), false, 30);
    StartBoard({}, kClockRate);
    CMltAvi list;
    std::vector<std::string> paths = AppendItems(list, {kTapeItems[0]});
    paths.push_back(Folders().Path("gone/item1.avi"));
    ASSERT_TRUE(list.AppendAviFile(paths[1], kTapeItems[1].in, kTapeItems[1].in + kTapeItems[1].frames - 1));
    ASSERT_TRUE(RunJob(list, CMltAvi::kJobCaptureList, "", 300s));

    EXPECT_TRUE(list.GetWriteFailed());
    EXPECT_FALSE(Exists(paths[0]));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The system cannot find the path specified.\n\n" + paths[1]});
}

// A disk that fills under an item stops the list with the write error,
// the full disk under the item's file as its cause; the list is aborted.
TEST_F(BatchCaptureTest, AnItemThatFindsTheDiskFullStopsTheListWithItsCause)
{
    mediatest::MakeTape(TapePath(), false, 10);
    StartBoard({}, kClockRate);
    CMltAvi list;
    list.SetCaptureLagLimit(kMaxCaptureLag);
    const std::vector<std::string> paths = AppendItems(list, {{kNoTapePosition, 30}});
    {
        // Some frames fit; the write is cut at a sector's end, as a full disk cuts it.
        mediatest::FileSizeLimit limit(10 * CNoBufferingFile::kWindowSize + 4096);
        ASSERT_TRUE(RunJob(list, CMltAvi::kJobCaptureList, "", 120s));
    }

    EXPECT_TRUE(list.GetWriteFailed());
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "書き込みエラーが発生しました。キャプチャを中止します。");
    EXPECT_EQ(reports[0].type, UINT(MB_ICONSTOP));
    EXPECT_EQ(reports[0].cause.code, ERROR_DISK_FULL);
    EXPECT_EQ(reports[0].cause.path, paths[0]);
}

// Items without tape positions split one running capture: the second starts
// with the frame after the first one's last. The tape carries no audio
// packs, so every frame's audio is silence owed until the item ends: each
// file still gets it, at 44.1 kHz (1471 samples a frame).
TEST_F(BatchCaptureTest, ItemsWithoutTapePositionsFollowEachOther)
{
    std::vector<Frame> tape = mediatest::ReadFrames(mediatest::MakeTape(TapePath(), false, 10), kFrameSize);
    for (Frame& frame : tape)
        for (std::size_t at = 0; at + 80 <= frame.size(); at += 80)
            if ((frame[at] >> 5) == 3)
                frame[at + 3] = 0xFF;
    {
        std::ofstream out(TapePath(), std::ios::binary | std::ios::trunc);
        for (const Frame& frame : tape)
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
    // A writer that falls further behind the board than its lag limit ends
    // its file early: here it may lag as far as the ring allows, so that on
    // a busy machine too each file gets its length.
    StartBoard({}, kClockRate);
    CMltAvi list;
    list.SetCaptureLagLimit(kMaxCaptureLag);
    const std::vector<Item> items = {{kNoTapePosition, 30}, {kNoTapePosition, 20}};
    const std::vector<std::string> paths = AppendItems(list, items);
    ASSERT_TRUE(RunJob(list, CMltAvi::kJobCaptureList, "", 120s));

    EXPECT_FALSE(list.GetWriteFailed());
    LONG next = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(paths[i], FALSE));
        const std::vector<LONG> positions = ClipPositions(clip);
        ASSERT_EQ(positions.size(), items[i].frames);
        if (next >= 0) {
            EXPECT_EQ(positions.front(), next);
        }
        for (std::size_t n = 1; n < positions.size(); ++n)
            EXPECT_EQ(positions[n], positions[n - 1] + 1);
        next = positions.back() + 1;
        const std::vector<BYTE> audio = mediatest::FfmpegAudio(paths[i]);
        EXPECT_EQ(audio.size(), items[i].frames * 1471u * 4u) << paths[i];
        EXPECT_EQ(std::count(audio.begin(), audio.end(), 0), static_cast<std::ptrdiff_t>(audio.size()));
    }
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Total Time : 00:00:01:20 [Frame : 50] captured"});
}

} // namespace
