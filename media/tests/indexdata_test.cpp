/*
 * Stores index entries through an archive into memory and compares the bytes or loads them again.
 * The byte layout is fixed by an exact listing, and damaged archives have to end in an archive
 * exception. Time codes depend on the fake board in two ways: storing takes the drop-frame form
 * from it, and loading converts to the form it has by then. Tests therefore set the adjustments
 * before each store or load.
 */
#include "media/indexdata.h"

#include "mediatest.h"
#include "platform/archivestream.h"

namespace {

using mediatest::Board;

class IndexDataTest : public mediatest::MediaTest {
protected:
    // The entry is not const because storing changes it: m_dropFrame takes the board's form on the
    // way out.
    std::vector<BYTE> Store(CIndexData& entry)
    {
        return StoreInMemory([&entry](CArchive& ar) { entry.Serialize(ar); });
    }
    void Load(const std::vector<BYTE>& bytes, CIndexData& entry)
    {
        MemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        entry.Serialize(ar);
    }
    // Writes the fields directly, without a range check or conversion, so a test can set any time
    // code.
    static void Set(CTimeCode& tc, WORD h, WORD m, WORD s, WORD f)
    {
        tc.m_hours = h;
        tc.m_minutes = m;
        tc.m_seconds = s;
        tc.m_frames = f;
    }
};

} // namespace

TEST_F(IndexDataTest, ArchiveFormByteForByte)
{
    Board().adjustments[260] = 1;
    CIndexData entry;
    EXPECT_EQ(entry.m_version, 2u);
    EXPECT_EQ(entry.m_dropFrame, -1);
    entry.m_thumbnail.m_bytes = {0xFF, 0xD8, 0xFF};
    entry.m_recordingTime = 0x01020304;
    entry.m_comment = "abc";
    entry.m_navigator[0] = 7;
    Set(entry.m_in, 1, 2, 3, 4);
    Set(entry.m_out, 5, 6, 7, 8);
    entry.m_navigatorMode = 9;
    const std::vector<BYTE> bytes = Store(entry);
    // Numbers are stored low byte first. The thumbnail has a 16-bit count, the comment a single
    // length byte. The navigator entries that were not set are -1, hence the run of 0xFF.
    const std::vector<BYTE> expected = {
        3, 0, 0xFF, 0xD8, 0xFF,              // thumbnail
        4, 3, 2, 1,                          // recording time
        3, 'a', 'b', 'c',                    // comment
        7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        1, 0, 0, 0,                          // drop frame, from the board
        1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0,
        9, 0, 0, 0,
    };
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(entry.m_dropFrame, 1);

    CIndexData back;
    Load(bytes, back);
    EXPECT_EQ(back.m_thumbnail.m_bytes, entry.m_thumbnail.m_bytes);
    EXPECT_EQ(back.m_comment, "abc");
    EXPECT_EQ(back.m_in.GetFrames(), 4);
    EXPECT_EQ(back.m_out.GetHours(), 5);
    EXPECT_EQ(back.m_navigatorMode, 9u);
}

TEST_F(IndexDataTest, LargeThumbnailsTakeALongCount)
{
    CIndexData entry;
    entry.m_thumbnail.m_bytes.assign(70000, 0x5A);
    const std::vector<BYTE> bytes = Store(entry);
    ASSERT_GT(bytes.size(), 6u);
    // A count that does not fit 16 bits is written as 0xFFFF and then as 32 bits: 70000 is
    // 0x11170, stored as 70 11 01 00.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 6), (std::vector<BYTE>{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
    CIndexData back;
    Load(bytes, back);
    EXPECT_EQ(back.m_thumbnail.m_bytes.size(), 70000u);
}

TEST_F(IndexDataTest, TimeCodesFollowTheBoardsForm)
{
    Board().adjustments[260] = 1;
    CIndexData saved;
    Set(saved.m_in, 0, 1, 0, 2); // frame 1800 in drop frame
    Set(saved.m_out, 0, 10, 0, 0);
    const std::vector<BYTE> bytes = Store(saved);

    // Switched between storing and loading, so that the archive says drop frame while the board
    // says non-drop.
    Board().adjustments[260] = 0;
    CIndexData loaded;
    Load(bytes, loaded);
    EXPECT_EQ(loaded.m_dropFrame, 1) << "the stored form is kept";
    EXPECT_EQ(loaded.m_in.GetMinutes(), 1);
    EXPECT_EQ(loaded.m_in.GetSeconds(), 0);
    // Drop frame skips labels 00 and 01 at this minute, so 0:01:00:02 is frame 1800, which
    // non-drop counting calls 0:01:00:00.
    EXPECT_EQ(loaded.m_in.GetFrames(), 0);
    // 0:10:00:00 in drop frame is frame 17982. Nine minutes take 16200 of them and 59 seconds
    // 1770, which leaves 12.
    EXPECT_EQ(loaded.m_out.GetMinutes(), 9);
    EXPECT_EQ(loaded.m_out.GetSeconds(), 59);
    EXPECT_EQ(loaded.m_out.GetFrames(), 12);

    // PAL keeps what was stored, whatever the flag says.
    Board().adjustments[257] = 1;
    CIndexData pal;
    Load(bytes, pal);
    EXPECT_EQ(pal.m_in.GetFrames(), 2);
    EXPECT_EQ(pal.m_out.GetMinutes(), 10);

    EXPECT_EQ(CIndexData::DropTimecodeToFrame(0, 1, 0, 0), 1800);
    // Labels 00 and 01 of this minute do not exist in drop frame, so both fall on the frame of
    // label 02.
    EXPECT_EQ(CIndexData::DropTimecodeToFrame(0, 1, 0, 1), 1800);
    EXPECT_EQ(CIndexData::NonDropTimecodeToFrame(1, 0, 0, 0), 108000);
}

TEST_F(IndexDataTest, TruncatedOrInflatedArchivesAreRefused)
{
    CIndexData entry;
    entry.m_comment = "comment";
    std::vector<BYTE> bytes = Store(entry);
    // Tries each shorter length, the empty archive included, so a cut inside any field has to
    // throw.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CIndexData back;
        EXPECT_THROW(Load(std::vector<BYTE>(bytes.begin(), bytes.begin() + cut), back), CArchiveException) << cut;
    }
    // A thumbnail count far beyond the data.
    std::vector<BYTE> inflated = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    CIndexData back;
    // The long count claims 0x7FFFFFFF bytes and three follow. The refusal has to be the archive's
    // own exception, not a failed allocation.
    EXPECT_THROW(Load(inflated, back), CArchiveException);
}

TEST_F(IndexDataTest, ListsCarryTheClassAndSchema)
{
    CIndexData entry;
    MemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        ar.WriteObject(&entry);
        // Closing flushes the archive's buffer; the stream's bytes are complete only after it.
        ar.Close();
    }
    const std::vector<BYTE>& bytes = stream.Bytes();
    // The head of a first object of its class: the new-class tag 0xFFFF, schema 2, the name's
    // length 10 and then the name without a terminator.
    const std::vector<BYTE> head = {0xFF, 0xFF, 2, 0, 10, 0, 'C', 'I', 'n', 'd', 'e', 'x', 'D', 'a', 't', 'a'};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + head.size()), head);
    stream.SeekToBegin();
    CArchive ar(stream, CArchive::load);
    CIndexData* back = nullptr;
    ar >> back;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_navigator[4], -1);
    // Reading an object pointer creates the object, and the caller owns it.
    delete back;
}

TEST_F(IndexDataTest, TheLastThumbnailHolderReleasesTheCodec)
{
    // Counted from the present value, since other holders may be alive already.
    const LONG before = JpegCodec::HolderCount();
    {
        JpegCodec a;
        EXPECT_EQ(JpegCodec::HolderCount(), before + 1);
    }
    EXPECT_EQ(JpegCodec::HolderCount(), before);
}
