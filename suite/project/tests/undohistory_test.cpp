// The undo and redo lists: their limit, the redo list emptied by a new
// edit, and a failed restore that keeps the snapshot.
#include "suite/undohistory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace koedit {
namespace {

using Snapshot = UndoHistory::Snapshot;

// A state is one byte; restoring sets it.
struct State {
    BYTE value = 0;
    Snapshot Take() const { return {value}; }
    UndoHistory::Restorer Restore()
    {
        return [this](const Snapshot& s) { value = s.at(0); };
    }
};

// Two edits (0 to 1 to 2) and the second undone: the state is 1 again and
// redo holds 2.
void EditTwiceAndUndo(UndoHistory& h, State& state)
{
    h.SaveUndo(state.Take());
    state.value = 1;
    h.SaveUndo(state.Take());
    state.value = 2;
    ASSERT_TRUE(h.Undo(state.Take(), state.Restore()));
    ASSERT_EQ(state.value, 1);
}

TEST(UndoHistoryTest, UndoAndRedoWalkTheStatesWithinTheLimit)
{
    for (DWORD limit : {1u, 3u, kDefaultUndoCount}) {
        UndoHistory h(limit);
        State state;
        for (BYTE v = 1; v <= 5; ++v) {
            h.SaveUndo(state.Take());
            state.value = v;
        }
        EXPECT_EQ(h.UndoCount(), std::min<std::size_t>(limit, 5)) << limit;
        // Back as far as the list reaches, then forward again.
        std::size_t undone = 0;
        while (h.Undo(state.Take(), state.Restore()))
            EXPECT_EQ(state.value, 5 - ++undone) << limit;
        EXPECT_EQ(undone, std::min<std::size_t>(limit, 5)) << limit;
        while (h.Redo(state.Take(), state.Restore()))
            --undone;
        EXPECT_EQ(state.value, 5) << limit;
        EXPECT_EQ(undone, 0u) << limit;
    }
}

TEST(UndoHistoryTest, ANewEditEmptiesRedoAndADroppedSnapshotLeavesUndoAsItWas)
{
    UndoHistory h(2);
    State state;
    ASSERT_NO_FATAL_FAILURE(EditTwiceAndUndo(h, state));
    EXPECT_EQ(h.RedoCount(), 1u);

    h.SaveUndo(state.Take()); // an edit that changes nothing after all
    h.DropLastUndo();
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_EQ(h.RedoCount(), 0u);
    EXPECT_FALSE(h.Redo(state.Take(), state.Restore()));
}

TEST(UndoHistoryTest, AFailedRestoreKeepsTheSnapshotAndTheOtherList)
{
    UndoHistory h(1);
    State state;
    ASSERT_NO_FATAL_FAILURE(EditTwiceAndUndo(h, state));
    // Redo holds 2; an undo that fails must not push it out.
    h.SaveUndo(state.Take()); // empties redo; undo holds 1
    state.value = 3;
    ASSERT_TRUE(h.Undo(state.Take(), state.Restore()));
    ASSERT_EQ(state.value, 1);
    ASSERT_EQ(h.RedoCount(), 1u);

    h.SaveUndo(state.Take());
    state.value = 4;
    EXPECT_THROW(h.Undo(state.Take(), [](const Snapshot&) { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_EQ(h.RedoCount(), 0u);
    EXPECT_FALSE(h.Restoring());
    // The snapshot is still there and restores now.
    ASSERT_TRUE(h.Undo(state.Take(), state.Restore()));
    EXPECT_EQ(state.value, 1);
    ASSERT_TRUE(h.Redo(state.Take(), state.Restore()));
    EXPECT_EQ(state.value, 4);
}

} // namespace
} // namespace koedit
