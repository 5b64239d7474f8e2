// Dialogs from control tables, and property sheets.
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

LPARAM WindowParam(QWidget* w)
{
    return reinterpret_cast<LPARAM>(w);
}

// Follows which window gave the activation up last, by the windows that
// own it: the window itself may be gone by the time its owner is active
// again. An application event filter sees a window's activation before the
// window itself does.
class ActivationTracker : public QObject {
public:
    // Made on first use, which has to come after the QApplication, as the constructor installs a
    // filter on qApp.
    static ActivationTracker& Instance()
    {
        static auto* tracker = new ActivationTracker;
        return *tracker;
    }
    bool FromItsOwn(const QWidget* window) const
    {
        return std::find(previousOwners_.begin(), previousOwners_.end(), window) != previousOwners_.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow())
            return false;
        if (event->type() == QEvent::WindowDeactivate) {
            // The owners are noted now, from the innermost out: with dialog B owned by A and A by
            // the frame, leaving B notes A and the frame. Activating A next makes FromItsOwn true
            // for both, until another activation replaces the list.
            deactivated_ = window;
            owners_.clear();
            for (QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget())
                owners_.emplace_back(owner);
        } else if (event->type() == QEvent::WindowActivate) {
            // The same window active again came back from another program.
            previousOwners_ = deactivated_ == window ? std::vector<QPointer<QWidget>>() : owners_;
        }
        return false;
    }

private:
    ActivationTracker() : QObject(qApp) { qApp->installEventFilter(this); }
    QPointer<QWidget> deactivated_;
    std::vector<QPointer<QWidget>> owners_, previousOwners_;
};

} // namespace

bool ActivatedFromItsOwnWindow(const QWidget* window) { return ActivationTracker::Instance().FromItsOwn(window); }

Dialog::Dialog(QWidget* parent, const UiDialogTemplate& dialogTemplate, bool child) : QDialog(parent), child_(child)
{
    ActivationTracker::Instance();
    // A page or panel is a plain child widget of its dialog, not a window.
    if (child) {
        setWindowFlags(Qt::Widget);
        resize(dialogTemplate.width, dialogTemplate.height);
    } else
        setFixedSize(dialogTemplate.width, dialogTemplate.height);
    setWindowTitle(Localised(dialogTemplate.caption, dialogTemplate.captionJa));
    Build(dialogTemplate);
}

Dialog::~Dialog()
{
    // The controls outlive this part of the dialog: what they report while
    // they go (a lost focus, a last paint) must not reach it.
    for (const auto& [id, w] : items_) {
        // disconnect cuts the signal connections; the callback members below are not connections
        // and have to be emptied one type at a time.
        w->disconnect(this);
        if (auto* e = dynamic_cast<EditControl*>(w))
            e->lostFocus = nullptr;
        else if (auto* s = dynamic_cast<SpinControl*>(w))
            s->moved = nullptr;
        else if (auto* t = dynamic_cast<Trackbar*>(w))
            t->scrolled = nullptr;
        else if (auto* f = dynamic_cast<FrameControl*>(w))
            f->mouse = nullptr;
        else if (auto* o = dynamic_cast<OwnerDrawControl*>(w)) {
            o->paint = nullptr;
            o->mouse = nullptr;
        }
    }
}

// Null for an unknown id. The callers build on that: a dynamic_cast of null is null, so ItemText
// gives an empty string and SetItemText does nothing.
QWidget* Dialog::Item(int id) const
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

QString Dialog::ItemText(int id) const
{
    QWidget* w = Item(id);
    if (auto* e = dynamic_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = dynamic_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = dynamic_cast<QLabel*>(w))
        return l->text();
    if (auto* c = dynamic_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

void Dialog::SetItemText(int id, const QString& text)
{
    QWidget* w = Item(id);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) {
        // A program's own change reports EN_CHANGE, as the original does.
        e->setText(text);
    } else if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = dynamic_cast<QLabel*>(w))
        l->setText(LabelText(text));
    else if (auto* g = dynamic_cast<QGroupBox*>(w))
        g->setTitle(LabelText(text));
}

void Dialog::EnableItem(int id, bool on)
{
    if (QWidget* w = Item(id))
        w->setEnabled(on);
}

int Dialog::FocusedItem() const
{
    for (const auto& [id, w] : items_)
        if (w->hasFocus())
            return id;
    return 0;
}

// A direct call, not a queue: it returns when the message has been handled, which lets senders
// pass pointers to locals in lParam.
INT_PTR Dialog::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Message(message, wParam, lParam);
}

void Dialog::Start(LPARAM parameter)
{
    Send(WM_INITDIALOG, 0, parameter);
}

int Dialog::DoModal()
{
    Start();
    return exec();
}

INT_PTR Dialog::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND: {
        const int id = LOWORD(static_cast<DWORD>(wParam));
        // Just a click reaches OnOK or OnCancel; another notification from a control with one of
        // these ids goes to OnCommand.
        if (id == IDOK && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
            OnCancel();
            return TRUE;
        }
        return OnCommand(id, HIWORD(static_cast<DWORD>(wParam)));
    }
    case WM_VSCROLL:
        // The message names its control by pointer, not by id, so the id is looked up; a spin
        // control without an entry in items_ gets FALSE.
        for (const auto& [id, w] : items_)
            if (WindowParam(w) == lParam) {
                // The position came as 16 bits; the SHORT cast restores the sign, so 0xFFFB is -5
                // again. Positions have to fit -32768 to 32767.
                OnSpin(id, static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))));
                return TRUE;
            }
        return FALSE;
    default:
        return FALSE;
    }
}

void Dialog::Command(int id, WORD notification, QWidget* control)
{
    // The id goes in the low word and the notification in the high word: id 1001 (0x3E9) with
    // EN_CHANGE (0x300) gives 0x030003E9. An id of -1 arrives as 65535.
    Send(WM_COMMAND, MAKELONG(static_cast<WORD>(id), notification), WindowParam(control));
}

void Dialog::reject()
{
    // Escape and the close box ask for IDCANCEL, as the dialog decides; a
    // page hands them to its dialog.
    if (child_) {
        if (auto* top = dynamic_cast<QDialog*>(window()); top && top != this)
            top->reject();
        // The page itself stays: QDialog::reject would hide it inside its dialog.
        return;
    }
    Command(IDCANCEL, BN_CLICKED, nullptr);
}

void Dialog::closeEvent(QCloseEvent* event)
{
    // Refused first, so the window goes away only if the handling of IDCANCEL ends the dialog.
    event->ignore();
    reject();
}

void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // WM_SHOWWINDOW goes out once, at the first show; hiding and showing again sends nothing.
    if (!shown_) {
        shown_ = true;
        Send(WM_SHOWWINDOW, TRUE, 0);
    }
}

// Makes the controls in table order, and the order matters: a spin control finds its buddy among
// the controls before it, and a radio button joins the group open at that point. The signals and
// callbacks wired here turn into messages through Send.
void Dialog::Build(const UiDialogTemplate& t)
{
    QButtonGroup* group = nullptr;
    for (int i = 0; i < t.controlCount; ++i) {
        const UiControlTemplate& c = t.controls[i];
        const QString text = Localised(c.text, c.textJa);
        const int id = c.id;
        QWidget* w = nullptr;
        switch (c.kind) {
        case UI_STATIC:
            w = new QLabel(LabelText(text), this);
            break;
        case UI_FRAME: {
            auto* frame = new FrameControl(this);
            frame->mouse = [this, id](UINT m, QPoint p) { Send(m, static_cast<WPARAM>(id), PointParam(p)); };
            w = frame;
            break;
        }
        case UI_GROUP:
            w = new QGroupBox(LabelText(text), this);
            break;
        case UI_BUTTON:
        case UI_DEFBUTTON: {
            auto* b = new QPushButton(text, this);
            // Push buttons in a dialog are auto-default unless told otherwise, and Enter would
            // then press the one with the focus instead of the UI_DEFBUTTON.
            b->setAutoDefault(c.kind == UI_DEFBUTTON);
            b->setDefault(c.kind == UI_DEFBUTTON);
            connect(b, &QPushButton::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case UI_CHECK: {
            auto* b = new QCheckBox(text, this);
            // clicked, unlike toggled, stays silent on setChecked, so a check set by the program
            // sends no command.
            connect(b, &QCheckBox::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case UI_RADIO:
        case UI_PUSHRADIO: {
            QAbstractButton* b;
            if (c.kind == UI_RADIO) {
                b = new QRadioButton(text, this);
            } else {
                auto* tb = new QToolButton(this);
                tb->setCheckable(true);
                tb->setText(text);
                b = tb;
            }
            // Exclusion comes from the button group; by their common parent the dialog's radio
            // buttons would form one single set.
            b->setAutoExclusive(false);
            // A group runs to the next radio button with UI_GROUPSTART: A (start), B, C (start), D
            // makes A-B and C-D. Other controls in between do not end it.
            if (!group || (c.flags & UI_GROUPSTART))
                group = new QButtonGroup(this);
            group->addButton(b);
            connect(b, &QAbstractButton::clicked, this, [this, id, b] { Command(id, BN_CLICKED, b); });
            w = b;
            break;
        }
        case UI_EDIT: {
            auto* e = new EditControl(text, this);
            // Connected after the text is set, so the template's text sends no EN_CHANGE.
            connect(e, &QLineEdit::textChanged, this, [this, id, e] { Command(id, EN_CHANGE, e); });
            e->lostFocus = [this, id, e] { Command(id, EN_KILLFOCUS, e); };
            w = e;
            break;
        }
        case UI_SPIN: {
            auto* s = new SpinControl(this, c.buddy);
            s->moved = [this, s](int position) {
                Send(WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(position)), WindowParam(s));
            };
            // Gives the edit its Up and Down keys; without an edit of that id earlier in the
            // table, the spin control works by its buttons alone.
            if (auto* buddy = dynamic_cast<EditControl*>(Item(c.buddy)))
                buddy->spin = s;
            w = s;
            break;
        }
        case UI_COMBO: {
            auto* box = new QComboBox(this);
            connect(box, &QComboBox::activated, this, [this, id, box] { Command(id, CBN_SELCHANGE, box); });
            w = box;
            break;
        }
        case UI_LIST: {
            auto* list = new ListControl(this);
            connect(list, &QListWidget::currentRowChanged, this, [this, id, list] {
                if (!list->quiet)
                    Command(id, LBN_SELCHANGE, list);
            });
            w = list;
            break;
        }
        case UI_TAB: {
            auto* tab = new TabControl(this);
            connect(tab->bar(), &QTabBar::currentChanged, this, [this, id, tab] {
                if (tab->quiet)
                    return;
                // Lives on this stack frame only, so a handler must copy what it wants to keep.
                const UiNotifyHeader header{tab, id, TCN_SELCHANGE};
                Send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
            });
            w = tab;
            break;
        }
        case UI_SLIDER: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            connect(slider, &QSlider::sliderMoved, this, [this, slider](int position) {
                Send(WM_HSCROLL, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(position)), WindowParam(slider));
            });
            w = slider;
            break;
        }
        case UI_TRACKBAR: {
            auto* bar = new Trackbar(this);
            bar->scrolled = [this, bar](WORD code, int position) {
                Send(WM_HSCROLL, MAKELONG(code, static_cast<WORD>(position)), WindowParam(bar));
            };
            w = bar;
            break;
        }
        case UI_LISTVIEW:
            w = new ListView(this);
            break;
        case UI_PROGRESS:
            w = new QProgressBar(this);
            break;
        case UI_OWNERDRAW: {
            auto* o = new OwnerDrawControl(this);
            o->paint = [this, id, o](QPainter& painter) {
                // The item and its painter hold for this paint only; the sizes are those of the
                // control.
                const UiDrawItem item{id, o, &painter, o->width(), o->height()};
                Send(WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
            };
            o->mouse = [this, id](UINT m, QPoint p) { Send(m, static_cast<WPARAM>(id), PointParam(p)); };
            w = o;
            break;
        }
        default:
            // An unknown kind makes no control; w is null and must not reach setGeometry.
            continue;
        }
        w->setGeometry(c.x, c.y, c.width, c.height);
        w->setEnabled(!(c.flags & UI_DISABLED));
        // Controls with id -1 cannot be looked up by Item; of two with the same id the later one
        // is kept.
        if (id != -1)
            items_[id] = w;
    }
}

PropertySheet::PropertySheet(QWidget* parent, const QString& caption) : QDialog(parent)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply,
                                         this);
    layout->addWidget(buttons);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { PressOK(); });
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { PressApply(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The tab has already changed when this runs, while current_ still names the page being
        // left.
        if (index == current_ || index < 0)
            return;
        // A page that refuses to leave keeps the front.
        if (!Page(current_)->OnKillActive()) {
            const QSignalBlocker block(tabs_);
            tabs_->setCurrentIndex(current_);
            return;
        }
        // Stored before OnSetActive, so a page switch made from there leaves the right page.
        current_ = index;
        Page(index)->OnSetActive();
    });
}

void PropertySheet::AddPage(PropertyPage* page, const QString& title)
{
    // Added to pages_ before the tab, as addTab can emit currentChanged and the handler looks
    // pages up by index. Pages and tabs share their order.
    pages_.push_back(page);
    tabs_->addTab(page, title);
    page->Start();
    // No tab change by the user leads to the first page, so it gets its OnSetActive here, after
    // WM_INITDIALOG.
    if (pages_.size() == 1)
        page->OnSetActive();
}

int PropertySheet::ActiveIndex() const
{
    return tabs_->currentIndex();
}

void PropertySheet::SetActivePage(int index)
{
    // Runs the currentChanged handler, so the page in front can refuse here too.
    tabs_->setCurrentIndex(index);
}

void PropertySheet::PressOK()
{
    // The page in front is checked first; if it refuses, nothing is applied and the sheet stays
    // open. After that each page is applied, also those not yet brought to the front.
    if (!pages_.empty() && !Page(current_)->OnKillActive())
        return;
    for (PropertyPage* p : pages_)
        p->OnApply();
    done(IDOK);
}

void PropertySheet::PressApply()
{
    if (!pages_.empty() && !Page(current_)->OnKillActive())
        return;
    for (PropertyPage* p : pages_)
        p->OnApply();
}

void PropertySheet::PressCancel()
{
    for (PropertyPage* p : pages_)
        p->OnReset();
    done(IDCANCEL);
}

} // namespace ui
