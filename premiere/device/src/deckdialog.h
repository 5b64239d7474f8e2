// The deck control dialog shown when a record to tape is prepared while the
// realtime hardware layer holds the board: transport buttons, a shuttle
// slider, keys and the mouse wheel position the tape; "Tape Out" pauses the
// deck and arms the output to tape. DeckPanel decides; the dialog shows.
#pragma once

#include "deviceapp.h"

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"

#include <string>

namespace overlaywnd {
class OverlayPreviewWindow;
}

constexpr int kDeckDialogTapeOut = 1;
constexpr int kDeckDialogCancel = 2;

// What the dialog's controls send and show, by the deck's transport mode.
namespace DeckPanel {

enum ButtonId {
    kStop = 1001,
    kPlay,
    kPause,
    kReview,
    kFastForward,
    kPrevious,
    kNext,
    kShuttleSlider,
    kPicture,
    kTimecode
};
constexpr DWORD kNoCommand = 0;

// The deck command of a transport button.
DWORD ButtonCommand(int id, BYTE deckMode);
// The button lit for the deck's mode (0 Stop .. 4 FF), -1 none.
int Highlight(bool connected, bool shuttling, BYTE deckMode);
// The command that takes the deck out of a shuttle or into one: a paused
// deck stays, a reverse-moving one pauses in reverse, others pause forward.
DWORD ShuttleRestCommand(BYTE deckMode);
// The command of a shuttle position (-5 .. 5); kNoCommand to send nothing.
DWORD ShuttleCommand(int position, BYTE deckMode);
// The command of a wheel turn; kNoCommand in modes the wheel leaves alone.
DWORD WheelCommand(int delta, BYTE deckMode);
// "hh:mm:ss:ff" (";" with drop frame), dashes without a time code.
std::string TimecodeText(const DeckTimecode& tc, bool valid, bool dropFrame);

} // namespace DeckPanel

// The deck's picture shows at full size in the picture frame through the
// shared live monitor, which takes the board once its holder gives it up
// (or after five seconds, then without the overlay) and then registers the
// dialog for the device library's notification, the dialog's tick.
class DeckControlDialog : public ui::Dialog, public ui::MessageTarget {
public:
    enum { IDD = 130 };
    DeckControlDialog(QWidget* parent, DeviceControlApp& app);
    ~DeckControlDialog() override;

    // One notification: the picture, the time code and the lit button.
    void Tick();
    overlaywnd::OverlayPreviewWindow& Monitor() const { return *monitor_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnShuttle(int code, int position);
    void ShowDeckState();

    DeviceControlApp& app_;
    BOOL dropFrame_ = FALSE;
    bool shuttling_ = false;
    DWORD shuttleDevice_ = 0;
    std::string shownTimecode_;
    int highlight_ = -2;
    overlaywnd::OverlayPreviewWindow* monitor_; // a child of the picture frame
};

// Whether the overlay library's surface is held by someone in this process.
bool OverlayInUse();
// Runs the dialog modally: kDeckDialogTapeOut or kDeckDialogCancel.
int RunDeckControlDialog(DeviceControlApp& app);
