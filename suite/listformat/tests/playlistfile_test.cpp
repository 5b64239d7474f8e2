// The .pls play list file: its exact bytes, read back, a file cut short, a
// path too long for its length byte and a write that cannot happen.
#include "suite/playlistfile.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kovideo;

namespace {

// Reads a written file back raw, without the decoder, so that the stored bytes are checked on
// their own.
class PlayListFileTest : public kova::test::KovaTest {
protected:
    std::string Bytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(PlayListFileTest, SizesAndFieldsAsStored)
{
    struct Case {
        std::vector<PlayListRecord> records;
        std::size_t size;
    };
    // Each record adds 9 bytes and its path to the 12 of the head: 12 + 1 + 20 + 8 = 41, and 43
    // for the last case.
    const Case cases[] = {
        {{}, 12},
        {{{"C:\\clips\\abcdefg.avi", 5, 9}}, 41}, // a 20-byte path
        {{{"/a.avi", 1, 2}, {"/bb.avi", 3, 4}}, 12 + (1 + 6 + 8) + (1 + 7 + 8)},
    };
    for (const Case& c : cases) {
        const std::string path = Folders().Path("list.pls");
        ASSERT_EQ(WritePlayListFile(path, c.records, 44100), PlayListWrite::Written);
        const std::string bytes = Bytes(path);
        ASSERT_EQ(bytes.size(), c.size);
        // 44100 is 0xAC44, stored as 44 AC 00 00. The explicit lengths keep the zero bytes, at
        // which a plain literal would end.
        EXPECT_EQ(bytes.substr(0, 12), std::string("\x00\x01\x00\x00", 4) +
                                           std::string(1, static_cast<char>(c.records.size())) + std::string(3, '\0') +
                                           std::string("\x44\xAC\x00\x00", 4));
        const std::optional<PlayListContents> back = ReadPlayListFile(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->version, 256u);
        EXPECT_EQ(back->rateCode, 44100u);
        EXPECT_EQ(back->records, c.records);
        EXPECT_FALSE(back->cut);
    }
    // Every case wrote to the same path, so the file now holds the last one, whose first record
    // takes 15 bytes from offset 12.
    const std::string one = Bytes(Folders().Path("list.pls"));
    // One clip: the length byte, the path, in and out little-endian.
    const std::string two = std::string("\x06/a.avi\x01\0\0\0\x02\0\0\0", 15);
    EXPECT_EQ(one.substr(12, 15), two);
}

TEST_F(PlayListFileTest, AFileCutShortGivesTheRecordsBeforeTheCut)
{
    const std::vector<PlayListRecord> records{{"/one.avi", 0, 10}, {"/two.avi", 20, 30}, {"/three.avi", 5, 6}};
    const std::string whole = *EncodePlayListFile(records, 48000);
    // Cut inside the third record's path, inside the second's out, and in the head.
    struct Case {
        std::size_t length;
        std::size_t records;
        bool read;
    };
    // The records take 17, 17 and 19 bytes, which makes 65 with the head. 53 bytes end six bytes
    // into the third path, 44 end two bytes into the second out, and 8 end before the rate code.
    for (const Case c : {Case{whole.size() - 12, 2, true}, Case{12 + 17 + 1 + 8 + 6, 1, true}, Case{8, 0, false}}) {
        const std::optional<PlayListContents> back = DecodePlayListFile(whole.substr(0, c.length));
        ASSERT_EQ(back.has_value(), c.read) << c.length;
        if (!back)
            continue;
        EXPECT_TRUE(back->cut);
        // The count comes from the head, so it stays 3 however few records survive.
        EXPECT_EQ(back->declared, 3u);
        EXPECT_EQ(back->records, std::vector<PlayListRecord>(records.begin(), records.begin() + c.records));
    }
}

TEST_F(PlayListFileTest, APathTooLongIsRefusedAndTheOldListKept)
{
    const std::string path = Folders().Path("kept.pls");
    ASSERT_EQ(WritePlayListFile(path, {{"/x.avi", 1, 2}}, 48000), PlayListWrite::Written);
    const std::string before = Bytes(path);
    // No record here has index 99, so the 1 expected below must have been set by the call.
    std::size_t tooLong = 99;
    // The slash and 255 letters make 256 bytes, one too many. The good record before it makes the
    // reported index differ from zero.
    const std::vector<PlayListRecord> records{{"/ok.avi", 0, 1}, {"/" + std::string(255, 'a'), 0, 1}};
    EXPECT_EQ(WritePlayListFile(path, records, 48000, &tooLong), PlayListWrite::PathTooLong);
    EXPECT_EQ(tooLong, 1u);
    EXPECT_EQ(Bytes(path), before);
    // 255 bytes still fit.
    EXPECT_EQ(WritePlayListFile(path, {{std::string(255, 'b'), 0, 1}}, 48000), PlayListWrite::Written);
}

TEST_F(PlayListFileTest, AListThatCannotBeWrittenSaysSo)
{
    // An empty list always encodes, so only the missing folder can make this fail, and the write
    // must not create that folder.
    EXPECT_EQ(WritePlayListFile(Folders().Path("missing/list.pls"), {}, 48000), PlayListWrite::CannotWrite);
    EXPECT_FALSE(std::filesystem::exists(Folders().Path("missing")));
    EXPECT_FALSE(ReadPlayListFile(Folders().Path("none.pls")));
}

} // namespace
