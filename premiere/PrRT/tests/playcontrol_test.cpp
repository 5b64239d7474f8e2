// The play selectors' speed rules, the current frame's limits and the field
// render pair, without a board.
#include "convertjob.h"
#include "fieldpair.h"
#include "fileclip.h"
#include "playcontrol.h"
#include "prrt_fixture.h"
#include "moduleinstance.h"

#include "platform/window.h"

#include <atomic>

namespace {

using prrttest::ModuleTest;

TEST(SpeedStep, FramesPerStepFromTheSpeedAndTheDirectionOfTheRange)
{
    // The size of the step is the speed over 100, held at 32 (4000 and 3300 both give 32), and its
    // sign comes from the range: 0 to 100 at -300 steps +3. A speed of zero or one that is no
    // multiple of 100 gives 0.
    const struct {
        LONG in, out, speed, step;
    } cases[] = {
        {0, 100, 100, 1},   {0, 100, 200, 2},  {0, 100, -300, 3}, {100, 0, 100, -1}, {100, 0, -200, -2},
        {0, 100, 4000, 32}, {0, 100, 150, 0},  {0, 100, 0, 0},    {0, 100, 50, 0},   {0, 100, 3300, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedStep(c.in, c.out, c.speed), c.step) << c.in << ".." << c.out << " at " << c.speed;
}

class PlayControlTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // The base creates the host and loads the module, so it has to come before the start-up
        // call.
        ModuleTest::SetUp();
        ASSERT_EQ(host->StartUp(), kPlayDone);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the object is closed while the module is still started, and
        // the base drops the host and unloads the module last.
        if (list)
            host->Close(list);
        host->ShutDown();
        ModuleTest::TearDown();
    }
    // The object TearDown closes. A test that closes it itself must open another into it or set it
    // to null, or it would be closed twice.
    void* list = nullptr;
};

TEST_F(PlayControlTest, SpeedsThatAreNoMultipleOfOneHundredAreRefused)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    EXPECT_EQ(host->Play(list, 0, 10, 150), kPlaySpeedNotSupported);
    EXPECT_EQ(host->Play(list, 0, 10, 0), kPlaySpeedNotSupported);
    LONG frame = -1;
    // Starts as true so that the false below can only come from Position.
    bool playing = true;
    host->Position(list, frame, playing);
    EXPECT_FALSE(playing);
}

TEST_F(PlayControlTest, AFilePlayedAloneTakesOnlyNormalSpeedEitherWay)
{
    const std::string path = WriteClip("alone.avi", 20);
    ASSERT_EQ(host->OpenFile(path, &list), kPlayDone);
    // SpeedStep would give both calls a whole step, 2 and -3, so the refusal comes from the object
    // being a single file.
    EXPECT_EQ(host->Play(list, 0, 10, 200), kPlaySpeedNotSupported);
    EXPECT_EQ(host->Play(list, 10, 0, -300), kPlaySpeedNotSupported);
}

TEST_F(PlayControlTest, TheCurrentFrameStaysInsideTheTimelineAndAFile)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    // The pointer the host holds for an open object is the RtCutList itself, which lets the tests
    // look behind the selectors.
    auto& cut = *static_cast<RtCutList*>(list);
    cut.SetCurrent(-5);
    EXPECT_EQ(cut.CurrentFrame(), 0);
    cut.SetCurrent(0x10000000);
    EXPECT_EQ(cut.CurrentFrame(), 0);
    // Nothing has been placed on this timeline, yet 1234 is kept: the limit does not depend on the
    // length of its content.
    cut.SetCurrent(1234);
    EXPECT_EQ(cut.CurrentFrame(), 1234);
    host->Close(list);

    const std::string path = WriteClip("alone.avi", 20);
    ASSERT_EQ(host->OpenFile(path, &list), kPlayDone);
    auto& file = *static_cast<RtCutList*>(list);
    // Frames count from 0, so the last of a 20-frame clip is 19. A position past the end is pulled
    // back to it, not to 0.
    file.SetCurrent(500);
    EXPECT_EQ(file.CurrentFrame(), 19) << "the end of the file's last frame";
}

TEST(FieldPair, BothHalvesRunForEveryJobAndTheCallerWaitsForThem)
{
    RtFieldPair pair(RtConvertVariant::kPlain);
    struct Count {
        // Atomic because the two fields' halves run on different threads.
        std::atomic<int> calls[2]{};
    } count;
    for (int job = 0; job < 50; ++job)
        pair.Run(
            kFieldBlend,
            [](void* a, int field) {
                auto& c = *static_cast<Count*>(a);
                // Field 0 is held back so that the halves finish at different times. If Run
                // returned after the quicker one, the count read after the last job could still be
                // 49.
                std::this_thread::sleep_for(std::chrono::microseconds(field == 0 ? 200 : 0));
                ++c.calls[field];
            },
            &count);
    // Read straight after the last Run, with no further wait: its return has to mean that both
    // halves are done.
    EXPECT_EQ(count.calls[0].load(), 50);
    EXPECT_EQ(count.calls[1].load(), 50);
}

TEST(FieldPair, TheFieldFilterOnTheTwoThreadsEqualsItDoneInTurn)
{
    constexpr LONG width = 8, height = 6, line = width * 2;
    std::vector<BYTE> src(line * height), threaded(src.size()), inTurn(src.size());
    // 37 is odd, so the values repeat only after 256 bytes and all 96 bytes here differ; a row
    // taken from the wrong place changes the result.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i * 37 + 11);
    RtFieldPair pair(RtConvertVariant::kPlain);
    // Both halves get the same source and target. The result matches the one done in turn only if
    // neither field depends on what the other has already written.
    struct Job {
        const BYTE* src;
        BYTE* dst;
    } job{src.data(), threaded.data()};
    pair.Run(
        kFieldObject,
        [](void* a, int field) {
            auto& j = *static_cast<Job*>(a);
            FilterFieldPlain(field, j.src, j.dst, line, height);
        },
        &job);
    // Both targets start zeroed, so a byte that neither field writes compares equal as well.
    FilterFieldPlain(0, src.data(), inTurn.data(), line, height);
    FilterFieldPlain(1, src.data(), inTurn.data(), line, height);
    EXPECT_EQ(threaded, inTurn);
}

} // namespace

TEST(WatchDvFormat, OnlyAPalBoardTurningToOrFromDvcproChangesThePlaceholders)
{
    // Format 2 is the one that counts: on PAL a change to it or away from it matters, while 0 to 1
    // and 2 to 2 do not. With pal false, no change in the table matters.
    const struct {
        int last, now;
        BOOL pal, matters;
    } cases[] = {
        {0, 2, TRUE, TRUE},  {2, 1, TRUE, TRUE},   {2, 2, TRUE, FALSE},
        {0, 1, TRUE, FALSE}, {0, 2, FALSE, FALSE}, {2, 0, FALSE, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DvFormatChangeMatters(c.last, c.now, c.pal), c.matters)
            << c.last << " to " << c.now << (c.pal ? " on PAL" : " on NTSC");
}

TEST_F(PlayControlTest, AFrameOfTheHostsOwnIsShownOnTheBoardOnlyAtTheBoardsSize)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    auto& cut = *static_cast<RtCutList*>(list);
    const auto* still = static_cast<const BYTE*>(cut.Device()->GetStillBuffer());
    // A copy, since still points into the device's live buffer and would show any change on both
    // sides of the comparison.
    const std::vector<BYTE> before(still, still + 720 * 480 * 2);

    HostFrame narrow = host->NewFrame(704, 480);
    EXPECT_EQ(host->ShowFrame(list, narrow), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), still)) << "nothing shown";

    HostFrame frame = host->NewFrame(720, 480);
    // The host hands its pixels out as const; the cast lets the test fill the frame in place
    // before it is shown.
    auto& pixels = const_cast<std::vector<BYTE>&>(host->Pixels(frame));
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 40, pixels[i + 1] = 200, pixels[i + 2] = 90, pixels[i + 3] = 255;
    EXPECT_EQ(host->ShowFrame(list, frame), kPlayFrameShown);
    std::vector<BYTE> expected(720 * 480 * 2);
    // The expected picture goes through the module's own converter, one field per call, with the
    // variant chosen for the CPU the module found, so that the comparison can be exact.
    const FrameConvertJob job{pixels.data(), 720, 480, expected.data(), 720, 480, kConvertToYuy2};
    ConvertField(job, 0, ConvertVariantFor(RtInstance().Cpu()));
    ConvertField(job, 1, ConvertVariantFor(RtInstance().Cpu()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), still)) << "the host's frame in the board's picture";
}

TEST_F(PlayControlTest, TheOutputSizeIsTheBoardsAndModeThreeFollowsTheHostsPosition)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    auto& cut = *static_cast<RtCutList*>(list);
    // Set before the first call, so the current frame staying at 0 there shows that mode 0 does
    // not read the host's position.
    host->currentPosition = 33;
    LONG width = 0, height = 0;
    ASSERT_EQ(host->OutputSize(list, 0, width, height), kPlayDone);
    EXPECT_EQ(std::pair(width, height), std::pair(720, 480));
    EXPECT_EQ(cut.CurrentFrame(), 0);
    ASSERT_EQ(host->OutputSize(list, 3, width, height), kPlayDone);
    EXPECT_EQ(cut.CurrentFrame(), 33);
    host->currentPosition = -1;
    ASSERT_EQ(host->OutputSize(list, 3, width, height), kPlayDone);
    EXPECT_EQ(cut.CurrentFrame(), 33) << "a host without a position changes nothing";
}

TEST_F(PlayControlTest, ThePreviewWindowIsTheHostsAndTheNextTimelineOpensInIt)
{
    const HWND window = RegisterWindow("PreviewTest", "preview", [](HWND, UINT, WPARAM, LPARAM) { return 0; });
    ASSERT_NE(window, 0u);
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    EXPECT_EQ(static_cast<RtCutList*>(list)->Window(), 0u);
    // A handle that names no window is still answered with kPlayDone; it just isn't taken over, so
    // the result code alone doesn't tell.
    ASSERT_EQ(host->SetPreviewWindow(list, 0x7FFFFFF0, 0, 0, 320, 240), kPlayDone);
    EXPECT_EQ(static_cast<RtCutList*>(list)->Window(), 0u) << "no such window";
    ASSERT_EQ(host->SetPreviewWindow(list, window, 10, 20, 320, 240), kPlayDone);
    EXPECT_EQ(static_cast<RtCutList*>(list)->Window(), window);
    EXPECT_EQ(host->Redraw(list), kPlayDone);
    host->Close(list);
    // The first object is closed by now, so the window the new one starts with must have been kept
    // outside the cut list.
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    EXPECT_EQ(static_cast<RtCutList*>(list)->Window(), window);
    DestroyWindow(window);
}

// Where the board's still of a segment is not ready (an offline clip), a
// 5.x editor shows its own picture through its display function; a 6.0
// editor, and any editor over a ready segment, sees the board's preview.
TEST_F(PlayControlTest, AFiveHostShowsItsOwnPictureWhereTheStillIsNotReady)
{
    const HWND window = RegisterWindow("PreviewTest", "preview", [](HWND, UINT, WPARAM, LPARAM) { return 0; });
    ASSERT_NE(window, 0u);
    const std::string ready = WriteClip("ready.avi", 10);
    struct Case {
        const char* name;
        // The host's interface version: 1, 2 and 3 stand for 5.0, 5.1 and 6.0.
        LONG version;
        bool offline;
        bool hostShows;
    };
    const Case cases[] = {
        {"5.0 offline", 1, true, true},
        {"5.1 offline", 2, true, true},
        {"5.1 ready", 2, false, false},
        {"6.0 offline", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the timeline is opened, so the whole life of the object runs under one
        // version.
        host->SetVersion(c.version);
        ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
        ASSERT_EQ(host->SetPreviewWindow(list, window, 10, 20, 320, 240), kPlayDone);
        // The offline clip names a file that is never written. Both kinds of segment cover frames
        // 0 to 9, so frame 4 lies inside.
        auto segment = host->ClipSegment(0, 9, c.offline ? Folders().Path("offline.avi") : ready, 0);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        // Checks the premise first: the segment is not ready in exactly the offline cases.
        ASSERT_EQ(static_cast<RtCutList*>(list)->FindSegment(4)->GetRootStatus() != kRtReady, c.offline);
        // Drops calls made while opening and placing, so that what is counted below comes from
        // GoTo alone.
        host->displayCalls.clear();
        ASSERT_EQ(host->GoTo(list, 4), kPlayDone);
        if (!c.hostShows) {
            EXPECT_TRUE(host->displayCalls.empty());
        } else {
            ASSERT_EQ(host->displayCalls.size(), 1u);
            const PremiereHost::DisplayCall& call = host->displayCalls[0];
            EXPECT_EQ(call.clipReference, reinterpret_cast<void*>(PremiereHost::kTimelineReference));
            // The host is given time in its own units, not frames: frame 4 is four times the
            // length of one frame.
            EXPECT_EQ(call.time, 4 * host->TimeUnit());
            EXPECT_EQ(call.record.window, static_cast<DWORD>(window));
            EXPECT_EQ(std::vector<LONG>({call.record.left, call.record.top, call.record.width, call.record.height}),
                      std::vector<LONG>({10, 20, 320, 240}));
        }
        host->Close(list);
        // The last round leaves nothing open, so TearDown must find null. After a failed assertion
        // list is still set, and TearDown closes it.
        list = nullptr;
    }
    DestroyWindow(window);
}

TEST_F(PlayControlTest, TheOutputSwitchShowsTheFirstObjectOnlyWhileNoneIsShown)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    void* second = nullptr;
    ASSERT_EQ(host->OpenTimeline(&second), kPlayDone);
    // Switches the first object off, so that no object is shown when the switching on is tested.
    ASSERT_EQ(host->OutputOn(list, false), kPlayDone);
    EXPECT_FALSE(static_cast<RtCutList*>(list)->DisplayFlag());
    ASSERT_EQ(host->OutputOn(list, true), kPlayDone);
    EXPECT_TRUE(static_cast<RtCutList*>(list)->DisplayFlag());
    // The refusal isn't reported: the call returns kPlayDone and just the flag tells that the
    // second object was not shown.
    ASSERT_EQ(host->OutputOn(second, true), kPlayDone);
    EXPECT_FALSE(static_cast<RtCutList*>(second)->DisplayFlag()) << "another object is shown already";
    // TearDown knows only list, so the second object is closed here.
    host->Close(second);
}
