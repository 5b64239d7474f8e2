/*
 * Checks the bin section by storing records in memory and reading them back: the exact bytes, the
 * long form of strings, the handling of files missing from disk and the failure on truncated data.
 */
#include "platform/archive.h"
#include "platform/archivestream.h"
#include "suite/binitemrecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using koedit::BinItemRecord;

namespace {

// The section holds no item count of its own, which is why Load must be told how many records to
// expect.
std::vector<BYTE> Store(const std::vector<BinItemRecord>& items)
{
    return StoreInMemory([&items](CArchive& ar) { koedit::WriteBinSection(ar, items); });
}

koedit::BinSectionLoad Load(const std::vector<BYTE>& bytes, DWORD count)
{
    MemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    return koedit::ReadBinSection(ar, count);
}

} // namespace

TEST(BinItemRecordTest, WritesFieldsInOrderLittleEndian)
{
    const std::vector<BYTE> bytes = Store({{"a.avi", "/x/a.avi", 3, 0x01020304, 48000, 16}});
    // Each string is preceded by its length, 5 and then 8. Four numbers of four bytes follow,
    // lowest byte first: 48000 is 0xBB80 and appears as 80 BB 00 00.
    const std::vector<BYTE> expected = {5,    'a',  '.',  'a', 'v', 'i', 8, '/', 'x',  '/',  'a',
                                        '.',  'a',  'v',  'i', 3,   0,   0, 0,   0x04, 0x03, 0x02,
                                        0x01, 0x80, 0xBB, 0,   0,   16,  0, 0,   0};
    EXPECT_EQ(bytes, expected);
}

TEST(BinItemRecordTest, LongNamesTakeTheWidePrefix)
{
    // With the four characters of .clr the name has 304, too many for a one-byte length. The
    // marker 0xFF comes first, then the length in two bytes, 0x30 and 0x01.
    const std::string name(300, 'n');
    const std::vector<BYTE> bytes = Store({{name + ".clr", name + ".clr", 0, 74, 0, 16}});
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1] | bytes[2] << 8, 304);
    const auto load = Load(bytes, 1);
    ASSERT_EQ(load.items.size(), 1u);
    EXPECT_EQ(load.items[0].name, name + ".clr");
}

TEST(BinItemRecordTest, SectionKeepsPresentFilesAndColourClipsAndDropsMissingOnes)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "binrecord";
    fs::create_directories(dir);
    const std::string present = (dir / "present.avi").string();
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // section is loaded.
    std::ofstream(present) << "x";
    // No such file is created: the clip has to be kept because of its kind.
    const std::string colour = "1_FFFFFF_000000_000000_000000_0.clr";
    const std::vector<BinItemRecord> items = {
        {"present.avi", present, 0, 99, 48000, 16},
        {"gone.wav", (dir / "gone.wav").string(), 0, 10, 44100, 16},
        {colour, colour, 0, 74, 0, 16},
        {"gone2.png", (dir / "nodir" / "gone2.png").string(), 0, 149, 0, 16},
    };
    const auto load = Load(Store(items), static_cast<DWORD>(items.size()));
    // Two of the four items are dropped, each leaving one message, and the other two keep their
    // order. The second missing file lies in a folder that does not exist either.
    ASSERT_EQ(load.items.size(), 2u);
    EXPECT_EQ(load.items[0].path, present);
    EXPECT_EQ(load.items[0].out, 99u);
    EXPECT_EQ(load.items[0].audioRate, 48000u);
    EXPECT_EQ(load.items[1].path, colour);
    EXPECT_EQ(load.messages, std::vector<std::string>(2, koedit::kMissingMediaMessage));
    EXPECT_FALSE(load.outOfMemory);
}

TEST(BinItemRecordTest, TruncatedSectionRaises)
{
    std::vector<BYTE> bytes = Store({{"a.avi", "/a.avi", 0, 1, 0, 16}});
    // Cuts into the last four-byte number, so the record starts well but cannot be completed.
    bytes.pop_back();
    EXPECT_THROW(Load(bytes, 1), CArchiveException);
}
