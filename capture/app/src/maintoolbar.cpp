#include "maintoolbar.h"

#include "kovideo/commandids.h"
#include "kovideo/videotexts.h"
#include "platform/ui/commandids.h"
#include "suite/bitmapbutton.h"
#include "videoview.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace kovideo {

namespace {

constexpr int kPlayList = ID_VIEW_PLAYLIST;

// The buttons in their order, with their places along a bar docked at the
// top, for the normal and for the full-size preview.
struct ToolButton {
    int command;
    int normalX, fullX;
};
const ToolButton kButtons[] = {
    {ui::ID_FILE_NEW, 0, 0},           {ui::ID_FILE_OPEN, 23, 23},      {ID_EDIT_SEPARATE, 46, 46},
    {ID_FILE_SAVE_STILL, 69, 69},      {ID_FILE_BATCH_CAPTURE, 92, 92}, {ID_VIEW_PLAYLIST, 451, 691},
    {ID_PLAYLIST_NEW, 482, 722},       {ID_PLAYLIST_OPEN, 505, 745},    {ID_PLAYLIST_SAVE, 528, 768},
    {ID_PLAYLIST_ADD_FILES, 559, 799}, {ui::ID_EDIT_CUT, 590, 830},     {ui::ID_EDIT_COPY, 613, 853},
    {ui::ID_EDIT_PASTE, 636, 876},
};
constexpr int kButtonTop = 2;

const QColor kPaper(0xFF, 0xFF, 0xFF), kFolder(0xF0, 0xD0, 0x40), kRed(0xD0, 0x20, 0x20), kGreen(0x20, 0xA0, 0x20),
    kBlue(0x20, 0x40, 0xC0);

void Page(QPainter& p, int x, int y, int w, int h)
{
    p.fillRect(x, y, w, h, kPaper);
    p.drawRect(x, y, w, h);
}

// Three lines of a list inside a page.
void ListPage(QPainter& p, int x, int y)
{
    Page(p, x, y, 9, 11);
    for (int line = 0; line < 3; ++line)
        p.drawLine(x + 2, y + 3 + 3 * line, x + 7, y + 3 + 3 * line);
}

void Folder(QPainter& p, int x, int y)
{
    QPainterPath path;
    path.moveTo(x, y + 2);
    path.lineTo(x + 4, y + 2);
    path.lineTo(x + 5, y + 4);
    path.lineTo(x + 12, y + 4);
    path.lineTo(x + 12, y + 11);
    path.lineTo(x, y + 11);
    path.closeSubpath();
    p.fillPath(path, kFolder);
    p.drawPath(path);
}

void Plus(QPainter& p, int x, int y, const QColor& colour)
{
    p.fillRect(x + 2, y, 2, 6, colour);
    p.fillRect(x, y + 2, 6, 2, colour);
}

// The pictures of the buttons' faces, in the pen's colour where they have
// no colour of their own.
void DrawPicture(QPainter& p, int command, bool playListShown)
{
    switch (command) {
    case ui::ID_FILE_NEW: // new: a blank page with its corner turned
        Page(p, 6, 3, 10, 14);
        p.drawLine(12, 3, 16, 7);
        break;
    case ui::ID_FILE_OPEN: // open: a folder
        Folder(p, 4, 4);
        break;
    case ID_EDIT_SEPARATE: // separate: a strip cut in two
        p.fillRect(3, 7, 7, 7, kBlue);
        p.fillRect(12, 7, 7, 7, kBlue);
        p.setPen(kRed);
        p.drawLine(11, 4, 11, 17);
        break;
    case ID_FILE_SAVE_STILL: // still image: a camera
        p.fillRect(4, 7, 14, 9, QColor(0x40, 0x40, 0x40));
        p.fillRect(7, 5, 4, 2, QColor(0x40, 0x40, 0x40));
        p.setBrush(kPaper);
        p.drawEllipse(QPoint(11, 11), 3, 3);
        break;
    case ID_FILE_BATCH_CAPTURE: // batch capture: a list and the record dot
        ListPage(p, 3, 4);
        p.setBrush(kRed);
        p.setPen(kRed);
        p.drawEllipse(QPoint(15, 13), 3, 3);
        break;
    case kPlayList: // the strip's cells, filled while it shows
        for (int cell = 0; cell < 4; ++cell) {
            const QRect r(4 + 7 * (cell % 2), 4 + 7 * (cell / 2), 6, 6);
            if (playListShown)
                p.fillRect(r, kBlue);
            p.drawRect(r);
        }
        break;
    case ID_PLAYLIST_NEW: // new play list
        ListPage(p, 4, 5);
        Plus(p, 13, 3, kGreen);
        break;
    case ID_PLAYLIST_OPEN: // open play list
        ListPage(p, 8, 3);
        Folder(p, 3, 8);
        break;
    case ID_PLAYLIST_SAVE: // save play list: a disk
        p.fillRect(4, 4, 14, 14, QColor(0x30, 0x30, 0x80));
        p.fillRect(7, 4, 8, 5, kPaper);
        p.fillRect(7, 12, 8, 6, QColor(0x80, 0x80, 0x80));
        break;
    case ID_PLAYLIST_ADD_FILES: // add a file to the play list
        ListPage(p, 3, 4);
        Plus(p, 13, 12, kGreen);
        break;
    case ui::ID_EDIT_CUT: // cut: scissors
        p.drawLine(7, 3, 13, 13);
        p.drawLine(15, 3, 9, 13);
        p.drawEllipse(QPoint(7, 15), 2, 2);
        p.drawEllipse(QPoint(15, 15), 2, 2);
        break;
    case ui::ID_EDIT_COPY: // copy: two pages
        Page(p, 4, 3, 8, 10);
        Page(p, 9, 8, 8, 10);
        break;
    case ui::ID_EDIT_PASTE: // paste: a page on a clipboard
        p.fillRect(4, 4, 10, 14, QColor(0xA0, 0x70, 0x30));
        p.fillRect(7, 3, 4, 3, QColor(0x40, 0x40, 0x40));
        Page(p, 10, 8, 8, 10);
        break;
    default: break;
    }
}

std::array<QImage, 4> ToolBitmaps(int command, bool playListShown)
{
    return ButtonBitmaps([command, playListShown](QPainter& p) { DrawPicture(p, command, playListShown); });
}

} // namespace

MainToolBar::MainToolBar(QWidget* parent, HWND owner, std::function<void(int command)> notify) : QWidget(parent)
{
    setObjectName("MainToolBar");
    setFixedHeight(kHeight);
    for (const ToolButton& b : kButtons) {
        auto* button = new MyBitmapBtn(this, {b.normalX, kButtonTop}, ToolBitmaps(b.command, true), QImage(),
                                       b.command, owner);
        button->setToolTip(CommandTip(b.command));
        button->notify = [notify, command = b.command](int state) { notify(state ? command : 0); };
        buttons_[b.command] = button;
    }
    // As wide as the frame gives it: buttons beyond its width are cut off.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MainToolBar::Place(bool fullSize)
{
    for (const ToolButton& b : kButtons)
        buttons_.at(b.command)->move(fullSize ? b.fullX : b.normalX, kButtonTop);
}

void MainToolBar::ShowPlayListState(bool shown) { buttons_.at(kPlayList)->SetBitmaps(ToolBitmaps(kPlayList, shown)); }

void MainToolBar::Enable(const std::function<bool(int command)>& enabled)
{
    for (const auto& [command, button] : buttons_)
        if (const bool on = enabled(command); button->isEnabled() != on)
            button->setEnabled(on);
}

MyBitmapBtn* MainToolBar::Button(int command) const
{
    const auto it = buttons_.find(command);
    return it == buttons_.end() ? nullptr : it->second;
}

} // namespace kovideo
