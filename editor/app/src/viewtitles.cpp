/*
 * Runs the title commands and the life of the title editor that opens over the preview. A right
 * click first settles which title is meant, in m_menuTitle, and the chosen command then works on
 * that index. TitleEditing does the editing and calls back for undo, redraw and messages, and
 * through the functions from MakeView for playback and preview. EditorOpened and EditorClosed are
 * a pair: the second puts back the keys, pixel mode and event filter that the first changed. Poll
 * must be called repeatedly, as it closes a finished editor.
 */
#include "viewtitles.h"

#include "koedit/commandids.h"
#include "koedit/timelinewindow.h"
#include "koedit/viewtoggles.h"
#include "platform/dialogs.h"
#include "platform/ui/frame.h"
#include "previewpane.h"
#include "projectcommands.h"
#include "trelmview.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

#include <iterator>

namespace koedit {

namespace {

constexpr int kFullPreviewSize = ID_PREVIEW_FULL, kRestorePreviewSize = ID_PREVIEW_RESTORE;
// The position slider's code for a jump to a frame.
constexpr int kThumbPosition = 4;

// The title menu, in the order the menu shows it.
const UiMenuItem kTitleMenu[] = {
    {0, ID_TITLE_EDIT, "&Edit title", nullptr},
    {0, ID_TITLE_MOTION, "&Title motion", nullptr},
    {0, ID_TITLE_RENDER, "&Render", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_TITLE_COPY, "&Copy title", nullptr},
    {0, ID_TITLE_PASTE, "Paste title(&B)\tAlt+D", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_TITLE_SAVE_FILE, "&Save to file...", nullptr},
    {0, ID_TITLE_LOAD_FILE, "&Load from file...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_TITLE_DELETE, "&Delete title", nullptr},
};

// The lambdas hold references to the view, the timeline and the preview, so these three must
// outlive whoever keeps the result.
TitleEditingView MakeView(CTrelmView& view, TimelineWindow& timeline, PreviewPane& preview)
{
    TitleEditingView v;
    v.stopPlayback = [&timeline](bool restore) { timeline.StopPlayback(restore); };
    v.play = [&timeline] { timeline.Play(); };
    v.jumpToFrame = [&timeline](LONG frame) { timeline.OnPositionScroll(kThumbPosition, frame, false); };
    v.fullPreviewSize = [&view] { view.PreviewSize(kFullPreviewSize); };
    v.restorePreviewSize = [&view] { view.PreviewSize(kRestorePreviewSize); };
    v.showDvFrame = [&view, &preview](const BYTE* frame) { preview.ShowFrame(frame, view.Pal(), 0); };
    v.dropDvFrame = [] {};
    return v;
}

} // namespace

ui::AcceleratorTable TitleEditAccelerators(const ui::AcceleratorTable& main)
{
    std::vector<ui::UiAccel> kept;
    // Alt+D stays, and F5 stays with or without modifiers, while Ctrl+C and a plain Delete drop
    // out. The F keys are tested as one range because Qt numbers them consecutively.
    for (const ui::UiAccel& a : main.Entries())
        if ((a.modifiers & ui::FALT) || (a.key >= Qt::Key_F1 && a.key <= Qt::Key_F12))
            kept.push_back(a);
    return ui::AcceleratorTable(kept.data(), static_cast<int>(kept.size()));
}

ViewTitles::ViewTitles(CTrelmView& view, ui::FrameWindow& frame, TimelineWindow& timeline, PreviewPane& preview)
    : view_(view), frame_(frame), timeline_(timeline),
      editing_(timeline.Sequence(), *this, &preview, [&] {
          // Built by a lambda called on the spot, because editing_ needs the finished table as a
          // constructor argument. The two callbacks use m_squarePixelForced and mainAccelerators_,
          // which are declared after editing_ and so do not exist yet; they must not run before
          // this constructor is done.
          TitleEditingView v = MakeView(view, timeline, preview);
          v.editorOpened = [this](bool isNew) { EditorOpened(isNew); };
          v.editorClosed = [this] { EditorClosed(); };
          return v;
      }())
{
}

// Covers destruction with an editor still open; Qt ignores the call if the filter is not
// installed.
ViewTitles::~ViewTitles() { qApp->removeEventFilter(this); }

void ViewTitles::Route(ui::CommandRouter& commands)
{
    for (const int id : kTitleCommands) {
        commands.On(id, [this, id] { Command(id); });
        // The state is read anew at each update, so it follows the title last hit. The last
        // argument is false here and true for the entries of BuildTitleMenu.
        commands.OnUpdate(id, [this, id](ui::CmdUi& cmd) { cmd.Enable(TitleCommandEnabled(id, MenuState(), false)); });
    }
}

TitleMenuState ViewTitles::MenuState() const
{
    CMltAvi& sequence = timeline_.Sequence();
    TitleMenuState s;
    s.timelineOpen = sequence.IsOpen() != FALSE;
    s.syncRec = sequence.GetSyncRec() != FALSE;
    s.busy = view_.Project().Busy();
    s.editorOpen = EditorOpen();
    s.copied = editing_.Clips().ClipboardValid();
    // The index outlives the menu that set it, so it counts as a hit only while the engine still
    // has a title under it.
    s.titleHit = m_menuTitle >= 0 && sequence.GetTitleView(m_menuTitle).has_value();
    return s;
}

bool ViewTitles::Guard()
{
    if (EditorOpen())
        return false;
    timeline_.StopPlayback(false);
    return true;
}

// Works in two stages. Edit, motion, copy and save to file are settled in the first switch without
// Guard; copy and save check for an open editor themselves. Render, delete, paste and load reach
// the second switch only after Guard has found no editor open and stopped playback.
void ViewTitles::Command(int id)
{
    TitleClips& clips = editing_.Clips();
    const TitleMenuState s = MenuState();
    // Taken before Guard stops playback, so paste, load and the jump after a delete use the frame
    // at which the command was given.
    const LONG here = timeline_.Sequence().GetCurrentFrame();
    switch (id) {
    case ID_TITLE_EDIT_HERE: editing_.EditTitleAtPosition(); return;
    case ID_TITLE_EDIT: editing_.EditMenuTitle(s.titleHit ? m_menuTitle : -1); return;
    case ID_TITLE_MOTION:
        if (s.titleHit)
            editing_.EditTitle(m_menuTitle, true);
        return;
    case ID_TITLE_COPY:
        if (!s.editorOpen && s.titleHit)
            clips.Copy(m_menuTitle);
        return;
    case ID_TITLE_SAVE_FILE:
        if (!s.editorOpen && s.titleHit)
            clips.SaveMenuTitleToFile(m_menuTitle);
        return;
    default: break;
    }
    if (!Guard())
        return;
    switch (id) {
    case ID_TITLE_RENDER:
        if (s.titleHit) {
            // Qt stacks override cursors, so this one needs its own restore or the wait cursor
            // would stay after the render.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            clips.Render(m_menuTitle);
            QApplication::restoreOverrideCursor();
            timeline_.Refresh();
        }
        return;
    case ID_TITLE_DELETE:
        if (s.titleHit && clips.Delete(m_menuTitle)) {
            // After a delete the index may name another title or none, so it is cleared at once. A
            // delete that fails leaves index and position alone.
            m_menuTitle = -1;
            JumpToFrame(here);
            timeline_.Refresh();
        }
        return;
    case ID_TITLE_PASTE: clips.Paste(here); return;
    case ID_TITLE_LOAD_FILE: clips.LoadTitleClipFromFile(here); return;
    default: return;
    }
}

void ViewTitles::EditTitle(LONG index)
{
    // With an editor open the given index is ignored, and without a preview window the click has
    // no effect.
    if (CTextSetting* editor = editing_.Editor()) {
        // The canvas covers the preview window: the same pixels.
        if (editor->m_previewWindow)
            editor->OnCanvasRButtonDown(editor->m_previewWindow->mapFromGlobal(QCursor::pos()));
        return;
    }
    editing_.EditTitle(index, false);
}

bool ViewTitles::HitTitleForMenu(QPoint global)
{
    // Cleared first, so that an early return leaves no title over from an earlier click.
    m_menuTitle = -1;
    if (EditorOpen())
        return false;
    const QPoint p = timeline_.mapFromGlobal(global);
    const TimelineGeometry& g = timeline_.Geometry();
    if (!InTitleMenuBand(p.x(), p.y(), g.TrackTop(kTrackTitle)))
        return false;
    LONG index = -1;
    // A click on an empty part of the band still returns true with m_menuTitle at -1; paste and
    // load need no title.
    if (timeline_.Sequence().FindTitleAt(static_cast<LONG>(g.XToFrame(p.x())), &index)) {
        m_menuTitle = index;
        DWORD start = 0, end = 0;
        timeline_.Sequence().GetTitleRange(index, &start, &end);
        // The end frame belongs to the title, hence the + 1: frames 100 to 129 make a length of
        // 30.
        timeline_.ShowMenuTarget(g.EntryRect(kTrackTitle, start, end - start + 1));
    }
    return true;
}

QMenu* ViewTitles::BuildTitleMenu(QWidget* parent) const
{
    QMenu* menu = ui::BuildMenu(kTitleMenu, static_cast<int>(std::size(kTitleMenu)), parent);
    const TitleMenuState s = MenuState();
    for (const int id : kTitleCommands)
        if (QAction* action = ui::FindMenuAction(menu, id))
            action->setEnabled(TitleCommandEnabled(id, s, true));
    return menu;
}

bool ViewTitles::ContextMenu(QPoint global)
{
    if (!HitTitleForMenu(global))
        return false;
    QMenu* menu = BuildTitleMenu(&timeline_);
    const QAction* chosen = menu->exec(global);
    // exec returns null when the menu is dismissed, which becomes id 0 and runs nothing. The id is
    // read before the delete because the action may go with the menu.
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    // The empty rectangle replaces the one set by HitTitleForMenu before the command runs.
    timeline_.ShowMenuTarget(QRect());
    if (id != 0)
        Command(id);
    return true;
}

bool ViewTitles::LoadTitleClipFile(const std::string& path)
{
    bool added = false;
    // Success needs both an ok result and a clip really added. The && makes sure that added is
    // read after the call has set it.
    return editing_.Clips().LoadFromFile(path, timeline_.Sequence().GetCurrentFrame(), &added) ==
               TitleFileResult::ok &&
           added;
}

void ViewTitles::Poll()
{
    // Ctrl counts as it stands at this poll, not as it stood when the editor finished.
    if (editing_.IsTitleEditorFinished())
        editing_.CloseTitleEditor((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
}

void ViewTitles::EditorOpened(bool isNew)
{
    // The canvas is drawn in frame pixels: the preview shows square pixels
    // while the editor is open.
    if (!view_.Project().Toggles().Get(kToggleSquarePixel)) {
        // Flipped only if it was off, and noted, so that closing never turns off a setting the
        // user had on.
        view_.Project().FlipToggle(kToggleSquarePixel);
        m_squarePixelForced = true;
    }
    // Saved for EditorClosed. A second opening without a close between would save the reduced
    // table here and lose the main one. A new title gets an empty table, since all keys are then
    // left to the editor.
    mainAccelerators_ = frame_.Accelerators();
    frame_.SetAccelerators(isNew ? ui::AcceleratorTable() : TitleEditAccelerators(mainAccelerators_));
    qApp->installEventFilter(this);
}

void ViewTitles::EditorClosed()
{
    qApp->removeEventFilter(this);
    if (m_squarePixelForced) {
        view_.Project().FlipToggle(kToggleSquarePixel);
        m_squarePixelForced = false;
    }
    frame_.SetAccelerators(mainAccelerators_);
    // The user's toggle decides the repeat state again, whatever the engine was left with.
    timeline_.Sequence().SetRepeat(view_.Project().Toggles().Get(kToggleRepeat));
}

bool ViewTitles::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        CTextSetting* editor = editing_.Editor();
        const auto* key = static_cast<QKeyEvent*>(event);
        // True ends the event before its target sees it; a key the editor declines goes on as
        // usual.
        if (editor && editor->HandleKey(key->key(), key->modifiers()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void ViewTitles::TakeUndoSnapshot() { view_.Project().SaveUndo(); }

void ViewTitles::DropUndoSnapshot() { view_.Project().DropLastUndo(); }

void ViewTitles::MarkModified() { view_.Project().Document().SetModifiedFlag(); }

void ViewTitles::RedrawTracks() { timeline_.RedrawAll(); }

void ViewTitles::JumpToFrame(LONG frame) { timeline_.OnPositionScroll(kThumbPosition, frame, false); }

void ViewTitles::ShowMessage(const std::string& text)
{
    MessageBox(0, text.c_str(), "KoEdit", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace koedit
