// KoVideo's play-list engine on a private board service: a play list of
// three clip ranges recorded to tape with sync rec lands there frame for
// frame in order with each clip's audio unbroken; repeat, pause and resume,
// a range under five frames and an empty list behave as the player should.
#include "kovideo/playlistengine.h"

#include "avitest.h"
#include "decktest.h"

#include "media/dvaudio.h"
#include "media/dvglobals.h"
#include "platform/window.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kovideo::CPlayListEngine;
using mediatest::Frame;

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC

struct Pair {
    std::int16_t left, right;
    bool operator==(const Pair&) const = default;
};
// Each clip's audio is one constant pair, so that a join shows in the sound.
constexpr Pair kAudio[3] = {{1000, -1000}, {2000, 500}, {-1500, 2500}};

// One range of the play list: clip, in, out.
struct Range {
    int clip;
    DWORD in, out;
};
const Range kList[] = {{0, 5, 14}, {1, 20, 31}, {2, 0, 7}};
constexpr LONG kListFrames = 10 + 12 + 8;

class PlayListOutputTest : public mediatest::DeckTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        DeckTest::SetUp();
        // Every source frame gets its number burnt in and its clip's audio.
        source = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 5), kFrameSize);
        ASSERT_GE(source.size(), 120u);
        for (std::size_t n = 0; n < 120; ++n)
            ASSERT_TRUE(mediatest::StampNtscFrame(source[n], n, kAudio[n / 40].left, kAudio[n / 40].right));
        for (int c = 0; c < 3; ++c) {
            clips[c] = Folders().Path("clip" + std::to_string(c) + ".avi");
            ASSERT_NE(mediatest::WriteClipFile(clips[c], {source.begin() + 40 * c, source.begin() + 40 * (c + 1)}), 0u);
        }
    }

    void Load(CPlayListEngine& engine, const std::vector<Range>& list)
    {
        for (const Range& r : list)
            ASSERT_TRUE(engine.LoadMainEntry(clips[r.clip], r.in, r.out, FALSE));
        SetOutputAudioMode(48000);
        engine.SetCurrentFrame(0);
    }

    // A play job started towards a window of the test's own; ended tells
    // when its end message came.
    HWND StartPlay(CPlayListEngine& engine)
    {
        const HWND window =
            RegisterWindow("PlayListOutput", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                ended = ended || (message == WM_COMMAND && wParam == kPlayEndedCommand);
                return 0;
            });
        ended = false;
        EXPECT_TRUE(engine.StartJob(kJobPlay, "", 0, window));
        return window;
    }

    std::vector<Frame> source;
    std::string clips[3];
    bool ended = false;
};

TEST_F(PlayListOutputTest, SyncRecPutsExactlyTheRangesOnTapeInOrder)
{
    mediatest::MakeTape(TapePath(), false, 12);
    StartBoard();
    // The deck takes a moment to go from RECORD PAUSE to RECORD.
    ASSERT_TRUE(KdvSetAdjustment(270, 10));
    CPlayListEngine engine;
    Load(engine, {std::begin(kList), std::end(kList)});
    ASSERT_EQ(engine.GetFrameCount(), kListFrames);
    std::vector<std::vector<BYTE>> expected;
    std::vector<Pair> sound;
    for (const Range& r : kList)
        for (DWORD n = r.in; n <= r.out; ++n) {
            expected.push_back(mediatest::NtscVideoPayload(source[40 * static_cast<std::size_t>(r.clip) + n]));
            sound.push_back(kAudio[r.clip]);
        }

    engine.SetSyncRec(TRUE);
    ASSERT_TRUE(RunJob(engine, kJobPlay, "", 120s));
    EXPECT_EQ(engine.GetCurrentFrame(), kListFrames - 1);
    EXPECT_FALSE(engine.GetSyncRec());
    ASSERT_TRUE(KdvDeckControl(130));
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 2; }, 60s));
    engine.StopOutput(FALSE, 0);
    VPClose();
    opened = false;
    ASSERT_TRUE(service->Stop());

    const std::vector<Frame> tape = mediatest::ReadFrames(service->TapePath(), kFrameSize);
    std::size_t start = 0;
    while (start + 1 < tape.size() && (mediatest::NtscVideoPayload(tape[start]) != expected[0] ||
                                       mediatest::NtscVideoPayload(tape[start + 1]) != expected[1]))
        ++start;
    ASSERT_LE(start + kListFrames, tape.size()) << "the deck did not record the list from its first frame";
    for (std::size_t f = 0; f < expected.size(); ++f) {
        const Frame& recorded = tape[start + f];
        EXPECT_TRUE(mediatest::NtscVideoPayload(recorded) == expected[f]) << "frame " << f;
        std::int16_t samples[2 * kMaxFrameSamples];
        LONG rate = 0;
        const LONG pairs = GetFrameAudio(recorded.data(), samples, &rate) / 4;
        EXPECT_EQ(rate, 48000) << f;
        ASSERT_GE(pairs, 1600) << f;
        LONG same = 0;
        while (same < pairs && Pair{samples[2 * same], samples[2 * same + 1]} == sound[f])
            ++same;
        EXPECT_EQ(same, pairs) << "frame " << f << ": the clip's sound broke at pair " << same;
    }
    // Nothing of the list follows its last frame.
    if (start + kListFrames < tape.size()) {
        EXPECT_FALSE(mediatest::NtscVideoPayload(tape[start + kListFrames]) ==
                     mediatest::NtscVideoPayload(source[80 + 8]));
    }
}

TEST_F(PlayListOutputTest, AnEmptyListEndsAtOnceAndAShortRangeEndsOnItsLastFrame)
{
    StartBoard();
    CPlayListEngine empty;
    ASSERT_TRUE(RunJob(empty, kJobPlay, "", 10s));
    EXPECT_EQ(KdvGetDriverState(), 0u) << "an empty list began an output";

    // Three frames: fewer than the five preloaded; the player shows them,
    // holds the last one and stops by itself.
    CPlayListEngine engine;
    Load(engine, {{1, 3, 5}});
    ASSERT_TRUE(RunJob(engine, kJobPlay, "", 30s));
    EXPECT_EQ(engine.GetCurrentFrame(), 2);
    EXPECT_EQ(KdvGetActualDriverState(), 514u) << "the output is held on the last frame";
    engine.StopOutput(FALSE, 0);
}

// After an earlier output the board reports the position before 0 until the
// first frame shows; the play must not take that for a board far ahead.
TEST_F(PlayListOutputTest, RepeatPlaysOnPauseHoldsAndResumeGoesOn)
{
    StartBoard();
    CPlayListEngine engine;
    Load(engine, {{0, 0, 9}, {2, 0, 4}});
    engine.SetRepeat(TRUE);
    const HWND window = StartPlay(engine);
    // A failed check must not leave the play running for ever.
    const std::unique_ptr<CPlayListEngine, void (*)(CPlayListEngine*)> stopper(&engine, [](CPlayListEngine* e) {
        e->Stop();
        mediatest::WaitDispatching([e] { return !e->IsBusy(); }, 10s);
    });
    // With repeat the list starts again from its first frame after its last.
    LONG highest = 0;
    bool wrapped = false;
    ASSERT_TRUE(mediatest::WaitDispatching(
        [&] {
            const LONG shown = engine.GetDisplayFrame();
            wrapped = wrapped || (highest >= 13 && shown < 5);
            highest = std::max(highest, shown);
            return wrapped;
        },
        30s))
        << "highest " << highest << ", ended " << ended << ", state " << engine.GetState();
    EXPECT_FALSE(ended);

    engine.TogglePause();
    ASSERT_TRUE(mediatest::WaitDispatching([] { return KdvGetActualDriverState() == 514; }, 5s));
    // The frame on its way when the pause came is still sent, and counted
    // when the board's interrupt is served: late, on a loaded machine, so
    // after the pause shows. Then the board holds.
    const DWORD held = KdvGetPlaybackFrame();
    mediatest::WaitDispatching([] { return false; }, 400ms);
    EXPECT_LE(KdvGetPlaybackFrame(), held + 1) << "the board moved on while paused";
    engine.TogglePause();
    ASSERT_TRUE(mediatest::WaitDispatching([&] { return KdvGetPlaybackFrame() > held + 5; }, 5s));
    EXPECT_FALSE(ended);

    engine.Stop();
    ASSERT_TRUE(mediatest::WaitDispatching([&] { return ended; }, 10s));
    DestroyWindow(window);
    engine.StopOutput(FALSE, 0);
}

} // namespace
