/*
 * Exercises named shared sections through their life: creation, opening by a second user or
 * process, and a fresh start once nobody has them open. Forked children play the other process and
 * report through their exit codes, since a failed expectation in a child would not reach the
 * parent's test result. The initializer passed to Open writes a text of its own in each place, so
 * the text found later shows whose initializer ran.
 */
#include "platform/shm.h"

#include "platform/lasterror.h"
#include "platform/sharedlock.h"
#include "private_runtime_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives -1 when the child was killed by a signal or could not be waited for, so a crash never
// looks like one of the child's own exit codes.
int wait_exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Copies the terminating zero as well, so a reader on the other side finds the end of the text.
void write_text(SharedSection& s, std::size_t offset, const char* text)
{
    std::memcpy(static_cast<char*>(s.data()) + offset, text, std::strlen(text) + 1);
}

const char* text_at(SharedSection& s, std::size_t offset) { return static_cast<const char*>(s.data()) + offset; }

} // namespace

TEST(SharedSection, OtherProcessOpensByNameAndSeesWritesBothWays)
{
    auto parent = SharedSection::Open("both-ways", 4096, [](void* p) { std::strcpy(static_cast<char*>(p), "made"); });
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->created());
    // The flag lies at byte 512, clear of the texts at 0, 100 and 200. It starts at 0, goes to 1
    // when the child has written and to 2 when the parent has answered.
    auto* flag = reinterpret_cast<std::uint32_t*>(static_cast<char*>(parent->data()) + 512);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The section exists already, so this initializer must not run: finding "again" instead of
        // "made" ends the child with 1.
        auto s = SharedSection::Open("both-ways", 4096, [](void* p) { std::strcpy(static_cast<char*>(p), "again"); });
        if (!s || s->created() || std::strcmp(text_at(*s, 0), "made") != 0)
            _exit(1);
        auto* f = reinterpret_cast<std::uint32_t*>(static_cast<char*>(s->data()) + 512);
        write_text(*s, 100, "from child");
        // The text is written before the flag is stored, so whoever sees the new flag value also
        // sees the text.
        std::atomic_ref<std::uint32_t>(*f).store(1);
        SharedWordWake(f);
        // The parent answers through the same section.
        if (!SharedWordWait(f, 1, 20000) || std::strcmp(text_at(*s, 200), "from parent") != 0)
            _exit(2);
        _exit(0);
    }
    ASSERT_TRUE(SharedWordWait(flag, 0, 20000));
    EXPECT_STREQ(text_at(*parent, 100), "from child");
    write_text(*parent, 200, "from parent");
    std::atomic_ref<std::uint32_t>(*flag).store(2);
    SharedWordWake(flag);
    EXPECT_EQ(wait_exit_code(child), 0);
}

TEST(SharedSection, NewSectionIsZeroFilledAndPrivateToTheUser)
{
    auto s = SharedSection::Open("zeroed", 65536);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 65536u);
    const auto* bytes = static_cast<const unsigned char*>(s->data());
    for (std::size_t i = 0; i < s->size(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Only regular files are checked, as the folder may hold other kinds of entries; 0600 lets the
    // owner alone read and write.
    for (const auto& entry : std::filesystem::directory_iterator(g_runtime_dir->dir())) {
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        }
    }
}

TEST(SharedSection, LivesWhileAnyUserHasItOpen)
{
    auto first = SharedSection::Open("lifetime", 4096);
    ASSERT_TRUE(first);
    write_text(*first, 0, "kept");
    {
        auto second = SharedSection::Open("lifetime", 4096, [](void* p) { std::strcpy(static_cast<char*>(p), "init"); });
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->created());
        EXPECT_STREQ(text_at(*second, 0), "kept");
        // Closing the creator's handle must not end the section while the second one is open.
        first.reset();
        EXPECT_STREQ(text_at(*second, 0), "kept");
    }
    // Both earlier handles are gone by now, so the same name must give a new section and run the
    // initializer.
    auto third = SharedSection::Open("lifetime", 4096, [](void* p) { std::strcpy(static_cast<char*>(p), "init"); });
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->created());
    EXPECT_STREQ(text_at(*third, 0), "init");
    // "init" and its terminator fill bytes 0 to 4, so byte 5 is the first one the initializer
    // leaves alone.
    EXPECT_EQ(text_at(*third, 5)[0], '\0');
}

TEST(SharedSection, SectionLeftByACrashedLastUserStartsAnew)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = SharedSection::Open("crashed", 4096);
        if (!s)
            _exit(1);
        write_text(*s, 0, "stale");
        // _exit runs no destructors, so the section's own cleanup is skipped as in a crash.
        _exit(0); // no close, no unmap
    }
    ASSERT_EQ(wait_exit_code(child), 0);
    auto s = SharedSection::Open("crashed", 4096);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->created());
    EXPECT_EQ(text_at(*s, 0)[0], '\0');
}

TEST(SharedSection, RefusesBadNamesAndSizes)
{
    for (const char* name : {"", "../escape", "a/b", ".hidden", "with space", "ünicode",
                             "a-name-that-is-far-too-long-for-a-section-of-the-runtime-folder-xx"}) {
        // Cleared before each call, so that the code read afterwards comes from this refusal and
        // not from the previous name.
        SetLastError(0);
        EXPECT_FALSE(SharedSection::Open(name, 4096)) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << name;
    }
    EXPECT_FALSE(SharedSection::Open("no-size", 0));

    // This handle stays open to the end of the test, so the two opens below meet an existing
    // section of 4096 bytes: asking for 8192 is refused, asking for 1024 joins it.
    auto small = SharedSection::Open("sized", 4096);
    ASSERT_TRUE(small);
    SetLastError(0);
    EXPECT_FALSE(SharedSection::Open("sized", 8192));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    auto smaller = SharedSection::Open("sized", 1024);
    ASSERT_TRUE(smaller);
    EXPECT_FALSE(smaller->created());
}
