// The play-list file msp.dvc, byte for byte.
#include "kovasp/playlist.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kovasp;

namespace {

// Builds the expected bytes without the encoder's own helpers, so a byte-order mistake there
// cannot hide. Each cast keeps the low 8 bits.
std::string Le32(DWORD v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string Le16(WORD v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

} // namespace

TEST(SmartPlayList, LayoutOfTheRows)
{
    const std::vector<MainAvEntry> video = {{"/v/a.avi", 0, 99, 0, 0}, {"/v/b.avi", 10, 59, 100, 100}};
    const std::vector<ExAudioEntry> audio = {{"/a/x.wav", 0, 99, 0}, {"/a/y.wav", 0, 99, 100}};
    std::string want = Le32(256) + Le32(0) + Le32(2);
    // 8 is the length of "/v/a.avi". The two levels are 16 bits each, after three 32-bit words.
    want += std::string(1, '\x08') + "/v/a.avi" + Le32(0) + Le32(99) + Le32(0) + Le16(0) + Le16(0);
    want += std::string(1, '\x08') + "/v/b.avi" + Le32(10) + Le32(59) + Le32(0) + Le16(100) + Le16(100);
    want += Le32(0) + Le32(2);
    want += std::string(1, '\x08') + "/a/x.wav" + Le32(0) + Le32(99) + Le32(0) + Le32(0) + Le16(100) + Le16(100);
    // The third word is the start frame; 100 here, against 0 in the row before, shows it is
    // written per row.
    want += std::string(1, '\x08') + "/a/y.wav" + Le32(0) + Le32(99) + Le32(100) + Le32(0) + Le16(100) + Le16(100);
    want += Le32(0) + Le32(0) + Le32(1) + Le32(0);
    EXPECT_EQ(EncodePlayList(video, audio), want);
    // Empty lists still give all nine words, 36 bytes, so an empty result can only mean a refusal.
    EXPECT_EQ(EncodePlayList({}, {}), Le32(256) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) +
                                          Le32(1) + Le32(0));
}

TEST(SmartPlayList, PathsLongerThanTheLengthByteAreRefused)
{
    // The two sides of the limit: 255 still fits the length byte, while 256 would wrap to a length
    // of 0.
    const std::string longest(255, 'p'), tooLong(256, 'p');
    EXPECT_FALSE(EncodePlayList({{longest, 0, 1, 0, 0}}, {}).empty());
    EXPECT_TRUE(EncodePlayList({{tooLong, 0, 1, 0, 0}}, {}).empty());
    // Audio rows go through a loop of their own, so the refusal is checked there too.
    EXPECT_TRUE(EncodePlayList({}, {{tooLong, 0, 1, 0}}).empty());
}

class SmartPlayListFile : public kova::test::KovaTest {};

// The second list is shorter than the first, so bytes left over from writing in place would show.
TEST_F(SmartPlayListFile, ReplacesTheListWhole)
{
    const std::string folder = Folders().Base() + "/";
    ASSERT_TRUE(WritePlayList(folder, "first list"));
    ASSERT_TRUE(WritePlayList(folder, "second"));
    EXPECT_EQ(kova::test::ReadFileBytes(folder + "msp.dvc"), "second");
    // No temporary name is left behind.
    int files = 0;
    // Matching by prefix also counts a temporary file whose name begins with the list's.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().filename().string().starts_with("msp.dvc") ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(WritePlayList(folder + "missing/", "x"));
    // Empty bytes are what a refused encoding returns.
    EXPECT_FALSE(WritePlayList(folder, ""));
}
