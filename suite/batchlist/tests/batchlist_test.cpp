// The batch list without a window: numbered, free and unique names, the .cbl
// file written and read back, the size model and byte texts, and a tape
// index list built by hand from its byte layout read as tape ranges.
#include "suite/batchlist.h"
#include "suite/capturesize.h"
#include "suite/numberedpath.h"
#include "suite/thumbcodec.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using namespace koedit;

// The second flag selects drop-frame time code, which the list writes with a semicolon before the
// frames.
constexpr VideoFlags kNtsc{false, false};
constexpr VideoFlags kDrop{false, true};

// A name without digits gets a 0 that is then counted on, so capture becomes capture1. Zero
// padding keeps the width, which grows only on a carry, as from 99 to 100. In x123456789 the 1 is
// kept while 23456789 becomes 23456790.
TEST(NumberedPath, CountsTheTrailingDigitsOn)
{
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"/cap/capture.avi", "/cap/capture1.avi"},
        {"/cap/Clip99.avi", "/cap/Clip100.avi"},
        {"/cap/Clip0009.avi", "/cap/Clip0010.avi"},
        {"/cap/x123456789.avi", "/cap/x123456790.avi"}, // nine digits: the last eight count
        {"/cap/x199999999.avi", "/cap/x100000000.avi"}, // the ninth digit stays
        {"/cap/99999999.avi", "/cap/00000000.avi"},
        {"/c.d/name", "/c.d/name1"},
        {"C:\\c.d\\name", "C:\\c.d\\name1"},
        {"/cap9/name", "/cap9/name1"}, // a folder's digits are not the name's
        {"/cap/7.avi", "/cap/8.avi"},
        {"ttl0000.tdf", "ttl0001.tdf"}, // a name without a folder
        {"123456789.avi", "123456790.avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextNumberedPath(c.from), c.to) << c.from;
}

class BatchListTest : public kova::test::KovaTest {
protected:
    void Touch(const std::string& name) { std::ofstream(Folders().Path(name)) << "x"; }
};

// With the disk asked, capture1.avi is passed over as a file, capture2 as the listed row and
// capture3 as the file in capitals, which leaves capture4.avi. Without it only the row counts, so
// even a missing folder gives a name.
TEST_F(BatchListTest, UniqueNamesPassListedRowsAndFilesOfTheFolder)
{
    const std::string base = Folders().Path("");
    Touch("capture1.avi");
    Touch("CAPTURE3.avi");
    Touch("file");
    const struct {
        std::string path;
        bool disk;
        std::optional<std::string> unique;
    } cases[] = {
        {"capture1.avi", false, "capture1.avi"}, // the disk is not asked
        {"capture2.avi", false, "capture3.avi"}, // the rows compare without case
        {"capture1.avi", true, "capture4.avi"},  // and so do the files
        {"other.avi", true, "other.avi"},
        {"missing/capture1.avi", false, "missing/capture1.avi"},
        // A folder the check cannot read gives no name.
        {"missing/capture1.avi", true, std::nullopt},
        {"file/capture1.avi", true, std::nullopt},
    };
    const auto unique = [&base](const std::string& path, bool disk) {
        // Each lookup gets a new finder, because a finder keeps the names of the last folder it
        // read and would not see files added there later.
        UniquePathFinder finder({base + "capture2.AVI"});
        finder.CheckDisk(disk);
        return finder.Unique(base + path);
    };
    for (const auto& c : cases)
        EXPECT_EQ(unique(c.path, c.disk), c.unique ? std::optional(base + *c.unique) : std::nullopt)
            << c.path << (c.disk ? " with the disk" : "");

    // A folder that can be written but not listed may hold the name.
    if (kova::test::UnlistedFolder::Listable())
        GTEST_SKIP() << "root lists every folder";
    const kova::test::UnlistedFolder unlisted(base + "unlisted");
    Touch("unlisted/capture1.avi");
    EXPECT_EQ(unique("unlisted/capture1.avi", false), base + "unlisted/capture1.avi");
    EXPECT_EQ(unique("unlisted/capture1.avi", true), std::nullopt);
}

// A count that wraps within its last digit: it comes round to names it met.
std::string LastDigitStep(const std::string& path)
{
    std::string next = path;
    // Needs a dot with a digit right before it. That digit steps without a carry, so n9.avi
    // becomes n0.avi and ten names make the whole cycle.
    const std::size_t digit = next.rfind('.') - 1;
    next[digit] = static_cast<char>('0' + (next[digit] - '0' + 1) % 10);
    return next;
}

// From Clip0000 the names 0001 and 0002 are taken and 0003 is free. CLIP0005.wav does not block
// Clip0005.wav, unlike in UniquePathFinder, which ignores case. Fifteen files allow sixteen tries,
// enough for the cycle of n0 to n9 to close without a free name.
TEST_F(BatchListTest, FreeNumberedNamesAreThoseNoFileOfTheFolderHas)
{
    const std::string base = Folders().Path("");
    for (const char* name : {"Clip0001.wav", "Clip0002.wav", "Clip0004.wav", "CLIP0005.wav", "file", "n1.avi", "n2.avi",
                             "n3.avi", "n4.avi", "n5.avi", "n6.avi", "n7.avi", "n8.avi", "n9.avi", "n0.avi"})
        Touch(name);
    const struct {
        std::string from;
        NumberStep step;
        std::optional<std::string> free;
    } cases[] = {
        {"Clip0000.wav", NextNumberedPath, "Clip0003.wav"},
        {"Clip0003.wav", NextNumberedPath, "Clip0005.wav"}, // names compare with their case
        {"Clip0001.wav", NextNumberedPath, "Clip0003.wav"}, // the start's own name is passed over
        {"ttl0000.tdf", NextNumberedPath, "ttl0001.tdf"},
        {"missing/Clip0000.wav", NextNumberedPath, std::nullopt}, // a folder not read is not free
        {"file/Clip0000.wav", NextNumberedPath, std::nullopt},
        {"n0.avi", LastDigitStep, std::nullopt}, // every name the count reaches is taken
        {"n0.avi", NextNumberedPath, "n10.avi"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> free = NextFreeNumberedPath(base + c.from, c.step);
        EXPECT_EQ(free, c.free ? std::optional(base + *c.free) : std::nullopt) << c.from;
    }
    // The cycle now has one gap. From n7 the count runs through 8, 9, 0, 1, 2, 3 and 4 and reaches
    // 5 on the eighth try, within the fifteen that the remaining fourteen files allow.
    std::filesystem::remove(base + "n5.avi");
    EXPECT_EQ(NextFreeNumberedPath(base + "n7.avi", LastDigitStep), base + "n5.avi");
}

// A row's out is its last frame, so the duration is out - in + 1: 194 - 150 + 1 = 45. Drop-frame
// numbering skips ;00 and ;01 at the first minute, so frame 1800 reads 00:01:00;02. The second
// row's folder is the root, which must not give a double slash.
TEST_F(BatchListTest, BatchRowsAreWrittenInTheTextLayoutAndReadBack)
{
    const std::vector<BatchEntry> rows = {{150, 194, 45, "item1.avi", "/v/cap"}, {1800, 1859, 60, "b.avi", "/"}};
    const std::string path = Folders().Path("capture.cbl");
    ASSERT_TRUE(SaveBatchList(path, CaptureMode::Batch, rows, kDrop));
    EXPECT_EQ(kova::test::ReadFileBytes(path),
              "; No   In            Out           Duration      FileName\r\n"
              ";----+-------------+-------------+-------------+----------------------\r\n"
              "   1   00:00:05;00   00:00:06;14   00:00:01;15   /v/cap/item1.avi\r\n"
              "   2   00:01:00;02   00:01:02;01   00:00:02;00   /b.avi\r\n");
    const auto read = LoadBatchList(path, kDrop);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mode, CaptureMode::Batch);
    ASSERT_EQ(read->rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read->rows[i].in, rows[i].in);
        EXPECT_EQ(read->rows[i].out, rows[i].out);
        EXPECT_EQ(read->rows[i].duration, rows[i].duration);
        EXPECT_EQ(read->rows[i].FullPath(), rows[i].FullPath());
    }
}

// A seamless row has no fixed place on the tape: its in is written as dashes, and its out is read
// back as duration - 1, here 300 - 1 = 299.
TEST_F(BatchListTest, SeamlessRowsCarryNoInAndTakeTheirDuration)
{
    const std::string path = Folders().Path("s.cbl");
    ASSERT_TRUE(SaveBatchList(path, CaptureMode::Seamless, {{0, 299, 300, "s1.avi", "/v"}}, kNtsc));
    EXPECT_NE(kova::test::ReadFileBytes(path).find("   1   --:--:--:--   00:00:09:29   00:00:10:00   /v/s1.avi\r\n"),
              std::string::npos);
    const auto read = LoadBatchList(path, kNtsc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mode, CaptureMode::Seamless);
    ASSERT_EQ(read->rows.size(), 1u);
    EXPECT_EQ(read->rows[0].duration, 300);
    EXPECT_EQ(read->rows[0].out, 299);
}

TEST_F(BatchListTest, ReadingSkipsTheLinesItsRulesRefuse)
{
    const std::string longPath = "/" + std::string(kMaxBatchPath + 5, 'p') + ".avi";
    const struct {
        const char* name;
        std::string text;
        std::optional<CaptureMode> mode;
        std::vector<std::pair<LONG, LONG>> rows; // in, out
    } cases[] = {
        {"comments and blank lines",
         "; x\n\n\t ;y\n 1 00:00:01:00 00:00:02:00 x /a/b.avi\n",
         CaptureMode::Batch,
         {{30, 60}}},
        {"out before in",
         " 1 00:00:02:00 00:00:01:00 x /a/b.avi\n 2 10 20 x /a/c.avi\n",
         CaptureMode::Batch,
         {{10, 20}}},
        {"no in in a batch file",
         " 1 5 9 x /a/b.avi\n 2 --:--:--:-- 20 00:00:01:00 /a/c.avi\n",
         CaptureMode::Batch,
         {{5, 9}}},
        {"an in without digits is frame 0", " 1 abc 9 x /a/b.avi\n", CaptureMode::Batch, {{0, 9}}},
        {"the first accepted line sets seamless",
         " 1 9 5 x /a/b.avi\n 2 --:--:--;-- x 00:00:01:00 /a/c.avi\n"
         " 3 00:00:01:00 x 15 /a/d.avi\n",
         CaptureMode::Seamless,
         {{0, 29}, {0, 14}}},
        {"a missing path", " 1 1 2 3\n", std::nullopt, {}},
        {"a path too long", " 1 1 2 3 " + longPath + "\n", std::nullopt, {}},
        {"a token too long", " 1 000000000000000000001 2 3 /a/b.avi\n", std::nullopt, {}},
        {"CR LF lines and a path with blanks", " 1 1 2 3 /a/my clip.avi \r\n", CaptureMode::Batch, {{1, 2}}},
    };
    for (const auto& c : cases) {
        const std::string path = Folders().Path("case.cbl");
        kova::test::WriteFileBytes(path, c.text);
        const auto read = LoadBatchList(path, kNtsc);
        // Stops the test on a mismatch, because the lines below dereference the expected mode.
        ASSERT_EQ(read.has_value(), c.mode.has_value()) << c.name;
        if (!read)
            continue;
        EXPECT_EQ(read->mode, *c.mode) << c.name;
        std::vector<std::pair<LONG, LONG>> got;
        // Only a batch row's in is compared; for seamless rows a 0 takes its place.
        for (const BatchEntry& row : read->rows)
            got.emplace_back(read->mode == CaptureMode::Batch ? row.in : 0, row.out);
        EXPECT_EQ(got, c.rows) << c.name;
    }
    // The pairs above do not show the name: the blank inside it stays, and the one before the CR
    // goes.
    kova::test::WriteFileBytes(Folders().Path("blank.cbl"), " 1 1 2 3 /a/my clip.avi \r\n");
    EXPECT_EQ(LoadBatchList(Folders().Path("blank.cbl"), kNtsc)->rows[0].fileName, "my clip.avi");
}

TEST_F(BatchListTest, AtMostOneThousandRowsAreRead)
{
    std::string text;
    for (int i = 0; i < 1005; ++i)
        text += " 1 1 2 3 /a/c" + std::to_string(i) + ".avi\n";
    kova::test::WriteFileBytes(Folders().Path("many.cbl"), text);
    EXPECT_EQ(LoadBatchList(Folders().Path("many.cbl"), kNtsc)->rows.size(), kMaxBatchRows);
}

TEST(CaptureSize, FramesAndBytesFollowTheModel)
{
    const CaptureSizeModel ntsc{false, false, false, 2};
    const CaptureSizeModel pal{true, true, false, 2};
    // (6410 + 120048) x 100 + 2056 rounded up to 64 KiB.
    EXPECT_EQ(ntsc.FramesToBytes(100), 12648448u);
    EXPECT_EQ(ntsc.FramesToBytes(0), 0u);
    // Rounding up added less than 65536 bytes, which is under the 126458 a frame costs, so the
    // count comes back unchanged.
    EXPECT_EQ(ntsc.BytesToFrames(12648448), 100);
    EXPECT_EQ(ntsc.BytesToFrames(12648447), 99); // the low 16 bits go first
    EXPECT_EQ(ntsc.BytesToFrames(65535), 0);
    // PAL with the tracks' audio: 7680 + 4300 a frame and a 44-byte header.
    EXPECT_EQ(pal.AudioBytesPerFrame(), 11980);
    EXPECT_EQ(pal.BytesToFrames(1u << 30), static_cast<LONG>(((1u << 30) - 44 - 2056) / (11980 + 144048)));
    // A setting of 7 gives the cap just below 4 GiB, and 0 gives no limit. With the third field
    // set, the limit follows from a fixed frame count and the setting of 2 has no effect.
    const struct {
        CaptureSizeModel model;
        std::uint64_t limit;
    } limits[] = {
        {{false, false, false, 1}, 1ull << 30},
        {{false, false, false, 3}, 3ull << 30},
        {{false, false, false, 7}, 4294967040ull},
        {{false, false, false, 0}, 0},
        {{false, false, true, 2}, (6410ull + 120324) * 319370},
    };
    for (const auto& l : limits)
        EXPECT_EQ(l.model.PerFileLimit(), l.limit);
}

// 2.5 GiB give two full rows and a half one, while an exact multiple leaves no empty last row.
// After 999 rows only one more fits, so the other 1.5 GiB go unused. A limit of 0 has to return
// before the division.
TEST(CaptureSize, SeamlessRowsFillTheFreeSpace)
{
    const std::uint64_t limit = 1ull << 30;
    EXPECT_EQ(SeamlessRowBytes(limit * 5 / 2, limit, 0), (std::vector<std::uint64_t>{limit, limit, limit / 2}));
    EXPECT_EQ(SeamlessRowBytes(limit * 2, limit, 0), (std::vector<std::uint64_t>{limit, limit}));
    EXPECT_EQ(SeamlessRowBytes(limit * 5 / 2, limit, 999), (std::vector<std::uint64_t>{limit}));
    EXPECT_TRUE(SeamlessRowBytes(limit * 5 / 2, 0, 0).empty());
    EXPECT_TRUE(SeamlessRowBytes(0, limit, 0).empty());
}

// The thresholds are decimal but the short figure divides by powers of 1024, so 1000 bytes are
// 0.98 and read 1.0KB. From 10^12 bytes on only the exponent form is left: 10^12 / 1024 =
// 976562500.
TEST(CaptureSize, ByteCountsAsText)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {999, "999 bytes"},
        {1000, "1.0KB (1,000 bytes)"},
        {123456, "120.6KB (123,456 bytes)"},
        {12648448, "12.1MB (12,648,448 bytes)"},
        {2147483648ull, "2.0GB (2,147,483,648 bytes)"},
        {1000000000000ull, "9.765625e+08KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

// The bytes of an .rnl file as the tape navigator writes it.
struct RnlBytes {
    std::string s;
    RnlBytes& U16(unsigned v)
    {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8 & 0xFF));
        return *this;
    }
    // The low half goes first, which keeps the whole word little-endian: 100 becomes 64 00 00 00.
    RnlBytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // The picture follows its own 16-bit size, so it must stay under 65536 bytes. In and out are
    // four words each: hours, minutes, seconds and frames.
    RnlBytes& Entry(const std::string& jpeg, const unsigned (&in)[4], const unsigned (&out)[4])
    {
        U16(static_cast<unsigned>(jpeg.size()));
        s += jpeg;
        U32(0x3A000000); // recording date
        // The literal is split because a, b and c are hex digits and would otherwise join the
        // escape before them. The 3 is the comment's length.
        s += "\x03"
             "abc"; // comment
        for (int i = 0; i < 5; ++i)
            U32(0xFFFFFFFF);
        U32(0); // non-drop
        for (unsigned v : in)
            U16(v);
        for (unsigned v : out)
            U16(v);
        return U32(1);
    }
};

TEST_F(BatchListTest, ATapeIndexListGivesItsInAndOutRanges)
{
    const std::string jpeg = "\xFF\xD8\xFF\xE0 fake jpeg bytes \xFF\xD9";
    RnlBytes b;
    // The count of 3 covers the skipped entry too. 0xFFFF introduces a class whose ten-letter name
    // follows, and 0x8001 before the later entries refers back to it, so the name is written once.
    b.U32(100).U32(0).U16(3);
    b.U16(0xFFFF).U16(2).U16(10);
    b.s += "CIndexData";
    b.Entry(jpeg, {0, 0, 5, 0}, {0, 0, 6, 14});
    // The reader must still consume this entry whole, or it would not find the third one.
    b.U16(0x8001).Entry("", {0, 1, 0, 0}, {0, 0, 59, 0}); // Out before In: skipped
    b.U16(0x8001).Entry(jpeg, {0, 0, 25, 20}, {0, 0, 26, 9});
    const std::string path = Folders().Path("tape.rnl");
    kova::test::WriteFileBytes(path, b.s);
    const auto ranges = ReadIndexListRanges(path, kNtsc);
    ASSERT_TRUE(ranges);
    ASSERT_EQ(ranges->size(), 2u);
    EXPECT_EQ((*ranges)[0].in, 150);
    EXPECT_EQ((*ranges)[0].out, 194);
    // The third entry's in is 25 x 30 + 20 = 770.
    EXPECT_EQ((*ranges)[1].in, 770);
    EXPECT_EQ((*ranges)[1].out, 789);

    // The capture program's rule: the list is read only with the codec
    // library present, which stays loaded while entries live; one without
    // the codec's entries is let go and the list read all the same.
    struct Codec {
        const char* library;
        bool read;
    };
    for (const Codec c : {Codec{"nostillcodec.dll", false}, Codec{tapeindex::kStillCodecLibrary, true},
                          Codec{"zrsoftdv.dll", true}}) {
        std::string failure;
        const auto required = ReadIndexListRanges(path, kNtsc, c.library, &failure);
        EXPECT_EQ(required.has_value(), c.read) << c.library;
        EXPECT_EQ(failure, c.read ? "" : std::string(c.library) + " was not found.");
        if (required) {
            EXPECT_EQ(required->size(), 2u) << c.library;
        }
        // The ranges are plain frame numbers, so returning them leaves nothing that keeps the
        // codec bound.
        EXPECT_FALSE(tapeindex::StillCodecBound()) << c.library;
    }

    // The header takes 10 bytes, the class tag and name 16 and the picture size 2, which leaves 12
    // of the picture's 23 bytes.
    kova::test::WriteFileBytes(path, b.s.substr(0, 40)); // cut inside the first entry
    EXPECT_FALSE(ReadIndexListRanges(path, kNtsc));
    EXPECT_FALSE(ReadIndexListRanges(Folders().Path("none.rnl"), kNtsc));
}

// Time codes are counted by the flags the caller passes, not by the file's standard word, so 5
// seconds make 150 frames in each case.
TEST_F(BatchListTest, AnImportReadsTheVersionAndStandardWordsWithoutCheckingThem)
{
    const struct {
        std::uint32_t version, standard;
    } cases[] = {{100, 0}, {101, 0}, {0xFFFFFFFF, 0}, {100, 1}, {100, 2}, {7, 0x80000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.standard));
        RnlBytes b;
        b.U32(c.version).U32(c.standard).U16(1);
        b.U16(0xFFFF).U16(2).U16(10);
        b.s += "CIndexData";
        b.Entry("", {0, 0, 5, 0}, {0, 0, 6, 14});
        const std::string path = Folders().Path("words.rnl");
        kova::test::WriteFileBytes(path, b.s);
        const auto ranges = ReadIndexListRanges(path, kNtsc);
        ASSERT_TRUE(ranges);
        ASSERT_EQ(ranges->size(), 1u);
        EXPECT_EQ((*ranges)[0].in, 150);
        EXPECT_EQ((*ranges)[0].out, 194);
    }
}

// One damaged entry refuses the whole list, unlike an entry with out before in, which is only
// skipped. The first file holds a good range ahead of its back reference, yet nothing is returned;
// the second counts one entry but has the tag 0 in its place.
TEST_F(BatchListTest, ADamagedTapeIndexListImportsNothing)
{
    RnlBytes named;
    named.U32(100).U32(0).U16(2);
    named.U16(0xFFFF).U16(2).U16(10);
    named.s += "CIndexData";
    named.Entry("", {0, 0, 5, 0}, {0, 0, 6, 14});
    named.U16(2); // the entry above again
    RnlBytes null;
    null.U32(100).U32(0).U16(1).U16(0);
    for (const std::string& bytes : {named.s, null.s}) {
        const std::string path = Folders().Path("damaged.rnl");
        kova::test::WriteFileBytes(path, bytes);
        EXPECT_FALSE(ReadIndexListRanges(path, kNtsc));
    }
}

} // namespace
