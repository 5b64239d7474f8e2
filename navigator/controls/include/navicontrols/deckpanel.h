// KoNavi's deck panel: the bitmap-drawn transport buttons, shuttle and index
// buttons over a hit map, the two deck command senders (with retry, and
// with a wait for the deck's mode), and the frame grab that makes an
// entry's picture from the frame the deck plays.
#pragma once

#include "navicontrols/decktable.h"
#include "suite/tapeindex.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <functional>

namespace navi {

inline constexpr int kDeckPanelId = 4100;

class DeckPanel : public QWidget {
public:
    // deviceCheck: NavigatorApp::CheckDeckReady (0 when the deck may be
    // driven); every transport command asks it first.
    DeckPanel(QWidget* parent, std::function<int()> deviceCheck);
    ~DeckPanel() override;

    // Runs a panel command (310-324, 500-507); commands that cannot run now
    // do nothing.
    void OnCommand(int id);
    // One deck code with retries for at most 10 s, dispatching messages
    // meanwhile (wheel turns dropped); false without a DV device, during a
    // wait, or when the deck keeps refusing.
    bool SendDeckCommand(DWORD code);
    // Sends and waits until the deck reports the expected mode (and, with
    // settle, its position has settled), for at most 10 s.
    bool SendDeckCommandAndWait(DWORD code, int expectedMode, bool settle);
    // The entry's picture from the frame the deck plays: the frame number of
    // its time code, -1 (message shown when the deck does not play) or -2.
    LONG GrabFrame(tapeindex::IndexEntry& entry, bool readDate, bool play);

    int DeckMode() const;
    bool DropFrame() const { return dropFrame_; }
    void SetDropFrame(bool on) { dropFrame_ = on; }
    bool Pal() const { return pal_; }
    // The index commands 500-507, which its owner carries out.
    std::function<void(int id)> indexCommand;
    // The prompt of the button drawn hot or pressed (its command), 0 when
    // the button went back to normal.
    std::function<void(int id)> notify;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    LONG TapePosition() const;
    void SetHot(int row);
    void SendShuttle();

    std::function<int()> deviceCheck_;
    std::vector<COLORREF> hitMap_;
    QImage face_;
    int hot_ = -1, pressed_ = -1;
    bool shuttleDrag_ = false;
    int pressX_ = 0;
    int shuttlePosition_ = 5;
    bool waiting_ = false;
    bool dropFrame_ = false;
    bool pal_ = false;
    int quality_ = 50;
};

// What a button's face reads, in the font that fits it in the button.
struct DeckButtonText {
    QString label;
    QFont font;
};
DeckButtonText DeckButtonFaceText(const NaviButton& button);

// The panel's face, drawn here: each button's area in its look.
QImage DeckPanelFace(int hotRow, int pressedRow, int shuttlePosition);

} // namespace navi
