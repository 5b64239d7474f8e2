/*
 * Tests the lock and the waits built on 32-bit words, between processes and between threads. The
 * fixture places the words in a shared section and opens two pipes before the fork, so that parent
 * and child can order their steps without guessed sleeps. Where a wake itself is under test, the
 * waiter is first seen asleep, and a bound on the elapsed time tells a real wake from a time-out.
 */
#include "platform/sharedlock.h"

#include "platform/shm.h"
#include "private_runtime_dir.h"
#include "task_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A child killed by a signal gives -1, which no exit code of a child can equal.
int wait_exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Words of one shared section, as two processes see them after a fork.
class SharedWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The section takes the name of the running test, so tests do not meet in each other's
        // words.
        section_ = SharedSection::Open(::testing::UnitTest::GetInstance()->current_test_info()->name(), 4096);
        ASSERT_TRUE(section_);
        ASSERT_EQ(pipe(to_parent_), 0);
        ASSERT_EQ(pipe(to_child_), 0);
    }
    void TearDown() override
    {
        // An end a test has closed itself must be set to -1 first, or its number would be closed
        // twice here and might by then belong to another file.
        for (int fd : {to_parent_[0], to_parent_[1], to_child_[0], to_child_[1]})
            close(fd);
    }
    // The index counts 32-bit words, not bytes: word(1) lies 4 bytes into the section.
    std::uint32_t* word(int index) { return static_cast<std::uint32_t*>(section_->data()) + index; }

    // One byte from the child, or -1 at end of file (the child has ended).
    int read_from_child()
    {
        unsigned char byte = 0;
        return read(to_parent_[0], &byte, 1) == 1 ? byte : -1;
    }

    std::unique_ptr<SharedSection> section_;
    // Index 0 is the read end and index 1 the write end, as pipe() fills them.
    int to_parent_[2] = {-1, -1};
    int to_child_[2] = {-1, -1};
};

} // namespace

TEST_F(SharedWords, OwnerThatDiesHoldingTheLockDoesNotKeepIt)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(to_parent_[0]);
        if (SharedLockAcquire(word(0), 1000) != SharedLockResult::Acquired)
            _exit(1);
        char ok = 1;
        (void)!write(to_parent_[1], &ok, 1);
        _exit(0); // dies holding the lock
    }
    // End of file comes only once no write end is open, so the parent must give up its own copy
    // before it waits for the child's end.
    close(to_parent_[1]);
    to_parent_[1] = -1;
    ASSERT_EQ(read_from_child(), 1);
    // End of file: the child has ended, but stays unreaped (a zombie) until the
    // waitpid below, as a crashed sibling does whose parent never waits.
    ASSERT_EQ(read_from_child(), -1);
    // Nothing has cleared the word: it still names the dead child, and this is what the next
    // caller has to recover from.
    EXPECT_EQ(std::atomic_ref<std::uint32_t>(*word(0)).load(), static_cast<std::uint32_t>(child));

    // The first exchange fails and yields the child's id, ProcessIsAlive rejects it for its zombie
    // state, and a second exchange puts this process in its place. OwnerDied still means the lock
    // is held, so it has to be released like any other.
    EXPECT_EQ(SharedLockAcquire(word(0), 10000), SharedLockResult::OwnerDied);
    EXPECT_EQ(std::atomic_ref<std::uint32_t>(*word(0)).load(), static_cast<std::uint32_t>(getpid()));
    SharedLockRelease(word(0));
    EXPECT_EQ(wait_exit_code(child), 0);
    // After a normal release the word is 0 again, and the earlier death leaves no trace in the
    // result.
    EXPECT_EQ(SharedLockAcquire(word(0), 1000), SharedLockResult::Acquired);
    SharedLockRelease(word(0));
}

TEST_F(SharedWords, TimedLockTimesOutWhileALiveProcessHoldsIt)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (SharedLockAcquire(word(0), 1000) != SharedLockResult::Acquired)
            _exit(1);
        char byte = 1;
        (void)!write(to_parent_[1], &byte, 1);
        (void)!read(to_child_[0], &byte, 1);
        SharedLockRelease(word(0));
        _exit(0);
    }
    // The byte proves that the child holds the lock before the timed attempt starts.
    ASSERT_EQ(read_from_child(), 1);
    auto start = Clock::now();
    // The wait runs in slices of at most 50 ms, with a look at the owner after each. A live owner
    // keeps the loop going until the full 300 ms are used up.
    EXPECT_EQ(SharedLockAcquire(word(0), 300), SharedLockResult::TimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));

    char go = 1;
    // Lets the child go on to its release; the acquire below may start before or after that.
    ASSERT_EQ(write(to_child_[1], &go, 1), 1);
    EXPECT_EQ(SharedLockAcquire(word(0), 20000), SharedLockResult::Acquired);
    SharedLockRelease(word(0));
    EXPECT_EQ(wait_exit_code(child), 0);
}

TEST_F(SharedWords, ThreadsOfOneProcessExcludeEachOther)
{
    ASSERT_EQ(SharedLockAcquire(word(0), 1000), SharedLockResult::Acquired);
    SharedLockResult other = SharedLockResult::Acquired;
    // The word holds a process id, so this thread finds its own process as the owner. That must
    // count as taken, not as a lock it already has. The join comes before the result is read.
    std::thread([&] { other = SharedLockAcquire(word(0), 100); }).join();
    EXPECT_EQ(other, SharedLockResult::TimedOut);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        taken = SharedLockAcquire(word(0), 20000) == SharedLockResult::Acquired;
        SharedLockRelease(word(0));
    });
    // The waiter may be asleep on the word or not yet there; it gets the lock either way.
    SharedLockRelease(word(0));
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST_F(SharedWords, WaiterInOneProcessIsWokenByTheOther)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Word 1 only announces that the child is running; word 0 is the one under test.
        std::atomic_ref<std::uint32_t>(*word(1)).store(1);
        SharedWordWake(word(1));
        _exit(SharedWordWait(word(0), 0, 30000) ? 0 : 1);
    }
    ASSERT_TRUE(SharedWordWait(word(1), 0, 20000));
    // Change the word only once the child sleeps in its wait, so that only a
    // wake that crosses processes can end it before its 30 s time-out.
    ASSERT_TRUE(WaitUntilSleeping(ProcessStatPath(child)));
    auto start = Clock::now();
    std::atomic_ref<std::uint32_t>(*word(0)).store(7);
    SharedWordWake(word(0));
    EXPECT_EQ(wait_exit_code(child), 0);
    // The exit code alone would not show a lost wake: at its time-out the child looks at the word
    // once more, finds 7 and still returns true. Only the elapsed time tells the two apart.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(25));
}

TEST(SharedWordWait, ReturnsAtOnceWhenChangedAndTimesOutWhenNot)
{
    std::uint32_t w = 5;
    // The word holds 5 and not 4, so the condition is met on the first look and no sleep takes
    // place.
    EXPECT_TRUE(SharedWordWait(&w, 4, 10000));
    auto start = Clock::now();
    EXPECT_FALSE(SharedWordWait(&w, 5, 50));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

// A wait on a word and a flag: a change of either ends it, whether made
// before the wait or while it sleeps; only a wake can end the sleeping one
// before its 60 s time-out.
TEST(SharedWordWaitOrFlag, EndsOnTheWordsChangeOrTheFlagAndTimesOutOnNeither)
{
    struct Case {
        const char* name;
        bool by_flag;
        bool while_sleeping;
    };
    for (const Case& c : {Case{"word before", false, false}, Case{"flag before", true, false},
                          Case{"word while sleeping", false, true}, Case{"flag while sleeping", true, true}}) {
        SCOPED_TRACE(c.name);
        std::uint32_t word = 5;
        std::uint32_t flag = 0;
        const auto change = [&] {
            // Moves just one of the two: the flag from 0 to 1, or the word from 5 to 6.
            std::atomic_ref<std::uint32_t>(c.by_flag ? flag : word).store(c.by_flag ? 1 : 6);
            SharedWordWake(c.by_flag ? &flag : &word);
        };
        if (!c.while_sleeping)
            change();
        // Hands over the waiter's thread id, which names its stat file under /proc/self/task.
        std::promise<pid_t> waiting;
        std::atomic<bool> ended{false};
        std::thread waiter([&] {
            waiting.set_value(gettid());
            ended = SharedWordWaitOrFlag(&word, 5, &flag, 60000);
        });
        const pid_t tid = waiting.get_future().get();
        if (c.while_sleeping) {
            EXPECT_TRUE(WaitUntilSleeping(ThreadStatPath(tid)));
            change();
        }
        const auto start = Clock::now();
        waiter.join();
        EXPECT_TRUE(ended);
        // A missed wake would still end in true after 60 s, because the values are looked at once
        // more, so the bound of 30 s is what catches it.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    }
    std::uint32_t word = 5;
    std::uint32_t flag = 0;
    // With the word still 5 and the flag still 0, only the time-out can end this wait.
    EXPECT_FALSE(SharedWordWaitOrFlag(&word, 5, &flag, 50));
}

TEST(ProcessIsAlive, TellsLiveEndedAndRestartedProcessesApart)
{
    auto self = static_cast<std::uint32_t>(getpid());
    std::uint64_t start = ProcessStartTime(self);
    EXPECT_NE(start, 0u);
    EXPECT_TRUE(ProcessIsAlive(self));
    EXPECT_TRUE(ProcessIsAlive(self, start));
    // The same id with another start time stands for a later process that was given a reused id.
    EXPECT_FALSE(ProcessIsAlive(self, start + 1));
    EXPECT_FALSE(ProcessIsAlive(0));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    siginfo_t info {};
    // WNOWAIT leaves the child a zombie, so its /proc entry still exists and only the state in it
    // shows that it has ended.
    ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0); // ended, not reaped
    EXPECT_FALSE(ProcessIsAlive(static_cast<std::uint32_t>(child)));
    EXPECT_EQ(wait_exit_code(child), 0);
    // Now reaped, the child has no stat file left to read, which is the other way to be found
    // dead.
    EXPECT_FALSE(ProcessIsAlive(static_cast<std::uint32_t>(child)));
}
