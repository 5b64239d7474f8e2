/*
 * Checks the UTF-8 test on single byte strings and EditSettingsFile on a real folder made for each
 * test. The edits are small lambdas that fill in a SettingsEdit, and the tests then compare the
 * returned code with what is on disk.
 */
#include "kova/testsupport.h"
#include "platform/settingsfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(Utf8Text, ValidationTable)
{
    struct Case {
        std::string bytes;
        bool valid;
    } const cases[] = {
        {"plain ascii", true},
        {"テスト", true},
        {"\xF0\x9F\x8E\xA5", true},        // U+1F3A5
        {"\xC0\x80", false},                // overlong NUL
        {"\xE0\x80\xAF", false},            // overlong slash
        {"\xED\xA0\x80", false},            // surrogate
        {"\xF4\x90\x80\x80", false},        // above U+10FFFF
        {"\xE3\x83", false},                // cut short
        {"\x83\x65", false},                // Shift-JIS
        {std::string("a\0b", 3), false},    // NUL
    };
    // The NUL case gives its length because a plain literal would end at the NUL. PrintToString
    // makes bytes that are no valid text readable in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8Text(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

class SettingsFileTest : public ::testing::Test {
protected:
    std::string Contents() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Declaration order matters: dir_ needs folders_, and file_ needs dir_. SetUp then creates the
    // folder, without which the lock file could not be opened.
    kova::test::PrivateFolders folders_;
    fs::path dir_ = folders_.Path("files");
    std::string file_ = (dir_ / "data.txt").string();
    void SetUp() override { fs::create_directory(dir_); }
};

TEST_F(SettingsFileTest, EditCreatesReplacesAndLeavesNoTemporaries)
{
    auto put = [](const std::string& text) {
        // Captures text by value, so the edit does not depend on put's argument still being there.
        return [text](const SettingsFileContent&, SettingsEdit& e) {
            e.write = true;
            e.text = text;
        };
    };
    ASSERT_EQ(EditSettingsFile(file_, put("one\n")), ERROR_SUCCESS);
    // Set between the two edits because a rename brings in a new file: the mode must be carried
    // over to it.
    fs::permissions(file_, fs::perms(0640));
    ASSERT_EQ(EditSettingsFile(file_, [](const SettingsFileContent& c, SettingsEdit& e) {
                  EXPECT_TRUE(c.exists);
                  EXPECT_EQ(c.bytes, "one\n");
                  e.write = true;
                  e.text = c.bytes + "two\n";
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(Contents(), "one\ntwo\n");
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms(0640));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        (void)entry;
        ++entries;
    }
    // The two entries are data.txt and data.txt.lock; a third would be a leftover temporary file.
    EXPECT_EQ(entries, 2u) << "only the file and its lock file stay";
}

TEST_F(SettingsFileTest, FailedEditWritesNothing)
{
    std::ofstream(file_) << "keep\n";
    DWORD r = EditSettingsFile(file_, [](const SettingsFileContent&, SettingsEdit& e) {
        // write and text are set as well, to show that a failing result overrides them.
        e.result = ERROR_INVALID_DATA;
        e.write = true;
        e.text = "lost";
    });
    EXPECT_EQ(r, ERROR_INVALID_DATA);
    EXPECT_EQ(Contents(), "keep\n");
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverHandedToTheEdit)
{
    // A folder opens for reading but is not a regular file, which gives ERROR_ACCESS_DENIED before
    // the edit is called.
    fs::create_directory(file_);
    bool called = false;
    DWORD r = EditSettingsFile(file_, [&](const SettingsFileContent&, SettingsEdit&) { called = true; });
    EXPECT_EQ(r, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(called);
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(SettingsFileTest, MissingFolderIsReported)
{
    // The error comes from opening the lock file. The read after it would take the same ENOENT for
    // a file not yet made.
    std::string inMissing = (dir_ / "no" / "file.txt").string();
    DWORD r = EditSettingsFile(inMissing, [](const SettingsFileContent&, SettingsEdit& e) {
        e.write = true;
        e.text = "x";
    });
    EXPECT_EQ(r, ERROR_PATH_NOT_FOUND);
}

} // namespace
