// The smart playback list and KoVideo's play lists, as KoVideo writes them,
// and lists that claim more than they hold.
#include "suite/listimport.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

namespace koedit {
namespace {

// Feeds hand-built byte buffers to the two list parsers and checks the clips they return, the
// input they refuse, the AVI name test and the smart list's path. The builder's calls append to
// one buffer and return the builder itself, so a chain reads in file order. Numbers go in low byte
// first and a string follows a single length byte.
struct ListBytes {
    ListBytes& D(DWORD v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    ListBytes& W(WORD v)
    {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    ListBytes& N(const std::string& s)
    {
        b.push_back(static_cast<BYTE>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<BYTE> b;
};

TEST(ListImportTest, TheSmartPlaybackListGivesMainAvThenTheTracks)
{
    ListBytes list;
    list.D(256).D(0).D(2);
    // A video record with level points: they are passed over.
    list.N("/v/one.avi").D(0).D(99).D(2).W(100).W(90).D(10).W(50).D(20).W(60);
    // Here 0xFF is a plain length of 255; in a project file the same byte announces a 16-bit
    // length.
    list.N(std::string(255, 'p')).D(5).D(6).D(0).W(100).W(100);
    list.D(0);                                                  // Insert AV
    // An audio record has one DWORD more, the 30 between the out point 2 and the point count 0.
    // The expected clip carries just 1 and 2.
    list.D(1).N("/a/s.wav").D(1).D(2).D(30).D(0).W(100).W(100); // Ex Audio 1
    list.D(0);                                                  // Ex Audio 2
    list.D(0).D(1).D(0);                                        // the trailer

    const auto clips = ParseSmartPlayList(list.b);
    ASSERT_TRUE(clips);
    EXPECT_EQ(*clips,
              (std::vector<ListClip>{{"/v/one.avi", 0, 99}, {std::string(255, 'p'), 5, 6}, {"/a/s.wav", 1, 2}}));
}

TEST(ListImportTest, ListsThatClaimMoreThanTheyHoldAreRefused)
{
    // A point takes six bytes, so 0x40000000 of them would need 0x180000000 bytes, more than a
    // 32-bit size can hold.
    const std::vector<std::vector<BYTE>> smart = {
        ListBytes().D(256).D(0).D(0xFFFFFFFF).b,                                                       // a count
        ListBytes().D(256).D(0).D(1).N("/v/a.avi").D(0).D(1).D(0x40000000).W(1).W(1).D(0).D(0).D(0).b, // points
        ListBytes().D(256).D(0).D(1).N("/v/a.avi").D(0).b, // cut in a record
        ListBytes().D(256).D(0).D(0).D(0).D(2).b,          // a track count
    };
    for (std::size_t i = 0; i < smart.size(); ++i)
        EXPECT_FALSE(ParseSmartPlayList(smart[i])) << i;

    std::vector<BYTE> cutName = ListBytes().D(256).D(1).D(48000).b;
    // A length of 200 with one character behind it runs past the end.
    cutName.push_back(200);
    cutName.push_back('x');
    EXPECT_FALSE(ParsePlayList(cutName));
    EXPECT_FALSE(ParsePlayList(ListBytes().D(256).D(0x10000000).D(48000).b));
}

TEST(ListImportTest, APlayListGivesItsClipsAndAudioMode)
{
    ListBytes list;
    // Version, clip count, audio mode; each clip is then name, in and out, with no levels.
    list.D(256).D(3).D(32012);
    list.N("/v/a.avi").D(0).D(10).N("/v/s.wav").D(0).D(5).N("/v/B.AVI").D(7).D(8);
    const auto read = ParsePlayList(list.b);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->audioMode, 32012u);
    EXPECT_EQ(read->clips, (std::vector<ListClip>{{"/v/a.avi", 0, 10}, {"/v/s.wav", 0, 5}, {"/v/B.AVI", 7, 8}}));

    // Case does not matter, but a bare extension has no name before it and is refused.
    const std::pair<const char*, bool> names[] = {
        {"/v/a.avi", true}, {"/v/B.AVI", true}, {"x.Avi", true}, {".avi", false}, {"/v/s.wav", false},
    };
    for (const auto& [name, avi] : names)
        EXPECT_EQ(IsPlayListAvi(name), avi) << name;
}

TEST(ListImportTest, TheSmartPlaybackListLivesInTheUsersTemporaryFolder)
{
    kova::test::PrivateFolders folders;
    const std::string path = SmartPlayListPath();
    // A search from position 0 backwards can match only at the start, so this tests a prefix.
    EXPECT_EQ(path.rfind(folders.TempDir(), 0), 0u) << path;
    EXPECT_TRUE(path.ends_with("/msp.dvc"));
}

} // namespace
} // namespace koedit
