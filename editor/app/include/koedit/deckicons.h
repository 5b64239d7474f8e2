// The pictures of the deck tool bar's buttons (16 x 15 pixels), drawn here
// rather than loaded: stop, play, pause, rewind, the frame steps, forward,
// record and synchronous recording.
#pragma once

#include <QImage>

namespace koedit {

inline constexpr int kDeckIconWidth = 16, kDeckIconHeight = 15;

// The picture of a deck command's button; a null image for other commands.
QImage DeckButtonImage(int command);

} // namespace koedit
