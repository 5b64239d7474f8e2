// The view's title commands: the title menu that a right click in the Title
// row opens, the commands of the menus and keys with their enable rules,
// title files dropped on the Title row, and the title editor opened over the
// preview pane with what the view changes while it is open (square pixels,
// the keys, the keys offered to the editor first). The device's periodic
// notification takes the editor's result back once it has closed.
#pragma once

#include "koedit/titleediting.h"
#include "koedit/titlemenu.h"
#include "platform/ui/commands.h"

#include <QObject>
#include <QPoint>

class QMenu;
class QWidget;

namespace ui {
class FrameWindow;
}

namespace koedit {

class CTrelmView;
class PreviewPane;
class TimelineWindow;

// The keys of the main table that stay while the editor is open on an
// existing title: those with Alt and the function keys. Plain, Shift and
// Ctrl keys are the text entry's.
ui::AcceleratorTable TitleEditAccelerators(const ui::AcceleratorTable& main);

class ViewTitles : public QObject, public TitleClipsHost {
public:
    ViewTitles(CTrelmView& view, ui::FrameWindow& frame, TimelineWindow& timeline, PreviewPane& preview);
    ~ViewTitles() override;

    // The title commands and their update rules.
    void Route(ui::CommandRouter& commands);
    // A double click on title clip index: its editor, or with an editor open
    // a right press on its canvas.
    void EditTitle(LONG index);
    // Each device notification: a closed editor's result goes to its clip
    // (rendered at once when Ctrl is held).
    void Poll();
    bool EditorOpen() const { return editing_.Editor() != nullptr; }
    TitleEditing& Editing() { return editing_; }

    // A right click at a screen point: in the Title row's band the title
    // menu opens (true); elsewhere nothing happens (false).
    bool ContextMenu(QPoint global);
    // The hit test of the context menu: sets the menu's title (-1: none).
    bool HitTitleForMenu(QPoint global);
    LONG MenuTitle() const { return m_menuTitle; }
    // The title menu with its entries enabled by the rules (the caller owns it).
    QMenu* BuildTitleMenu(QWidget* parent) const;
    TitleMenuState MenuState() const;
    // A title clip file onto the timeline at the current position.
    bool LoadTitleClipFile(const std::string& path);

    // TitleClipsHost
    void TakeUndoSnapshot() override;
    void DropUndoSnapshot() override;
    void MarkModified() override;
    void RedrawTracks() override;
    void JumpToFrame(LONG frame) override;
    void ShowMessage(const std::string& text) override;

protected:
    // Keys offered to the open editor before anything else sees them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The commands' common guard: nothing while an editor is open; a running
    // playback stops.
    bool Guard();
    void Command(int id);
    void EditorOpened(bool isNew);
    void EditorClosed();

    CTrelmView& view_;
    ui::FrameWindow& frame_;
    TimelineWindow& timeline_;
    TitleEditing editing_;
    ui::CommandRouter* commands_ = nullptr;
    LONG m_menuTitle = -1;
    bool m_squarePixelForced = false;
    ui::AcceleratorTable mainAccelerators_;
};

} // namespace koedit
