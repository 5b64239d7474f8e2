// The main frame's edits and their one-level undo on a document and its
// list, without a display.
#include "konavi/indexedit.h"

#include <gtest/gtest.h>

namespace {

using navi::IndexEditor;

class IndexEditTest : public ::testing::Test {
protected:
    // Also called directly by the multiple-delete test to refill the list. modified_ is cleared
    // last, so that only the edits of the test itself count.
    void SetUp() override
    {
        for (const char* name : {"A", "B", "C", "D", "E"})
            AddEntry(name);
        editor_.Rebuild();
        modified_ = false;
    }

    void AddEntry(const std::string& comment)
    {
        // Goes straight into the document, past the editor; the tests call Rebuild afterwards to
        // bring the rows into line.
        auto entry = std::make_unique<CIndexData>();
        entry->m_comment = comment;
        index_.Entries().push_back({std::move(entry), {}});
    }

    // The comments in document order, and in row order (they must agree).
    std::string Order() const
    {
        std::string doc, rows;
        for (const auto& e : index_.Entries())
            doc += e.data->m_comment;
        for (int i = 0; i < list_.Count(); ++i)
            rows += list_.RowAt(i)->entry->m_comment;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(doc, rows);
        return doc;
    }

    void Select(std::initializer_list<int> rows)
    {
        // One row as a plain click makes it, several as Ctrl-clicks do.
        list_.SetCurrent(rows.size() == 1 ? list_.RowAt(*rows.begin()) : nullptr);
        if (rows.size() > 1)
            for (int r : rows)
                list_.ToggleSelect(list_.RowAt(r));
    }

    std::unique_ptr<CIndexData> Grabbed(const std::string& comment)
    {
        auto entry = std::make_unique<CIndexData>();
        entry->m_comment = comment;
        // The two bytes tell a grabbed entry from those of AddEntry, which have no thumbnail.
        entry->m_thumbnail.m_bytes = {1, 2};
        return entry;
    }

    tapeindex::TapeIndex index_{nullptr};
    navi::IndexListModel list_;
    bool modified_ = false;
    // Must stay below index_ and list_: members are built in declaration order and the editor is
    // given both. The callback records the last modified state reported.
    IndexEditor editor_{index_, list_, [this](bool m) { modified_ = m; }};
};

TEST_F(IndexEditTest, DeletingMarksTheDocumentModifiedEvenWhenTheListEmpties)
{
    Select({2});
    editor_.Delete();
    EXPECT_EQ(Order(), "ABDE");
    EXPECT_TRUE(modified_);
    // The deleted row was the selection, so there is nothing left to delete until another row is
    // chosen.
    EXPECT_FALSE(editor_.Flags().del);
    EXPECT_TRUE(editor_.Flags().undo);

    list_.SelectAll();
    editor_.Delete();
    EXPECT_EQ(Order(), "");
    // Cleared again so that the deletion of a sole entry is checked by itself, from one row to
    // none.
    modified_ = false;
    auto one = std::make_unique<CIndexData>();
    index_.Entries().push_back({std::move(one), {}});
    editor_.Rebuild();
    Select({0});
    editor_.Delete();
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_TRUE(modified_);
    EXPECT_FALSE(editor_.Flags().deleteAll);
    EXPECT_FALSE(editor_.Flags().comments);
}

TEST_F(IndexEditTest, UndoOfAMultipleDeleteRestoresTheOrder)
{
    // Rows selected in any order: each comes back at its place.
    const struct {
        std::initializer_list<int> rows;
        const char* after;
    } cases[] = {{{3, 1}, "ACE"}, {{1, 3}, "ACE"}, {{0, 4, 2}, "BD"}, {{4, 3, 2, 1, 0}, ""}};
    for (const auto& c : cases) {
        // SetUp only appends, so without this the second case would start with entries left from
        // the first.
        index_.Clear();
        SetUp();
        Select(c.rows);
        // Makes sure the case really runs as a multiple delete before its undo is judged.
        ASSERT_TRUE(list_.IsMultiSelected());
        editor_.Delete();
        EXPECT_EQ(Order(), c.after);
        EXPECT_TRUE(editor_.Flags().multipleDelete);
        editor_.Undo();
        EXPECT_EQ(Order(), "ABCDE") << c.after;
        EXPECT_FALSE(editor_.Flags().undo);
    }
}

TEST_F(IndexEditTest, UndoAfterAddOrPasteRemovesTheLastEntry)
{
    CTimeCode at;
    at.m_seconds = 7;
    // A grab result of 0 or more counts as success; here it is frame 210, 7 s at 30 frames. The
    // time code becomes both IN and OUT.
    ASSERT_TRUE(editor_.Add(Grabbed("grab"), 7 * 30, at));
    // The new entry is expected to have an empty comment although the grab carried "grab", so the
    // order string looks unchanged. The checks on the last entry show that it was added.
    EXPECT_EQ(Order(), "ABCDE");
    EXPECT_EQ(index_.Entries().back().data->m_in.m_seconds, 7);
    EXPECT_EQ(index_.Entries().back().data->m_out.m_seconds, 7);
    EXPECT_EQ(list_.Current(), list_.LastRow());
    EXPECT_TRUE(modified_);
    Select({1}); // another row is selected by now
    editor_.Undo();
    EXPECT_EQ(list_.Count(), 5);
    // An empty thumbnail at the end shows that the grabbed entry went, not the selected row 1.
    EXPECT_EQ(index_.Entries().back().data->m_thumbnail.m_bytes.size(), 0u);
    // One level only.
    editor_.Undo();
    EXPECT_EQ(list_.Count(), 5);

    Select({0});
    editor_.Copy();
    EXPECT_TRUE(editor_.Flags().paste);
    editor_.Paste(std::make_unique<CIndexData>());
    // The copy goes to the end, not beside the selected row 0.
    EXPECT_EQ(Order(), "ABCDEA");
    editor_.Undo();
    EXPECT_EQ(Order(), "ABCDE");
}

TEST_F(IndexEditTest, AFailedGrabAddsNothing)
{
    // Either negative result must leave the list and the undo state untouched.
    for (LONG result : {-1L, -2L}) {
        EXPECT_FALSE(editor_.Add(Grabbed("x"), result, CTimeCode()));
        EXPECT_EQ(Order(), "ABCDE");
        EXPECT_FALSE(editor_.Flags().undo);
        EXPECT_FALSE(editor_.Flags().del);
    }
}

TEST_F(IndexEditTest, CutPasteAndCommentsUndo)
{
    Select({1});
    editor_.Cut();
    EXPECT_EQ(Order(), "ACDE");
    editor_.Undo();
    EXPECT_EQ(Order(), "ABCDE");

    Select({3});
    editor_.Cut();
    editor_.Paste(std::make_unique<CIndexData>());
    // D was cut from between C and E and returns at the end, so a paste does not restore the old
    // place.
    EXPECT_EQ(Order(), "ABCED");

    Select({0});
    editor_.SetComment("first");
    EXPECT_EQ(Order(), "firstBCED");
    editor_.Undo();
    EXPECT_EQ(Order(), "ABCED");

    // Cutting the only entry is a change to save.
    index_.Clear();
    AddEntry("only");
    editor_.Rebuild();
    modified_ = false;
    Select({0});
    editor_.Cut();
    EXPECT_TRUE(modified_);
    EXPECT_FALSE(editor_.Flags().deleteAll);
}

TEST_F(IndexEditTest, TheFirstSelectionlessUpdateDisablesDeleteAll)
{
    editor_.SelectionChanged();
    // Five entries are present, yet delete-all stays off until a selection has been made and
    // dropped again, as the end of the test shows.
    EXPECT_FALSE(editor_.Flags().deleteAll);
    EXPECT_TRUE(editor_.Flags().noSelection);
    Select({2});
    editor_.SelectionChanged();
    EXPECT_TRUE(editor_.Flags().cut && editor_.Flags().copy && editor_.Flags().del && editor_.Flags().comments);
    EXPECT_FALSE(editor_.Flags().noSelection);
    list_.SetCurrent(nullptr);
    editor_.SelectionChanged();
    EXPECT_TRUE(editor_.Flags().deleteAll);
    EXPECT_FALSE(editor_.Flags().cut);
}

TEST_F(IndexEditTest, DraggedRowsReorderTheDocument)
{
    // The target counts positions before the row is taken out: moving A to 5 turns ABCDE into
    // BCDEA. Row 3 is then E, and moving it to 1 gives BECDA.
    list_.MoveRow(list_.RowAt(0), 5);
    list_.MoveRow(list_.RowAt(3), 1);
    // Carries the row order over to the document; Order then checks that the two agree.
    editor_.RowsMoved();
    EXPECT_EQ(Order(), "BECDA");
    EXPECT_TRUE(modified_);
}

} // namespace
