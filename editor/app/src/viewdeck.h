// The main view's deck work: the deck transport, jog and shuttle commands,
// synchronous recording of the timeline to tape, batch capture, the pause
// field keys, the deck status texts of the status bar, and the deck tool
// bar's jog slider with its context menu and the live DV recording
// information.
#pragma once

#include "suite/deckslider.h"
#include "suite/recinfo.h"

#include <QInputDevice>
#include <QList>
#include <QObject>

#include <memory>

class QTimer;
class QToolBar;

namespace ui {
class Dialog;
}

namespace koedit {

class CMainFrame;
class CTrelmView;
class EditorPort;

class ViewDeck : public QObject {
public:
    ViewDeck(CMainFrame* frame, CTrelmView* view);
    ~ViewDeck() override;

    // The commands on the frame, the slider and the menu on the deck bar.
    void Install();
    // Each device notification: the status panes and the DV properties.
    void TimerWork();
    // The batch capture dialog runs: the jog and shuttle do nothing.
    bool Busy() const { return busy_; }
    bool ShuttleMode() const { return shuttle_; }
    // The wheel and the middle button of the frame.
    void Jog(bool forward);
    void PlayPause();
    // The DV properties sheet while it is open (null otherwise).
    ui::Dialog* DvProperties() const { return properties_; }
    DeckSlider* Slider() const { return slider_; }
    QToolBar* Bar() const { return bar_; }
    // The status bar's tape position; -1 when none.
    LONG TapePosition() const;
    // The deck bar's context menu was asked for (right button released).
    void ShowBarMenu(QPoint global);
    // A right click on the view: the jog's wind-down runs, the shuttling
    // deck is paused (code 5), the jog is ended with its end code.
    bool JogMoving() const { return jog_.CurrentState() != DeckJog::Idle; }
    void PauseShuttle();
    void EndJog() { jog_.Stop(); }
    // The application has a mouse wheel: a mouse among the devices can
    // scroll. The jog then follows the wheel and says so in its caption.
    static bool PointerHasWheel(const QList<const QInputDevice*>& devices);
    // The board's device-independent deck codes setting (adjustment 266),
    // kept from the view's creation until the board's settings are read
    // again.
    void ReadExtendedCodes();
    bool ExtendedCodes() const { return extended_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Transport(int command);
    void ShowPlayStatus();
    void ShowOutputStatus(const EditorPort& port);
    void ShowInputStatus();
    void ToggleShuttle();
    void StopShuttle();
    void SyncRec();
    void BatchCapture();
    void PauseField(int command);
    void ShowDvProperties();
    void FillDvProperties();
    void JogTick();
    bool StopTimelineFirst(int command);

    CMainFrame* frame_;
    CTrelmView* view_;
    BoardDeck deck_;
    DeckJog jog_;
    QTimer* jogTimer_;
    bool extended_;
    bool shuttle_ = false;
    bool busy_ = false;
    bool rightCapture_ = false;
    QToolBar* bar_ = nullptr;
    DeckSlider* slider_ = nullptr;
    ui::Dialog* properties_ = nullptr;
    RecInfoTexts shownInfo_;
};

} // namespace koedit
