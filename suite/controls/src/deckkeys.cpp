/*
 * Appends the shared deck keys, bound to the command numbers the caller passes in, to a program's
 * own keys and builds one accelerator table from them.
 */
#include "suite/deckkeys.h"

#include <Qt>

#include <vector>

namespace suite {

ui::AcceleratorTable WithDeckKeys(std::span<const ui::UiAccel> own, const DeckKeyCommands& deck)
{
    // Both modifiers belong to one entry: Ctrl+Alt+F2 is playPause, while plain F2 is play.
    constexpr int kCtrlAlt = ui::FCONTROL | ui::FALT;
    const ui::UiAccel deckKeys[] = {
        {Qt::Key_F1, 0, deck.stop},
        {Qt::Key_F2, 0, deck.play},
        {Qt::Key_F3, 0, deck.pause},
        {Qt::Key_F4, 0, deck.rewind},
        {Qt::Key_F5, 0, deck.forward},
        {Qt::Key_F6, 0, deck.prevFrame},
        {Qt::Key_F7, 0, deck.nextFrame},
        {Qt::Key_F8, 0, deck.slow1_10},
        {Qt::Key_F9, 0, deck.slow1_5},
        {Qt::Key_F10, 0, deck.speedX1},
        {Qt::Key_F11, 0, deck.fastX2},
        {Qt::Key_F12, 0, deck.fastX20},
        {Qt::Key_F2, kCtrlAlt, deck.playPause},
        {Qt::Key_Comma, ui::FCONTROL, deck.stepBack},
        {Qt::Key_Period, ui::FCONTROL, deck.stepOn},
        {Qt::Key_Return, kCtrlAlt, deck.shuttleOrJog},
        {Qt::Key_Space, kCtrlAlt, deck.stopShuttle},
    };
    std::vector<ui::UiAccel> keys(own.begin(), own.end());
    // Nothing filters duplicates, so a program key with the same key and modifiers as a deck key
    // would stand in the table twice.
    keys.insert(keys.end(), std::begin(deckKeys), std::end(deckKeys));
    return ui::AcceleratorTable(keys.data(), static_cast<int>(keys.size()));
}

} // namespace suite
