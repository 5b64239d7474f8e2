/*
 * Checks the owner word, a 32-bit value that is 0 when free and otherwise read as the id of the
 * process holding it. One test runs a table of starting values within this process; the other
 * shares a word with a forked child and kills the child while it holds the claim.
 */
#include "platform/ownerword.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::uint32_t self() { return static_cast<std::uint32_t>(getpid()); }

// The id of a process that has ended and been reaped.
std::uint32_t ended_pid()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, the ended child stays a zombie and keeps its entry in the process
    // table.
    waitpid(child, &status, 0);
    return static_cast<std::uint32_t>(child);
}

} // namespace

TEST(OwnerWord, WhoHoldsTheWordDecidesClaimAndRelease)
{
    struct Case {
        const char* what;
        std::uint32_t value;
        bool set;           // read before any claim
        bool claimed;       // this process then claims it
        std::uint32_t left; // what the word holds after this process releases
    };
    // The value 1 is also the id of the init process, which is alive, so a plain flag reads as
    // held and cannot be claimed.
    const Case cases[] = {
        {"free", 0, false, true, 0},
        {"held by this process", self(), true, true, 0},
        {"held by a live process", static_cast<std::uint32_t>(getppid()), true, false,
         static_cast<std::uint32_t>(getppid())},
        {"a plain flag of 1", 1, true, false, 1},
        {"held by an ended process", ended_pid(), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t word = c.value;
        EXPECT_EQ(OwnerWordIsSet(&word), c.set);
        EXPECT_EQ(OwnerWordClaim(&word), c.claimed);
        // A refused claim must leave the other holder's value in place; a granted one replaces
        // even the id of an ended process.
        EXPECT_EQ(word, c.claimed ? self() : c.value);
        EXPECT_TRUE(OwnerWordIsSet(&word));
        OwnerWordRelease(&word);
        // Release by a process that does not hold the word changes nothing: the parent's id is
        // still there afterwards.
        EXPECT_EQ(word, c.left);
    }
}

TEST(OwnerWord, OwnerKilledBeforeReleaseLeavesTheWordFree)
{
    // A shared mapping outlives the fork as one memory, so the child's claim shows up here.
    std::uint32_t* word = static_cast<std::uint32_t*>(
        mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(word, MAP_FAILED);
    *word = 0;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = OwnerWordClaim(word) ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    // The byte arrives only after the child's claim, so the checks below cannot run ahead of it.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_TRUE(OwnerWordIsSet(word));
    EXPECT_FALSE(OwnerWordClaim(word));

    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(OwnerWordIsSet(word));
    EXPECT_TRUE(OwnerWordClaim(word));
    OwnerWordRelease(word);
    close(ready[0]);
    close(ready[1]);
    munmap(word, sizeof(std::uint32_t));
}
