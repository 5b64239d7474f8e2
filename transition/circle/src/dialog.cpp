// The settings dialogs of Circle (101) and Clock (103), on zrtrans: a live
// preview of the variant, the centre dragged on it, and the block's options.
#include "circle.h"

#include "zrtrans.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Lets the user edit one variant's parameters while a preview thread plays the transition. The
// Settings constructor builds and fills the controls, begins a render run on the monitor picture
// and creates the thread, which showEvent then starts. Control signals go through Command, and
// drags through the mouse handlers, into the parameters that PreviewFrame reads, with blockMutex
// held on both sides. Closing the dialog by any result passes through done, which stops the thread
// before it releases what the thread draws with.
constexpr int kPreviewFrame = 1000;
constexpr int kPreviewWidth = 240; // the monitor picture; the frame adds a pixel each side
constexpr int kPreviewHeight = 160;

bool Japanese()
{
    return QLocale::system().language() == QLocale::Japanese;
}

QString Text(const char* en, const char* ja)
{
    return QString::fromUtf8(Japanese() ? ja : en);
}

// The preview thread renders from the block while the dialog edits it; one
// lock keeps every preview frame to a whole block.
std::mutex blockMutex;
// The working copy of Circle's block, which the preview copies into the
// current block before each frame.
CircleParams circleWorking;
// Set by the Settings constructor before it creates the thread, so that the first preview frame
// already picks the right block and renderer.
int previewVariant = CIRCLE;

// Draws one preview frame on the preview thread. The lock is held to the end, drawing included, so
// an edit waits for the frame in progress and shows in the next one.
void PreviewFrame(int position, DWORD value)
{
    std::lock_guard lock(blockMutex);
    if (previewVariant == CIRCLE) {
        // RenderCircleFrame reads circleBlock, not the working copy, so without this copy no edit
        // would show in the preview.
        circleBlock = circleWorking;
        MonitorCalculate(position, circleBlock.useVideoFrames, RenderCircleFrame);
        // The centre is in thousandths of the picture, hence the scale of 1000.
        MonitorSetMark(circleBlock.centreX, circleBlock.centreY, 1000);
    } else {
        MonitorCalculate(position, clockBlock.useVideoFrames, RenderClockFrame);
        MonitorSetMark(clockBlock.centreX, clockBlock.centreY, 1000);
    }
    MonitorDraw(value);
}

// The dialog's icons, drawn: a clock hand sweeping (104), hands opening both
// ways (105), the centre reset (106).
QIcon DrawnIcon(int id)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    QPointF c(12, 12);
    if (id == 106) {
        p.drawEllipse(c, 6, 6);
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
    } else {
        p.setBrush(QColor(0x30, 0x70, 0xD8));
        p.drawEllipse(c, 10, 10);
        p.setBrush(QColor(0xC8, 0xC8, 0xC8));
        // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // first pie runs from 90 to 210 degrees, starting at the top; the second from 150 to 210,
        // even on both sides of nine o'clock.
        if (id == 104)
            p.drawPie(QRectF(2, 2, 20, 20), 90 * 16, 120 * 16);
        else
            p.drawPie(QRectF(2, 2, 20, 20), 150 * 16, 60 * 16);
    }
    return QIcon(pixmap);
}

// The border-colour button: a rectangle filled with the colour.
class ColourButton : public QPushButton {
public:
    // Keeps the pointer and reads the colour at each paint, so the pointed-to value must outlive
    // the button, and a change shows after a plain update().
    explicit ColourButton(COLORREF* colour)
        : colour_(colour)
    {
        setFixedSize(64, 28);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        QPainter p(this);
        QColor c(GetRValue(*colour_), GetGValue(*colour_), GetBValue(*colour_));
        p.fillRect(rect().adjusted(6, 6, -6, -6), c);
        p.setPen(Qt::black);
        // An outline drawn with a one-pixel pen reaches one pixel past its rectangle's width and
        // height, so 7 here meets the edge of the fill inset by 6.
        p.drawRect(rect().adjusted(6, 6, -7, -7));
    }

private:
    COLORREF* colour_;
};

// The modal dialog for either variant; variant_ decides which controls exist and which block they
// edit. Its flags guard the life cycle: ready_ lets control signals through to Command, started_
// and finished_ make the start and the teardown happen once, and dragging_ marks a drag of the
// centre.
class Settings : public QDialog {
public:
    Settings(const TransitionFrame& frame, int variant);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void done(int result) override;

private:
    // Stores the control's number as its object name, which is how findChild gets at it later.
    template <typename T>
    T* Named(T* control, int id)
    {
        control->setObjectName(QString::number(id));
        return control;
    }
    QCheckBox* Check(int id, const char* en, const char* ja);
    QSpinBox* Spin(int spin, int edit = 0);
    void Command(int id);
    std::int32_t* Centre(int axis);
    void ShowCentre();
    std::int32_t& Field(std::int32_t CircleParams::*circle, std::int32_t ClockParams::*clock);

    int variant_;
    bool ready_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    MonitorView* preview_ = nullptr;
};

// Uses clicked, which Qt emits for the user's action but not when code sets the check state.
QCheckBox* Settings::Check(int id, const char* en, const char* ja)
{
    auto* box = Named(new QCheckBox(Text(en, ja)), id);
    connect(box, &QCheckBox::clicked, this, [this, id] { Command(id); });
    return box;
}

// Creates a spin box named `spin`; a nonzero `edit` also names the line edit inside it, so that
// Command can read the typed text by its own number. valueChanged also fires when code changes the
// value, which is one reason for the ready_ test in Command.
QSpinBox* Settings::Spin(int spin, int edit)
{
    auto* box = Named(new QSpinBox, spin);
    if (edit)
        box->findChild<QLineEdit*>()->setObjectName(QString::number(edit));
    connect(box, &QSpinBox::valueChanged, this, [this, spin] { Command(spin); });
    return box;
}

// The field a control edits: in Circle's working copy, or in Clock's current
// block, which its dialog edits directly.
std::int32_t& Settings::Field(std::int32_t CircleParams::*circle, std::int32_t ClockParams::*clock)
{
    return variant_ == CIRCLE ? circleWorking.*circle : clockBlock.*clock;
}

// Axis 0 is horizontal, any other vertical. The pointer leads into data shared with the preview
// thread, so callers use it with blockMutex held.
std::int32_t* Settings::Centre(int axis)
{
    return axis == 0 ? &Field(&CircleParams::centreX, &ClockParams::centreX)
                     : &Field(&CircleParams::centreY, &ClockParams::centreY);
}

// Shows thousandths as per cent with one decimal: 505 becomes "50.5 %". It reads the shared centre
// without locking, so the caller holds blockMutex.
void Settings::ShowCentre()
{
    for (int axis = 0; axis < 2; ++axis) {
        int value = *Centre(axis);
        auto* label = findChild<QLabel*>(QString::number(axis == 0 ? 1007 : 1009));
        label->setText(QString::asprintf(axis == 0 ? "X : %3d.%d %%" : "Y : %3d.%d %%", value / 10, value % 10));
    }
}

// The order matters: controls are created, the layout adopts them, their values are filled in,
// then the run begins and the thread is created, and only then are signals let through.
Settings::Settings(const TransitionFrame& frame, int variant)
    : variant_(variant)
{
    bool circle = variant == CIRCLE;
    setWindowTitle(circle ? Text("Circle", "サークル") : Text("Clock", "クロック"));
    // Taken before the controls are made, since they show the working copy and the colour button
    // points into it.
    if (circle)
        circleWorking = circleBlock;

    preview_ = Named(new MonitorView, kPreviewFrame);
    preview_->setFixedSize(kPreviewWidth + 2, kPreviewHeight + 2);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(Check(1001, "&Reverse", "逆方向(&R)"), row, 0, 1, 2);
    // The row advances with the last widget placed on it, here and below.
    grid->addWidget(Check(1002, "&Image", "イメージ(&I)"), row++, 2, 1, 2);
    grid->addWidget(new QLabel(Text("X divide", "横分割")), row, 0);
    grid->addWidget(Spin(1004, 1003), row, 1);
    grid->addWidget(new QLabel(Text("Y divide", "縦分割")), row, 2);
    grid->addWidget(Spin(1006, 1005), row++, 3);
    if (!circle) {
        auto* sweep = Named(new QPushButton, CLOCK_SWEEP);
        auto* open = Named(new QPushButton, CLOCK_OPEN);
        for (QPushButton* b : { sweep, open }) {
            b->setCheckable(true);
            // Checking one button unchecks the other, as they end up with the same parent.
            b->setAutoExclusive(true);
            b->setIconSize(QSize(24, 24));
            int id = b == sweep ? CLOCK_SWEEP : CLOCK_OPEN;
            connect(b, &QPushButton::clicked, this, [this, id] { Command(id); });
        }
        grid->addWidget(new QLabel(Text("Style", "スタイル")), row, 0);
        grid->addWidget(sweep, row, 1);
        grid->addWidget(open, row++, 2);
        grid->addWidget(new QLabel(Text("Sectors", "分割数")), row, 0);
        grid->addWidget(Spin(1013, 1012), row++, 1);
    }
    grid->addWidget(Named(new QLabel, 1007), row, 0);
    grid->addWidget(Spin(1008), row, 1);
    grid->addWidget(Named(new QLabel, 1009), row, 2);
    grid->addWidget(Spin(1010), row++, 3);
    auto* reset = Named(new QPushButton(Text("Centre", "中央")), 1011);
    reset->setIconSize(QSize(24, 24));
    connect(reset, &QPushButton::clicked, this, [this] { Command(1011); });
    grid->addWidget(reset, row++, 0, 1, 2);
    if (circle) {
        auto* colour = Named(new ColourButton(&circleWorking.colour), 1040);
        connect(colour, &QPushButton::clicked, this, [this] { Command(1040); });
        grid->addWidget(new QLabel(Text("Border", "ボーダー")), row, 0);
        grid->addWidget(colour, row, 1);
        grid->addWidget(new QLabel(Text("Width", "幅")), row, 2);
        grid->addWidget(Spin(1042, 1041), row++, 3);
        grid->addWidget(Check(1043, "So&ft Border", "ソフトボーダー(&F)"), row, 0, 1, 2);
        grid->addWidget(Check(1044, "So&lid Border", "ソリッドボーダー(&L)"), row++, 2, 1, 2);
    }

    // OK and Cancel carry the ids of IDOK and IDCANCEL.
    auto* ok = Named(new QPushButton("OK"), 1);
    auto* cancel = Named(new QPushButton(Text("Cancel", "キャンセル")), 2);
    ok->setDefault(true);
    // QDialog routes both accept and reject to done, so one teardown serves both buttons.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(preview_, 0, Qt::AlignTop);
    top->addLayout(grid);
    // The controls were created without a parent. Installing this layout makes them children of
    // the dialog, and findChild finds none of them before that.
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top);
    whole->addLayout(buttons);

    // What the dialog's initialisation does once its controls exist.
    adjustSize();
    CenteringWindow(this);
    itemSetIcon(this, 1011, DrawnIcon(106));
    {
        std::lock_guard lock(blockMutex);
        // ready_ is still false, so a signal fired while the controls are being filled returns
        // from Command at once, neither storing a value nor taking the lock held here.
        itemSetCheckBox(this, 1001, Field(&CircleParams::reverse, &ClockParams::reverse));
        itemSetCheckBox(this, 1002, Field(&CircleParams::useVideoFrames, &ClockParams::useVideoFrames));
        // The clamp applies to the value shown. The block keeps its own number until the user
        // edits the control, and the renderer bounds it the same way.
        itemInitSpin(this, 1004, 16, 1, std::clamp(Field(&CircleParams::tilesAcross, &ClockParams::tilesAcross), 1, 16));
        itemInitSpin(this, 1006, 12, 1, std::clamp(Field(&CircleParams::tilesDown, &ClockParams::tilesDown), 1, 12));
        if (circle) {
            // Typed widths from 0 are accepted, so the spin reaches 0 too.
            itemInitSpin(this, 1042, 50, 0, std::clamp(circleWorking.width, 0, 50));
            itemSetCheckBox(this, 1043, circleWorking.soft);
            itemSetCheckBox(this, 1044, circleWorking.solid);
        } else {
            itemSetIcon(this, CLOCK_SWEEP, DrawnIcon(104));
            itemSetIcon(this, CLOCK_OPEN, DrawnIcon(105));
            // A style that is neither id shows as the sweep, which is also how ClockJob draws it.
            itemRadioButton(this, CLOCK_SWEEP, CLOCK_OPEN, clockBlock.style == CLOCK_OPEN ? CLOCK_OPEN : CLOCK_SWEEP);
            itemInitSpin(this, 1013, 8, 1, std::clamp(clockBlock.sectors, 1, 8));
        }
        itemInitSpin(this, 1008, 0, 1000, std::clamp(*Centre(0), 0, 1000));
        itemInitSpin(this, 1010, 0, 1000, std::clamp(*Centre(1), 0, 1000));
        ShowCentre();
    }

    int size[2];
    DWORD value = itemGetSize(this, kPreviewFrame, size);
    previewVariant = variant;
    // The size includes the one-pixel frame on each side, so 2 comes off to get the picture.
    // Without a picture, neither the run nor the thread is set up.
    if (MyBmp* picture = MonitorInitialize(&frame, size[0] - 2, size[1] - 2)) {
        // In the preview the whole picture is the reference for the centre, and pixels count as
        // square.
        BeginCircleRun(variant, picture, 0, 0, picture->width, picture->height, 1.0f);
        threadCreate(PreviewFrame, value);
    }
    // From here on, signals count as the user's edits.
    ready_ = true;
}

// Carries out the edit belonging to a control's number. All cases but the colour run under
// blockMutex, so the preview never renders a half-made change.
void Settings::Command(int id)
{
    if (!ready_)
        return;
    if (id == 1040) {
        // The colour dialog is modal: the preview keeps playing meanwhile.
        COLORREF chosen = CommonDlgSelectColor(nullptr, this, circleWorking.colour);
        // Locked only once the colour dialog has closed; holding the lock while it is open would
        // stop the preview at its next frame.
        std::lock_guard lock(blockMutex);
        circleWorking.colour = chosen;
        // The button paints through its pointer to circleWorking.colour, so a repaint is enough.
        findChild<QWidget*>("1040")->update();
        return;
    }
    std::lock_guard lock(blockMutex);
    switch (id) {
    case 1001:
        Field(&CircleParams::reverse, &ClockParams::reverse) = itemGetCheckBox(this, id);
        break;
    case 1002:
        Field(&CircleParams::useVideoFrames, &ClockParams::useVideoFrames) = itemGetCheckBox(this, id);
        break;
    case 1004:
    case 1006:
    case 1013:
    case 1042: {
        // The typed value counts when it lies in the field's range.
        int edit = id == 1004 ? 1003 : id == 1006 ? 1005 : id == 1013 ? 1012 : 1041;
        int value = itemGetEditInt(this, edit);
        int low = id == 1042 ? 0 : 1;
        int high = id == 1004 ? 16 : id == 1006 ? 12 : id == 1013 ? 8 : 50;
        // A number out of range leaves the old value in place: 0 typed for the X divide is
        // ignored, while 0 as a border width counts.
        if (value < low || value > high)
            break;
        if (id == 1004)
            Field(&CircleParams::tilesAcross, &ClockParams::tilesAcross) = value;
        else if (id == 1006)
            Field(&CircleParams::tilesDown, &ClockParams::tilesDown) = value;
        else if (id == 1013)
            clockBlock.sectors = value;
        else
            circleWorking.width = value;
        break;
    }
    case 1008:
    case 1010:
        *Centre(id == 1008 ? 0 : 1) = itemGetSpin(this, id);
        ShowCentre();
        break;
    case 1011:
        *Centre(0) = 500;
        *Centre(1) = 500;
        itemSetSpin(this, 1008, 500);
        itemSetSpin(this, 1010, 500);
        ShowCentre();
        break;
    case CLOCK_SWEEP:
    case CLOCK_OPEN:
        itemRadioButton(this, CLOCK_SWEEP, CLOCK_OPEN, id);
        // The button numbers are themselves the stored style values, so the id needs no
        // translation.
        clockBlock.style = id;
        break;
    case 1043:
        circleWorking.soft = itemGetCheckBox(this, id);
        break;
    case 1044:
        circleWorking.solid = itemGetCheckBox(this, id);
        break;
    default:
        break;
    }
}

void Settings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for instance after being hidden; the thread is started
    // for the first time only.
    if (!started_) {
        started_ = true;
        threadStart();
    }
}

// Starts a drag if the left button goes down on or near the centre mark; other presses on the
// dialog have no effect here.
void Settings::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Maps the dialog's coordinates to the preview's, then takes off the frame pixel, so that 0,0
    // is the picture's first pixel.
    QPoint cursor = preview_->mapFrom(this, event->position().toPoint()) - QPoint(1, 1);
    int mx = preview_->width() - 2, my = preview_->height() - 2;
    QPoint mark;
    {
        std::lock_guard lock(blockMutex);
        // From thousandths to pixels: 250 on a picture 240 wide is 60.
        mark = QPoint(*Centre(0) * mx / 1000, *Centre(1) * my / 1000);
    }
    QPoint d = mark - cursor;
    // The mark can be caught up to 4 pixels away on either axis.
    if (std::abs(d.x()) <= 4 && std::abs(d.y()) <= 4) {
        dragging_ = true;
        // Keeps the distance from cursor to mark, so the mark does not jump to the cursor at the
        // first move. The grab keeps moves coming when the cursor leaves the dialog, until
        // mouseReleaseEvent gives it up.
        dragOffset_ = d;
        grabMouse();
    }
}

void Settings::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    int mx = preview_->width() - 2, my = preview_->height() - 2;
    QPoint at = preview_->mapFrom(this, event->position().toPoint()) - QPoint(1, 1) + dragOffset_;
    // The inverse of the mapping on press, rounded by adding half the divisor: pixel 60 of 240
    // gives 60120 / 240 = 250. Clamping first keeps the result within 0 to 1000 however far the
    // cursor strays.
    int x = (std::clamp(at.x(), 0, mx) * 1000 + mx / 2) / mx;
    int y = (std::clamp(at.y(), 0, my) * 1000 + my / 2) / my;
    std::lock_guard lock(blockMutex);
    *Centre(0) = x;
    *Centre(1) = y;
    itemSetSpin(this, 1008, x);
    itemSetSpin(this, 1010, y);
    ShowCentre();
}

void Settings::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        releaseMouse();
    }
}

// Each way of closing ends here. finished_ keeps a second call from repeating the teardown.
void Settings::done(int result)
{
    if (!finished_) {
        finished_ = true;
        // Signals arriving during the teardown are no longer taken as edits.
        ready_ = false;
        // The thread goes first, because its frames use the run's maps and the monitor's pictures,
        // which the next two calls release.
        threadDestroy();
        EndCircleRun();
        MonitorDestroy();
        // An edit made after the last preview frame reaches the block too.
        if (variant_ == CIRCLE && result == QDialog::Accepted)
            circleBlock = circleWorking;
    }
    QDialog::done(result);
}

int Run(const TransitionFrame& frame, int variant)
{
    // Widgets need a QApplication, and a QCoreApplication alone will not do. Without one the
    // result is 0, the same as for Cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    Settings dialog(frame, variant);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace

int RunCircleDialog(const TransitionFrame& frame)
{
    return Run(frame, CIRCLE);
}

int RunClockDialog(const TransitionFrame& frame)
{
    return Run(frame, CLOCK);
}
