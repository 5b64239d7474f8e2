// The key-frame page: the curve's graph with draggable keys, the selected
// key's time, progress and shape, key insertion and deletion, reverse, and
// the presets.
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>

#include <memory>
#include <optional>

#include "dialog.h"
#include "keyframeedit.h"
#include "resourceids.h"

namespace lpxgui {

namespace {

// One key-frame page at a time; rebuilt each time the page is created.
struct KeyFramePage {
    // Filled by WM_INITDIALOG and emptied by WM_DESTROY. The helpers below dereference it without
    // a test, so KeyFramePageProc has to check it before passing on mouse input or commands.
    std::optional<KeyFrameEditor> editor;
    ZrBmp *graph = nullptr;
    PresetTable presets;
    int matched = -2; // list entry equal to the curve: -1 none, -2 not yet known
    // Set when a left press lands on a key's square; mouse moves are ignored while it is false.
    bool dragging = false;
    bool updating = false; // the page is writing its own controls
};

KeyFramePage page;
// Outlives the page, so the name dialog opens with the last name accepted. It also carries the
// name from NameDialogProc back to SavePreset.
std::string lastPresetName;

// Indexed by shape number: the combo's entries, the menu's items and the kIdShapeCommand offsets
// all rely on this order.
constexpr int kShapeStrings[] = {kStringLinear, kStringSine, kStringAccelerate, kStringDecelerate};

// Kept apart from UpdateControls so that a change of time can update the button without rewriting
// the edit the user is typing in.
void ShowInsertState(LpxWnd dlg)
{
    ZrItemEnable(dlg, kIdCreate, page.editor->CanInsert());
}

// Writes the whole state of the selected key into the controls. KeyFramePageProc drops commands
// that arrive while the updating flag is set, so these writes can't come back as edits of the
// curve.
void UpdateControls(LpxWnd dlg)
{
    KeyFrameEditor &e = *page.editor;
    const int s = e.Selected();
    page.updating = true;
    ZrItemEnable(dlg, kIdPreviousKey, s > 0);
    ZrItemEnable(dlg, kIdNextKey, s < e.Last());
    ZrItemInitNumber(dlg, kIdProgressSpin, 0, 1000, 1, -1, e.Progress(s));
    // The limits belong to the selected key, so they have to be set again whenever the selection
    // or the curve is replaced.
    ZrItemInitNumber(dlg, kIdTimeSpin, e.MinTime(), e.MaxTime(), 1, -1, e.Time(s));
    for (int id : {kIdTimeSpin, kIdTimeEdit, kIdDelete})
        ZrItemEnable(dlg, id, !e.TimeFixed());
    // A shape describes the segment after its key. The last key has none, so the combo is disabled
    // and keeps its previous entry.
    ZrItemEnable(dlg, kIdShape, s < e.Last());
    if (s < e.Last())
        ZrItemSetComboIndex(dlg, kIdShape, e.Shape(s));
    ZrItemSetCheck(dlg, kIdReverse, (e.Curve().flags & KEYFRAME_REVERSE) ? 1 : 0);
    ShowInsertState(dlg);
    page.updating = false;
}

void MatchPresets(LpxWnd dlg)
{
    const int match = page.presets.Match(page.editor->Curve());
    // Nothing is touched while the match stays the same. Match gives -1 or an entry, so a stored
    // -2 always gets past this test and forces the list and both buttons to be set.
    if (match == page.matched)
        return;
    page.matched = match;
    ZrItemSetListIndex(dlg, kIdPresets, match);
    if (match >= 0) {
        // A curve that is already in the table can't be saved a second time, and of the matching
        // entries just the user's own can be erased.
        ZrItemEnable(dlg, kIdSave, FALSE);
        ZrItemEnable(dlg, kIdErase, page.presets.IsUserPreset(match));
    } else {
        ZrItemEnable(dlg, kIdSave, !page.presets.Full());
        ZrItemEnable(dlg, kIdErase, FALSE);
    }
}

void Redraw(LpxWnd dlg)
{
    // The bitmap has to be up to date before the item is redrawn, because WM_DRAWITEM merely
    // copies it to the screen.
    if (page.graph)
        DrawGraphCurve(page.graph, page.editor->Curve());
    ZrItemRedraw(dlg, kIdGraph);
}

void Refresh(LpxWnd dlg)
{
    MatchPresets(dlg);
    Redraw(dlg);
}

void FillPresetList(LpxWnd dlg)
{
    page.presets.Fill();
    ZrItemInitList(dlg, kIdPresets);
    for (int e = 0; e < page.presets.Count(); ++e) {
        // Entries are added in table order, since the rest of the page uses a list position
        // directly as an entry number. The slot is stored beside it as item data because the two
        // numbers can differ.
        const int index = ZrItemAddList(dlg, kIdPresets, page.presets.Name(e).c_str(), -1);
        ZrItemSetListData(dlg, kIdPresets, index, page.presets.Slot(e));
    }
    page.matched = -2;
}

INT_PTR NameDialogProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        if (auto *edit = dynamic_cast<QLineEdit *>(ZrItemGetHandle(dlg, kIdPresetName)))
            edit->setMaxLength(49);
        ZrItemSetText(dlg, kIdPresetName, lastPresetName.c_str());
        ZrItemCenterWindow(dlg);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(static_cast<DWORD>(wParam)) == IDOK) {
            char name[64];
            ZrItemGetText(dlg, kIdPresetName, name, sizeof name);
            // Stored before the dialog ends, as SavePreset reads it once DialogBox returns. Cancel
            // leaves the earlier name in place.
            lastPresetName = name;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(static_cast<DWORD>(wParam)) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void SavePreset(LpxWnd dlg)
{
    // The dialog accepts an empty name with OK; it is turned away here, before the table is
    // touched.
    if (DialogBox(&LpxGuiModule(), kNameDialog, dlg, NameDialogProc, 0) != IDOK || lastPresetName.empty())
        return;
    const int entry = page.presets.Save(lastPresetName, page.editor->Curve());
    if (entry < 0)
        return;
    const int index = ZrItemAddList(dlg, kIdPresets, lastPresetName.c_str(), -1);
    ZrItemSetListData(dlg, kIdPresets, index, page.presets.Slot(entry));
    // Makes the Refresh that follows the command select the new entry and set Save and Erase
    // again.
    page.matched = -2;
}

void ErasePreset(LpxWnd dlg)
{
    const int entry = ZrItemGetListIndex(dlg, kIdPresets);
    if (entry < 0 || !page.presets.IsUserPreset(entry))
        return;
    const std::string name = page.presets.Name(entry);
    if (ZrDlgMessage(dlg, MB_OKCANCEL, &LpxGuiModule(), kStringEraseCaption, &LpxGuiModule(), kStringEraseText,
                     name.c_str()) != IDOK)
        return;
    // Table and list drop the same position, which keeps list positions equal to entry numbers.
    page.presets.Erase(entry);
    ZrItemDeleteList(dlg, kIdPresets, entry);
    // The number alone can't show that the list changed: if entry 7 is erased and an equal curve
    // moves up from 8 to 7, Match gives 7 again and the update would be skipped.
    page.matched = -2;
}

// The pop-up menu of a right press: the shapes, then "Create" and "Delete"
// with the buttons' texts. The command chosen, or 0.
int PopUpMenu(LpxWnd dlg)
{
    const KeyFrameEditor &e = *page.editor;
    QMenu menu(dlg);
    for (int shape = 0; shape < 4; ++shape) {
        QAction *a = menu.addAction(ModuleString(&LpxGuiModule(), kShapeStrings[shape]));
        // The item carries the command number that Command expects, so the caller can pass on the
        // choice without translating it.
        a->setData(kIdShapeCommand + shape);
        a->setCheckable(true);
        a->setChecked(e.Shape(e.Selected()) == shape);
    }
    menu.addSeparator();
    char text[64];
    for (int id : {kIdCreate, kIdDelete}) {
        ZrItemGetText(dlg, id, text, sizeof text);
        QAction *a = menu.addAction(QString::fromUtf8(text));
        a->setData(id);
        a->setEnabled(id == kIdCreate ? e.CanInsert() : e.CanDelete());
    }
    QAction *chosen;
    {
        // Held just while the menu is open; the inner block ends its life before the choice is
        // evaluated.
        ParameterRelease release;
        chosen = menu.exec(QCursor::pos());
    }
    // exec gives null when the menu is dismissed. The chosen action belongs to the menu, which
    // still exists here.
    return chosen ? chosen->data().toInt() : 0;
}

// Returns true when the command was handled and the page needs a Refresh, which is left to the
// caller. False makes KeyFramePageProc report the message as not handled.
bool Command(LpxWnd dlg, int id, WORD code, WPARAM wParam)
{
    KeyFrameEditor &e = *page.editor;
    switch (id) {
    case kIdReverse:
        e.ToggleReverse();
        return true;
    case kIdProgressEdit:
        if (code != EN_CHANGE && code != EN_KILLFOCUS)
            return false;
        e.SetProgress(ZrItemEditNumber(dlg, wParam));
        return true;
    case kIdTimeEdit:
        if (code != EN_CHANGE && code != EN_KILLFOCUS)
            return false;
        e.SetTime(ZrItemEditNumber(dlg, wParam));
        // Moving the key changes the length of the segment after it, and with that whether another
        // key fits in.
        ShowInsertState(dlg);
        return true;
    case kIdPreviousKey:
    case kIdNextKey:
        // No range check here: UpdateControls disables the button that would step past the first
        // or last key.
        e.Select(e.Selected() + (id == kIdNextKey ? 1 : -1));
        UpdateControls(dlg);
        return true;
    case kIdShape:
        if (code != CBN_SELCHANGE)
            return false;
        e.SetShape(ZrItemGetComboIndex(dlg, kIdShape));
        return true;
    case kIdShapeCommand:
    case kIdShapeCommand + 1:
    case kIdShapeCommand + 2:
    case kIdShapeCommand + 3:
        e.SetShape(id - kIdShapeCommand);
        // The menu bypasses the combo, so the combo is set to the same shape here.
        ZrItemSetComboIndex(dlg, kIdShape, id - kIdShapeCommand);
        return true;
    case kIdCreate:
        // A successful insertion selects the new key, so every control has to follow; a refused
        // one leaves them as they are.
        if (e.Insert())
            UpdateControls(dlg);
        return true;
    case kIdDelete:
        if (e.Delete())
            UpdateControls(dlg);
        return true;
    case kIdPresets: {
        if (code != LBN_SELCHANGE)
            return false;
        const int entry = ZrItemGetListIndex(dlg, kIdPresets);
        if (entry < 0)
            return false;
        e.Assign(page.presets.CurveOf(entry));
        UpdateControls(dlg);
        return true;
    }
    case kIdSave:
        SavePreset(dlg);
        return true;
    case kIdErase:
        ErasePreset(dlg);
        return true;
    default:
        return false;
    }
}

void Mouse(LpxWnd dlg, UINT message, int x, int y)
{
    if (!page.graph)
        return;
    const int w = page.graph->width, h = page.graph->height;
    KeyFrameEditor &e = *page.editor;
    if (message == WM_LBUTTONUP) {
        page.dragging = false;
        return;
    }
    if (message == WM_MOUSEMOVE) {
        if (!page.dragging)
            return;
        // DragTo keeps the key within its limits, so the numbers are read back from the editor
        // instead of being computed from the mouse position.
        e.DragTo(x, y, w, h);
        page.updating = true;
        ZrItemSetNumber(dlg, kIdTimeEdit, e.Time(e.Selected()));
        ZrItemSetNumber(dlg, kIdProgressEdit, e.Progress(e.Selected()));
        page.updating = false;
        ShowInsertState(dlg);
        Refresh(dlg);
        return;
    }
    // Keys are 5 x 5 squares centred on their point, so those on the border stick out by 2 pixels.
    // In a graph 201 wide the last key is at x = 200 and reaches 202, which is w + 1.
    if (x < -2 || x > w + 1 || y < -2 || y > h + 1)
        return;
    const int k = e.KeyAt(x, y, w, h);
    // KeyAt also answers for a press away from any square, with the key that starts the segment.
    // Such a press selects the key but must not begin a drag, so the distance is tested again.
    const bool onKey = std::abs(KeyFrameEditor::KeyX(e.Time(k), w) - x) <= 3 &&
                       std::abs(KeyFrameEditor::KeyY(e.Progress(k), h) - y) <= 3;
    e.Select(k);
    UpdateControls(dlg);
    Redraw(dlg);
    if (message == WM_LBUTTONDOWN) {
        page.dragging = onKey;
        return;
    }
    // A menu choice takes the same path as the buttons, with a wParam built as a click would have
    // it. Command doesn't refresh, hence the call below.
    if (const int command = PopUpMenu(dlg))
        Command(dlg, command, BN_CLICKED, MAKELONG(static_cast<WORD>(command), BN_CLICKED));
    Refresh(dlg);
}

} // namespace

INT_PTR KeyFramePageProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // lParam points to a pointer to the curve. The editor works on that curve in place, so it
        // has to outlive the page.
        page.editor.emplace(*reinterpret_cast<KeyFrameCurve **>(lParam));
        page.dragging = false;
        ZrItemSetIcon(dlg, kIdPreviousKey, &LpxGuiModule(), kIconPreviousKey);
        ZrItemSetIcon(dlg, kIdNextKey, &LpxGuiModule(), kIconNextKey);
        ZrItemInitCombo(dlg, kIdShape);
        for (int id : kShapeStrings)
            ZrItemAddCombo(dlg, kIdShape, &LpxGuiModule(), id);
        FillPresetList(dlg);
        std::int32_t size[2];
        ZrItemGetSize(dlg, kIdGraph, size);
        ZrBmpDestroy(page.graph);
        page.graph = ZrBmpCreate(size[0], size[1], FOURCC_RGB8, 0);
        // Drawn once per bitmap: DrawGraphCurve redraws the curve planes and leaves the grid and
        // labels standing.
        if (page.graph)
            DrawGraphGrid(page.graph);
        UpdateControls(dlg);
        Refresh(dlg);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const LpxDrawItem *>(lParam);
        if (page.graph)
            ZrBmpDisplay(item->painter, 0, 0, item->width, item->height, page.graph, 0, 0);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        // The coordinates are signed 16-bit halves. Without the casts, x = -2 would arrive as
        // 65534 and miss the margin that Mouse allows around the graph.
        if (wParam == kIdGraph && page.editor)
            Mouse(dlg, message, static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                  static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lParam))));
        return TRUE;
    case WM_VSCROLL:
        return ZrItemSpinNumber(dlg, reinterpret_cast<LpxWnd>(lParam));
    case WM_COMMAND:
        // Commands can't be served without an editor, and those raised by the page's own writes
        // must not change the curve.
        if (!page.editor || page.updating)
            return FALSE;
        if (!Command(dlg, LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)), wParam))
            return FALSE;
        Refresh(dlg);
        return TRUE;
    case WM_DESTROY:
        ZrBmpDestroy(page.graph);
        page.graph = nullptr;
        page.editor.reset();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace lpxgui
