/*
 * Builds the deck status strip in three steps: Read gathers texts from the board, Picture draws
 * them, and Paint joins the two for the view. Picture depends on nothing but its texts, so it can
 * be used without a board. Position supplies the tape position as a frame number, from which Read
 * forms both the number and the time code shown. The video standard is read once at construction
 * and used for each conversion.
 */
#include "navicontrols/deckstatus.h"

#include "kovadrv/deckstatus.h"
#include "kovacore/kovaapi.h"
#include "navicontrols/boardformat.h"
#include "media/deckstate.h"
#include "navicontrols/decktable.h"
#include "navicontrols/dvframeinfo.h"

#include <QPainter>

namespace navi {

namespace {


QString Placeholder(bool dropFrame) { return dropFrame ? "--:--:--;--" : "--:--:--:--"; }

// The lowest byte is red, so 0x0000FF gives QColor(255, 0, 0).
QColor Bgr(DWORD colorref) { return QColor(colorref & 0xFF, colorref >> 8 & 0xFF, colorref >> 16 & 0xFF); }

// Lines include their start and exclude their end.
void HLine(QPainter& p, DWORD colour, int x0, int x1, int y) { p.fillRect(x0, y, x1 - x0, 1, Bgr(colour)); }
void VLine(QPainter& p, DWORD colour, int x, int y0, int y1) { p.fillRect(x, y0, 1, y1 - y0, Bgr(colour)); }

void DrawBackground(QPainter& p)
{
    HLine(p, 0xDFDFDF, 0, 260, 0);
    p.fillRect(0, 1, 260, 6, Bgr(0xC0C0C0));
    for (int x : {0, 1, 259})
        VLine(p, 0xC0C0C0, x, 7, 105);
    HLine(p, 0xC0C0C0, 0, 259, 105);
    HLine(p, 0x808080, 3, 257, 8);
    HLine(p, 0x808080, 3, 257, 103);
    VLine(p, 0x808080, 3, 8, 103);
    VLine(p, 0x808080, 257, 8, 104);
    VLine(p, 0xFFFFFF, 258, 7, 104);
    HLine(p, 0xFFFFFF, 2, 257, 104);
    VLine(p, 0x575757, 2, 7, 104);
    HLine(p, 0x575757, 2, 258, 7);
    p.fillRect(0, 106, 260, 4, Bgr(0xC0C0C0));
    // Fills x 4 to 256 and y 9 to 102, just inside the grey lines at 3 and 257 and at 8 and 103.
    p.fillRect(4, 9, 253, 94, Bgr(0xA7A7A7));
}

void ShadowText(QPainter& p, const QFont& font, int x, int y, const QString& text, const QColor& colour)
{
    p.setFont(font);
    // y is the top of the text, while drawText wants the baseline.
    const int baseline = y + QFontMetrics(font).ascent();
    // The shadow goes first, so that the text covers it where they overlap.
    p.setPen(Bgr(0x808080));
    p.drawText(x + 1, baseline + 1, text);
    p.setPen(colour);
    p.drawText(x, baseline, text);
}

} // namespace

DeckStatusWindow::DeckStatusWindow()
{
    pal_ = BoardPal();
    dropFrame_ = BoardDropFrame();
    // Needs dropFrame_ already read, since it decides the placeholder's last separator.
    inText = outText = Placeholder(dropFrame_);
}

// Returns -1 when there is no position to show. Modes 3 to 6 use only the time code from the
// board's frames; modes outside 1 to 6 ask the deck first and fall back on the board.
LONG DeckStatusWindow::Position(int mode) const
{
    // Winding, stopped or recording: the subcode packs are not the tape's.
    if (mode < 1 || mode > 6) {
        if (const auto tc = DeckTimecode(kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())))) {
            const LONG n = TimecodeToFrameNumber(*tc, pal_, dropFrame_);
            if (n >= 0)
                return n;
        }
    }
    if (mode == 1 || mode == 2)
        return -1;
    // Preset to -1, so a field the call leaves unfilled counts as no time code.
    short h = -1, m = -1, s = -1, f = -1;
    KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    if (h < 0 || m < 0 || s < 0 || f < 0)
        return -1;
    CTimeCode tc;
    tc.SetHours(static_cast<WORD>(h));
    tc.SetMinutes(static_cast<WORD>(m));
    tc.SetSeconds(static_cast<WORD>(s));
    tc.SetFrames(static_cast<WORD>(f));
    return TimecodeToFrameNumber(tc, pal_, dropFrame_);
}

DeckStatusTexts DeckStatusWindow::Read(bool placeholder, bool jog) const
{
    DeckStatusTexts t;
    // The placeholders go in first, so the early return and an unknown position still leave
    // something to show.
    t.timecode = Placeholder(dropFrame_);
    t.frame = "--------";
    t.in = placeholder ? Placeholder(dropFrame_) : inText;
    t.out = placeholder ? Placeholder(dropFrame_) : outText;
    if (!KdvIsConnectedDV2()) {
        t.mode = "Disconnected";
        t.disconnected = true;
        return t;
    }
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress()));
    const int mode = deckState.mode;
    const LONG position = Position(mode);
    if (position >= 0) {
        t.frame = QString::asprintf("%08ld", static_cast<long>(position));
        // Made from the frame number, so both lines name one position: on PAL, 1500 shows as
        // 00001500 and, at 25 frames a second, as 00:01:00:00.
        t.timecode = QString::fromStdString(
            TimecodeText(FrameNumberToTimecode(static_cast<DWORD>(position), pal_, dropFrame_), dropFrame_));
    }
    t.mode = QString::fromStdString(deck::DeckModeName(static_cast<DWORD>(mode))) + (jog ? "   shuttle" : "");
    t.input = "Input:  DV";
    // In modes 1 and 2 the format and audio mode are left out, and audio stays empty.
    if (mode != 1 && mode != 2) {
        t.input += QString::fromStdString(DvFormatText(KdvGetDvFormat()));
        t.audio = QString::fromStdString(AudioModeText(deckState.audioFormat));
    }
    return t;
}

QImage DeckStatusWindow::Picture(const DeckStatusTexts& t)
{
    QImage picture(260, 110, QImage::Format_RGB32);
    picture.fill(Bgr(0xBFBFBF));
    QPainter p(&picture);
    DrawBackground(p);
    QFont small("Arial");
    small.setPixelSize(11);
    small.setBold(true);
    QFont big("Arial");
    big.setPixelSize(18);
    big.setBold(true);
    big.setItalic(true);
    big.setStretch(QFont::Condensed); // 8 pixels a character, as the strip is laid out for
    const QColor black(Qt::black);
    ShadowText(p, small, 6, 16, t.input, black);
    // The mode text turns red when the deck is disconnected.
    ShadowText(p, small, 50, 30, t.mode, t.disconnected ? Bgr(0x0000FF) : black);
    ShadowText(p, small, 130, 16, t.audio, black);
    ShadowText(p, small, 130, 55, "In", black);
    ShadowText(p, small, 130, 80, "Out", black);
    ShadowText(p, big, 15, 50, t.timecode, black);
    ShadowText(p, big, 15, 75, t.frame, black);
    ShadowText(p, big, 160, 50, t.in, black);
    ShadowText(p, big, 160, 75, t.out, black);
    return picture;
}

// Reads the board anew on each call, so the strip is only as current as the view's last paint.
void DeckStatusWindow::Paint(QPainter& view, bool placeholder, bool jog) const
{
    view.drawImage(0, 195, Picture(Read(placeholder, jog)));
}

} // namespace navi
