// Dialogs from templates, their controls, and the parameter lock.
#include "dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include <mutex>

namespace lpxgui {

// ---- Resources

bool JapaneseTexts()
{
    return QLocale().language() == QLocale::Japanese;
}

namespace {

// A missing Japanese text falls back to the other one, and a null text gives an empty string.
QString Localised(const char *text, const char *textJa)
{
    if (JapaneseTexts() && textJa)
        return QString::fromUtf8(textJa);
    return text ? QString::fromUtf8(text) : QString();
}

// Labels show no mnemonic: "&&" is an ampersand, a single "&" goes.
QString LabelText(const QString &text)
{
    QString out;
    // "Cut && &Paste" becomes "Cut & Paste": the pair yields one ampersand and skips its second
    // half, and the single one before P is dropped.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

const LpxImageResource *FindImage(const LpxImageResource *images, int count, int id)
{
    for (int i = 0; images && i < count; ++i)
        if (images[i].id == id)
            return &images[i];
    return nullptr;
}

} // namespace

QString ModuleString(const LpxModule *module, int id)
{
    for (int i = 0; module && i < module->stringCount; ++i)
        if (module->strings[i].id == id)
            return Localised(module->strings[i].text, module->strings[i].textJa);
    return QString();
}

QString StringArgument(const void *moduleOrText, int id)
{
    // With id -1 the pointer is the UTF-8 text itself; with another id it must be an LpxModule.
    if (id == -1)
        return moduleOrText ? QString::fromUtf8(static_cast<const char *>(moduleOrText)) : QString();
    return ModuleString(static_cast<const LpxModule *>(moduleOrText), id);
}

const LpxDialogTemplate *FindTemplate(const LpxModule *module, int id)
{
    for (int i = 0; module && i < module->dialogCount; ++i)
        if (module->dialogs[i].id == id)
            return &module->dialogs[i];
    return nullptr;
}

QPixmap ModuleIcon(const LpxModule *module, int id)
{
    const LpxImageResource *image = module ? FindImage(module->icons, module->iconCount, id) : nullptr;
    return image ? QPixmap(image->xpm) : QPixmap();
}

QPixmap ModuleBitmap(const LpxModule *module, int id)
{
    const LpxImageResource *image = module ? FindImage(module->bitmaps, module->bitmapCount, id) : nullptr;
    return image ? QPixmap(image->xpm) : QPixmap();
}

QString Clip(const QString &text, int count)
{
    // Counts UTF-16 units, not bytes, so a text is clipped before it is converted to UTF-8. A text
    // that is short enough comes back whole.
    return text.left(count);
}

// ---- The parameter lock

namespace {

// Recursive because a procedure may cause further messages on the same thread, and each Send locks
// again. The local static is built at first use, whichever thread asks first.
std::recursive_mutex &ParameterMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The mutex does not tell how often this thread holds it, so the count is kept beside it for
// ParameterRelease.
thread_local int parameterHolds = 0;

} // namespace

ParameterSection::ParameterSection()
{
    ParameterMutex().lock();
    ++parameterHolds;
}

ParameterSection::~ParameterSection()
{
    --parameterHolds;
    ParameterMutex().unlock();
}

ParameterRelease::ParameterRelease() : held_(parameterHolds)
{
    // A recursive mutex is free for other threads only after as many unlocks as locks, so inside
    // two nested Sends it is unlocked twice. A thread with no holds passes through unchanged.
    for (int i = 0; i < held_; ++i)
        ParameterMutex().unlock();
    parameterHolds = 0;
}

ParameterRelease::~ParameterRelease()
{
    // Blocks until another holder lets go, then restores the former depth so the enclosing
    // sections unlock as often as they locked.
    for (int i = 0; i < held_; ++i)
        ParameterMutex().lock();
    parameterHolds = held_;
}

// ---- Controls

SpinControl::SpinControl(QWidget *parent, int buddyId) : QWidget(parent), buddyId_(buddyId)
{
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void SpinControl::SetRange(int minimum, int maximum)
{
    // Takes the ends in either order. The position is pulled into the new range without a call to
    // moved.
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
}

void SpinControl::SetPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
}

void SpinControl::Step(int delta)
{
    const int next = std::clamp(position_ + delta, minimum_, maximum_);
    // At an end of the range nothing changes and nothing is reported: position 10 in 0 to 10 stays
    // 10 on Step(1).
    if (next == position_)
        return;
    position_ = next;
    if (moved)
        moved(position_);
}

void EditControl::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (lostFocus)
        lostFocus();
}

TabControl::TabControl(QWidget *parent) : QWidget(parent)
{
    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    pane_ = new QFrame(this);
    pane_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    pane_->lower();
}

void TabControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TabControl::Layout()
{
    const int row = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), row);
    // The pane begins one pixel above the bar's lower edge so the two overlap: a 24-pixel bar in a
    // height of 200 gives a top of 23 and a height of 177.
    pane_->setGeometry(0, row - 1, width(), height() - row + 1);
}

FrameControl::FrameControl(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void FrameControl::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void FrameControl::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    // One pixel inside the frame line; CreatePreview sizes the control and PreviewMouse shifts the
    // cursor to match.
    painter.drawImage(contentsRect().topLeft() + QPoint(1, 1), picture_);
}

namespace {

QPoint ClientPoint(const QWidget *w, const QMouseEvent *event)
{
    // Measured from inside the frame, so a point on a FrameControl's top or left line comes out as
    // -1.
    return event->position().toPoint() - w->contentsRect().topLeft();
}

UINT PressMessage(const QMouseEvent *event)
{
    return event->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
}

} // namespace

void FrameControl::mousePressEvent(QMouseEvent *event)
{
    if (mouse)
        mouse(PressMessage(event), ClientPoint(this, event));
}

void FrameControl::mouseMoveEvent(QMouseEvent *event)
{
    if (mouse)
        mouse(WM_MOUSEMOVE, ClientPoint(this, event));
}

void FrameControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (mouse && event->button() == Qt::LeftButton)
        mouse(WM_LBUTTONUP, ClientPoint(this, event));
}

OwnerDrawControl::OwnerDrawControl(QWidget *parent) : QWidget(parent) {}

void OwnerDrawControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (paint)
        paint(painter);
}

void OwnerDrawControl::mousePressEvent(QMouseEvent *event)
{
    if (mouse)
        mouse(PressMessage(event), ClientPoint(this, event));
}

void OwnerDrawControl::mouseMoveEvent(QMouseEvent *event)
{
    if (mouse)
        mouse(WM_MOUSEMOVE, ClientPoint(this, event));
}

void OwnerDrawControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (mouse && event->button() == Qt::LeftButton)
        mouse(WM_LBUTTONUP, ClientPoint(this, event));
}

// ---- Dialogs

namespace {

LPARAM PointParam(QPoint p)
{
    // Packs each coordinate into 16 bits, so -1 travels as 65535 and the receiver has to read the
    // halves as signed.
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
}

LPARAM WindowParam(QWidget *w)
{
    return reinterpret_cast<LPARAM>(w);
}

} // namespace

// Builds the controls but sends no WM_INITDIALOG; that waits for Start, when the object is
// complete.
DialogWindow::DialogWindow(QWidget *parent, bool child, const LpxModule *module,
                           const LpxDialogTemplate &dialogTemplate, LpxDlgProc procedure, LPARAM parameter)
    : QDialog(parent), module_(module), procedure_(procedure), parameter_(parameter), child_(child)
{
    // A page or panel is a plain child widget of its dialog, not a window.
    if (child) {
        setWindowFlags(Qt::Widget);
        resize(dialogTemplate.width, dialogTemplate.height);
    } else
        setFixedSize(dialogTemplate.width, dialogTemplate.height);
    setWindowTitle(Localised(dialogTemplate.caption, dialogTemplate.captionJa));
    Build(dialogTemplate);
}

DialogWindow::~DialogWindow()
{
    // Sent while items_ and the controls still exist, so the procedure can still reach them and
    // stop its own work.
    Send(WM_DESTROY, 0, 0);
    // The controls outlive this part of the dialog: what they report while
    // they go (a lost focus, a last paint) must not reach it.
    procedure_ = nullptr;
    for (const auto &[id, w] : items_) {
        // disconnect drops the signal connections only; the plain callbacks below are no signals
        // and have to be cleared one by one.
        w->disconnect(this);
        if (auto *e = dynamic_cast<EditControl *>(w))
            e->lostFocus = nullptr;
        else if (auto *s = dynamic_cast<SpinControl *>(w))
            s->moved = nullptr;
        else if (auto *f = dynamic_cast<FrameControl *>(w))
            f->mouse = nullptr;
        else if (auto *o = dynamic_cast<OwnerDrawControl *>(w)) {
            o->paint = nullptr;
            o->mouse = nullptr;
        }
    }
}

DialogWindow *DialogWindow::From(LpxWnd window)
{
    return dynamic_cast<DialogWindow *>(window);
}

QWidget *DialogWindow::Item(int id) const
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

INT_PTR DialogWindow::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!procedure_)
        return FALSE;
    // Held for the whole message, so a procedure may change parameters the preview thread reads. A
    // handler that waits for that thread needs a ParameterRelease first, as StopPreview has.
    ParameterSection section;
    return procedure_(this, message, wParam, lParam);
}

void DialogWindow::Start()
{
    Send(WM_INITDIALOG, 0, parameter_);
}

void DialogWindow::Command(int id, WORD notification, QWidget *control)
{
    Send(WM_COMMAND, MAKELONG(static_cast<WORD>(id), notification), WindowParam(control));
}

void DialogWindow::reject()
{
    // Escape and the close box ask for IDCANCEL, as the dialog's procedure
    // decides; a page hands them to its dialog.
    if (child_) {
        // window() is the top-level ancestor, so a page nested in another page still reaches the
        // dialog itself.
        if (auto *top = From(window()))
            top->reject();
        return;
    }
    Command(IDCANCEL, BN_CLICKED, nullptr);
}

void DialogWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open until the procedure calls EndDialog.
    event->ignore();
    reject();
}

void DialogWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Sent for the first show only: a tab page that is hidden and shown again gets no second
    // message.
    if (!shown_) {
        shown_ = true;
        Send(WM_SHOWWINDOW, TRUE, 0);
    }
}

void DialogWindow::Build(const LpxDialogTemplate &t)
{
    QButtonGroup *group = nullptr;
    for (int i = 0; i < t.controlCount; ++i) {
        const LpxControlTemplate &c = t.controls[i];
        const QString text = Localised(c.text, c.textJa);
        const int id = c.id;
        QWidget *w = nullptr;
        switch (c.kind) {
        case LPX_STATIC:
            w = new QLabel(LabelText(text), this);
            break;
        case LPX_FRAME: {
            auto *frame = new FrameControl(this);
            frame->mouse = [this, id](UINT m, QPoint p) { Send(m, static_cast<WPARAM>(id), PointParam(p)); };
            w = frame;
            break;
        }
        case LPX_GROUP:
            w = new QGroupBox(LabelText(text), this);
            break;
        case LPX_BUTTON:
        case LPX_DEFBUTTON: {
            auto *b = new QPushButton(text, this);
            // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would
            // then press whichever has the focus.
            b->setAutoDefault(c.kind == LPX_DEFBUTTON);
            b->setDefault(c.kind == LPX_DEFBUTTON);
            connect(b, &QPushButton::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case LPX_CHECK: {
            auto *b = new QCheckBox(text, this);
            // clicked is not emitted by setChecked, so setting the box from code sends no
            // WM_COMMAND.
            connect(b, &QCheckBox::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case LPX_RADIO:
        case LPX_PUSHRADIO: {
            QAbstractButton *b;
            if (c.kind == LPX_RADIO) {
                b = new QRadioButton(text, this);
            } else {
                auto *t = new QToolButton(this);
                t->setCheckable(true);
                t->setText(text);
                b = t;
            }
            // Radio buttons under one parent exclude each other by default; here the QButtonGroup
            // alone decides, so several groups can share the dialog.
            b->setAutoExclusive(false);
            // The first radio opens a group even without the flag: five radios with LPX_GROUPSTART
            // on the fourth alone make groups of three and two.
            if (!group || (c.flags & LPX_GROUPSTART))
                group = new QButtonGroup(this);
            group->addButton(b);
            connect(b, &QAbstractButton::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case LPX_EDIT: {
            auto *e = new EditControl(text, this);
            // Connected after the initial text is in place, so building sends no EN_CHANGE; later
            // changes send it, those made by code included.
            connect(e, &QLineEdit::textChanged, this, [this, id, e] { Command(id, EN_CHANGE, e); });
            e->lostFocus = [this, id, e] { Command(id, EN_KILLFOCUS, e); };
            w = e;
            break;
        }
        case LPX_SPIN: {
            auto *s = new SpinControl(this, c.buddy);
            s->moved = [this, s](int position) {
                // The position is cut to 16 bits: -3 is sent as 65533.
                Send(WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(position)), WindowParam(s));
            };
            w = s;
            break;
        }
        case LPX_COMBO: {
            auto *box = new QComboBox(this);
            // activated reports only the user's choice, also when the same entry is picked again.
            connect(box, &QComboBox::activated, this, [this, id, box] { Command(id, CBN_SELCHANGE, box); });
            w = box;
            break;
        }
        case LPX_LIST: {
            auto *list = new ListControl(this);
            // This signal also fires when code changes the current row, so such code can set quiet
            // to keep the procedure out of it.
            connect(list, &QListWidget::currentRowChanged, this, [this, id, list] {
                if (!list->quiet)
                    Command(id, LBN_SELCHANGE, list);
            });
            w = list;
            break;
        }
        case LPX_TAB: {
            auto *tab = new TabControl(this);
            connect(tab->bar(), &QTabBar::currentChanged, this, [this, id, tab] {
                if (tab->quiet)
                    return;
                // A local: the procedure may use the header only during the message and must not
                // keep its address.
                const LpxNotifyHeader header{tab, id, TCN_SELCHANGE};
                Send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
            });
            w = tab;
            break;
        }
        case LPX_SLIDER: {
            auto *slider = new QSlider(Qt::Horizontal, this);
            // sliderMoved is emitted only while the handle is held down, so code that sets the
            // value at rest sends no WM_HSCROLL.
            connect(slider, &QSlider::sliderMoved, this, [this, slider](int position) {
                Send(WM_HSCROLL, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(position)), WindowParam(slider));
            });
            w = slider;
            break;
        }
        case LPX_PROGRESS:
            w = new QProgressBar(this);
            break;
        case LPX_OWNERDRAW: {
            auto *o = new OwnerDrawControl(this);
            o->paint = [this, id, o](QPainter &painter) {
                // The painter is good only for this message. Sending also takes the parameter
                // lock, so a paint waits while the preview renders.
                const LpxDrawItem item{id, o, &painter, o->width(), o->height()};
                Send(WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
            };
            o->mouse = [this, id](UINT m, QPoint p) { Send(m, static_cast<WPARAM>(id), PointParam(p)); };
            w = o;
            break;
        }
        default:
            continue;
        }
        w->setGeometry(c.x, c.y, c.width, c.height);
        w->setEnabled(!(c.flags & LPX_DISABLED));
        // Controls with id -1 cannot be found by Item; of two controls with one id, the later is
        // kept.
        if (id != -1)
            items_[id] = w;
    }
}

int DialogBox(const LpxModule *module, int templateId, QWidget *owner, LpxDlgProc procedure, LPARAM parameter)
{
    const LpxDialogTemplate *t = FindTemplate(module, templateId);
    if (!t)
        return IDCANCEL;
    // Locals go in reverse order: the release first takes the former holds back, then the dialog
    // is destroyed and sends WM_DESTROY.
    DialogWindow dialog(owner, false, module, *t, procedure, parameter);
    dialog.Start();
    // The preview keeps running while a modal dialog waits for the user.
    ParameterRelease release;
    return dialog.exec();
}

void EndDialog(LpxWnd dlg, int result)
{
    if (auto *d = DialogWindow::From(dlg))
        d->done(result);
}

DialogWindow *CreateChildDialog(QWidget *parent, const LpxModule *module, int templateId, LpxDlgProc procedure,
                                LPARAM parameter)
{
    const LpxDialogTemplate *t = FindTemplate(module, templateId);
    if (!t || !parent)
        return nullptr;
    // Owned by parent, which deletes it along with its other children. It is hidden before Start
    // and gets WM_SHOWWINDOW when it is first shown.
    auto *page = new DialogWindow(parent, true, module, *t, procedure, parameter);
    page->hide();
    page->Start();
    return page;
}

} // namespace lpxgui

extern "C" int LpxDialogBox(const LpxModule *module, int templateId, LpxWnd owner, LpxDlgProc procedure,
                            LPARAM parameter)
{
    // Widgets need a QApplication; a plain QCoreApplication is not enough. A missing template is
    // caught here to return -1, since DialogBox would answer IDCANCEL as if the user had
    // cancelled.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !lpxgui::FindTemplate(module, templateId))
        return -1;
    return lpxgui::DialogBox(module, templateId, owner, procedure, parameter);
}

extern "C" void LpxEndDialog(LpxWnd dlg, int result)
{
    lpxgui::EndDialog(dlg, result);
}
