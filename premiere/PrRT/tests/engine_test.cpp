// The playback engine through the editor's stand-in on the simulated board:
// a timeline of three DV clips played while the deck records the board's
// output, or through the device's output to tape, leaves the timeline's own
// DV frames (their video byte for byte) and the editor's audio on the tape,
// the output pictures decoded whole, or at half size while the board
// records to tape itself; seeks and steps show stills.
#include "engine_fixture.h"
#include "enginestate.h"
#include "fileclip.h"
#include "moduleinstance.h"
#include "placeholder.h"
#include "rtsegment.h"

#include <functional>
#include <utility>

namespace {

using namespace prrtenginetest;

constexpr DWORD kTapeOutputArmed = 5132;

// Every video block of two NTSC frames alike (the board rewrites the
// headers, subcode, auxiliary data and audio).
bool SameVideoBlocks(const Frame& a, const Frame& b)
{
    for (std::size_t seq = 0; seq < 10; ++seq)
        for (std::size_t block = 6; block < 150; ++block) {
            if ((block - 6) % 16 == 0)
                continue; // an audio block
            const std::size_t at = (seq * 150 + block) * 80 + 3;
            if (std::memcmp(a.data() + at, b.data() + at, 77) != 0)
                return false;
        }
    return true;
}

// The picture the range's last frame was decoded into on the decoder thread
// (the board's output picture of that frame), against ffmpeg's decode of
// the last clip's last frame: whole, or at half size (area-averaged, within
// 3 per byte) in the picture's top-left quarter, its lines a frame's line
// apart.
void ExpectLastPicture(RtCutList& list, const std::string& clip, LONG last, bool halfSize)
{
    RtSegment* segment = list.FindSegment(last);
    ASSERT_TRUE(segment && segment->streams[0]);
    const BYTE* picture = segment->streams[0]->Picture();
    ASSERT_TRUE(picture);
    const std::size_t line = 720 * 2;
    if (!halfSize) {
        EXPECT_TRUE(std::equal(picture, picture + line * 480, FfmpegPictures(clip).back().begin()));
        return;
    }
    const std::string raw = clip + ".half.yuy2";
    ASSERT_EQ(
        mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-c:v", "dvvideo", "-i", clip, "-map", "0:v", "-vf",
                                  "scale=360:240:flags=area", "-pix_fmt", "yuyv422", "-f", "rawvideo", raw}),
        0);
    const Frame half = mediatest::ReadFrames(raw, line / 2 * 240).back();
    int worst = 0;
    for (std::size_t y = 0; y < 240; ++y)
        for (std::size_t x = 0; x < line / 2; ++x)
            worst = std::max(worst, std::abs(picture[y * line + x] - half[y * line / 2 + x]));
    EXPECT_LE(worst, 3);
    // Only the quarter was written: the full-size decode's lines do not
    // reach past it.
    const Frame whole = FfmpegPictures(clip).back();
    EXPECT_FALSE(std::equal(picture + line * 240, picture + line * 480, whole.begin() + line * 240));
}

TEST_F(EngineTest, AThreeClipTimelineReachesTheDeckAsItsSourceFramesWithItsAudio)
{
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{40, 12}, {0, 15}, {80, 13}}));
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_NO_FATAL_FAILURE(Deck(133, 5)); // the deck records the board's output
    const LONG last = static_cast<LONG>(expected.size()) - 1;
    ASSERT_EQ(host->Play(list, 0, last), kPlayDone);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopNone);
    ExpectLastPicture(*static_cast<RtCutList*>(list), paths.back(), last, false);
    ASSERT_EQ(host->Stop(list), kPlayDone);
    // The board holds the last frame: the deck records it before it stops.
    const auto recorded = [&](const Frame& frame) {
        const std::vector<Frame> tape = ReadTape();
        return std::any_of(tape.begin(), tape.end(), [&](const Frame& f) { return SameVideoBlocks(f, frame); });
    };
    EXPECT_TRUE(kova::test::WaitUntil([&] { return recorded(expected.back()); }, 10s));
    ASSERT_NO_FATAL_FAILURE(Deck(130, 2));
    EXPECT_TRUE(TakeDialogs().empty());
    LONG frame = -1;
    bool playing = true;
    host->Position(list, frame, playing);
    EXPECT_EQ(frame, last);
    EXPECT_FALSE(playing);

    // Each timeline frame on the tape in order, followed by the next one or
    // by itself held.
    const std::vector<Frame> tape = ReadTape();
    std::vector<long> at(expected.size(), -1);
    for (std::size_t n = 0, from = 0; n < expected.size(); ++n) {
        for (std::size_t i = from; i < tape.size() && at[n] < 0; ++i)
            if (SameVideoBlocks(tape[i], expected[n]))
                at[n] = static_cast<long>(i);
        ASSERT_GE(at[n], 0) << "timeline frame " << n << " is not on the tape";
        from = static_cast<std::size_t>(at[n]) + 1;
    }
    for (std::size_t n = 0; n + 1 < expected.size(); ++n)
        for (long i = at[n] + 1; i < at[n + 1]; ++i)
            ASSERT_TRUE(SameVideoBlocks(tape[i], expected[n])) << "tape frame " << i;

    ExpectTimelineAudio(tape, at);
}

// Output to tape armed by the deck dialog while the timeline is already on
// the board: the pass writes the timeline's DV frames into the device's DV
// ring, the device library records them to tape, and the pass ends when
// the recording window has passed.
TEST_F(EngineTest, TapeOutputArmedWhileShownRecordsTheTimeline)
{
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{40, 12}, {0, 15}, {80, 13}}));
    ASSERT_NO_FATAL_FAILURE(Show());
    // Recording starts with the material and pauses a few frames after its
    // end, so that the last frame is on the tape whole.
    const auto set = Core<BOOL (*)(DWORD, LONG)>("KdvSetAdjustment");
    ASSERT_TRUE(set(270, 0));
    ASSERT_TRUE(set(271, 3));
    ASSERT_NO_FATAL_FAILURE(Deck(130, 2));
    SetCommonWord(kTapeOutputArmed, 1);
    const LONG last = static_cast<LONG>(expected.size()) - 1;
    ASSERT_EQ(host->Play(list, 0, last), kPlayDone);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopNone);
    // The KOVA board sends the DV frames to tape itself: its pictures are
    // decoded at half size.
    ASSERT_TRUE(RtInstance().Engine().Running()->caps & 1);
    ExpectLastPicture(*static_cast<RtCutList*>(list), paths.back(), last, true);
    ASSERT_EQ(host->Stop(list), kPlayDone);
    EXPECT_TRUE(TakeDialogs().empty());
    LONG frame = -1;
    bool playing = true;
    host->Position(list, frame, playing);
    EXPECT_EQ(frame, last);
    EXPECT_EQ(Common(kTapeOutputArmed), 0u) << "the run's stop disarms the output";

    // The timeline's frames on the tape, one after another, after the
    // silent copy of the first one that the recording starts on.
    const std::vector<Frame> tape = ReadTape();
    long first = -1;
    for (std::size_t i = 0; i < tape.size() && first < 0; ++i)
        if (SameVideoBlocks(tape[i], expected[0]))
            first = static_cast<long>(i);
    ASSERT_GE(first, 0) << "the timeline's first frame is not on the tape";
    ASSERT_LT(first + 1, tape.size());
    EXPECT_TRUE(SameVideoBlocks(tape[first + 1], expected[0]));
    ++first;
    std::vector<long> at;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        ASSERT_LT(first + n, tape.size());
        ASSERT_TRUE(SameVideoBlocks(tape[first + n], expected[n])) << "timeline frame " << n;
        at.push_back(first + static_cast<long>(n));
    }
    ExpectTimelineAudio(tape, at);
}

// Closing the timeline while it goes to tape stops its pass first: the
// board's device goes with the closed list, and a timeline opened next
// plays to its end.
TEST_F(EngineTest, ClosingATimelineThatGoesToTapeStopsItsPassFirst)
{
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{0, 30}, {30, 30}, {60, 30}}));
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_NO_FATAL_FAILURE(Deck(130, 2));
    SetCommonWord(kTapeOutputArmed, 1);
    ASSERT_EQ(host->Play(list, 0, 89), kPlayDone);
    ASSERT_TRUE(WaitPlayingAt(10));
    ASSERT_EQ(host->Close(std::exchange(list, nullptr)), kPlayDone);

    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    ASSERT_EQ(host->Place(list, *segments[0]), kPlayDone);
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(host->Play(list, 0, 29), kPlayDone);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopNone);
    ExpectLastPicture(*static_cast<RtCutList*>(list), paths[0], 29, false);
    ASSERT_EQ(host->Stop(list), kPlayDone);
    EXPECT_TRUE(TakeDialogs().empty());
}

// A reader held back by the bus band control (milliseconds after a frame
// read while the output queue grows: once the output has filled, 2.5 s
// against the 1.6 s of the three banks still prefetched) lets the output
// run dry. With stop-at-frame-drop on the pass stops and says why; with it
// off the pass plays on and the segment that ran dry is marked as needing
// rendering.
TEST_F(EngineTest, AThrottledReaderRunsTheOutputDry)
{
    ASSERT_TRUE(WritePrivateProfileString("Premiere", "PCIBusBandControl", "2500", "tirvane.ini"));
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{0, 40}, {40, 40}, {80, 40}}));
    const LONG last = static_cast<LONG>(expected.size()) - 1;
    struct Case {
        DWORD stopAtFrameDrop;
        LONG reason;
        bool plays;
    } const cases[] = {{1, kStopFrameDrop, false}, {0, kStopNone, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAtFrameDrop);
        RtPrefs prefs;
        prefs.tagged = TRUE;
        prefs.stopAtFrameDrop = c.stopAtFrameDrop;
        ASSERT_TRUE(RtInstance().AdoptPrefs(EncodePrefs(prefs).data()));
        ASSERT_NO_FATAL_FAILURE(Show());
        ASSERT_EQ(host->Play(list, 0, last), kPlayDone);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(RtInstance().Engine().StopReason(), c.reason);
        LONG frame = -1;
        bool playing = true;
        host->Position(list, frame, playing);
        EXPECT_EQ(frame == last, c.plays) << "stopped at " << frame;
        ASSERT_EQ(host->Stop(list), kPlayDone);
        const auto dialogs = TakeDialogs();
        if (c.reason == kStopFrameDrop) {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].text, "Stop playback. Frame drop has occured.");
            EXPECT_EQ(dialogs[0].flags & 0xF0u, UINT(MB_ICONINFORMATION));
        } else {
            EXPECT_TRUE(dialogs.empty());
            // The segment's real-time mark (on this board the host's own
            // query follows the DV pass-through alone).
            auto& cutList = *static_cast<RtCutList*>(list);
            EXPECT_EQ(cutList.FindSegment(64)->states[1], 1) << "the segment that ran dry";
            EXPECT_NE(cutList.FindSegment(10)->states[1], 1);
        }
    }
}

// An edit of the timeline while it plays (a clip taken out, or one placed
// over another) stops the pass first, as the editor's stop would: the
// render thread reads no segment the edit destroyed, and the edited
// timeline then plays to its end.
TEST_F(EngineTest, AnEditWhileTheTimelinePlaysStopsThePassFirst)
{
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{0, 30}, {30, 30}, {60, 30}}));
    ASSERT_NO_FATAL_FAILURE(Show());
    struct Case {
        const char* name;
        std::function<LONG()> edit;
        std::size_t lastClip; // the clip whose last frame ends the edited timeline
    };
    const Case cases[] = {
        {"remove", [&] { return host->Remove(list, 30, 59); }, 2},
        {"overwrite", [&] { return host->Place(list, *host->ClipSegment(30, 59, paths[1], 0)); }, 1},
    };
    LONG last = static_cast<LONG>(expected.size()) - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host->Play(list, 0, last), kPlayDone);
        ASSERT_TRUE(WaitPlayingAt(10));
        ASSERT_EQ(c.edit(), kPlayDone);
        LONG frame = 0;
        bool playing = true;
        host->Position(list, frame, playing);
        EXPECT_FALSE(playing);
        ASSERT_EQ(host->Stop(list), kPlayDone);

        last = 59;
        ASSERT_EQ(host->Play(list, 0, last), kPlayDone);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(RtInstance().Engine().StopReason(), kStopNone);
        ExpectLastPicture(*static_cast<RtCutList*>(list), paths[c.lastClip], last, false);
        ASSERT_EQ(host->Stop(list), kPlayDone);
    }
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(EngineTest, SeeksAndStepsShowStillsWithoutAPass)
{
    ASSERT_NO_FATAL_FAILURE(BuildTimeline({{40, 12}, {0, 15}, {80, 13}}));
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(host->GoTo(list, 20), kPlayDone);
    LONG frame = -1;
    bool playing = true;
    host->Position(list, frame, playing);
    EXPECT_EQ(frame, 20);
    EXPECT_FALSE(playing);
    LONG reached = -1;
    ASSERT_EQ(host->Step(list, -3, &reached), kPlayDone);
    EXPECT_EQ(reached, 17);
    ASSERT_EQ(host->Step(list, 5, &reached), kPlayDone);
    EXPECT_EQ(reached, 22);
    EXPECT_FALSE(RtInstance().Engine().PassRunning());
    EXPECT_EQ(RtInstance().Engine().RenderState(), kThreadStop);
    EXPECT_TRUE(TakeDialogs().empty());
}

// A PAL board whose DV format turns to DVCPRO and back while a timeline is
// shown: the placeholder frames are encoded anew each time; a 6.0 editor
// re-evaluates its whole timeline and is told once that it must rebuild it.
class PalEngineTest : public EngineTest {
protected:
    PalEngineTest() { standard = "pal"; }
};

TEST_F(PalEngineTest, ADvFormatChangeReencodesThePlaceholdersAndAsksOnceForARebuild)
{
    host->SetVersion(3);
    host->UsePal();
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    ASSERT_NO_FATAL_FAILURE(Show());
    const auto setAdjustment = Core<BOOL (*)(DWORD, LONG)>("KdvSetAdjustment");
    const auto getAdjustment = Core<LONG (*)(DWORD)>("KdvGetAdjustment");
    constexpr DWORD kDvFormat = 264;
    constexpr LONG kDvcpro = 258;
    const LONG initial = getAdjustment(kDvFormat);
    ASSERT_NE(initial, kDvcpro);
    std::vector<BYTE> error(144000);
    ASSERT_EQ(RtInstance().Geometry().dvFrameSize, error.size());
    RtInstance().Placeholders().CopyErrorDv(error.data(), error.size());
    const std::vector<BYTE> asBefore = error;
    TakeDialogs();

    struct Step {
        const char* name;
        LONG format;
        bool dvcproFrames;
        std::size_t messages;
        std::size_t invalidations;
    };
    const Step steps[] = {
        {"to DVCPRO", kDvcpro, true, 1, 1},
        {"unchanged", kDvcpro, true, 0, 0},
        {"back", initial, false, 0, 1}, // told once only
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host->invalidated.clear();
        ASSERT_TRUE(setAdjustment(kDvFormat, step.format));
        ASSERT_EQ(host->Update(list), kPlayDone);
        RtInstance().Placeholders().CopyErrorDv(error.data(), error.size());
        EXPECT_EQ(error != asBefore, step.dvcproFrames);
        const std::vector<DialogRecord> dialogs = TakeDialogs();
        ASSERT_EQ(dialogs.size(), step.messages);
        if (step.messages) {
            EXPECT_NE(dialogs[0].text.find("timelie needs to be rebuilt"), std::string::npos) << dialogs[0].text;
        }
        ASSERT_EQ(host->invalidated.size(), step.invalidations);
        if (step.invalidations) {
            EXPECT_EQ(host->invalidated[0], (std::pair<LONG, LONG>(0, 0x0FFFFFFF)));
        }
    }
}

// The module let go and loaded again in one process starts as its first
// load did: the frame a PAL board's engine set is gone with the module.
TEST_F(PalEngineTest, ALoadAfterAnUnloadStartsAsTheFirstLoadDid)
{
    const auto frame = [&] {
        HostRectRecord rect{};
        EXPECT_EQ(host->Call(4, nullptr, &rect), kPlayDone);
        return std::pair{rect.right, rect.bottom};
    };
    const auto first = frame();
    EXPECT_EQ(first, (std::pair<LONG, LONG>(720, 480))) << "before the first engine";
    host->UsePal();
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(frame(), (std::pair<LONG, LONG>(720, 576)));
    host->Close(list);
    list = nullptr;
    host->ShutDown();
    host.reset();
    RtModuleUnload();

    RtModuleLoad(ProgramFolder());
    host = std::make_unique<PremiereHost>(&RtPlayEntry);
    ASSERT_EQ(host->StartUp(), kPlayDone);
    EXPECT_EQ(frame(), first);
}

} // namespace
