#include "smalldialogs.h"

#include <QKeyEvent>

#include <algorithm>

namespace navi {

namespace {

const UiControlTemplate kPrerollControls[] = {
    {UI_GROUP, 1028, 10, 8, 220, 60, "DV deck pre-roll", "ﾌﾟﾘﾛｰﾙの設定", 0, 0},
    {UI_EDIT, PrerollDialog::IDC_PREROLL, 30, 30, 60, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, PrerollDialog::IDC_PREROLL_SPIN, 90, 30, 16, 24, nullptr, nullptr, PrerollDialog::IDC_PREROLL, 0},
    {UI_STATIC, 1026, 114, 34, 60, 20, "sec.", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 30, 80, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 130, 80, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kPrerollTemplate = {PrerollDialog::IDD, 240, 118, "Deck control", "ﾃﾞｯｷｺﾝﾄﾛｰﾙ設定",
                                           kPrerollControls, 6};

const UiControlTemplate kCommentControls[] = {
    {UI_DEFBUTTON, IDOK, 70, 308, 100, 28, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 204, 308, 100, 28, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kCommentTemplate = {EditCommentDialog::IDD, 374, 350, "Edit Comment", nullptr,
                                           kCommentControls, 2};

} // namespace

int ClampPreroll(const QString& text)
{
    // Read as the edit's unsigned number: text that is no number reads 0.
    bool ok = false;
    long long value = text.trimmed().toLongLong(&ok);
    if (!ok)
        value = 0;
    if (value < 0 || value > 15)
        return 15;
    return value == 0 ? 1 : static_cast<int>(value);
}

PrerollDialog::PrerollDialog(QWidget* parent) : Dialog(parent, kPrerollTemplate) {}

bool PrerollDialog::OnInitDialog()
{
    auto* spin = ItemAs<ui::SpinControl>(IDC_PREROLL_SPIN);
    spin->SetRange(1, 15);
    spin->SetPosition(preroll);
    SetItemText(IDC_PREROLL, QString::number(preroll));
    return true;
}

void PrerollDialog::Clamp()
{
    const int value = ClampPreroll(ItemText(IDC_PREROLL));
    SetItemText(IDC_PREROLL, QString::number(value));
    ItemAs<ui::SpinControl>(IDC_PREROLL_SPIN)->SetPosition(value);
}

bool PrerollDialog::OnCommand(int id, int code)
{
    if (id != IDC_PREROLL || code != EN_KILLFOCUS)
        return false;
    Clamp();
    return true;
}

void PrerollDialog::OnSpin(int id, int position)
{
    if (id == IDC_PREROLL_SPIN)
        SetItemText(IDC_PREROLL, QString::number(position));
}

void PrerollDialog::OnOK()
{
    if (FocusedItem() == IDC_PREROLL) {
        Clamp();
        Item(IDOK)->setFocus();
    }
    preroll = ItemText(IDC_PREROLL).trimmed().toInt();
    Dialog::OnOK();
}

CommentEdit::CommentEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CommentEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool lineBreakKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_J ||
                              key == Qt::Key_M || key == Qt::Key_I;
    if ((event->modifiers() & Qt::ControlModifier) && lineBreakKey)
        return;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && accept) {
        accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

EditCommentDialog::EditCommentDialog(QWidget* parent, const std::string& text)
    : Dialog(parent, kCommentTemplate), comment(text)
{
    edit_ = new CommentEdit(this);
    edit_->setGeometry(14, 14, 346, 264);
    edit_->setPlainText(QString::fromStdString(comment));
    edit_->accept = [this] { OnOK(); };
    edit_->setFocus();
}

void EditCommentDialog::OnOK()
{
    comment = edit_->toPlainText().toStdString();
    Dialog::OnOK();
}

} // namespace navi
