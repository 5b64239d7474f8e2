/*
 * Shows the title sheet, a dialog with one tab page for choosing the in and out effects and their
 * times. The page works on its own copies of the names and times and writes them to the parameters
 * in Apply, when the user presses OK. Effect settings are different: the page binds them to the
 * shared effect context while it is open, so that an effect's own setup can work on them. The
 * sheet saves names, durations and page number when it is built and restores them on cancel.
 */
#include "sheet.h"

#include "filtertexts.h"

#include "platform/qtwindow.h"

#include <QApplication>
#include <QTabBar>

#include <cstring>

namespace {

// The tab and button positions are starting points; OnInitDialog moves and enlarges them around
// the page.
constexpr UiControlTemplate kSheetControls[] = {
    {UI_TAB, IDC_TITLE_TAB, 8, 8, 200, 40, nullptr, nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 40, 56, 75, 24, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 125, 56, 75, 24, "Cancel", "キャンセル", 0, 0},
};
constexpr UiDialogTemplate kSheetTemplate = {
    IDD_TITLE_SHEET, 216, 90, "Title", "タイトル", kSheetControls, static_cast<int>(std::size(kSheetControls))};

// Both Config buttons start disabled until ShowEffect finds that the chosen effect has a setup.
// Each spin names the edit field it belongs to.
constexpr UiControlTemplate kPageControls[] = {
    {UI_GROUP, -1, 4, 4, 232, 214, "In motion", "イン モーション", 0, 0},
    {UI_LIST, IDC_IN_EFFECTS, 12, 24, 216, 110, nullptr, nullptr, 0, 0},
    {UI_STATIC, IDC_IN_DESCRIPTION, 12, 138, 216, 40, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_IN_CONFIG, 12, 184, 70, 24, "Config", "設定", 0, UI_DISABLED},
    {UI_EDIT, IDC_IN_TIME, 100, 184, 100, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, IDC_IN_SPIN, 200, 184, 18, 24, nullptr, nullptr, IDC_IN_TIME, 0},
    {UI_GROUP, -1, 244, 4, 232, 214, "Out motion", "アウト モーション", 0, 0},
    {UI_LIST, IDC_OUT_EFFECTS, 252, 24, 216, 110, nullptr, nullptr, 0, 0},
    {UI_STATIC, IDC_OUT_DESCRIPTION, 252, 138, 216, 40, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_OUT_CONFIG, 252, 184, 70, 24, "Config", "設定", 0, UI_DISABLED},
    {UI_EDIT, IDC_OUT_TIME, 340, 184, 100, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, IDC_OUT_SPIN, 440, 184, 18, 24, nullptr, nullptr, IDC_OUT_TIME, 0},
    {UI_STATIC, -1, 12, 230, 80, 20, "Hold", "ホールド", 0, 0},
    {UI_STATIC, IDC_HOLD_TIME, 100, 230, 100, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 252, 230, 80, 20, "Total Time", "合計時間", 0, 0},
    {UI_STATIC, IDC_TOTAL_TIME, 340, 230, 100, 20, nullptr, nullptr, 0, 0},
};
constexpr UiDialogTemplate kPageTemplate = {
    IDD_TITLE_EFFECT_PAGE, 480, 256, nullptr, nullptr, kPageControls, static_cast<int>(std::size(kPageControls))};

// Spin arrows held: a frame, then a second, ten seconds, a minute a step.
const ui::SpinAcceleration kTimeAcceleration({{0, 1}, {3, 30}, {6, 300}, {9, 1800}});

} // namespace

// The parameters are held by reference and written while the page is open, so they must outlive
// it.
TitleEffectPropPage::TitleEffectPropPage(QWidget* parent, TitleMotionParams& params, bool created,
                                         const TitleFunctions& functions)
    : ui::Dialog(parent, kPageTemplate, true), params_(params), functions_(functions), created_(created)
{
}

// Gathers the control ids, name buffer and settings area of one side, so the handlers below serve
// in and out with the same code. The name and area refer to the live buffers, so a Phase sees
// later changes to them.
TitleEffectPropPage::Phase TitleEffectPropPage::PhaseOf(bool in)
{
    if (in)
        return {true,        IDC_IN_EFFECTS, IDC_IN_DESCRIPTION, IDC_IN_CONFIG, IDC_IN_TIME,
                IDC_IN_SPIN, inName_,        params_.inParams};
    return {false,        IDC_OUT_EFFECTS, IDC_OUT_DESCRIPTION, IDC_OUT_CONFIG, IDC_OUT_TIME,
            IDC_OUT_SPIN, outName_,        params_.outParams};
}

bool TitleEffectPropPage::OnInitDialog()
{
    const EffectContext& c = params_.context;
    times_.Start(c.titleLength, c.inDuration, c.outDuration, created_, params_.pal != 0);
    // Copies keep the stored names unchanged until Apply.
    CopyTextField(inName_, params_.inEffectName);
    CopyTextField(outName_, params_.outEffectName);
    // The window handle is made once; PrepareParams gives it to the effects as their parent
    // window.
    if (!window_)
        window_ = (new QtWindowBinding(this, "TitleEffectPropPage", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
                      return 0;
                  }))->hwnd();
    for (bool in : {true, false}) {
        const Phase phase = PhaseOf(in);
        auto* spin = ItemAs<ui::SpinControl>(phase.spin);
        // The range is symmetric around 0 because the position serves as a signed step, not as a
        // time.
        spin->SetRange(-32767, 32767);
        spin->SetPosition(0);
        spin->SetAcceleration(kTimeAcceleration);
        FillList(phase);
        ShowEffect(phase);
    }
    ShowTimes();
    Item(IDC_IN_EFFECTS)->setFocus();
    // False follows the Win32 rule for a dialog that has set the focus itself.
    return false;
}

void TitleEffectPropPage::FillList(const Phase& phase)
{
    auto* list = ItemAs<ui::ListControl>(phase.list);
    list->quiet = true;
    list->clear();
    // The effects are numbered from 0 and a null title ends the list. The title doubles as the
    // effect's name: it is compared with the stored one here, and OnCommand takes the chosen row's
    // text as the new name.
    for (int i = 0; const char* title = functions_.getTitle(i); ++i) {
        list->addItem(QString::fromUtf8(title));
        if (std::strcmp(title, phase.name) == 0)
            list->setCurrentRow(i);
    }
    list->quiet = false;
}

void TitleEffectPropPage::ShowEffect(const Phase& phase)
{
    // Effects without a setup of their own leave the button disabled.
    EnableItem(phase.config, functions_.setupQuery(phase.name) != 0);
    const char* description = functions_.getDescription(phase.name);
    SetItemText(phase.description, QString::fromUtf8(description ? description : ""));
}

// Points the effect context at one side's name and settings. It has to run before setup, which
// gets nothing but the context.
void TitleEffectPropPage::PrepareParams(const Phase& phase)
{
    EffectContext& c = params_.context;
    c.parentWindow = window_;
    // References, so the assignments below land in the context's in or out fields.
    const char*& name = phase.in ? c.inEffectName : c.outEffectName;
    void*& area = phase.in ? c.inParams : c.outParams;
    name = phase.name;
    if (functions_.getParamSize(phase.name) != 0) {
        area = phase.area;
        // A first byte of 0 is taken as an area not filled yet, so getParam is called on it before
        // setParam; an area already in use goes to setParam as it is.
        if (phase.area[0] == 0)
            functions_.getParam(phase.name, phase.area);
        functions_.setParam(phase.name, phase.area);
    } else {
        // An effect without parameters must not be left with the pointer of the one chosen before
        // it.
        area = nullptr;
    }
    c.setupPhase = phase.in ? kEffPhaseIn : kEffPhaseOut;
}

void TitleEffectPropPage::TakeTypedTime(const Phase& phase)
{
    // The text is read by the project's standard, since the same timecode means a different number
    // of frames at 25 and at 30 a second.
    const std::int32_t value = TimecodeToFrames(ItemText(phase.time).toStdString(), times_.Pal());
    if (phase.in)
        times_.TypeIn(value);
    else
        times_.TypeOut(value);
}

bool TitleEffectPropPage::OnCommand(int id, int code)
{
    // An id belongs to at most one side; when neither side claims the command, false tells the
    // caller so.
    for (bool in : {true, false}) {
        const Phase phase = PhaseOf(in);
        if (id == phase.list && code == LBN_SELCHANGE) {
            const auto* item = ItemAs<ui::ListControl>(id)->currentItem();
            if (!item)
                return true;
            // The name is stored first: phase.name looks at this same buffer, so the two calls
            // below already work with the new effect.
            CopyTextField(in ? inName_ : outName_, item->text().toUtf8().constData());
            ShowEffect(phase);
            PrepareParams(phase);
            return true;
        }
        if (id == phase.config && code == BN_CLICKED) {
            PrepareParams(phase);
            functions_.setup(&params_.context);
            return true;
        }
        // Typed text counts once the field loses focus. Showing the times again replaces it with
        // the value that was accepted.
        if (id == phase.time && code == EN_KILLFOCUS) {
            TakeTypedTime(phase);
            ShowTimes();
            return true;
        }
    }
    return false;
}

void TitleEffectPropPage::OnSpin(int id, int position)
{
    const bool in = id == IDC_IN_SPIN;
    if (!in && id != IDC_OUT_SPIN)
        return;
    const Phase phase = PhaseOf(in);
    // The field may hold typed text that has not been taken yet; without this the step would start
    // from the old time.
    TakeTypedTime(phase);
    // The high bit tells whether the key is down at this moment.
    const bool shift = GetAsyncKeyState(VK_SHIFT) & 0x8000;
    const bool control = GetAsyncKeyState(VK_CONTROL) & 0x8000;
    if (in)
        times_.SpinIn(position, shift, control);
    else
        times_.SpinOut(position, shift, control);
    ShowTimes();
    // Back to 0, so that the next position is again a step relative to the time just shown.
    ItemAs<ui::SpinControl>(phase.spin)->SetPosition(0);
}

void TitleEffectPropPage::ShowTimes()
{
    const bool pal = times_.Pal();
    // All four fields are rewritten, because a change to one time can also move the hold time.
    SetItemText(IDC_IN_TIME, QString::fromStdString(FramesToTimecode(times_.In(), pal)));
    SetItemText(IDC_OUT_TIME, QString::fromStdString(FramesToTimecode(times_.Out(), pal)));
    SetItemText(IDC_HOLD_TIME, QString::fromStdString(FramesToTimecode(times_.Hold(), pal)));
    SetItemText(IDC_TOTAL_TIME, QString::fromStdString(FramesToTimecode(times_.Total(), pal)));
}

void TitleEffectPropPage::Apply()
{
    // Until here the chosen names existed just in the page's buffers.
    CopyTextField(params_.inEffectName, inName_);
    CopyTextField(params_.outEffectName, outName_);
    params_.context.inDuration = times_.In();
    params_.context.outDuration = times_.Out();
    params_.page = kMotionPage;
    // PrepareParams may have left the context's name pointers on those page buffers, which
    // disappear with the sheet, so the parameters are rebound after the copy.
    params_.Rebind();
}

// The old values are taken before the page exists, so they are what the caller passed in. OnCancel
// depends on that.
TitleSheetDialog::TitleSheetDialog(TitleMotionParams& params, bool created, TitleFilterApp& app)
    : ui::Dialog(nullptr, kSheetTemplate), params_(params), app_(app), created_(created), savedPage_(params.page),
      savedIn_(params.context.inDuration), savedLength_(params.context.titleLength),
      savedOut_(params.context.outDuration), savedInName_(params.inEffectName), savedOutName_(params.outEffectName)
{
}

bool TitleSheetDialog::OnInitDialog()
{
    auto* tab = ItemAs<ui::TabControl>(IDC_TITLE_TAB);
    tab->quiet = true;
    tab->bar()->addTab(QString::fromUtf8(kMotionTabLabel));
    tab->quiet = false;
    // The sheet is the page's Qt parent and deletes it with itself.
    page_ = new TitleEffectPropPage(this, params_, created_, app_.Functions());
    page_->Start();

    // The page under the tab row; the tab control, the dialog and the
    // buttons follow its size.
    const QRect tabRect = tab->geometry();
    const int tabHeight = tab->bar()->sizeHint().height();
    page_->move(tabRect.left() + 5, tabRect.top() + tabHeight + 15);
    // The tab control grows to the page's width plus 30: a page of 480 and a tab of 200 give dx =
    // 310 and a new width of 510. In height it takes the tab row, the page and 20 more.
    const int dx = page_->width() - tabRect.width() + 30;
    const int dy = tabHeight + page_->height() - tabRect.height() + 20;
    tab->resize(tabRect.width() + dx, tabRect.height() + dy);
    const QRect ok = Item(IDOK)->geometry();
    QWidget* cancel = Item(IDCANCEL);
    const int shift = (width() + dx + ok.left() - cancel->geometry().right()) / 2;
    setFixedSize(width() + dx, height() + dy);
    for (QWidget* button : {Item(IDOK), cancel})
        button->move(button->x() + shift, button->y() + dy);
    // The page lies within the tab control's area and has to be above it to be seen.
    page_->raise();
    ShowPage();
    return false;
}

void TitleSheetDialog::ShowPage()
{
    params_.page = kMotionPage;
    if (page_)
        page_->show();
}

INT_PTR TitleSheetDialog::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is tested first, because lParam points to a notify header just for WM_NOTIFY.
    if (message == WM_NOTIFY && reinterpret_cast<const UiNotifyHeader*>(lParam)->code == TCN_SELCHANGE) {
        ShowPage();
        return TRUE;
    }
    return ui::Dialog::Message(message, wParam, lParam);
}

void TitleSheetDialog::OnOK()
{
    // The page's values must reach the parameters before the base class ends the dialog.
    if (page_)
        page_->Apply();
    ui::Dialog::OnOK();
}

void TitleSheetDialog::OnCancel()
{
    // The context may have been changed while the sheet was open, so each saved value goes back.
    // Rebind follows the names for the same reason as in Apply.
    params_.page = savedPage_;
    params_.context.inDuration = savedIn_;
    params_.context.titleLength = savedLength_;
    params_.context.outDuration = savedOut_;
    CopyTextField(params_.inEffectName, savedInName_.c_str());
    CopyTextField(params_.outEffectName, savedOutName_.c_str());
    params_.Rebind();
    ui::Dialog::OnCancel();
}

bool ShowTitleSheet(TitleMotionParams& params, bool created, TitleFilterApp& app)
{
    // Without a running QApplication no widget can be created. True counts as accepted, so the
    // caller goes on with the parameters as they are.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    TitleSheetDialog sheet(params, created, app);
    return sheet.DoModal() == IDOK;
}
