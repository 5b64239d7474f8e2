/*
 * Lets the user pick a transition, configure it and set its duration. The sign of index selects
 * the target: below 0 the choices go into record, otherwise they go to the engine's timeline
 * transition, and record keeps the state from before the dialog for OnCancel to restore.
 * ChooseTransition loads parameters for a new name, Config opens its settings, and the duration
 * stays in the member until the dialog ends.
 */
#include "koedit/transitiondialog.h"

#include "suite/jumpdialogs.h"

#include <QListWidget>

#include <algorithm>
#include <memory>

namespace koedit {

namespace {

using D = TransitionDialog;

const UiControlTemplate kControls[] = {
    {UI_STATIC, -1, 12, 10, 120, 20, "&Types:", nullptr, 0, 0},
    {UI_LIST, D::IDC_TYPES, 12, 32, 250, 180, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_CONFIG, 276, 32, 90, 26, "&Config.", nullptr, 0, 0},
    {UI_STATIC, -1, 12, 226, 80, 20, "Duration :", nullptr, 0, 0},
    {UI_EDIT, D::IDC_DURATION, 96, 222, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, D::IDC_DURATION_SPIN, 206, 222, 16, 24, nullptr, nullptr, D::IDC_DURATION, 0},
    {UI_DEFBUTTON, IDOK, 276, 150, 90, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 276, 184, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kTemplate = {D::IDD, 380, 260, "Transition", nullptr, kControls,
                                    static_cast<int>(std::size(kControls))};

} // namespace

TransitionDialog::TransitionDialog(QWidget* parent, VideoFlags flags) : Dialog(parent, kTemplate), flags_(flags) {}

bool TransitionDialog::OnInitDialog()
{
    auto* list = ItemAs<QListWidget>(IDC_TYPES);
    list->setSortingEnabled(true);
    if (names)
        for (const std::string& name : *names)
            list->addItem(QString::fromStdString(name));
    const QString chosen = QString::fromStdString(chosenName);
    // Matches by prefix, so the first row that begins with chosenName is selected. The list is
    // already sorted, which puts "Slide" ahead of a longer name such as "Slide Left".
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().startsWith(chosen)) {
            // Signals are blocked so that showing the current choice does not count as the user
            // making one.
            const QSignalBlocker quiet(list);
            list->setCurrentRow(row);
            break;
        }
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        ChooseTransition();
        Config();
    });
    // This copy is what OnCancel puts back, so for a timeline transition nothing may write to
    // record afterwards.
    if (index >= 0 && engine)
        if (const auto view = engine->GetTransitionView(index); view && view->record)
            record.CopyFrom(*view->record);
    EnableItem(IDC_CONFIG, engine && !chosenName.empty() && engine->GetTransitionParamSize(chosenName) != 0);
    auto* spin = ItemAs<ui::SpinControl>(IDC_DURATION_SPIN);
    spin->SetRange(-32767, 32767);
    // The spin rests at 0, so the position it reports is the signed distance moved. OnSpin returns
    // it to 0 after each step.
    spin->SetPosition(0);
    spin->SetAcceleration(TimecodeSpinAcceleration(flags_.pal));
    ShowDuration();
    return true;
}

void TransitionDialog::ShowDuration()
{
    SetItemText(IDC_DURATION, QString::fromStdString(TimecodeText(static_cast<DWORD>(duration), flags_)));
}

// Picking the same name again keeps the parameters already set; only a different name loads a new
// block. A transition whose parameter size is 0 has nothing to configure, so its Config button is
// disabled.
void TransitionDialog::ChooseTransition()
{
    const QListWidgetItem* item = ItemAs<QListWidget>(IDC_TYPES)->currentItem();
    if (!item || !engine)
        return;
    const std::string name = item->text().toStdString();
    if (name != chosenName) {
        chosenName = name;
        const int size = engine->GetTransitionParamSize(name);
        if (size != 0) {
            // Parameters that cannot be read leave the transition without a block.
            std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[static_cast<std::size_t>(size)]);
            DWORD taken = 0;
            if (block && engine->GetTransitionParams(name, block.get()))
                taken = static_cast<DWORD>(size);
            else
                block.reset();
            if (index < 0) {
                // The record takes over the block here; after release() this function no longer
                // frees it.
                record.SetParamBlock(block.release(), taken);
            } else {
                BYTE* given = block.release();
                // The engine owns the block only if the call succeeds. On failure it is still ours
                // and must be deleted here.
                if (!engine->SetTransitionParams(index, given, taken).Ok())
                    delete[] given;
            }
        }
    }
    EnableItem(IDC_CONFIG, engine->GetTransitionParamSize(chosenName) != 0);
}

void TransitionDialog::Config()
{
    if (chosenName.empty() || !engine)
        return;
    if (index < 0)
        engine->SetupTransitionRecord(&record, duration, chosenName, 0);
    else
        engine->SetupTimelineTransition(index, chosenName, 0);
}

bool TransitionDialog::OnCommand(int id, int code)
{
    if (id == IDC_TYPES && code == LBN_SELCHANGE) {
        ChooseTransition();
        return true;
    }
    if (id == IDC_CONFIG && code == BN_CLICKED) {
        Config();
        return true;
    }
    if (id == IDC_DURATION && code == EN_KILLFOCUS) {
        // A duration is at least one frame, so typing 0 gives 1.
        const LONG typed = std::max<LONG>(1, static_cast<LONG>(ParseTimecodeText(ItemText(id).toStdString(), flags_)));
        if (typed != duration) {
            duration = typed;
            ShowDuration();
        }
        return true;
    }
    return false;
}

void TransitionDialog::OnSpin(int id, int position)
{
    if (id != IDC_DURATION_SPIN || position == 0)
        return;
    // The sum is made in long long so that it cannot wrap before it is clamped. A step of -25 from
    // a duration of 10 gives -15, which becomes 1.
    const long long next = static_cast<long long>(duration) + HeldSpinStep(position, flags_.pal);
    duration = static_cast<LONG>(std::clamp<long long>(next, 1, 0x7FFFFFFF));
    ShowDuration();
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

void TransitionDialog::OnOK()
{
    // A duration typed last is taken without leaving its box first.
    if (FocusedItem() == IDC_DURATION)
        OnCommand(IDC_DURATION, EN_KILLFOCUS);
    if (index < 0)
        record.SetName(chosenName);
    done(IDOK);
}

// The name goes back first, then its parameters. The engine keeps the block it is given, so it
// gets a fresh copy and record keeps its own. A record without a block passes null and size 0.
void TransitionDialog::OnCancel()
{
    // The variants and settings tried while the dialog ran are undone.
    if (index >= 0 && engine) {
        (void)engine->SetTransitionEffectName(index, record.GetName()); // the name the transition had
        BYTE* block = nullptr;
        if (record.GetBlockSize() != 0) {
            block = new BYTE[record.GetBlockSize()];
            std::copy_n(record.GetBlock(), record.GetBlockSize(), block);
        }
        if (!engine->SetTransitionParams(index, block, record.GetBlockSize()).Ok())
            delete[] block;
    }
    done(IDCANCEL);
}

} // namespace koedit
