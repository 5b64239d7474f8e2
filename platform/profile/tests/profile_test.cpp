/*
 * Checks the profile calls against real files in a folder made for each test. Most tests write the
 * file's bytes directly, make the calls with a bare file name and compare the returned value, the
 * last error and the file's bytes afterwards. The bare name must resolve to the fixture's folder,
 * or the calls and the direct reads would see different files. The cases run from lookups through
 * edits in place to refused input and two writers at once.
 */
#include "kova/testsupport.h"
#include "platform/lasterror.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) { return kova::test::ReadFileBytes(p); }
void WriteFile(const fs::path& p, const std::string& bytes) { kova::test::WriteFileBytes(p, bytes); }

// Members are initialised in the order declared, so folders_ must stay first: dir_ comes from it
// and ini_ from dir_. The calls get only the name tirvane.ini, while the tests reach the same file
// through ini_.
class ProfileTest : public ::testing::Test {
protected:
    kova::test::PrivateFolders folders_;
    fs::path dir_ = folders_.WinDir();
    fs::path ini_ = dir_ / "tirvane.ini";
};

// The sample's keys that no test writes: an edit of other keys keeps them as they stand.
const std::string kUnwrittenKeys = "Quoted=\"  spaced  \"\n"
                                   "Single='x'\n"
                                   "NoEquals\n"
                                   "Empty=\n"
                                   "Japanese=テスト\n"
                                   "Digits=12abc\n";

// Must stay below kUnwrittenKeys, which it reads while being initialised. Two sections differ only
// in case, with another between them, so lookups and lists have to join them, and DVFormat has
// blanks around its "=".
const std::string kSample = "; suite settings\n"
                            "[KOVA.kovacore]\n"
                            "DVFormat = 257\n"
                            "SRDelay=-3\n" +
                            kUnwrittenKeys +
                            "\n"
                            "[KOVA.kovacore.Conf]\n"
                            "CallbackPeriod=20\n"
                            "[kova.KOVACORE]\n"
                            "Later=1\n";

// One call and its outcome. A null section asks for the section names, a null key for the key
// names of the section. expected holds the terminators too, so it is longer than returned.
struct StringCase {
    const char* section;
    const char* key;
    const char* fallback;
    DWORD size;
    std::string expected; // buffer contents up to the returned count plus terminator(s)
    DWORD returned;
};

TEST_F(ProfileTest, StringLookupTable)
{
    WriteFile(ini_, kSample);
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals, which a plain char pointer would end at.
    // Sizes 34 and 33 sit on either side of the point where the 33-byte section list still fits:
    // the first returns 33, the second 31. DVFormat with size 3 leaves room for two characters,
    // hence 25. The Japanese value counts 9 because each of its three characters takes three
    // bytes.
    const StringCase cases[] = {
        {"kova.KOVACORE", "dvformat", "x", 64, "257\0"s, 3},
        {"KOVA.kovacore", "Quoted", "x", 64, "  spaced  \0"s, 10},
        {"KOVA.kovacore", "Single", "x", 64, "x\0"s, 1},
        {"KOVA.kovacore", "NoEquals", "d", 64, "d\0"s, 1},
        {"KOVA.kovacore", "Empty", "d", 64, "\0"s, 0},
        {"KOVA.kovacore", "Missing", "def  ", 64, "def\0"s, 3},
        {"KOVA.kovacore", "Missing", nullptr, 64, "\0"s, 0},
        {"KOVA.kovacore", "Japanese", "", 64, "テスト\0"s, 9},
        {"KOVA.kovacore", "Later", "", 64, "1\0"s, 1},
        {" KOVA.kovacore.Conf ", " CallbackPeriod ", "", 64, "20\0"s, 2},
        {"NoSuchSection", "DVFormat", "30", 64, "30\0"s, 2},
        {"KOVA.kovacore", "DVFormat", "", 3, "25\0"s, 2},
        {"KOVA.kovacore", "DVFormat", "", 1, "\0"s, 0},
        {"KOVA.kovacore", "Missing", "default", 4, "def\0"s, 3},
        {nullptr, nullptr, "", 64, "KOVA.kovacore\0KOVA.kovacore.Conf\0\0"s, 33},
        {nullptr, nullptr, "", 34, "KOVA.kovacore\0KOVA.kovacore.Conf\0\0"s, 33},
        {nullptr, nullptr, "", 33, "KOVA.kovacore\0KOVA.kovacore.Con\0\0"s, 31},
        {nullptr, nullptr, "", 10, "KOVA.kov\0\0"s, 8},
        {"KOVA.kovacore.conf", nullptr, "", 64, "CallbackPeriod\0\0"s, 15},
        {"KOVA.kovacore", nullptr, "", 128,
         "DVFormat\0SRDelay\0Quoted\0Single\0NoEquals\0Empty\0Japanese\0Digits\0Later\0\0"s, 68},
        {"NoSuchSection", nullptr, "none", 64, "none\0"s, 4},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)") + " size "
                     + std::to_string(c.size));
        // 200 bytes are more than the largest size in the table, 128, so the byte checked after
        // the buffer exists. The # filling shows which bytes were written.
        std::string buf(200, '#');
        DWORD n = GetPrivateProfileString(c.section, c.key, c.fallback, buf.data(), c.size, "tirvane.ini");
        EXPECT_EQ(n, c.returned);
        EXPECT_EQ(buf.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(buf[std::max<std::size_t>(c.size, c.expected.size())], '#') << "wrote past the buffer";
        // The file exists, so even a lookup that falls back to the default reports success.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
}

// Covers both copying routes, the single string and the list of names; each has its own test for
// size 0.
TEST_F(ProfileTest, ZeroSizedBufferIsLeftAlone)
{
    WriteFile(ini_, kSample);
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileString("KOVA.kovacore", "DVFormat", "", buf, 0, "tirvane.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf, 0, "tirvane.ini"), 0u);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(ProfileTest, IntLookupTable)
{
    // kSample ends with a line break, so the added header starts a line of its own.
    WriteFile(ini_, kSample + "[Numbers]\nPlus=+5\nBig=4294967297\nSpaced= 42 \nLetters=abc\n");
    struct IntCase {
        const char* section;
        const char* key;
        int fallback;
        int expected;
    } const cases[] = {
        {"KOVA.kovacore", "DVFormat", 0, 257},
        {"kova.kovacore", "SRDelay", 0, -3},
        {"KOVA.kovacore", "Digits", 0, 12},
        {"KOVA.kovacore", "Empty", 7, 7},
        {"KOVA.kovacore", "NoEquals", 9, 9},
        {"KOVA.kovacore", "Missing", -2, -2},
        {"Nowhere", "DVFormat", 260, 260},
        {"Numbers", "Plus", 0, 5},
        {"Numbers", "Big", 0, 1},
        {"Numbers", "Spaced", 0, 42},
        {"Numbers", "Letters", 3, 0},
    };
    // The result is unsigned and is cast back so that -3 and -2 compare as written. Big is 2^32 +
    // 1 and wraps to 1. Letters gives 0 and not its default 3, because the value is there but has
    // no digits, while Empty and NoEquals take their defaults.
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(c.section, c.key, c.fallback, "tirvane.ini")), c.expected);
    }
}

// The default and the error come together: a caller gets a usable value and can still tell that
// there was no file. Reading must not create one either.
TEST_F(ProfileTest, MissingFileGivesDefaultsAndFileNotFound)
{
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("KOVA", "HalfDecode", "1", buf, sizeof buf, "tirvane.ini"), 1u);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetPrivateProfileInt("KOVA", "FlipDD", -2, "tirvane.ini"), static_cast<UINT>(-2));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(ini_));
}

// The first call makes the file and the section, the second adds to that section, and the third
// puts a new section at the end.
TEST_F(ProfileTest, WriteCreatesFileSectionAndKey)
{
    ASSERT_TRUE(WritePrivateProfileString("KOVA.kovacore", "DVFormat", "260", "tirvane.ini"));
    ASSERT_TRUE(WritePrivateProfileString("KOVA.kovacore", "SRDelay", "5", "tirvane.ini"));
    ASSERT_TRUE(WritePrivateProfileString("KOVA", "OverScanX", "672", "tirvane.ini"));
    EXPECT_EQ(ReadFile(ini_), "[KOVA.kovacore]\nDVFormat=260\nSRDelay=5\n[KOVA]\nOverScanX=672\n");
    EXPECT_EQ(GetPrivateProfileInt("KOVA.kovacore", "DVFormat", 0, "tirvane.ini"), 260u);
}

TEST_F(ProfileTest, WriteEditsInPlaceAndKeepsTheRest)
{
    WriteFile(ini_, kSample);
    ASSERT_TRUE(WritePrivateProfileString("kova.kovacore", "dvformat", "260", "tirvane.ini"));
    ASSERT_TRUE(WritePrivateProfileString("KOVA.kovacore", "DVChannel", "2", "tirvane.ini"));
    ASSERT_TRUE(WritePrivateProfileString("KOVA.kovacore", "SRDelay", nullptr, "tirvane.ini"));
    ASSERT_TRUE(WritePrivateProfileString("KOVA.kovacore.Conf", nullptr, nullptr, "tirvane.ini"));
    // The changed line keeps the file's spelling DVFormat, not the caller's dvformat, but loses
    // the blanks around "=". DVChannel lands after the last key of the first matching section,
    // before the blank line. Deleting KOVA.kovacore.Conf takes its header and key and leaves the
    // section after it alone.
    EXPECT_EQ(ReadFile(ini_), "; suite settings\n"
                              "[KOVA.kovacore]\n"
                              "DVFormat=260\n" +
                                  kUnwrittenKeys +
                                  "DVChannel=2\n"
                                  "\n"
                                  "[kova.KOVACORE]\n"
                                  "Later=1\n");
}

// Both deletions succeed because the text is the same before and after, so nothing is written.
TEST_F(ProfileTest, DeletingFromMissingFileCreatesNothing)
{
    EXPECT_TRUE(WritePrivateProfileString("KOVA", "Key", nullptr, "tirvane.ini"));
    EXPECT_TRUE(WritePrivateProfileString("KOVA", nullptr, nullptr, "tirvane.ini"));
    EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(ProfileTest, CrLfFileStaysCrLf)
{
    WriteFile(ini_, "[Config]\r\nMRU=8\r\n");
    ASSERT_TRUE(WritePrivateProfileString("Config", "OpenDir", "/home/u", "tirvane.ini"));
    // The added line takes the file's own line ending. The read below shows that the carriage
    // return does not end up in the value.
    EXPECT_EQ(ReadFile(ini_), "[Config]\r\nMRU=8\r\nOpenDir=/home/u\r\n");
    char buf[32];
    GetPrivateProfileString("Config", "MRU", "", buf, sizeof buf, "tirvane.ini");
    EXPECT_STREQ(buf, "8");
}

TEST_F(ProfileTest, JapaneseValuesRoundTrip)
{
    const std::string text = "ディゾルブ 「テスト」";
    ASSERT_TRUE(WritePrivateProfileString("EditInit", "Transition", text.c_str(), "koedit.ini"));
    char buf[128];
    // The count is in bytes, as text.size() is, not in characters. The lookup spells section and
    // key in another case than the write did.
    EXPECT_EQ(GetPrivateProfileString("editinit", "TRANSITION", "", buf, sizeof buf, "koedit.ini"), text.size());
    EXPECT_EQ(std::string(buf), text);
}

TEST_F(ProfileTest, PathWithFolderIsUsedAsGiven)
{
    fs::path other = dir_ / "sub" / "app.ini";
    // The folder has to exist first: a write creates the file and its lock file, not the folders
    // above them.
    fs::create_directories(other.parent_path());
    ASSERT_TRUE(WritePrivateProfileString("Config", "MRU", "4", other.c_str()));
    EXPECT_EQ(ReadFile(other), "[Config]\nMRU=4\n");
    EXPECT_FALSE(fs::exists(dir_ / "app.ini"));
}

TEST_F(ProfileTest, InvalidEncodingIsNeitherUsedNorOverwritten)
{
    const std::string bytes = "[KOVA]\nName=\x83\x65\x83\x58\x83\x67\n"; // Shift-JIS, not UTF-8
    WriteFile(ini_, bytes);
    // 0x83 cannot start a UTF-8 character, so the edit fails before an IniFile is built and the
    // old bytes stay.
    EXPECT_FALSE(WritePrivateProfileString("KOVA", "HalfDecode", "1", "tirvane.ini"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(ReadFile(ini_), bytes);
    char buf[16];
    GetPrivateProfileString("KOVA", "Name", "dflt", buf, sizeof buf, "tirvane.ini");
    EXPECT_STREQ(buf, "dflt");
    // The default is returned, but the error differs from that of a missing file.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(ProfileTest, UnreadableFileIsNotReplaced)
{
    fs::create_directories(ini_); // a folder where the file should be cannot be read as one
    EXPECT_FALSE(WritePrivateProfileString("KOVA", "HalfDecode", "1", "tirvane.ini"));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_directory(ini_));
}

TEST_F(ProfileTest, InputThatWouldChangeTheFileStructureIsRefused)
{
    WriteFile(ini_, "[KOVA]\nA=1\n");
    struct Bad {
        const char* section;
        const char* key;
        const char* value;
    } const cases[] = {
        {"KOVA", "A", "1\n[Other]\nB=2"},
        {"KOVA", "A", "1\rB=2"},
        {"KOVA", "B=2", "1"},
        {"KOVA", "[Other]", "1"},
        {"KOVA", ";A", "1"},
        {"KO]VA", "A", "1"},
        {"KO\nVA", "A", "1"},
        {"", "A", "1"},
        {nullptr, "A", "1"},
    };
    for (const Bad& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "tirvane.ini"));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(ReadFile(ini_), "[KOVA]\nA=1\n");
}

TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Every write replaces the whole file, so without the lock one writer would put back a text
    // lacking the other's newest key. All 2 x 150 = 300 keys must be there at the end.
    constexpr int kKeys = 150;
    auto keyOf = [](int p, int i) { return "P" + std::to_string(p) + "K" + std::to_string(i); };
    EXPECT_TRUE(kova::test::RunRacingWriters(2, kKeys, [&](int p, int i) {
        return WritePrivateProfileString("Race", keyOf(p, i).c_str(), std::to_string(i).c_str(), "tirvane.ini") == TRUE;
    }));
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = keyOf(p, i);
            // The default -1 is never a written value, so a lost key cannot pass for one whose
            // value is 0.
            EXPECT_EQ(GetPrivateProfileInt("Race", key.c_str(), -1, "tirvane.ini"), static_cast<UINT>(i)) << key;
        }
    }
}

} // namespace
