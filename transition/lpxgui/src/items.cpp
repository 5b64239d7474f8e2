// The dialog-control helpers: texts, icons, buttons, combo and list boxes,
// tabs, child panels, sliders, progress bars and numeric edits, by dialog and
// control id.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QTabBar>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dialog.h"
#include "numedit.h"

using namespace lpxgui;

namespace {

// Gives null when the handle is no dialog, the id is unknown or the control has another class. The
// helpers below rely on this to do nothing or return their default.
template <class T>
T *ItemAs(LpxWnd dlg, int id)
{
    DialogWindow *d = DialogWindow::From(dlg);
    return d ? dynamic_cast<T *>(d->Item(id)) : nullptr;
}

// Size counts the terminator, and the result does not: "abcdef" into 4 bytes stores "abc" and
// returns 3. The cut is made in UTF-8 bytes, not characters.
int CopyText(const QString &text, char *buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    const QByteArray utf8 = text.toUtf8();
    const int length = std::min<int>(utf8.size(), size - 1);
    std::memcpy(buffer, utf8.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}

// The longest combo or list entry, in characters.
constexpr int kLoadedStringMax = 259;

// The pages form a chain from the newest to the oldest, so position counts down from the last tab.
// With three tabs and index 1 the walk sees 2, 1, 0 and shows the middle page. This matches only
// while each tab has its own page, added in tab order.
void ShowTabPage(TabControl *tab, int index)
{
    int position = tab->bar()->count() - 1;
    for (QWidget *page = tab->lastPage; page; --position) {
        page->setVisible(position == index);
        auto *d = DialogWindow::From(page);
        page = d ? d->previousPage : nullptr;
    }
}

// The position counts steps, so it is multiplied by the step in 64 bits before formatting. Text
// that is already right is not set again, because setText would move the user's cursor.
void ShowNumber(SpinControl *spin, EditControl *edit)
{
    const QString text = QString::fromStdString(
        FormatNumber(static_cast<std::int64_t>(spin->Position()) * spin->step, spin->decimals));
    if (edit->text() != text)
        edit->setText(text);
}

EditControl *BuddyOf(LpxWnd dlg, SpinControl *spin)
{
    return ItemAs<EditControl>(dlg, spin->BuddyId());
}

} // namespace

extern "C" {

int LpxLoadString(const LpxModule *module, int id, char *buffer, int size)
{
    return CopyText(ModuleString(module, id), buffer, size);
}

LpxWnd ZrItemGetHandle(LpxWnd dlg, int id)
{
    DialogWindow *d = DialogWindow::From(dlg);
    return d ? d->Item(id) : nullptr;
}

// A null text clears the control. Controls of other kinds, combo boxes among them, are left as
// they are.
void ZrItemSetText(LpxWnd dlg, int id, const char *text)
{
    const QString t = QString::fromUtf8(text ? text : "");
    QWidget *w = ZrItemGetHandle(dlg, id);
    if (auto *e = dynamic_cast<QLineEdit *>(w))
        e->setText(t);
    else if (auto *l = dynamic_cast<QLabel *>(w))
        l->setText(t);
    else if (auto *b = dynamic_cast<QAbstractButton *>(w))
        b->setText(t);
    else if (auto *g = dynamic_cast<QGroupBox *>(w))
        g->setTitle(t);
}

// Reads combo boxes, which ZrItemSetText does not write, but not group box titles. A missing or
// unsupported control gives an empty text and 0.
int ZrItemGetText(LpxWnd dlg, int id, char *buffer, int size)
{
    QWidget *w = ZrItemGetHandle(dlg, id);
    QString t;
    if (auto *e = dynamic_cast<QLineEdit *>(w))
        t = e->text();
    else if (auto *l = dynamic_cast<QLabel *>(w))
        t = l->text();
    else if (auto *b = dynamic_cast<QAbstractButton *>(w))
        t = b->text();
    else if (auto *c = dynamic_cast<QComboBox *>(w))
        t = c->currentText();
    return CopyText(t, buffer, size);
}

void ZrItemPrintf(LpxWnd dlg, int id, const char *format, ...)
{
    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZrItemSetText(dlg, id, text);
}

// An icon that cannot be loaded leaves the button's present one in place.
void ZrItemSetIcon(LpxWnd dlg, int id, const LpxModule *module, int iconId)
{
    auto *b = ItemAs<QAbstractButton>(dlg, id);
    const QPixmap icon = ModuleIcon(module, iconId);
    if (!b || icon.isNull())
        return;
    b->setIcon(icon);
    b->setIconSize(icon.size());
}

void ZrItemSetFocus(LpxWnd dlg, int id)
{
    if (QWidget *w = ZrItemGetHandle(dlg, id))
        w->setFocus();
}

void ZrItemRedraw(LpxWnd dlg, int id)
{
    if (QWidget *w = ZrItemGetHandle(dlg, id))
        w->update();
}

void ZrItemEnable(LpxWnd dlg, int id, BOOL enable)
{
    if (QWidget *w = ZrItemGetHandle(dlg, id))
        w->setEnabled(enable != FALSE);
}

// Measures the area inside the frame. A missing control reports -1 by -1, the size of a default
// QSize.
void ZrItemGetSize(LpxWnd dlg, int id, std::int32_t size[2])
{
    QWidget *w = ZrItemGetHandle(dlg, id);
    const QSize s = w ? w->contentsRect().size() : QSize();
    size[0] = s.width();
    size[1] = s.height();
}

// The point is relative to the area inside the frame and is written even when the mouse is
// outside; only the result tells whether it is inside. A missing control leaves point untouched.
BOOL ZrItemGetMousePos(LpxWnd dlg, int id, std::int32_t point[2])
{
    QWidget *w = ZrItemGetHandle(dlg, id);
    if (!w)
        return FALSE;
    const QRect client = w->contentsRect();
    const QPoint p = w->mapFromGlobal(QCursor::pos()) - client.topLeft();
    point[0] = p.x();
    point[1] = p.y();
    return p.x() >= 0 && p.y() >= 0 && p.x() < client.width() && p.y() < client.height();
}

// Moves the top-level window that contains the given one, so any control's handle will do.
void ZrItemCenterWindow(LpxWnd window)
{
    if (!window)
        return;
    QWidget *top = window->window();
    const QScreen *screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = top->frameGeometry().size();
    const int dx = area.width() - size.width(), dy = area.height() - size.height();
    // A window larger than the screen is put at the left or top edge instead of a negative offset,
    // which keeps its title bar in reach. On a screen 1920 wide, a window 400 wide lands 760 from
    // the left.
    top->move(area.left() + (dx < 2 ? 0 : dx / 2), area.top() + std::max(dy / 2, 0));
}

void ZrItemInitProgress(LpxWnd dlg, int id)
{
    // ZrItemSetProgress therefore takes its position in per mille.
    if (auto *p = ItemAs<QProgressBar>(dlg, id))
        p->setRange(0, 1000);
}

void ZrItemSetProgress(LpxWnd dlg, int id, int position)
{
    if (auto *p = ItemAs<QProgressBar>(dlg, id))
        p->setValue(position);
}

// The child is a sibling laid over the placeholder, which only supplies the position; raise puts
// it on top. It is shown here because CreateChildDialog returns it hidden.
LpxWnd ZrItemAddChild(LpxWnd dlg, int placeholderId, const LpxModule *module, int templateId, LpxDlgProc procedure,
                      LPARAM parameter)
{
    QWidget *placeholder = ZrItemGetHandle(dlg, placeholderId);
    if (!placeholder)
        return nullptr;
    DialogWindow *child = CreateChildDialog(dlg, module, templateId, procedure, parameter);
    if (!child)
        return nullptr;
    child->move(placeholder->pos());
    child->raise();
    child->show();
    return child;
}

// The new page stays hidden until ZrItemSetTab or ZrItemSwitchTab picks it, so a caller has to
// select a tab after adding them.
LpxWnd ZrItemAddTab(LpxWnd dlg, int tabId, const char *title, const LpxModule *module, int templateId,
                    LpxDlgProc procedure, LPARAM parameter)
{
    auto *tab = ItemAs<TabControl>(dlg, tabId);
    if (!tab)
        return nullptr;
    // QTabBar makes the first tab added current and signals that change; quiet marks it as made by
    // the program and not by the user.
    tab->quiet = true;
    tab->bar()->addTab(QString::fromUtf8(title ? title : ""));
    tab->quiet = false;
    tab->Layout();
    DialogWindow *page = CreateChildDialog(dlg, module, templateId, procedure, parameter);
    if (!page)
        return nullptr;
    // Under the tab row: the first tab's left edge, its top plus its bottom.
    const QRect first = tab->bar()->tabRect(0);
    // The row's height is written out because QRect::bottom() is one less than top plus height.
    // With a top of 2 and a height of 20, the page starts 24 below the tab control's top.
    page->move(tab->pos() + QPoint(first.left(), first.top() + first.top() + first.height()));
    // The new page becomes the head of the chain that ShowTabPage walks, so these two assignments
    // must keep their order.
    page->previousPage = tab->lastPage;
    tab->lastPage = page;
    return page;
}

int ZrItemGetTab(LpxWnd dlg, int id)
{
    auto *tab = ItemAs<TabControl>(dlg, id);
    return tab ? tab->bar()->currentIndex() : -1;
}

void ZrItemSetTab(LpxWnd dlg, int id, int index)
{
    auto *tab = ItemAs<TabControl>(dlg, id);
    if (!tab)
        return;
    tab->quiet = true;
    tab->bar()->setCurrentIndex(index);
    tab->quiet = false;
    // The change above was made quietly, so the page is switched here directly.
    ShowTabPage(tab, index);
}

// Meant for the notification handler: codes other than TCN_SELCHANGE are ignored, and a null
// notification switches to the current tab at once.
void ZrItemSwitchTab(LpxWnd dlg, int id, const LpxNotifyHeader *notification)
{
    auto *tab = ItemAs<TabControl>(dlg, id);
    if (!tab || (notification && notification->code != TCN_SELCHANGE))
        return;
    ShowTabPage(tab, tab->bar()->currentIndex());
}

// Checks one button of the range and clears the others. A checkedId outside the range, such as -1,
// clears them all; ids without a button are skipped.
void ZrItemSetRadio(LpxWnd dlg, int firstId, int lastId, int checkedId)
{
    for (int id = firstId; id <= lastId; ++id) {
        auto *b = ItemAs<QAbstractButton>(dlg, id);
        if (!b)
            continue;
        QButtonGroup *group = b->group();
        const bool exclusive = group && group->exclusive();
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // the state is set and then restored.
        if (exclusive)
            group->setExclusive(false);
        b->setChecked(id == checkedId);
        if (exclusive)
            group->setExclusive(true);
    }
}

// State 2 is the partial state of a check box, and any other non-zero value means checked. Other
// buttons go through ZrItemSetRadio as a range of one, which allows unchecking inside an exclusive
// group.
void ZrItemSetCheck(LpxWnd dlg, int id, int state)
{
    if (auto *c = ItemAs<QCheckBox>(dlg, id))
        c->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    else if (ItemAs<QAbstractButton>(dlg, id))
        ZrItemSetRadio(dlg, id, id, state ? id : -1);
}

int ZrItemGetCheck(LpxWnd dlg, int id)
{
    if (auto *c = ItemAs<QCheckBox>(dlg, id))
        return c->checkState() == Qt::PartiallyChecked ? 2 : c->checkState() == Qt::Checked ? 1 : 0;
    auto *b = ItemAs<QAbstractButton>(dlg, id);
    return b && b->isChecked() ? 1 : 0;
}

void ZrItemInitCombo(LpxWnd dlg, int id)
{
    if (auto *c = ItemAs<QComboBox>(dlg, id))
        c->clear();
}

int ZrItemAddCombo(LpxWnd dlg, int id, const void *moduleOrText, int stringId)
{
    auto *c = ItemAs<QComboBox>(dlg, id);
    if (!c)
        return -1;
    c->addItem(Clip(StringArgument(moduleOrText, stringId), kLoadedStringMax));
    return c->count() - 1;
}

void ZrItemSetComboIndex(LpxWnd dlg, int id, int index)
{
    if (auto *c = ItemAs<QComboBox>(dlg, id))
        c->setCurrentIndex(index);
}

int ZrItemGetComboIndex(LpxWnd dlg, int id)
{
    auto *c = ItemAs<QComboBox>(dlg, id);
    return c ? c->currentIndex() : -1;
}

// -1 means there is no such entry, while 0 can be an entry with an empty text.
int ZrItemGetComboText(LpxWnd dlg, int id, int index, char *buffer, int size)
{
    auto *c = ItemAs<QComboBox>(dlg, id);
    if (!c || index < 0 || index >= c->count())
        return -1;
    return CopyText(c->itemText(index), buffer, size);
}

void ZrItemSetComboData(LpxWnd dlg, int id, int index, LPARAM value)
{
    if (auto *c = ItemAs<QComboBox>(dlg, id))
        c->setItemData(index, QVariant::fromValue<qlonglong>(value));
}

// An entry that never got data reads as 0, the same as a missing combo box.
LPARAM ZrItemGetComboData(LpxWnd dlg, int id, int index)
{
    auto *c = ItemAs<QComboBox>(dlg, id);
    return c ? static_cast<LPARAM>(c->itemData(index).toLongLong()) : 0;
}

void ZrItemInitList(LpxWnd dlg, int id)
{
    if (auto *l = ItemAs<ListControl>(dlg, id)) {
        // Changes made by the program are wrapped in quiet, since clearing, adding or removing
        // rows can move the current row and raise Qt's selection signals.
        l->quiet = true;
        l->clear();
        l->quiet = false;
    }
}

int ZrItemAddList(LpxWnd dlg, int id, const void *moduleOrText, int stringId)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (!l)
        return -1;
    l->quiet = true;
    l->addItem(Clip(StringArgument(moduleOrText, stringId), kLoadedStringMax));
    l->quiet = false;
    return l->count() - 1;
}

void ZrItemDeleteList(LpxWnd dlg, int id, int index)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (!l || index < 0 || index >= l->count())
        return;
    l->quiet = true;
    // takeItem hands the item over to the caller, so it must be deleted here. Its data goes with
    // it, and later rows move up by one.
    delete l->takeItem(index);
    l->quiet = false;
}

void ZrItemSetListIndex(LpxWnd dlg, int id, int index)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (!l)
        return;
    l->quiet = true;
    l->setCurrentRow(index);
    // A negative index means no selection, so what is still highlighted is cleared as well.
    if (index < 0)
        l->clearSelection();
    l->quiet = false;
}

int ZrItemGetListIndex(LpxWnd dlg, int id)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    // Qt can keep a current row that is not selected; that case counts as no selection.
    return l && l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : -1;
}

int ZrItemGetListText(LpxWnd dlg, int id, int index, char *buffer, int size)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (!l || index < 0 || index >= l->count())
        return -1;
    return CopyText(l->item(index)->text(), buffer, size);
}

void ZrItemSetListData(LpxWnd dlg, int id, int index, LPARAM value)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (l && index >= 0 && index < l->count())
        l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(value));
}

LPARAM ZrItemGetListData(LpxWnd dlg, int id, int index)
{
    auto *l = ItemAs<ListControl>(dlg, id);
    if (!l || index < 0 || index >= l->count())
        return 0;
    return static_cast<LPARAM>(l->item(index)->data(Qt::UserRole).toLongLong());
}

// The spin control counts in steps, not in values. With minimum 0, maximum 1000, step 10 and value
// 255 it runs from 0 to 100 at position 25, and the edit shows the number for 250. The division
// drops remainders, and a step below 1 is taken as 1.
void ZrItemInitNumber(LpxWnd dlg, int spinId, int minimum, int maximum, int step, int decimals, int value)
{
    auto *spin = ItemAs<SpinControl>(dlg, spinId);
    if (!spin)
        return;
    step = std::max(step, 1);
    spin->SetRange(minimum / step, maximum / step);
    spin->SetPosition(value / step);
    spin->step = step;
    spin->decimals = decimals;
    spin->numeric = true;
    if (EditControl *edit = BuddyOf(dlg, spin)) {
        // This link is what lets ZrItemEditNumber and ZrItemSetNumber find the step and decimals.
        // Those must be set before ShowNumber uses them.
        edit->spin = spin;
        ShowNumber(spin, edit);
    }
}

// Takes the wParam of a WM_COMMAND: the control id in the low word, the notification in the high
// word. The result is a value, not a step count, and is 0 for an edit without a number.
int ZrItemEditNumber(LpxWnd dlg, WPARAM command)
{
    auto *edit = ItemAs<EditControl>(dlg, LOWORD(static_cast<DWORD>(command)));
    // Only an edit made numeric by ZrItemInitNumber reads as a number.
    if (!edit || !edit->spin || !edit->spin->numeric)
        return 0;
    SpinControl *spin = edit->spin;
    std::int64_t value = ParseSteps(edit->text().toUtf8().constData(), spin->step, spin->decimals);
    // A number out of range falls back to the spin control's present position, not to the nearest
    // limit. With a range of 0 to 100 and position 25, an entry of 5000 steps counts as 25.
    if (value < spin->Minimum() || value > spin->Maximum())
        value = spin->Position();
    if (value != spin->Position())
        spin->SetPosition(static_cast<int>(value));
    // The text is put into its standard form only when the edit loses focus, so a half-typed
    // number is not changed under the cursor.
    if (HIWORD(static_cast<DWORD>(command)) == EN_KILLFOCUS)
        ShowNumber(spin, edit);
    return static_cast<int>(value * spin->step);
}

// Copies the spin control's position to its edit; 1 means the edit was brought up to date, 0 that
// this is no numeric spin control or has no edit.
int ZrItemSpinNumber(LpxWnd dlg, LpxWnd spinWindow)
{
    auto *spin = dynamic_cast<SpinControl *>(spinWindow);
    if (!spin || !spin->numeric)
        return 0;
    EditControl *edit = BuddyOf(dlg, spin);
    if (!edit)
        return 0;
    ShowNumber(spin, edit);
    return 1;
}

// Takes steps, whereas ZrItemEditNumber returns values: with a step of 10, 25 shows the number for
// 250.
void ZrItemSetNumber(LpxWnd dlg, int editId, int steps)
{
    auto *edit = ItemAs<EditControl>(dlg, editId);
    if (!edit || !edit->spin || !edit->spin->numeric)
        return;
    edit->setText(QString::fromStdString(
        FormatNumber(static_cast<std::int64_t>(steps) * edit->spin->step, edit->spin->decimals)));
}

void ZrItemInitSlider(LpxWnd dlg, int id, int minimum, int maximum, int position)
{
    if (auto *s = ItemAs<QSlider>(dlg, id)) {
        // The minimum is reduced to a signed 16-bit number, so 65436 is read as -100; the maximum
        // is used whole. The range comes first because setValue limits the position to it.
        s->setRange(static_cast<std::int16_t>(minimum), maximum);
        s->setValue(position);
    }
}

int ZrItemGetSlider(LpxWnd dlg, int id)
{
    auto *s = ItemAs<QSlider>(dlg, id);
    return s ? s->value() : 0;
}

void ZrItemSetSlider(LpxWnd dlg, int id, int position)
{
    if (auto *s = ItemAs<QSlider>(dlg, id))
        s->setValue(position);
}

} // extern "C"
