// The pages' settings without a display, against the board: what each reads
// from and writes to the device library's adjustments.
#include "board_fixture.h"
#include "detail_settings.h"
#include "resources.h"
#include "syncrec_settings.h"

using namespace kovaconf;

namespace {

// The cast to 16 bits brings the sign back: 0xFFFB reads as -5.
std::int32_t Stored(DWORD id) { return static_cast<SHORT>(KdvGetAdjustment(id)); }

class Settings : public BoardTest {
protected:
    // Call it after StartBoard, since the serial comes from the open board. The callback holds the
    // fixture's this pointer, so the returned settings must not outlive the test.
    DetailSettings MakeDetail()
    {
        BYTE serial[8] = {};
        EXPECT_TRUE(KdvGetHardwareSerial(serial));
        return DetailSettings(serial, [this] { ++codecNotices_; });
    }
    // The ids come in list order, so comparing them checks the order of the entries as well as
    // their presence.
    static std::vector<int> Texts(const DetailSettings& s, DetailSettings::Setting setting)
    {
        std::vector<int> ids;
        for (const ListEntry& e : s.Entries(setting))
            ids.push_back(e.textId);
        return ids;
    }

    // Goes up by one on each call of the callback that MakeDetail hands over; the tests compare
    // running totals, not differences.
    int codecNotices_ = 0;
};

TEST_F(Settings, SyncRecExplainsEachOffsetBySignAndPutsEarlierValuesBack)
{
    StartBoard("ntsc");
    SyncRecSettings s;
    ASSERT_EQ(s.Init(), KOVA_S_OK);
    // These are the fresh board's values, and Cancel and ResetAll are measured against them
    // further down.
    EXPECT_EQ(s.Value(SyncRecSettings::Start), 5);
    EXPECT_EQ(s.Value(SyncRecSettings::End), -5);
    EXPECT_EQ(s.Value(SyncRecSettings::Steps), 0);

    struct Case {
        SyncRecSettings::Offset offset;
        std::int32_t value;
        int text;
        std::int32_t magnitude;
        std::uint32_t rgb;
    };
    // Covers values on both sides of 0 for each offset, and the lower limit -300, whose magnitude
    // must come out as 300.
    const Case cases[] = {
        {SyncRecSettings::Start, -5, IDS_START_EARLY, 5, 0x800000},
        {SyncRecSettings::Start, 0, IDS_START_NONE, 0, 0x000080},
        {SyncRecSettings::Start, 12, IDS_START_LATE, 12, 0x008000},
        {SyncRecSettings::End, -300, IDS_END_EARLY, 300, 0x800000},
        {SyncRecSettings::End, 7, IDS_END_LATE, 7, 0x008000},
        {SyncRecSettings::Steps, 0, IDS_STEPS_NONE, 0, 0x000080},
        {SyncRecSettings::Steps, -2, IDS_STEPS_BEFORE, 2, 0x800000},
        {SyncRecSettings::Steps, 3, IDS_STEPS_AFTER, 3, 0x008000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " = " << c.value);
        s.SetValue(c.offset, c.value);
        ASSERT_EQ(s.Update(c.offset, Change::Write), KOVA_S_OK);
        // The enumerators run 0, 1, 2 in the order of ids 270, 271 and 272, so Steps is checked at
        // 270 + 2 = 272. Reordering the enumeration would break this sum.
        EXPECT_EQ(Stored(270 + c.offset), c.value);
        const SyncRecSettings::Explanation e = s.Explain(c.offset);
        EXPECT_EQ(e.textId, c.text);
        EXPECT_EQ(e.magnitude, c.magnitude);
        EXPECT_EQ(e.rgb, c.rgb);
    }
    // Cancel writes back what the page opened with; Apply keeps what is shown.
    ASSERT_EQ(s.Cancel(), KOVA_S_OK);
    // The loop left 12, 7 and 3 on the board; Cancel must replace them with the values Init read.
    EXPECT_EQ(Stored(270), 5);
    EXPECT_EQ(Stored(271), -5);
    EXPECT_EQ(Stored(272), 0);
    s.SetValue(SyncRecSettings::End, 9);
    ASSERT_EQ(s.Update(SyncRecSettings::End, Change::Write), KOVA_S_OK);
    ASSERT_EQ(s.Apply(), KOVA_S_OK);
    ASSERT_EQ(s.Cancel(), KOVA_S_OK);
    // Apply made 9 the value to go back to, so the Cancel after it writes 9 and not the -5 from
    // Init.
    EXPECT_EQ(Stored(271), 9);
    // ResetAll goes to the default, -5, and not to the 9 that Apply kept; the explanations must
    // follow the new values.
    ASSERT_EQ(s.ResetAll(), KOVA_S_OK);
    EXPECT_EQ(Stored(271), -5);
    EXPECT_EQ(s.Explain(SyncRecSettings::End).textId, IDS_END_EARLY);
    EXPECT_EQ(s.Explain(SyncRecSettings::Start).textId, IDS_START_LATE);
}

TEST_F(Settings, DetailedSettingsOnAnNtscBoardWithoutDvcpro)
{
    StartBoard("ntsc");
    // Both adjustments are set before Init, so that 1 and 259 are what the page opens with and
    // what Cancel has to restore.
    ASSERT_TRUE(KdvSetAdjustment(261, 1));
    ASSERT_TRUE(KdvSetAdjustment(264, 259));
    DetailSettings s = MakeDetail();
    ASSERT_EQ(s.Init(), KOVA_S_OK);
    EXPECT_TRUE(s.StandardLocked());
    EXPECT_FALSE(s.DvcproBoard());
    EXPECT_EQ(Texts(s, DetailSettings::DvFormat), (std::vector<int>{IDS_DV, IDS_DVCAM}));
    EXPECT_EQ(s.EntryIndex(DetailSettings::PauseField), 1) << "ODD";
    // 259 shows as DV and stays until something else is written.
    EXPECT_EQ(s.EntryIndex(DetailSettings::DvFormat), 0);
    EXPECT_EQ(s.Value(DetailSettings::DvFormat), 259);
    EXPECT_EQ(s.Value(DetailSettings::DropFrame), 1);
    EXPECT_EQ(codecNotices_, 1) << "the codec is told before the range is read";

    // The codec hears of every change of its range.
    s.SetValue(DetailSettings::CodecRange, 1);
    // The running total goes from 1 to 2: one notice came from Init and one comes from this write.
    ASSERT_EQ(s.Update(DetailSettings::CodecRange, Change::Write), KOVA_S_OK);
    EXPECT_EQ(Stored(273), 1);
    EXPECT_EQ(codecNotices_, 2);
    s.SetValue(DetailSettings::DvFormat, 257);
    ASSERT_EQ(s.Update(DetailSettings::DvFormat, Change::Write), KOVA_S_OK);
    EXPECT_EQ(s.EntryIndex(DetailSettings::DvFormat), 1);

    // A board fixed to NTSC refuses PAL; what is stored stays.
    s.SetValue(DetailSettings::VideoStandard, 1);
    EXPECT_EQ(s.Update(DetailSettings::VideoStandard, Change::Write), KOVA_E_BAD_ARGUMENT);
    // The Read replaces the refused 1 with the stored 0. With the value equal to the one the page
    // opened with, no restart is due.
    ASSERT_EQ(s.Update(DetailSettings::VideoStandard, Change::Read), KOVA_S_OK);
    EXPECT_EQ(s.Value(DetailSettings::VideoStandard), 0);
    EXPECT_FALSE(s.RestartNeeded());

    // Cancel writes the codec range back to 0, which is a change too and brings the third notice.
    // The format goes from 257 back to 259, although the list has no entry of its own for 259.
    ASSERT_EQ(s.Cancel(), KOVA_S_OK);
    EXPECT_EQ(Stored(273), 0);
    EXPECT_EQ(codecNotices_, 3);
    EXPECT_EQ(Stored(264), 259);
    // The defaults, 0 and 260, differ from the 1 and 259 set before Init, so this tells a reset
    // from a second Cancel.
    ASSERT_EQ(s.ResetAll(), KOVA_S_OK);
    EXPECT_EQ(Stored(261), 0);
    EXPECT_EQ(Stored(264), 260);
}

TEST_F(Settings, ADvcproBoardOffersDvcproAndADualBoardChangesItsStandard)
{
    // With these options the board accepts a change of standard and offers DVCPRO, unlike the
    // plain NTSC board of the test before.
    StartBoard("ntsc", {"--board-type", "3", "--variant-b", "16"});
    ASSERT_TRUE(KdvSetAdjustment(264, 258));
    DetailSettings s = MakeDetail();
    ASSERT_EQ(s.Init(), KOVA_S_OK);
    EXPECT_FALSE(s.StandardLocked());
    EXPECT_EQ(Texts(s, DetailSettings::DvFormat), (std::vector<int>{IDS_DV, IDS_DVCAM, IDS_DVCPRO}));
    EXPECT_EQ(s.EntryIndex(DetailSettings::DvFormat), 2);

    s.SetValue(DetailSettings::VideoStandard, 1);
    ASSERT_EQ(s.Update(DetailSettings::VideoStandard, Change::Write), KOVA_S_OK);
    EXPECT_EQ(Stored(257), 1);
    EXPECT_TRUE(s.RestartNeeded());
    // Pal() answers from the standard just written, while the format list below still has its
    // three entries.
    EXPECT_TRUE(s.Pal());
    // DVCPRO is offered by the standard the page opened with.
    EXPECT_EQ(s.Entries(DetailSettings::DvFormat).size(), 3u);
    ASSERT_EQ(s.Cancel(), KOVA_S_OK);
    EXPECT_EQ(Stored(257), 0);
    EXPECT_FALSE(s.RestartNeeded());
    // Drop-frame has no place in PAL, so the trip there and back must leave it at 1.
    EXPECT_EQ(s.Value(DetailSettings::DropFrame), 1);
}

TEST_F(Settings, OnPalDvcproIsNotOfferedAStored258ShowsAsDvAndDropFrameReadsZero)
{
    StartBoard("pal", {"--variant-b", "16"});
    ASSERT_TRUE(KdvSetAdjustment(264, 258));
    DetailSettings s = MakeDetail();
    ASSERT_EQ(s.Init(), KOVA_S_OK);
    EXPECT_TRUE(s.Pal());
    EXPECT_EQ(Texts(s, DetailSettings::DvFormat), (std::vector<int>{IDS_DV, IDS_DVCAM}));
    // 258 has no entry in this list, so the index falls back to 0 while the value itself stays
    // 258.
    EXPECT_EQ(s.EntryIndex(DetailSettings::DvFormat), 0);
    EXPECT_EQ(s.Value(DetailSettings::DvFormat), 258);
    EXPECT_EQ(s.Value(DetailSettings::DropFrame), 0);
    // The default is written all the same; PAL still reads 0.
    ASSERT_TRUE(KdvSetAdjustment(260, 0));
    ASSERT_EQ(s.ResetAll(), KOVA_S_OK);
    // The page's value and the adjustment differ here: the page holds the default 1, and the
    // library answers 0 for id 260.
    EXPECT_EQ(s.Value(DetailSettings::DropFrame), 1);
    EXPECT_EQ(Stored(260), 0);
    EXPECT_EQ(Stored(264), 260);
}

TEST_F(Settings, WithoutTheCodecTheRangeIsStillReadAndWritten)
{
    StartBoard("ntsc");
    BYTE serial[8] = {};
    ASSERT_TRUE(KdvGetHardwareSerial(serial));
    // An empty callback stands for a missing codec. Writing the range must then succeed without
    // anyone to notify.
    DetailSettings s(serial, {});
    ASSERT_EQ(s.Init(), KOVA_S_OK);
    EXPECT_FALSE(s.CodecPresent());
    s.SetValue(DetailSettings::CodecRange, 1);
    ASSERT_EQ(s.Update(DetailSettings::CodecRange, Change::Write), KOVA_S_OK);
    EXPECT_EQ(Stored(273), 1);
}

} // namespace
