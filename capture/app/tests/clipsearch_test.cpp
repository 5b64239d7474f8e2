// The index and scene searches: the break rules on hand-made packs, and
// searches over clips cut from test tapes whose breaks lie where mkdvtape
// put them.
#include "kovideo/clipsearch.h"
#include "kovideo/statusdisplay.h"

#include "avitest.h"
#include "dv/bcd.h"
#include "media/avithread.h"
#include "mediatest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace kovideo;
using dvformat::ToBcd;

namespace {

// The second flag selects drop-frame counting, as the pack reading test shows by passing true
// there; here both are off.
constexpr koedit::VideoFlags kNtsc{false, false};

// Frames that carry only the packs a search reads.
struct PackFrame {
    // 120000 bytes is the size of one NTSC DV frame. Filling it with 0xFF leaves every pack absent
    // until Time or Timecode writes one.
    std::vector<BYTE> bytes = std::vector<BYTE>(120000, 0xFF);
    // Returns the frame itself so that calls can be chained on a temporary. The date is the same
    // for each frame, so only the time of day separates two recordings.
    PackFrame& Time(int h, int m, int s)
    {
        BYTE* p = bytes.data() + kRecDatePackOffset;
        const BYTE date[] = {0x62, 0xC0, ToBcd(1), ToBcd(1), ToBcd(24)};
        // The pack id comes first, and the time then runs from seconds up to hours in BCD. A pack
        // is five bytes long, which is why this one goes to p + 5, right behind the date.
        const BYTE time[] = {0x63, 0xC0, ToBcd(s), ToBcd(m), ToBcd(h)};
        std::copy(std::begin(date), std::end(date), p);
        std::copy(std::begin(time), std::end(time), p + 5);
        return *this;
    }
    PackFrame& Timecode(int h, int m, int s, int f)
    {
        BYTE* p = bytes.data() + kSubcodeTimecodeOffset;
        // The time code is stored smallest unit first as well: frames, seconds, minutes, hours.
        const BYTE pack[] = {0x13, ToBcd(f), ToBcd(s), ToBcd(m), ToBcd(h)};
        std::copy(std::begin(pack), std::end(pack), p);
        return *this;
    }
};

// A search over frames held in memory (or read by a function), cancelled
// when the pump count reaches cancelAt.
class FramesIo : public SearchIo {
public:
    explicit FramesIo(std::function<bool(LONG, BYTE*)> read) : read_(std::move(read)) {}
    bool ReadFrame(LONG n, BYTE* buffer, bool) override
    {
        // The number is noted before the read, so a failed read counts too; a set counts a frame
        // once however often it is read.
        read.insert(n);
        return read_(n, buffer);
    }
    // The count is raised before the comparison, so cancelAt 4 cancels at the fourth pump. The
    // default -1 is never reached by a count that rises from 1.
    bool PumpOne() override { return ++pumps == cancelAt; }
    void Status(const std::string& text) override { status = text; }

    std::set<LONG> read;
    int pumps = 0, cancelAt = -1;
    std::string status;

private:
    std::function<bool(LONG, BYTE*)> read_;
};

// The returned object holds a reference to the vector, so the frames must outlive it and a
// temporary must not be passed. Each read copies a whole frame, so the buffer needs room for
// 120000 bytes.
FramesIo MemoryIo(const std::vector<PackFrame>& frames)
{
    return FramesIo([&frames](LONG n, BYTE* out) {
        std::copy(frames[n].bytes.begin(), frames[n].bytes.end(), out);
        return true;
    });
}

TEST(ClipSearch, PackReadingAndBreakRules)
{
    // 10 hours, 20 minutes and 30 seconds give 36000 + 1200 + 30 = 37230.
    EXPECT_EQ(FrameRecordingSeconds(PackFrame().Time(10, 20, 30).bytes.data()), 37230);
    // Drop-frame counting skips two numbers at this minute: 60 * 30 + 2 - 2 = 1800.
    EXPECT_EQ(FrameSubcodeNumber(PackFrame().Timecode(0, 1, 0, 2).bytes.data(), {false, true}), 1800);
    EXPECT_FALSE(FrameRecordingSeconds(PackFrame().bytes.data()));
    EXPECT_FALSE(FrameSubcodeNumber(PackFrame().bytes.data(), kNtsc));

    struct Case {
        const char* name;
        std::function<PackFrame(int)> frame; // frame i of ten
        LONG start;
        bool forward;
        // Empty when the search can't move from its start.
        std::optional<LONG> target;
    };
    // In the two-second rows, frames 0 to 4 carry second 0 and frames 5 to 9 second 2, so both
    // directions land on 5, the first frame after the break. In the time code rows, frame 3 is
    // followed by number 6 (a step of 3, a break) or 5 (a step of 2, none). Without a break the
    // search runs to the clip's edge, 9 or 0.
    const Case cases[] = {
        {"a one-second step is no break", [](int i) { return PackFrame().Time(10, 0, i < 5 ? 0 : 1); }, 0, true, 9},
        {"a two-second step is", [](int i) { return PackFrame().Time(10, 0, i < 5 ? 0 : 2); }, 0, true, 5},
        {"backward lands after the break", [](int i) { return PackFrame().Time(10, 0, i < 5 ? 0 : 2); }, 9, false, 5},
        {"a time code step of 3 frames is a break", [](int i) { return PackFrame().Timecode(0, 0, 0, i < 4 ? i : i + 2); },
         0, true, 4},
        {"2 frames is not", [](int i) { return PackFrame().Timecode(0, 0, 0, i < 4 ? i : i + 1); }, 0, true, 9},
        {"no packs: forward to the end", [](int) { return PackFrame(); }, 3, true, 9},
        {"no packs: backward to frame 0", [](int) { return PackFrame(); }, 3, false, 0},
        {"from the last frame nothing moves", [](int) { return PackFrame(); }, 9, true, std::nullopt},
        {"from frame 0 nothing moves", [](int) { return PackFrame(); }, 0, false, std::nullopt},
        {"a frame without packs does not end a run", [](int i) {
             return i == 5 ? PackFrame() : PackFrame().Time(10, 0, i < 5 ? 0 : 1);
         }, 0, true, 9},
    };
    for (const Case& c : cases) {
        std::vector<PackFrame> frames;
        for (int i = 0; i < 10; ++i)
            frames.push_back(c.frame(i));
        FramesIo io = MemoryIo(frames);
        EXPECT_EQ(SearchIndex(io, {c.start, 10, kNtsc}, c.forward), c.target) << c.name;
    }
}

TEST(ClipSearch, CancelLeavesThePositionAndTheStatusNamesTheFrame)
{
    // Frames without packs hold no break, so nothing but the cancel can end the search early.
    std::vector<PackFrame> frames(10);
    FramesIo io = MemoryIo(frames);
    io.cancelAt = 4;
    // A cancelled search returns no target, so the caller has nothing to move to.
    EXPECT_FALSE(SearchIndex(io, {0, 10, kNtsc}, true));
    EXPECT_EQ(io.read.size(), 3u); // the cancel is seen before the fourth frame is read
    EXPECT_EQ(io.status, "Search index 00:00:00:02  [2 frame]   STOP(Esc):cancel");

    FramesIo scenes = MemoryIo(frames);
    // The scene search has already reported frame 2 by its second pump, so its pump count does not
    // match that of the index search.
    scenes.cancelAt = 2;
    EXPECT_FALSE(SearchScene(scenes, {0, 10, kNtsc}, true));
    EXPECT_EQ(scenes.status, "Search scene 00:00:00:02  [2 frame]   STOP(Esc):cancel");
}

class ClipSearchOverTape : public mediatest::MediaTest {
protected:
    // A clip of the tape's frames, searched through the engine's reads.
    std::optional<LONG> Search(bool index, LONG from, bool forward)
    {
        // The frame source is the open clip, so OpenClip must have run before any search.
        FramesIo io([this](LONG n, BYTE* out) { return clip->GetFrame(n, out).Ok(); });
        const SearchStart start{from, clip->GetFrameCount(), kNtsc};
        return index ? SearchIndex(io, start, forward) : SearchScene(io, start, forward);
    }
    void OpenClip(const std::vector<std::string>& tapeOptions)
    {
        const auto frames = mediatest::ReadFrames(
            mediatest::MakeTape(Folders().Path("t.dv"), false, 3, tapeOptions), 120000); // 90 frames
        // A new number for each call keeps the next clip from being written over the one that the
        // clip member still has open.
        const std::string path = Folders().Path("clip" + std::to_string(++clips) + ".avi");
        ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
        // Replaces, and so destroys, the clip of an earlier call.
        clip = std::make_unique<CAVIThread>();
        ASSERT_TRUE(clip->Open(path, FALSE));
        ASSERT_EQ(clip->GetFrameCount(), 90);
    }
    std::unique_ptr<CAVIThread> clip;
    int clips = 0;
};

TEST_F(ClipSearchOverTape, IndexSearchLandsOnRecordingAndTimecodeBreaks)
{
    struct Case {
        const char* name;
        std::vector<std::string> tape;
    };
    // Three recordings of 30 frames: the first a date break (an hour
    // between them, continuous time code), the second a time code jump.
    const Case cases[] = {{"recording time", {"--recordings", "3", "--date-step", "3600"}},
                          {"time code", {"--recordings", "3", "--date-step", "0", "--timecode-jump", "10"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenClip(c.tape);
        // The breaks lie at 30 and 60. Forward from 60 there is none left, so the search ends on
        // the last frame, 89; backward from 29 it ends on 0 for the same reason.
        EXPECT_EQ(Search(true, 0, true), 30);
        EXPECT_EQ(Search(true, 30, true), 60);
        EXPECT_EQ(Search(true, 60, true), 89);
        EXPECT_EQ(Search(true, 89, false), 60);
        EXPECT_EQ(Search(true, 59, false), 30);
        EXPECT_EQ(Search(true, 29, false), 0);
    }
}

// Four pictures over 90 frames last 22.5 frames each, so the changes fall at 22.5, 45 and 67.5,
// and the first whole frames showing them are 23, 45 and 68.
TEST_F(ClipSearchOverTape, SceneSearchLandsOnEachNewPicture)
{
    // Two recordings of two pictures each: new pictures at 23, 45 and 68.
    OpenClip({"--recordings", "2", "--scenes", "2"});
    std::vector<LONG> forward, backward;
    // Each hit is the start of the next search. Unlike the index search, this one returns nothing
    // after the last change instead of the clip's end, which is what stops the loop.
    for (std::optional<LONG> at = 0; (at = Search(false, *at, true));)
        forward.push_back(*at);
    // Starts one frame before the last hit, as the hit itself already begins a picture: from 67
    // the search finds 45. The test for frame 0 ends the loop before *at - 1 could become
    // negative.
    for (std::optional<LONG> at = 89; (at = Search(false, *at - 1, false)) && *at > 0;)
        backward.push_back(*at);
    EXPECT_EQ(forward, (std::vector<LONG>{23, 45, 68}));
    EXPECT_EQ(backward, (std::vector<LONG>{68, 45, 23}));
}

} // namespace

namespace {

class AudioPeaksTest : public mediatest::MediaTest {};

// Checks the peak reader against a tone of known level, then against audio that holds no valid
// sample.
TEST_F(AudioPeaksTest, ATonesFramesReadItsLevel)
{
    auto frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 1), 120000);
    frames.resize(6);
    mediatest::PackTone(frames); // 12000 left at 1 kHz, 9000 right at 1.5 kHz
    // Every frame must give the exact peaks, so the reading can't depend on where in the wave a
    // frame starts.
    for (std::size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(FrameAudioPeaks(frames[f].data(), false), (AudioPeaks{12000, 9000})) << f;
    EXPECT_EQ(LevelSegments(12000), LevelSegments(FrameAudioPeaks(frames[0].data(), false).left));
    // A frame whose audio blocks hold only the invalid sample reads silent.
    mediatest::Frame invalid = frames[0];
    // A DV frame is a row of 80-byte blocks whose first byte holds the section type in its top
    // three bits; 3 is audio. The samples start after 8 bytes of block id and pack, leaving 72
    // bytes or 36 samples of 16 bits, high byte first.
    for (std::size_t at = 0; at + 80 <= invalid.size(); at += 80)
        if ((invalid[at] >> 5) == 3)
            for (std::size_t i = at + 8; i + 1 < at + 80; i += 2)
                invalid[i] = 0x80, invalid[i + 1] = 0x00;
    // Taken as a number, 0x8000 would be -32768, the loudest value possible, so the reader must
    // leave it out to arrive at 0.
    EXPECT_EQ(FrameAudioPeaks(invalid.data(), false), (AudioPeaks{0, 0}));
}

} // namespace
