// .rnl files built by hand from the file's layout, read and written back
// byte for byte, and the refusals and early ends of a read.
#include "suite/tapeindex.h"

#include "fakeboard.h"
#include "kova/testsupport.h"
#include "suite/thumbcodec.h"

#include <gtest/gtest.h>

namespace {

using tapeindex::ReadResult;
using tapeindex::TapeIndex;
using tapeindex::test::SetBoard;

// A little-endian byte string writer for the expected files.
struct Bytes {
    std::string s;
    // Returns the writer itself, as the other members do, so that a file can be spelled as one
    // chain. The cast keeps the low eight bits of v.
    Bytes& U8(unsigned v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first: 0x8001 becomes 01 80. U32 builds on this, low half first.
    Bytes& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& Text(const std::string& t)
    {
        s += t;
        return *this;
    }
    // Ten bytes: two 32-bit words and a 16-bit entry count. The count is given by hand, so a test
    // can promise more entries than follow.
    Bytes& Header(std::uint32_t version, std::uint32_t standard, unsigned count)
    {
        return U32(version).U32(standard).U16(count);
    }
    // The tag of an object whose class appears for the first time: the new-class mark, schema 2,
    // the name's length and the name, 16 bytes together.
    Bytes& NewClass() { return U16(0xFFFF).U16(2).U16(10).Text("CIndexData"); }
    // The tag of a further object of a class already named: the high bit marks a class, the low
    // bits its number. Classes and objects share one numbering, so the first class is 1 and the
    // first entry 2.
    Bytes& ClassRef() { return U16(0x8001); }
    // One entry's fields after its tag.
    Bytes& Entry(const std::string& jpeg, std::uint32_t date, const std::string& commentWithLength, std::uint32_t drop,
                 const unsigned (&in)[4], const unsigned (&out)[4], std::uint32_t dateValid)
    {
        // The thumbnail length is written in its 16-bit form. The comment arrives with its length
        // already in front, so a case can choose the short or the long form.
        U16(static_cast<unsigned>(jpeg.size())).Text(jpeg).U32(date).Text(commentWithLength);
        // The five bookkeeping words, all -1 in these files; writing back must give the same
        // bytes.
        for (int i = 0; i < 5; ++i)
            U32(0xFFFFFFFF);
        U32(drop);
        for (unsigned v : in)
            U16(v);
        for (unsigned v : out)
            U16(v);
        return U32(dateValid);
    }
};

// The one-byte length form, for texts up to 254 characters; 255 in that byte announces a 16-bit
// length instead.
std::string ShortText(const std::string& t) { return std::string(1, static_cast<char>(t.size())) + t; }

class TapeIndexTest : public kova::test::KovaTest {
protected:
    std::string WriteGolden(const std::string& name, const std::string& bytes)
    {
        const std::string path = Folders().Path(name);
        kova::test::WriteFileBytes(path, bytes);
        return path;
    }
    // Writes colons for drop-frame codes as well, so expected texts look the same in both modes.
    static std::string Tc(const CTimeCode& tc)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", tc.m_hours, tc.m_minutes, tc.m_seconds, tc.m_frames);
        return text;
    }
};

// Each case goes from hand-made bytes through Read and Write and must come out identical, which
// checks the layout against the bytes and not merely the reader against the writer.
TEST_F(TapeIndexTest, HandBuiltFilesReadAndWriteBackByteForByte)
{
    // The shortest comment that needs the long form: FF, then FF 00 for 255, then the characters.
    const std::string comment255(255, 'c');
    const struct Case {
        const char* name;
        bool pal, drop;
        std::string file;
        std::size_t entries;
        std::string firstIn, firstComment;
    } cases[] = {
        {"empty NTSC list", false, false, Bytes().Header(100, 0, 0).s, 0, "", ""},
        {"empty PAL list", true, false, Bytes().Header(100, 1, 0).s, 0, "", ""},
        {"255-character comment", false, false,
         Bytes()
             .Header(100, 0, 1)
             .NewClass()
             .Entry("", 0x2A000000, "\xFF" + std::string("\xFF\x00", 2) + comment255, 0, {0, 1, 2, 3}, {0, 1, 4, 5}, 1)
             .s,
         1, "00:01:02:03", comment255},
        {"PAL entries keep the drop-frame word -1", true, false,
         Bytes()
             .Header(100, 1, 2)
             .NewClass()
             .Entry("\xFF\xD8", 1000, ShortText("first"), 0xFFFFFFFF, {1, 0, 0, 0}, {1, 0, 0, 24}, 0)
             .ClassRef()
             .Entry("", 2000, ShortText(""), 0xFFFFFFFF, {1, 2, 3, 4}, {1, 2, 3, 5}, 1)
             .s,
         2, "01:00:00:00", "first"},
        {"drop-frame entries on a drop-frame board", false, true,
         Bytes().Header(100, 0, 1).NewClass().Entry("", 0, ShortText("df"), 1, {0, 10, 0, 0}, {0, 10, 0, 2}, 0).s, 1,
         "00:10:00:00", "df"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must match the case before the read, since Load compares the standard word with the
        // board, and also for the write, which stores the board's standard.
        SetBoard(c.pal, c.drop);
        ASSERT_EQ(c.file.size() >= 10, true);
        const std::string path = WriteGolden("golden.rnl", c.file);
        // With no codec name the thumbnail bytes pass through unread, so FF D8 alone will do as a
        // thumbnail.
        TapeIndex index(nullptr);
        ASSERT_EQ(index.Read(path), ReadResult::ok);
        ASSERT_EQ(index.Entries().size(), c.entries);
        EXPECT_EQ(index.FileVersion(), 100);
        EXPECT_EQ(index.VideoStandard(), c.pal ? 1 : 0);
        if (c.entries) {
            EXPECT_EQ(Tc(index.Entries()[0].data->m_in), c.firstIn);
            EXPECT_EQ(index.Entries()[0].data->m_comment, c.firstComment);
        }
        // A second file, so that the comparison cannot succeed merely because the first was left
        // alone.
        const std::string copy = Folders().Path("copy.rnl");
        ASSERT_TRUE(index.Write(copy));
        EXPECT_EQ(kova::test::ReadFileBytes(copy), c.file);
    }
}

TEST_F(TapeIndexTest, AnEmptyListIsTheTenByteHeaderForm)
{
    SetBoard(false, false);
    TapeIndex index(nullptr);
    const std::string path = Folders().Path("empty.rnl");
    ASSERT_TRUE(index.Write(path));
    // Hex 64 is version 100; the zeros are the NTSC standard word and the count. The new list's
    // own standard of -1 must not show up here.
    EXPECT_EQ(kova::test::ReadFileBytes(path), std::string("\x64\0\0\0\0\0\0\0\0\0", 10));
}

TEST_F(TapeIndexTest, EntriesWrittenOnNtscTakeTheBoardsDropFrameMode)
{
    SetBoard(false, true);
    TapeIndex index(nullptr);
    index.Entries().push_back({tapeindex::NewIndexData(nullptr), {}});
    const std::string path = Folders().Path("ntsc.rnl");
    ASSERT_TRUE(index.Write(path));
    const std::string bytes = kova::test::ReadFileBytes(path);
    // Header 8, count 2, class tag 16, thumbnail count 2, date 4, comment 1,
    // bookkeeping 20: then the drop-frame word.
    ASSERT_GT(bytes.size(), 57u);
    // Those lengths add up to 53, so the word takes bytes 53 to 56. The new entry is given no mode
    // here; the 1 comes from the board.
    EXPECT_EQ(bytes.substr(53, 4), std::string("\x01\0\0\0", 4));
}

// Covers both ways to a refusal: results that Load returns, and archive exceptions that Read turns
// into malformed. Either way the list must end empty.
TEST_F(TapeIndexTest, RefusedFilesLeaveAnEmptyList)
{
    // Standard word 2 matches neither board, as BoardStandard yields only 0 or 1. In the last case
    // the tag 2 refers back to the first entry, whose class took number 1, so the archive returns
    // a pointer already owned.
    const struct {
        const char* name;
        bool boardPal;
        std::string file;
        ReadResult result;
    } cases[] = {
        {"PAL file on an NTSC board", false, Bytes().Header(100, 1, 0).s, ReadResult::wrongFormat},
        {"NTSC file on a PAL board", true, Bytes().Header(100, 0, 0).s, ReadResult::wrongFormat},
        {"standard word 2", false, Bytes().Header(100, 2, 0).s, ReadResult::wrongFormat},
        {"version 101", false, Bytes().Header(101, 0, 0).s, ReadResult::wrongVersion},
        {"count without entries", false, Bytes().Header(100, 0, 2).s, ReadResult::malformed},
        {"unknown class", false, Bytes().Header(100, 0, 1).U16(0xFFFF).U16(2).U16(3).Text("Foo").s,
         ReadResult::malformed},
        {"wrong schema", false, Bytes().Header(100, 0, 1).U16(0xFFFF).U16(1).U16(10).Text("CIndexData").s,
         ReadResult::malformed},
        // A list holds real, distinct entries: a null object or a second
        // reference to one read before is a damaged list.
        {"null entry", false, Bytes().Header(100, 0, 1).U16(0).s, ReadResult::wrongFormat},
        {"entry named twice", true,
         Bytes()
             .Header(100, 1, 2)
             .NewClass()
             .Entry("", 0, ShortText("a"), 0xFFFFFFFF, {0, 0, 1, 0}, {0, 0, 2, 0}, 0)
             .U16(2)
             .s,
         ReadResult::wrongFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetBoard(c.boardPal, false);
        TapeIndex index(nullptr);
        // An entry from before the read, so that an empty list afterwards shows that it was
        // cleared and not just never filled.
        index.Entries().push_back({tapeindex::NewIndexData(nullptr), {}});
        EXPECT_EQ(index.Read(WriteGolden("refused.rnl", c.file)), c.result);
        EXPECT_TRUE(index.Entries().empty());
        // A refusal is not an early end: no path is remembered, and saving there is not blocked.
        EXPECT_TRUE(index.IncompletePath().empty());
    }
    TapeIndex index(nullptr);
    EXPECT_EQ(index.Read(Folders().Path("missing.rnl")), ReadResult::cannotOpen);
}

TEST_F(TapeIndexTest, DropFrameCodesShowInTheBoardsNonDropForm)
{
    // The board runs non-drop while the entry's word says drop-frame, so the codes must be
    // converted on reading.
    SetBoard(false, false);
    const std::string file =
        Bytes().Header(100, 0, 1).NewClass().Entry("", 0, ShortText(""), 1, {0, 10, 0, 0}, {1, 0, 0, 0}, 0).s;
    TapeIndex index(nullptr);
    ASSERT_EQ(index.Read(WriteGolden("df.rnl", file)), ReadResult::ok);
    ASSERT_EQ(index.Entries().size(), 1u);
    const CIndexData& entry = *index.Entries()[0].data;
    // Ten minutes at 30 frames are 18000 numbers, less 2 for nine of the minutes: 17982 frames.
    // Divided by 30 that is 599 seconds and 12 frames.
    EXPECT_EQ(Tc(entry.m_in), "00:09:59:12");  // 17982 frames
    // In an hour 54 minutes skip 2 numbers each: 108000 less 108 is 107892, or 3596 seconds and 12
    // frames.
    EXPECT_EQ(Tc(entry.m_out), "00:59:56:12"); // 107892 frames
    EXPECT_EQ(entry.m_dropFrame, 1);           // kept as read
}

TEST_F(TapeIndexTest, AMissingCodecEndsTheReadAndTheFileIsNotSavedOver)
{
    SetBoard(false, false);
    const std::string file = Bytes()
                                 .Header(100, 0, 2)
                                 .NewClass()
                                 .Entry("", 0, ShortText("a"), 0, {0, 0, 1, 0}, {0, 0, 2, 0}, 0)
                                 .ClassRef()
                                 .Entry("", 0, ShortText("b"), 0, {0, 0, 3, 0}, {0, 0, 4, 0}, 0)
                                 .s;
    const std::string path = WriteGolden("list.rnl", file);
    // A name that cannot be loaded. The binding fails before the first object is read, so the
    // count of 2 yields no entries at all.
    TapeIndex index("nostillcodec.dll");
    EXPECT_EQ(index.Read(path), ReadResult::codecMissing);
    EXPECT_TRUE(index.Entries().empty());
    EXPECT_EQ(index.IncompletePath(), path);
    // Refused before a temporary file is opened; the bytes are compared next to show that the file
    // on disk is unchanged.
    EXPECT_FALSE(index.Write(path));
    EXPECT_EQ(kova::test::ReadFileBytes(path), file);
    // Elsewhere it saves what it holds.
    EXPECT_TRUE(index.Write(Folders().Path("other.rnl")));

    // With the codec the whole list reads, and the file may be saved again.
    TapeIndex whole(tapeindex::kStillCodecLibrary);
    // The failed load left no library bound, so this read tries again with the real name.
    EXPECT_EQ(whole.Read(path), ReadResult::ok);
    EXPECT_EQ(whole.Entries().size(), 2u);
    EXPECT_TRUE(whole.IncompletePath().empty());
    EXPECT_TRUE(whole.Write(path));
    // The second entry must come back with the short class reference, not a repeated class name.
    EXPECT_EQ(kova::test::ReadFileBytes(path), file);
}

TEST_F(TapeIndexTest, ImportersReadKoNavisListsForInAndOut)
{
    SetBoard(true, false);
    TapeIndex navigator(tapeindex::kStillCodecLibrary);
    // Two entries with different times, 1 to 3 and 5 to 7 seconds, so that a mix-up in their order
    // would show.
    for (WORD second : {1, 5}) {
        auto data = tapeindex::NewIndexData(tapeindex::kStillCodecLibrary);
        data->m_in.m_seconds = second;
        data->m_out.m_seconds = static_cast<WORD>(second + 2);
        // Not a picture, only bytes to be carried: neither the write nor the read decodes a
        // thumbnail.
        data->m_thumbnail.m_bytes = {1, 2, 3};
        navigator.Entries().push_back({std::move(data), {}});
    }
    const std::string path = Folders().Path("navi.rnl");
    ASSERT_TRUE(navigator.Write(path));

    // Null leaves out the codec binding, but the header is still checked, so the board must stay
    // on PAL as it was for the write.
    TapeIndex import(nullptr);
    ASSERT_EQ(import.Read(path), ReadResult::ok);
    ASSERT_EQ(import.Entries().size(), 2u);
    // The second entry is checked because it is reached only if the first one's thumbnail and
    // other fields were read to their exact length.
    EXPECT_EQ(Tc(import.Entries()[1].data->m_in), "00:00:05:00");
    EXPECT_EQ(Tc(import.Entries()[1].data->m_out), "00:00:07:00");
}

} // namespace
