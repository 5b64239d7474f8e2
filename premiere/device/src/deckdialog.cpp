#include "deckdialog.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "zrsoftdv.h"
#include "rthal/handover.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

namespace {

using namespace DeckPanel;

constexpr int kTickMs = 100;
constexpr BYTE kDeckPaused = 10;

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
const UiDialogTemplate kTemplate = {DeckControlDialog::IDD, 734, 548, "KOVA Deck Control", nullptr, kControls, 11};

} // namespace

bool OverlayInUse() { return DDGetOpenStatus() != 0; }

DeckControlDialog::DeckControlDialog(QWidget* parent, DeviceControlApp& app) : Dialog(parent, kTemplate), app_(app)
{
    if (BYTE* common = app_.CommonMemory())
        handover::CountUser(common);
    auto* slider = ItemAs<QSlider>(kShuttleSlider);
    slider->setRange(-5, 5);
    slider->setTickInterval(1);
    slider->setPageStep(0);
    slider->setValue(0);
    connect(slider, &QSlider::sliderMoved, this, [this](int position) { OnShuttle(SB_THUMBTRACK, position); });
    connect(slider, &QSlider::sliderReleased, this, [this] { OnShuttle(SB_THUMBPOSITION, 0); });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Tick(); });
    timer->start(kTickMs);
}

DeckControlDialog::~DeckControlDialog()
{
    if (BYTE* common = app_.CommonMemory())
        handover::UncountUser(common);
}

bool DeckControlDialog::OnInitDialog()
{
    // The picture frame and the rows below it follow the standard's height.
    const int h = app_.IsPal() ? 576 : 480;
    Item(kPicture)->setGeometry(7, 28, 720, h);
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
    Tick();
    return true;
}

void DeckControlDialog::ShowPicture()
{
    // The deck's picture, drawn at full size from the frames the board takes
    // in (the overlay stays with the program that holds the board).
    if (!DeviceControlApp::DeviceConnected())
        return;
    const DWORD n = ZELGetMonitoredFrame();
    if (n == 0xFFFFFFFFu || n == 0 || n == lastShown_)
        return;
    const BYTE* frame = ZELGetMonitoredFrameAddr(n - 1);
    if (!frame)
        return;
    const int height = app_.IsPal() ? 576 : 480;
    QImage picture(720, height, QImage::Format_RGB32);
    BITMAPINFOHEADER target{};
    target.biSize = sizeof target;
    target.biWidth = 720;
    target.biHeight = -height;
    target.biPlanes = 1;
    target.biBitCount = 32;
    if (SoftCodecDecodeDV(frame, &target, picture.bits()) != 0)
        return;
    ItemAs<QLabel>(kPicture)->setPixmap(QPixmap::fromImage(picture));
    lastShown_ = n;
}

void DeckControlDialog::Tick()
{
    ShowPicture();
    DeckTimecode tc;
    const LONG frame = app_.CachedTimecode(&tc);
    const std::string text = TimecodeText(tc, frame != -1, dropFrame_);
    if (text != shownTimecode_) {
        shownTimecode_ = text;
        SetItemText(kTimecode, QString::fromStdString(text));
    }
    const int lit = Highlight(DeviceControlApp::DeviceConnected(), shuttling_, app_.DeckMode());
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
        if (mode == 1 || mode == 5 || mode == 6)
            return;
        if (const DWORD rest = ShuttleRestCommand(mode); rest != kNoCommand)
            app_.DeckCommand(rest);
        shuttleDevice_ = KdvGetConnectedDV();
        shuttling_ = true;
        return;
    }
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
