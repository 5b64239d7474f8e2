// The common memory's layout, the sibling link's job records and the board
// wait, without a display or a board.
#include "suite/boardwait.h"
#include "suite/commonmem.h"
#include "suite/releaseretry.h"
#include "suite/siblinglink.h"

#include "platform/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace koedit;

namespace {

struct Block {
    alignas(4) BYTE bytes[KOVA_COMMON_MEM_SIZE] = {};
    CommonMem memory{bytes};
    DWORD At(std::size_t offset) const
    {
        DWORD v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
};

TEST(CommonMem, FieldsLieAtTheirOffsetsLittleEndian)
{
    Block b;
    LinkRecord r;
    r.editor = 0x11223344;
    r.clipType = kClipExAudio1;
    r.clipIndex = 7;
    r.state = kRecordStarting;
    r.file = "/clips/a.wav";
    r.in = 10;
    r.out = -1;
    r.changed = 1;
    b.memory.WriteRecord(1, r);
    const std::size_t base = 8 + 276 + 284;
    EXPECT_EQ(b.bytes[base], 0x44);
    EXPECT_EQ(b.At(base + 4), 4u);
    EXPECT_EQ(b.At(base + 8), 7u);
    EXPECT_EQ(b.At(base + 12), 0xFFFFFFFFu);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.bytes + base + 16), "/clips/a.wav");
    EXPECT_EQ(b.At(base + 272), 10u);
    EXPECT_EQ(b.At(base + 276), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(base + 280), 1u);
    const LinkRecord back = b.memory.Record(1);
    EXPECT_EQ(back.file, r.file);
    EXPECT_EQ(back.out, -1);
    EXPECT_FALSE(back.Attached());

    b.memory.SetHeaderClip({std::string(300, 'x'), 5, 9, 77});
    EXPECT_EQ(b.bytes[8 + 4 + 255], 0); // cut so that it stays terminated
    EXPECT_EQ(b.At(8 + 260), 5u);
    EXPECT_EQ(b.memory.TakeHeaderClip().sender, 77u);
    EXPECT_EQ(b.At(8 + 268), 0u);

    EXPECT_EQ(b.memory.AddUser(), 1u);
    EXPECT_EQ(b.memory.AddUser(), 2u);
    b.memory.RemoveUser();
    b.memory.RemoveUser();
    b.memory.RemoveUser();
    EXPECT_EQ(b.At(0), 0u); // never below 0
}

// A launcher that records the start and hands out pids.
struct FakeStarts {
    std::vector<std::vector<std::string>> args;
    std::map<pid_t, bool> ended;
    pid_t next = 1000;
    bool fail = false;

    SiblingLink Link(Block& b, HWND editor)
    {
        return SiblingLink(
            b.memory, editor,
            [this](const std::string& program, const std::vector<std::string>& a) -> pid_t {
                std::vector<std::string> all{program};
                all.insert(all.end(), a.begin(), a.end());
                args.push_back(all);
                if (fail)
                    return -1;
                ended[next] = false;
                return next++;
            },
            [this](pid_t pid) { return ended[pid]; });
    }
};

JobRequest Clip(DWORD type, DWORD index, const char* file, LONG source = -1)
{
    return {type, index, file, 100, 200, source};
}

TEST(SiblingLink, AJobTakesTheFirstFreeRecordAndStartsTheSiblingOnIt)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    b.memory.WriteRecord(0, {0x999, kClipBin, 1, 0x777, "/other.avi", 0, 0, 0}); // another editor's
    b.memory.SetRecordState(0, 0x777);
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi", 150)), JobStart::Started);
    EXPECT_EQ(starts.args.back(), (std::vector<std::string>{"kovideo", "/335", "150"}));
    EXPECT_EQ(b.memory.NextRecordIndex(), 1u);
    const LinkRecord r = b.memory.Record(1);
    EXPECT_EQ(r.state, kRecordStarting);
    EXPECT_EQ(r.editor, 0x500u);
    EXPECT_EQ(r.in, 100);
    // The same clip again while starting: nothing.
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi")), JobStart::StillStarting);
    EXPECT_EQ(starts.args.size(), 1u);
    // Case counts in the file name.
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/A.avi")), JobStart::Started);
    // Attached: the sibling serves it.
    b.memory.SetRecordState(1, 0x600);
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi")), JobStart::AlreadyServed);
    EXPECT_EQ(starts.args.size(), 2u);
}

// The board is given up once the record is taken and before the sibling
// starts, so that the sibling's start lock cannot refuse it; a clip already
// served or still starting starts nothing and leaves the board.
TEST(SiblingLink, TheBoardIsReleasedBeforeTheSiblingStarts)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    std::vector<std::size_t> startsAtRelease;
    const auto release = [&] { startsAtRelease.push_back(starts.args.size()); };
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi"), release), JobStart::Started);
    EXPECT_EQ(startsAtRelease, (std::vector<std::size_t>{0}));
    EXPECT_EQ(starts.args.size(), 1u);
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi"), release), JobStart::StillStarting);
    b.memory.SetRecordState(0, 0x600);
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipMainAV, 3, "/a.avi"), release), JobStart::AlreadyServed);
    EXPECT_EQ(startsAtRelease.size(), 1u);
}

TEST(SiblingLink, SixteenRecordsInUseRefuseASeventeenth)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    for (DWORD i = 0; i < 16; ++i)
        ASSERT_EQ(link.StartJob("koaudio", Clip(kClipExAudio1, i, "/a.wav")), JobStart::Started) << i;
    EXPECT_EQ(link.StartJob("koaudio", Clip(kClipExAudio1, 16, "/a.wav")), JobStart::NoFreeRecord);
    EXPECT_EQ(starts.args.size(), 16u);
    EXPECT_EQ(starts.args.front(), (std::vector<std::string>{"koaudio", "/335"}));
}

TEST(SiblingLink, RecordsOfSiblingsThatNeverAttachAreFreed)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    starts.fail = true;
    EXPECT_EQ(link.StartJob("kovideo", Clip(kClipBin, 1, "/a.avi")), JobStart::StartFailed);
    EXPECT_EQ(b.memory.RecordState(0), 0u);
    starts.fail = false;
    ASSERT_EQ(link.StartJob("kovideo", Clip(kClipBin, 1, "/a.avi")), JobStart::Started);
    ASSERT_EQ(link.StartJob("kovideo", Clip(kClipBin, 2, "/b.avi")), JobStart::Started);
    b.memory.SetRecordState(1, 0x601); // the second attached, then both ended
    starts.ended[1000] = starts.ended[1001] = true;
    link.ReapStarts();
    EXPECT_EQ(b.memory.RecordState(0), 0u);
    EXPECT_EQ(b.memory.RecordState(1), 0x601u); // an attached record is the sibling's to free
}

TEST(SiblingLink, UpdatesApplyOnlyChangedRecordsOfThisEditorOnce)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    b.memory.WriteRecord(0, {0x500, kClipBin, 4, 0x601, "/a.avi", 5, 50, 1});
    b.memory.WriteRecord(1, {0x999, kClipBin, 4, 0x602, "/a.avi", 5, 50, 1});
    b.memory.WriteRecord(2, {0x500, kClipMainAV, 0, kRecordStarting, "/b.avi", 5, 50, 1});
    b.memory.WriteRecord(3, {0x500, kClipMainAV, 1, 0x603, "/c.avi", 7, 70, 0});
    std::vector<LinkRecord> applied;
    EXPECT_EQ(link.ApplyUpdates([&](const LinkRecord& r) { applied.push_back(r); }), 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].clipIndex, 4u);
    EXPECT_EQ(applied[0].out, 50);
    EXPECT_EQ(b.memory.Record(0).changed, 0u);
    EXPECT_EQ(b.memory.Record(1).changed, 1u);
    EXPECT_EQ(link.ApplyUpdates([&](const LinkRecord& r) { applied.push_back(r); }), 0);
}

TEST(SiblingLink, ATrimSentToAHungSiblingReturnsAfterTheTimeOut)
{
    Block b;
    FakeStarts starts;
    SiblingLink link = starts.Link(b, 0x500);
    // A sibling window whose thread never answers.
    HWND hung = 0;
    std::thread sibling([&] {
        hung = RegisterWindow("KovaHungSibling", "hung", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        DestroyWindow(hung);
    });
    while (hung == 0)
        std::this_thread::yield();
    b.memory.WriteRecord(0, {0x500, kClipMainAV, 2, hung, "/a.avi", 5, 50, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.SendTrim(kClipMainAV, 2, "/a.avi", 8, 40, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(b.memory.Record(0).in, 8);
    EXPECT_EQ(b.memory.Record(0).out, 40);
    EXPECT_EQ(b.memory.Record(0).changed, 0u);
    EXPECT_FALSE(link.SendTrim(kClipMainAV, 3, "/a.avi", 8, 40, 200));
    sibling.join();
}

TEST(SiblingLink, CloseAttachedBySelector)
{
    struct Case {
        DWORD selector;
        int closed;
    };
    const Case cases[] = {{0, 4}, {1, 3}, {2, 1}, {4, 1}, {5, 0}};
    for (const Case& c : cases) {
        Block b;
        FakeStarts starts;
        SiblingLink link = starts.Link(b, 0x500);
        const DWORD types[] = {kClipMainAV, kClipBin, kClipInsertAV, kClipExAudio1};
        for (int i = 0; i < 4; ++i)
            b.memory.WriteRecord(i, {0x500, types[i], 0, 0x7000u + i, "/a", 0, 0, 0});
        b.memory.WriteRecord(4, {0x999, kClipMainAV, 0, 0x7100, "/a", 0, 0, 0});
        EXPECT_EQ(link.CloseAttached(c.selector), c.closed) << c.selector;
    }
}

// Records of clips 0..5 of one type (and one of another type and one of
// another editor at index 2, which stay) after a change of the clip list.
TEST(SiblingLink, RecordsFollowTheirClipsThroughRemovalsInsertsAndMoves)
{
    struct Case {
        const char* change;
        std::function<void(SiblingLink&)> apply;
        std::vector<DWORD> indexes; // of the records of clips 0..5
    };
    const Case cases[] = {
        {"remove 2", [](SiblingLink& l) { l.RecordsRemoved(kClipBin, 2); }, {0, 1, 2, 2, 3, 4}},
        {"insert at 2", [](SiblingLink& l) { l.RecordsInserted(kClipBin, 2); }, {0, 1, 3, 4, 5, 6}},
        {"move 0 to 2", [](SiblingLink& l) { l.RecordsMoved(kClipBin, 2, 0); }, {2, 0, 1, 3, 4, 5}},
        // The clip that stood at the new place moves up past the moved one.
        {"move 4 to 1", [](SiblingLink& l) { l.RecordsMoved(kClipBin, 1, 4); }, {0, 2, 3, 4, 1, 5}},
        {"move 1 to 4", [](SiblingLink& l) { l.RecordsMoved(kClipBin, 4, 1); }, {0, 4, 1, 2, 3, 5}},
        {"move 3 to 3", [](SiblingLink& l) { l.RecordsMoved(kClipBin, 3, 3); }, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Block b;
        FakeStarts starts;
        SiblingLink link = starts.Link(b, 0x500);
        for (DWORD i = 0; i < 6; ++i)
            b.memory.WriteRecord(static_cast<int>(i), {0x500, kClipBin, i, 0x7000u + i, "/a", 0, 0, 0});
        b.memory.WriteRecord(6, {0x500, kClipMainAV, 2, 0x7100, "/a", 0, 0, 0});
        b.memory.WriteRecord(7, {0x999, kClipBin, 2, 0x7200, "/a", 0, 0, 0});
        b.memory.WriteRecord(8, {0x500, kClipBin, 2, kRecordStarting, "/a", 0, 0, 0});
        c.apply(link);
        std::vector<DWORD> indexes;
        for (int i = 0; i < 6; ++i)
            indexes.push_back(b.memory.Record(i).clipIndex);
        EXPECT_EQ(indexes, c.indexes) << c.change;
        for (int i = 6; i < 9; ++i)
            EXPECT_EQ(b.memory.Record(i).clipIndex, 2u) << c.change;
    }
}

TEST(BoardWait, TakesTheBoardWhenFreeOrAfterFiveSeconds)
{
    struct Case {
        DWORD users, released;
        int ticksBefore;
        BoardWait::Step step;
    };
    const Case cases[] = {
        {1, 0, 0, BoardWait::Step::Take},      // alone
        {2, 1, 0, BoardWait::Step::Take},      // the other released it
        {2, 0, 0, BoardWait::Step::Wait},      // the other holds it
        {2, 0, 48, BoardWait::Step::Wait},
        {2, 0, 49, BoardWait::Step::TakeLate}, // the 50th tick
    };
    for (const Case& c : cases) {
        BoardWait wait;
        wait.Start();
        for (int i = 0; i < c.ticksBefore; ++i)
            ASSERT_EQ(wait.Tick(2, 0), BoardWait::Step::Wait);
        EXPECT_EQ(wait.Tick(c.users, c.released), c.step) << c.users << " " << c.released << " " << c.ticksBefore;
    }
}

// Taking the board on a tick marks this process the holder, except when it is
// taken late from a holder still running, whose word and flag stay.
TEST(BoardWait, ATickThatTakesTheBoardMarksThisProcessTheHolder)
{
    struct Case {
        const char* what;
        DWORD users;
        int ticksBefore;
        BoardWait::Step step;
        DWORD holderAfter; // 0: this process
        DWORD releasedAfter;
    };
    const DWORD living = static_cast<DWORD>(getppid());
    const Case cases[] = {
        {"alone", 1, 0, BoardWait::Step::Take, 0, 0},
        {"the other holds it", 2, 0, BoardWait::Step::Wait, living, 0},
        {"five seconds passed", 2, 49, BoardWait::Step::TakeLate, living, 0},
    };
    for (const Case& c : cases) {
        Block b;
        b.memory.Store(KOVA_USER_COUNT, c.users);
        b.memory.Store(KOVA_BOARD_HOLDER, living);
        BoardWait wait;
        wait.Start();
        for (int i = 0; i < c.ticksBefore; ++i)
            ASSERT_EQ(wait.TickAndTake(b.memory), BoardWait::Step::Wait) << c.what;
        EXPECT_EQ(wait.TickAndTake(b.memory), c.step) << c.what;
        EXPECT_EQ(b.At(KOVA_BOARD_HOLDER), c.holderAfter ? c.holderAfter : static_cast<DWORD>(getpid())) << c.what;
        EXPECT_EQ(b.At(KOVA_BOARD_RELEASED_FLAG), c.releasedAfter) << c.what;
    }
}

// The board's holder word decides whose release counts: a late release by
// a program whose board another living program has taken since leaves that
// program's hold; a board this process holds is free to its own board wait.
TEST(CommonMem, FreeBoardLeavesTheHoldOfAnotherLivingProgram)
{
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    struct Case {
        const char* holder;
        DWORD pid;
        DWORD releasedBeforeFree; // as the board wait reads it
        DWORD releasedAfterFree;
        DWORD holderAfterFree;
    };
    const DWORD self = static_cast<DWORD>(getpid()), living = static_cast<DWORD>(getppid());
    const Case cases[] = {
        {"none", 0, 0, 1, 0},
        {"this process", self, 1, 1, 0},
        {"a living program", living, 0, 0, living},
        {"an ended program", static_cast<DWORD>(dead), 1, 1, static_cast<DWORD>(dead)},
    };
    for (const Case& c : cases) {
        Block b;
        b.memory.Store(KOVA_USER_COUNT, 2);
        b.memory.Store(KOVA_BOARD_HOLDER, c.pid);
        EXPECT_EQ(b.memory.BoardReleased(), c.releasedBeforeFree) << c.holder;
        b.memory.FreeBoard();
        EXPECT_EQ(b.At(KOVA_BOARD_RELEASED_FLAG), c.releasedAfterFree) << c.holder;
        EXPECT_EQ(b.At(KOVA_BOARD_HOLDER), c.holderAfterFree) << c.holder;
    }
}

// A release refused by another program's start is tried again on the board
// wait's tick until it happens; a release refused with nothing in memory
// holding it back is this program's own and ends the retries.
TEST(ReleaseRetry, ARefusalWhileTheLockChangesIsTriedAgain)
{
    static int argc = 1;
    static char name[] = "test_suite_link";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    struct Case {
        const char* what;
        bool lockedAtStart;
        bool startEndsDuringFirstTry;
        bool ownJobRefuses;
        bool released;
    };
    const Case cases[] = {
        {"the start ends during a refused try", true, true, false, true},
        {"the start ended before the retries began", false, false, false, true},
        {"this program's own job refuses", false, false, true, false},
    };
    for (const Case& c : cases) {
        Block b;
        b.memory.Store(KOVA_START_LOCK_FLAG, c.lockedAtStart ? 1 : 0);
        int tries = 0;
        bool released = false;
        ReleaseRetry retry;
        retry.Start(
            b.memory,
            [&] {
                ++tries;
                const bool refused = b.At(KOVA_START_LOCK_FLAG) != 0 || c.ownJobRefuses;
                if (c.startEndsDuringFirstTry && tries == 1)
                    b.memory.Store(KOVA_START_LOCK_FLAG, 0);
                released = released || !refused;
            },
            [&] { return !released; });
        // The timer's ticks are the events waited on; the deadline only ends a retry that never stops.
        const QDeadlineTimer deadline(20000);
        while (retry.Running() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_FALSE(retry.Running()) << c.what;
        EXPECT_EQ(released, c.released) << c.what;
        EXPECT_EQ(tries, c.startEndsDuringFirstTry ? 2 : 1) << c.what;
    }
}

} // namespace
