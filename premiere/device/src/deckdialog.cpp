/*
 * Drives a tape deck from a modal dialog. The DeckPanel functions turn buttons, slider moves and
 * wheel turns into deck codes by the deck's current mode, and app_ sends them; kNoCommand means
 * nothing is sent. The display runs the other way: a device notice reaches WindowProc, which calls
 * Tick to refresh the picture, the time code and the lit button. Between slider signals the state
 * of a shuttle is held in shuttling_ and shuttleDevice_.
 */
#include "deckdialog.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "rthal/handover.h"
#include "suite/overlaypreviewwindow.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

namespace {

using namespace DeckPanel;

constexpr BYTE kDeckPaused = 10;
constexpr UINT kDeviceNotice = 0x7FFF;

const UiControlTemplate kControls[] = {
    {UI_DEFBUTTON, IDOK, 338, 4, 58, 20, "Tape Out", nullptr, 0, 0},
    {UI_STATIC, kPicture, 7, 28, 720, 480, nullptr, nullptr, 0, 0},
    {UI_BUTTON, kStop, 0, 512, 30, 18, "■", nullptr, 0, 0},
    {UI_BUTTON, kPlay, 29, 512, 30, 18, "▶", nullptr, 0, 0},
    {UI_BUTTON, kPause, 58, 512, 30, 18, "❚❚", nullptr, 0, 0},
    {UI_BUTTON, kReview, 87, 512, 30, 18, "◀◀", nullptr, 0, 0},
    {UI_BUTTON, kFastForward, 116, 512, 30, 18, "▶▶", nullptr, 0, 0},
    {UI_BUTTON, kPrevious, 0, 529, 30, 18, "|◀", nullptr, 0, 0},
    {UI_SLIDER, kShuttleSlider, 30, 530, 86, 18, nullptr, nullptr, 0, 0},
    {UI_BUTTON, kNext, 116, 529, 30, 18, "▶|", nullptr, 0, 0},
    {UI_STATIC, kTimecode, 146, 512, 588, 35, nullptr, nullptr, 0, 0},
};
// The last number must match the entries of kControls. The height fits 480 lines (480 + 68 = 548);
// OnInitDialog lays the rows out again for the real standard.
const UiDialogTemplate kTemplate = {DeckControlDialog::IDD, 734, 548, "KOVA Deck Control", nullptr, kControls, 11};

} // namespace

bool OverlayInUse() { return DDGetOpenStatus() != 0; }

DeckControlDialog::DeckControlDialog(QWidget* parent, DeviceControlApp& app) : Dialog(parent, kTemplate), app_(app)
{
    BindWindow(this, "KOVA Deck Control Dialog");
    monitor_ = new overlaywnd::OverlayPreviewWindow(Item(kPicture), Hwnd(), overlaywnd::MonitorBuild::DeckControl);
    monitor_->displayMode = 0; // full size
    // The common memory is null while the board is closed, so only an open board is counted. The
    // destructor takes the count back under the same test.
    if (BYTE* common = app_.CommonMemory())
        handover::CountUser(common);
    auto* slider = ItemAs<QSlider>(kShuttleSlider);
    // The range must match the eleven codes in DeckPanel::ShuttleCommand, which indexes them by
    // position + 5.
    slider->setRange(-5, 5);
    slider->setTickInterval(1);
    slider->setPageStep(0);
    slider->setValue(0);
    connect(slider, &QSlider::sliderMoved, this, [this](int position) { OnShuttle(SB_THUMBTRACK, position); });
    connect(slider, &QSlider::sliderReleased, this, [this] { OnShuttle(SB_THUMBPOSITION, 0); });
}

DeckControlDialog::~DeckControlDialog()
{
    // Another window may have registered since; its callback must stay in place.
    if (GetCallbackWindowHandle() == Hwnd())
        SetCallbackWindowHandle(0);
    if (BYTE* common = app_.CommonMemory())
        handover::UncountUser(common);
}

bool DeckControlDialog::OnInitDialog()
{
    // The picture frame and the rows below it follow the standard's height.
    const int h = app_.IsPal() ? 576 : 480;
    Item(kPicture)->setGeometry(7, 28, 720, h);
    monitor_->Create(QRect(0, 0, 720, h));
    // 480 lines put this row at 512, 576 lines at 608. The buttons are 30 wide but only 29 apart,
    // so neighbours overlap by one column.
    const int row = h + 32;
    const int buttons[] = {kStop, kPlay, kPause, kReview, kFastForward};
    for (int i = 0; i < 5; ++i)
        Item(buttons[i])->setGeometry(29 * i, row, 30, 18);
    Item(kPrevious)->setGeometry(0, h + 49, 30, 18);
    Item(kShuttleSlider)->setGeometry(30, h + 50, 86, 18);
    Item(kNext)->setGeometry(116, h + 49, 30, 18);
    Item(kTimecode)->setGeometry(146, row, 588, 35);
    ItemAs<QLabel>(kTimecode)->setAlignment(Qt::AlignCenter);
    setFixedSize(734, h + 68);
    dropFrame_ = !app_.IsPal() && KdvGetAdjustment(260) == 1;
    KdvSetInputChannel(KdvGetInputChannel());
    app_.DeckCommand(138);
    ShowDeckState();
    monitor_->StartMonitor();
    return true;
}

void DeckControlDialog::changeEvent(QEvent* event)
{
    Dialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The monitor runs only while this window is the active one.
    if (isActiveWindow())
        monitor_->StartMonitor();
    else
        monitor_->StopMonitor();
}

void DeckControlDialog::moveEvent(QMoveEvent* event)
{
    Dialog::moveEvent(event);
    monitor_->FollowMove();
}

LRESULT DeckControlDialog::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == kDeviceNotice)
        Tick();
    return 0;
}

void DeckControlDialog::Tick()
{
    monitor_->UpdateMonitor();
    // The picture's shape can change while the tape runs, so the monitor is placed again when its
    // letterboxing no longer agrees.
    if (monitor_->IsWideFrame() != monitor_->Letterboxed())
        monitor_->Reposition(false);
    ShowDeckState();
}

void DeckControlDialog::ShowDeckState()
{
    DeckTimecode tc;
    const LONG frame = app_.CachedTimecode(&tc);
    const std::string text = TimecodeText(tc, frame != -1, dropFrame_);
    // The label is touched only when the text differs, as this runs on each notice.
    if (text != shownTimecode_) {
        shownTimecode_ = text;
        SetItemText(kTimecode, QString::fromStdString(text));
    }
    const int lit = Highlight(DeviceControlApp::DeviceConnected(), shuttling_, app_.DeckMode());
    // highlight_ starts at -2, a value Highlight does not return, so the first call sets the
    // buttons. A result of -1 raises all five.
    if (lit != highlight_) {
        const int buttons[] = {kStop, kPlay, kPause, kReview, kFastForward};
        for (int i = 0; i < 5; ++i)
            ItemAs<QPushButton>(buttons[i])->setDown(i == lit);
        highlight_ = lit;
    }
}

bool DeckControlDialog::OnCommand(int id, int)
{
    const DWORD code = ButtonCommand(id, app_.DeckMode());
    if (code == kNoCommand)
        return false;
    app_.DeckCommand(code);
    return true;
}

INT_PTR DeckControlDialog::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL)
        return TRUE; // the shuttle is followed through its own signals
    return Dialog::Message(message, wParam, lParam);
}

// The first move only starts the shuttle: it pauses a moving deck and remembers which device is
// connected. Speeds are sent from the next move on. The release pauses the deck again and centres
// the slider; its position argument is not used.
void DeckControlDialog::OnShuttle(int code, int position)
{
    const BYTE mode = app_.DeckMode();
    auto* slider = ItemAs<QSlider>(kShuttleSlider);
    if (code == SB_THUMBPOSITION) {
        if (!shuttling_)
            return;
        shuttling_ = false;
        if (const DWORD rest = ShuttleRestCommand(mode); rest != kNoCommand)
            app_.DeckCommand(rest);
        slider->setValue(0);
        return;
    }
    if (!shuttling_) {
        // No shuttle starts in these modes; WheelCommand refuses the same three.
        if (mode == 1 || mode == 5 || mode == 6)
            return;
        if (const DWORD rest = ShuttleRestCommand(mode); rest != kNoCommand)
            app_.DeckCommand(rest);
        shuttleDevice_ = KdvGetConnectedDV();
        shuttling_ = true;
        return;
    }
    // A deck that has fallen into modes 1 to 6, or a different connected device, ends the shuttle
    // without a further command.
    if ((mode >= 1 && mode <= 6) || KdvGetConnectedDV() != shuttleDevice_) {
        shuttling_ = false;
        slider->setValue(0);
        return;
    }
    if (const DWORD command = ShuttleCommand(position, mode); command != kNoCommand)
        app_.DeckCommand(command);
}

void DeckControlDialog::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing is sent, so the event does not travel on to a parent widget.
    event->accept();
    if (!DeviceControlApp::DeviceConnected())
        return;
    if (const DWORD code = WheelCommand(event->angleDelta().y(), app_.DeckMode()); code != kNoCommand)
        app_.DeckCommand(code);
}

void DeckControlDialog::OnOK()
{
    // The output to tape is armed; the deck waits paused for it.
    app_.SetCommonWord(kCommonTapeOutArmed, 1);
    // Blocks for about 10 seconds at most. With settle set, the deck must be in mode 10 and its
    // time code must have stood still for more than 500 ms.
    app_.DeckCommandAndWait(138, kDeckPaused, TRUE);
    EndDialog(kDeckDialogTapeOut);
}

void DeckControlDialog::OnCancel()
{
    app_.DeckCommand(130);
    EndDialog(kDeckDialogCancel);
}

int RunDeckControlDialog(DeviceControlApp& app)
{
    DeckControlDialog dialog(nullptr, app);
    return dialog.DoModal();
}
