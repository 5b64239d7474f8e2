// IN and OUT editing from the deck panel on a document and its list, with
// the deck's frame grab played by a tape whose every frame number is known.
#include "konavi/inoutedit.h"

#include "navicontrols/dvframeinfo.h"

#include <gtest/gtest.h>

namespace {

using navi::InOutEditor;

// Counts 30 frames to every second with no dropped labels, so "00:00:07:03" is 7 * 30 + 3 = 213.
LONG Frame(const char* text)
{
    int h, m, s, f;
    EXPECT_EQ(std::sscanf(text, "%d:%d:%d:%d", &h, &m, &s, &f), 4);
    return ((h * 60 + m) * 60 + s) * 30 + f;
}

std::string Tc(const CTimeCode& tc) { return navi::TimecodeText(tc, false); }

class InOutEditTest : public ::testing::Test {
protected:
    // The grab of the frame at the heads: its picture names its frame, its
    // recording date is 1000 + the frame.
    InOutEditor::Grab GrabAt(const char* text)
    {
        const LONG n = Frame(text);
        // The frame number is captured by value because the function outlives this call. It
        // returns that number as the grab's result, which is never negative for these time codes.
        return [n](tapeindex::IndexEntry& entry, bool readDate) {
            // Existing data is kept and only the picture and date are overwritten, so points
            // already set in the entry survive a grab.
            if (!entry.data)
                entry.data = std::make_unique<CIndexData>();
            // Low byte first: frame 18000 is 0x4650 and gives {0x50, 0x46}. The tests compare only
            // the low byte, so two frames a multiple of 256 apart would look alike to them.
            entry.data->m_thumbnail.m_bytes = {static_cast<BYTE>(n & 0xFF), static_cast<BYTE>(n >> 8 & 0xFF)};
            entry.display.bits = {static_cast<BYTE>(n & 0xFF)};
            // The date is written only on request, which lets a test notice when a picture change
            // wrongly asks for it too.
            if (readDate) {
                entry.data->m_recordingTime = 1000 + n;
                entry.data->m_navigatorMode = 1;
            }
            return n;
        };
    }

    void AddEntry(const char* in, const char* out)
    {
        auto entry = std::make_unique<CIndexData>();
        entry->m_in = navi::FrameNumberToTimecode(static_cast<DWORD>(Frame(in)), false, false);
        entry->m_out = navi::FrameNumberToTimecode(static_cast<DWORD>(Frame(out)), false, false);
        // A marker by which the tests see that applying new points leaves the other fields alone.
        entry->m_comment = "kept";
        index_.Entries().push_back({std::move(entry), {}});
        editor_.Rebuild();
    }

    void SelectFirst()
    {
        // The list changes first, then the editor is told, so that it finds the new row as the
        // current one.
        list_.SetCurrent(list_.RowAt(0));
        inout_.SelectionRefreshed();
    }

    tapeindex::TapeIndex index_{nullptr};
    navi::IndexListModel list_;
    bool modified_ = false;
    navi::IndexEditor editor_{index_, list_, [this](bool m) { modified_ = m; }};
    // Declared last because it is given the index, the list and the index editor, which must
    // already be built.
    InOutEditor inout_{index_, list_, editor_, false, false};
};

} // namespace

TEST_F(InOutEditTest, OutBeforeInExchangesThePoints)
{
    ASSERT_EQ(inout_.SetIn(GrabAt("00:10:00:00")), Frame("00:10:00:00"));
    EXPECT_EQ(inout_.InText(), "00:10:00:00");
    // An OUT point not yet set shows as dashes.
    EXPECT_EQ(inout_.OutText(), "--:--:--:--");
    inout_.SetOut(GrabAt("00:05:00:00"));
    const CIndexData& p = *inout_.Pending().data;
    EXPECT_EQ(Tc(p.m_in), "00:05:00:00");
    EXPECT_EQ(Tc(p.m_out), "00:10:00:00");
    // IN was grabbed at frame 18000 and OUT at 9000. After the exchange the entry carries the
    // picture and date of frame 9000, date 10000, while date 19000 moves to the OUT side.
    EXPECT_EQ(p.m_recordingTime, 1000 + Frame("00:05:00:00")) << "the picture and date are the IN point's";
    EXPECT_EQ(p.m_thumbnail.m_bytes[0], Frame("00:05:00:00") & 0xFF);
    EXPECT_EQ(inout_.OutRecordingTime(), 1000 + Frame("00:10:00:00"));
    EXPECT_EQ(inout_.InText(), "00:05:00:00");
    EXPECT_EQ(inout_.OutText(), "00:10:00:00");

    // IN after the OUT exchanges the other way.
    inout_.SetIn(GrabAt("00:20:00:00"));
    // The new point lies after the OUT, so the old OUT at ten minutes becomes the IN and the new
    // point the OUT. The former IN at five minutes is dropped. The old OUT's date, 19000, has to
    // come along, which is why a date is kept for each point.
    EXPECT_EQ(Tc(inout_.Pending().data->m_in), "00:10:00:00");
    EXPECT_EQ(Tc(inout_.Pending().data->m_out), "00:20:00:00");
    EXPECT_EQ(inout_.Pending().data->m_recordingTime, 1000 + Frame("00:10:00:00"));
    EXPECT_EQ(inout_.OutRecordingTime(), 1000 + Frame("00:20:00:00"));
    EXPECT_EQ(inout_.InText(), "00:10:00:00");
    EXPECT_EQ(inout_.OutText(), "00:20:00:00");
}

TEST_F(InOutEditTest, ApplyWithoutSelectionAddsAnEntry)
{
    inout_.SetOut(GrabAt("00:00:07:03"));
    inout_.Apply();
    ASSERT_EQ(index_.Entries().size(), 1u);
    const CIndexData& added = *index_.Entries()[0].data;
    // Only OUT was set, so the single point serves as both ends of the new entry.
    EXPECT_EQ(Tc(added.m_in), "00:00:07:03");
    EXPECT_EQ(Tc(added.m_out), "00:00:07:03");
    EXPECT_EQ(list_.Current(), list_.RowAt(0));
    EXPECT_TRUE(modified_);
    // Applying uses up the pending points, and the panel goes back to dashes.
    EXPECT_FALSE(inout_.InSet() || inout_.OutSet());
    EXPECT_EQ(inout_.InText(), "--:--:--:--");
    EXPECT_EQ(index_.UndoCopies().size(), 1u);
    // The undo copy is flagged as an addition, so it can be told from the copy of a changed entry.
    EXPECT_EQ(index_.UndoCopies()[0]->m_navigator[tapeindex::kAdded], 1);
}

TEST_F(InOutEditTest, ApplyOnAFreshSelectionChangesNothingButMarksModified)
{
    AddEntry("00:00:01:00", "00:00:02:00");
    SelectFirst();
    inout_.Apply();
    EXPECT_EQ(Tc(index_.Entries()[0].data->m_in), "00:00:01:00");
    EXPECT_EQ(Tc(index_.Entries()[0].data->m_out), "00:00:02:00");
    // No point was set, so there is nothing to undo, though the document still counts as modified.
    EXPECT_TRUE(index_.UndoCopies().empty());
    EXPECT_TRUE(modified_);
}

TEST_F(InOutEditTest, ApplyToTheSelection)
{
    // Each case starts from an entry running from 1 s to 2 s. A point beyond the opposite end
    // pushes that end across: IN at 5 s gives 2 s to 5 s, and OUT at frame 10 gives frame 10 to 1
    // s. The end on the far side is lost.
    struct Case {
        const char* what;
        bool fromSelection; // the point is set with the row selected
        bool in;
        const char* at;
        const char* wantIn;
        const char* wantOut;
    } const cases[] = {
        {"IN inside", true, true, "00:00:01:10", "00:00:01:10", "00:00:02:00"},
        {"IN after OUT", true, true, "00:00:05:00", "00:00:02:00", "00:00:05:00"},
        {"OUT inside", true, false, "00:00:01:20", "00:00:01:00", "00:00:01:20"},
        {"OUT before IN", true, false, "00:00:00:10", "00:00:00:10", "00:00:01:00"},
        {"IN only, after OUT", false, true, "00:00:05:00", "00:00:02:00", "00:00:05:00"},
        {"OUT only, before IN", false, false, "00:00:00:10", "00:00:00:10", "00:00:01:00"},
    };
    for (const Case& c : cases) {
        index_.Entries().clear();
        AddEntry("00:00:01:00", "00:00:02:00");
        if (c.fromSelection)
            SelectFirst();
        c.in ? inout_.SetIn(GrabAt(c.at)) : inout_.SetOut(GrabAt(c.at));
        // In the last two cases the row is selected only now, after the point was set and without
        // telling the editor, so Apply itself has to merge the lone point with the entry.
        list_.SetCurrent(list_.RowAt(0));
        // Cleared after the point is set, so that the flag checked below comes from Apply.
        modified_ = false;
        inout_.Apply();
        const CIndexData& entry = *index_.Entries()[0].data;
        EXPECT_EQ(Tc(entry.m_in), c.wantIn) << c.what;
        EXPECT_EQ(Tc(entry.m_out), c.wantOut) << c.what;
        EXPECT_EQ(entry.m_comment, "kept") << c.what;
        EXPECT_TRUE(modified_) << c.what;
        // Still one copy in every round, since each change replaces the undo copy of the one
        // before.
        ASSERT_EQ(index_.UndoCopies().size(), 1u) << c.what;
        EXPECT_EQ(Tc(index_.UndoCopies()[0]->m_in), "00:00:01:00") << c.what;
        EXPECT_EQ(index_.Entries().size(), 1u) << c.what;
        EXPECT_FALSE(inout_.InSet() || inout_.OutSet()) << c.what;
    }
}

TEST_F(InOutEditTest, FailedGrabLeavesThePendingPoints)
{
    inout_.SetIn(GrabAt("00:00:03:00"));
    // Fails without touching the entry, as a grab that got no picture.
    const auto failing = [](tapeindex::IndexEntry&, bool) -> LONG { return -1; };
    EXPECT_EQ(inout_.SetOut(failing), -1);
    EXPECT_TRUE(inout_.InSet());
    EXPECT_FALSE(inout_.OutSet());
    EXPECT_EQ(Tc(inout_.Pending().data->m_in), "00:00:03:00");
    // With no row selected a successful grab would add an entry; the failure must add neither an
    // entry nor an undo step.
    EXPECT_EQ(inout_.ChangeThumbnail(failing), -1);
    EXPECT_TRUE(index_.Entries().empty());
    EXPECT_FALSE(editor_.Flags().undo);
}

TEST_F(InOutEditTest, ChangeThumbnail)
{
    // Without a selection: a new entry at the grabbed point.
    EXPECT_EQ(inout_.ChangeThumbnail(GrabAt("00:00:04:00")), Frame("00:00:04:00"));
    ASSERT_EQ(index_.Entries().size(), 1u);
    EXPECT_EQ(Tc(index_.Entries()[0].data->m_in), "00:00:04:00");
    EXPECT_EQ(index_.Entries()[0].data->m_recordingTime, 1000 + Frame("00:00:04:00"));
    // With one: only the picture changes.
    SelectFirst();
    inout_.ChangeThumbnail(GrabAt("00:00:09:00"));
    const CIndexData& entry = *index_.Entries()[0].data;
    // The picture now comes from frame 270, low byte 14, while IN and date still belong to frame
    // 120.
    EXPECT_EQ(entry.m_thumbnail.m_bytes[0], Frame("00:00:09:00") & 0xFF);
    EXPECT_EQ(Tc(entry.m_in), "00:00:04:00");
    EXPECT_EQ(entry.m_recordingTime, 1000 + Frame("00:00:04:00"));
    // The undo copy holds the picture from before the change, that of frame 120.
    EXPECT_EQ(index_.UndoCopies()[0]->m_thumbnail.m_bytes[0], Frame("00:00:04:00") & 0xFF);
}

TEST(InOutTotal, SumsEveryEntry)
{
    tapeindex::TapeIndex index(nullptr);
    auto entry = std::make_unique<CIndexData>();
    entry->m_out.m_seconds = 1;
    index.Entries().push_back({std::move(entry), {}});
    // Both end frames count: from 0 to 1 s is 31 frames, shown as 1 s and 1 frame. In PAL it is 26
    // frames, which reads the same.
    EXPECT_EQ(navi::TotalDurationText(index, false, false), "0000:00:01:01");
    EXPECT_EQ(navi::TotalDurationText(index, true, false), "0000:00:01:01");
    auto second = std::make_unique<CIndexData>();
    second->m_out.m_minutes = 1; // 1801 frames in drop-frame, 1501 in PAL
    index.Entries().push_back({std::move(second), {}});
    // 1832 frames: the minute's first label is ;02.
    EXPECT_EQ(navi::TotalDurationText(index, false, true), "0000:01:01;04");
    // 1527 frames at 25 a second are 1500 for the minute, 25 for one second and 2 over.
    EXPECT_EQ(navi::TotalDurationText(index, true, false), "0000:01:01:02"); // 26 + 1501
}
