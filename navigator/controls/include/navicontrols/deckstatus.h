// The deck status display: the strip between the preview and the deck
// panel that shows the input and the tape's DV format, the deck's mode, the
// recording's audio mode, the tape position as time code and frame number,
// and the IN and OUT of the entry being edited. It is painted as one
// 260 x 110 picture into the view at (0, 195).
#pragma once

#include "platform/wintypes.h"

#include <QImage>
#include <QString>

class QPainter;

namespace navi {

// What the strip shows, read from the board once per paint.
struct DeckStatusTexts {
    QString input, mode, audio, timecode, frame, in, out;
    bool disconnected = false;
};

class DeckStatusWindow {
public:
    DeckStatusWindow();

    // The texts for the board's state now; placeholder: IN and OUT show the
    // time-code placeholder. jog: the view's jog mode (" shuttle").
    DeckStatusTexts Read(bool placeholder, bool jog) const;
    // The strip's picture of those texts.
    static QImage Picture(const DeckStatusTexts& texts);
    // Reads and draws at (0, 195) of the view's painter.
    void Paint(QPainter& view, bool placeholder, bool jog) const;

    void SetDropFrame(bool on) { dropFrame_ = on; }
    QString inText, outText;

private:
    LONG Position(int mode) const;

    bool pal_ = false;
    bool dropFrame_ = false;
};

} // namespace navi
