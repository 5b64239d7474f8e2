// KoNavi's small dialogs: the deck pre-roll ("Deck control") and the
// comment dialog with its edit that refuses control-key line breaks.
#pragma once

#include "platform/ui/dialog.h"

#include <QPlainTextEdit>

#include <string>

namespace navi {

// The pre-roll edit's number when it loses the focus: above 15 (negative
// text counts as above) becomes 15, 0 becomes 1.
int ClampPreroll(const QString& text);

class PrerollDialog : public ui::Dialog {
public:
    enum { IDD = 217, IDC_PREROLL = 1021, IDC_PREROLL_SPIN = 1022 };
    explicit PrerollDialog(QWidget* parent);

    int preroll = 0; // seconds, 1 to 15

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    void OnOK() override;

private:
    void Clamp();
};

// A multi-line edit in which Ctrl with Return, J, M or I inserts nothing;
// Return alone presses the dialog's default button.
class CommentEdit : public QPlainTextEdit {
public:
    explicit CommentEdit(QWidget* parent);
    std::function<void()> accept;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class EditCommentDialog : public ui::Dialog {
public:
    enum { IDD = 164, IDC_COMMENT = 1004 };
    EditCommentDialog(QWidget* parent, const std::string& comment);

    std::string comment;
    CommentEdit* Edit() const { return edit_; }

protected:
    void OnOK() override;

private:
    CommentEdit* edit_;
};

} // namespace navi
