// DVDeckCtrl: the deck transport panel, a 140 x 132 child window with nine
// shaped buttons found by colour in a hit map and a shuttle strip; its
// buttons drive the deck through the retrying sender.
#pragma once

#include "platform/ui/frame.h"
#include "suite/deckpanel.h"

#include <QWidget>

#include <functional>

namespace kovideo {

class DVDeckCtrl : public QWidget, public ui::MessageTarget {
public:
    // queryDeckMode: the application's deck-mode check (0 lets guarded
    // commands through). owner gets Sync Rec (ID_SYNC_REC) and, before a command
    // that needs the board, the stop command (ID_STOP).
    DVDeckCtrl(QWidget* parent, QPoint topLeft, HWND owner, std::function<int()> queryDeckMode);

    void SetSyncRecEnabled(bool enabled);
    DeckCommandSender& Sender() { return sender_; }
    // The deck stopped before the application uses the board.
    void StopDeckIfRunning(bool wait);
    bool Busy() const { return sender_.Busy(); }
    int HotRow() const { return hot_; }
    int PressedRow() const { return pressed_; }
    int Shuttle() const { return shuttle_; }
    // A command as the panel's buttons post it to the panel.
    void OnDeckCommand(int command);
    // Told the command of the button drawn hot or pressed, 0 when the
    // buttons are back to normal.
    std::function<void(int command)> notify;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int Hit(QPoint p) const;
    void NotifyCommand();
    void StopOwnerPlayback();
    DeckState ReadDeck() const;

    HWND owner_;
    std::function<int()> queryDeckMode_;
    std::vector<COLORREF> hitMap_;
    DeckCommandSender sender_;
    const BYTE* info_ = nullptr;
    int hot_ = -1, pressed_ = -1;
    int notified_ = 0;
    bool shuttleDrag_ = false;
    int shuttlePressX_ = 0, shuttle_ = 5;
    bool syncRecEnabled_ = true;
};

} // namespace kovideo
