// The deck's keys as every program that drives the deck gets them.
#include "suite/deckkeys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace {

TEST(DeckKeys, EachKeyRunsTheProgramsOwnNumberAndTheOwnKeysStay)
{
    // Numbers of no program, so that a key read off the wrong field shows.
    const suite::DeckKeyCommands deck = {101, 102, 103, 104, 105, 106, 107, 108, 109,
                                         110, 111, 112, 113, 114, 115, 116, 117};
    // Ctrl+F10 shares its key with the deck's plain F10, so only the modifiers tell them apart:
    // the lookup must give 1 with Ctrl and 110 without.
    const ui::UiAccel own[] = {{Qt::Key_F10, ui::FCONTROL, 1}, {Qt::Key_U, ui::FCONTROL, 2}};
    const ui::AcceleratorTable table = suite::WithDeckKeys(own, deck);

    constexpr int kCtrlAlt = ui::FCONTROL | ui::FALT;
    // The ids rise in the order of the DeckKeyCommands fields, so two swapped bindings would fail
    // two rows.
    const ui::UiAccel expected[] = {
        {Qt::Key_F10, ui::FCONTROL, 1},     {Qt::Key_U, ui::FCONTROL, 2},       {Qt::Key_F1, 0, 101},
        {Qt::Key_F2, 0, 102},               {Qt::Key_F3, 0, 103},               {Qt::Key_F4, 0, 104},
        {Qt::Key_F5, 0, 105},               {Qt::Key_F6, 0, 106},               {Qt::Key_F7, 0, 107},
        {Qt::Key_F8, 0, 108},               {Qt::Key_F9, 0, 109},               {Qt::Key_F10, 0, 110},
        {Qt::Key_F11, 0, 111},              {Qt::Key_F12, 0, 112},              {Qt::Key_F2, kCtrlAlt, 113},
        {Qt::Key_Comma, ui::FCONTROL, 114}, {Qt::Key_Period, ui::FCONTROL, 115}, {Qt::Key_Return, kCtrlAlt, 116},
        {Qt::Key_Space, kCtrlAlt, 117},
    };
    for (const ui::UiAccel& e : expected)
        EXPECT_EQ(table.Find(e.key, e.modifiers), e.id) << e.key << " " << e.modifiers;
    // Two own keys and 17 deck keys make 19. The count catches surplus entries, which the lookups
    // above would not notice.
    EXPECT_EQ(table.Entries().size(), std::size(expected));
    // Modifiers match exactly: Shift+F1 and Ctrl+F2 are no deck keys.
    EXPECT_EQ(table.Find(Qt::Key_F1, ui::FSHIFT), 0);
    // F2 is bound plain and with Ctrl+Alt; Ctrl alone is part of the second binding and must still
    // find nothing, which Find reports as 0.
    EXPECT_EQ(table.Find(Qt::Key_F2, ui::FCONTROL), 0);
}

// Samples the first, the twelfth and the last deck key, and shows that a program without keys of
// its own may pass an empty list.
TEST(DeckKeys, TheEditorsNumbersAreTheSharedDeckCommands)
{
    const ui::AcceleratorTable table = suite::WithDeckKeys({}, suite::kEditorDeckKeys);
    EXPECT_EQ(table.Find(Qt::Key_F1, 0), koedit::ID_DECK_STOP);
    EXPECT_EQ(table.Find(Qt::Key_F12, 0), koedit::ID_DECK_FAST_X20);
    EXPECT_EQ(table.Find(Qt::Key_Space, ui::FCONTROL | ui::FALT), koedit::ID_DECK_STOP_SHUTTLE);
}

} // namespace
