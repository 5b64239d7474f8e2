// The title editor's canvas: a transparent layer over the preview window
// on which the editor draws the title's objects, and the entry control in
// which text is typed over the current object. Both hand everything they
// receive to the editor.
#pragma once

#include <QTextEdit>
#include <QWidget>

namespace koedit {

class CTextSetting;

class TitleCanvas : public QWidget {
public:
    TitleCanvas(QWidget* previewWindow, CTextSetting* editor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTextSetting* editor_;
};

// The text entry: a borderless rich text control. Input method composition
// runs in it; its start and end reach the editor, which widens the control
// while a composition runs.
class TitleEntry : public QTextEdit {
public:
    TitleEntry(QWidget* parent, CTextSetting* editor);
    // The text with CR LF line ends, as the title keeps it.
    std::string Text() const;
    void SetText(const std::string& text);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    CTextSetting* editor_;
};

} // namespace koedit
