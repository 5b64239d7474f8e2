#include "viewedit.h"

#include "binhost.h"
#include "koedit/clipbinwindow.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "platform/dialogs.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/commands.h"
#include "platform/ui/frame.h"
#include "projectcommands.h"
#include "suite/clipkind.h"
#include "suite/jumpdialogs.h"
#include "suite/siblinglink.h"
#include "trelmview.h"

#include <QApplication>
#include <QMenu>

#include <string>

namespace koedit {

namespace {

constexpr const char* kClearTimelineQuestion = "This will delete all Timeline data settings. Continue?";
constexpr const char* kClearBinQuestion = "This will delete all Clips on Bin Window previous settings. Continue?";

// The frames per cell of the scale commands, in seconds of the standard
// (negative) or in frames.
constexpr std::pair<int, int> kScaleSteps[] = {{32820, 1},   {32821, 10},  {32823, -1},  {32971, -2}, {32828, -5},
                                               {32824, -10}, {32829, -15}, {32825, -30}, {32826, -60}};

const UiMenuItem kBinMenu[] = {
    {0, 32918, "Open K&o***", nullptr},
    {0, 32847, "&Remove Clip", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32878, "Create &AVI file...", nullptr},
    {0, 32921, "&Create ref. AVI file...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32947, "Arran&ge clip", nullptr},
    {0, 32948, "Arrange clip in re&v. order", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32941, "&Delete file", nullptr},
    {0, 32872, "&Property...", nullptr},
};

const UiMenuItem kExAudioMenu[] = {
    {0, 32883, "&Separate", nullptr},
    {0, 32849, "Set &In Point", nullptr},
    {0, 32850, "Set &Out Point", nullptr},
    {0, 32901, "Tri&m clip...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32844, "&Delete Ex Audio", nullptr},
    {0, 32881, "&Add to Bin Window", nullptr},
    {0, 32916, "Open K&oAudio", nullptr},
    {0, 32874, "&Property...", nullptr},
};

const UiMenuItem kLevelMenu[] = {
    {0, 32839, "&Delete level point", nullptr},
    {0, 32840, "Delete &all levelpoints", nullptr},
    {0, 32964, "Set all levelpoints to &0%", nullptr},
};

const UiMenuItem kTransitionMenu[] = {
    {0, 32972, "&Settings", nullptr},
    {0, 32973, "&Render", nullptr},
    {0, 32996, "&Copy transition", nullptr},
    {0, 32988, "&Delete transition", nullptr},
};

const UiMenuItem kTimelineMenu[] = {
    {0, 32779, "&Play", nullptr},
    {0, 32784, "&Top frame", nullptr},
    {0, 32785, "Pre&vious clip", nullptr},
    {0, 32787, "&Next clip", nullptr},
    {0, 32786, "&End frame", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, ui::ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
    {0, 32780, "&Delete\tDel", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32877, "&Separate\tCtrl+D", nullptr},
    {0, 32830, "Set &In Point\tCtrl+I", nullptr},
    {0, 32831, "Set &Out Point\tCtrl+O", nullptr},
    {0, 32900, "Tri&m clip...\tCtrl+T", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32882, "&Add to bin window", nullptr},
    {0, 32917, "Open KoVideo(&X)", nullptr},
    {0, 32923, "Create AVI file(&Q)...", nullptr},
    {0, 32924, "Create ref. AVI file(&Z)...", nullptr},
    {0, 32873, "&Property...", nullptr},
    {0, 0, nullptr, nullptr},
    {UI_POPUP, 0, "T&ransition", nullptr},
    {0, 33003, "1&/2 sec\tAlt+0", nullptr},
    {0, 32966, "&1 sec\tAlt+1", nullptr},
    {0, 32967, "&2 sec\tAlt+2", nullptr},
    {0, 32968, "&3 sec\tAlt+3", nullptr},
    {0, 32991, "&4 sec", nullptr},
    {0, 32992, "&5 sec", nullptr},
    {0, 33000, "&Default\tCtrl+P", nullptr},
    {0, 32989, "&Start from here\tCtrl+K", nullptr},
    {0, 32990, "&End here\tCtrl+L", nullptr},
    {0, 32997, "Paste transition(&F)\tAlt+S", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "Fade &in", nullptr},
    {0, 33004, "1&/2 sec", nullptr},
    {0, 33005, "&1 sec", nullptr},
    {0, 33006, "&2 sec", nullptr},
    {0, 33007, "&3 sec", nullptr},
    {0, 33008, "&4 sec", nullptr},
    {0, 33009, "&5 sec", nullptr},
    {0, 32981, "&Default\tCtrl+[", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "Fade &out", nullptr},
    {0, 33010, "1&/2 sec", nullptr},
    {0, 33011, "&1 sec", nullptr},
    {0, 33012, "&2 sec", nullptr},
    {0, 33013, "&3 sec", nullptr},
    {0, 33015, "&4 sec", nullptr},
    {0, 33016, "&5 sec", nullptr},
    {0, 32982, "&Default\tCtrl+]", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {0, 32970, "&Title\tAlt+T", nullptr},
    {0, 32994, "Paste title(&H)\tAlt+D", nullptr},
    {0, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Scale", nullptr},
    {0, 32820, "1 Frame(&1)\tCtrl+1", nullptr},
    {0, 32821, "10 Frames(&2)\tCtrl+2", nullptr},
    {0, 32823, "1 Second(&3)\tCtrl+3", nullptr},
    {0, 32971, "2 Seconds(&4)\tCtrl+4", nullptr},
    {0, 32828, "5 Seconds(&5)\tCtrl+5", nullptr},
    {0, 32824, "10 Seconds(&6)\tCtrl+6", nullptr},
    {0, 32829, "15 Seconds(&7)\tCtrl+7", nullptr},
    {0, 32825, "30 Seconds(&8)\tCtrl+8", nullptr},
    {0, 32826, "1 Minute(&9)\tCtrl+9", nullptr},
    {0, 32827, "&Fit Scale\tCtrl+E", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

// The clip entries of the timeline menu, off while the view is busy.
constexpr int kClipEntries[] = {32780, ui::ID_EDIT_CUT, 32877, 32830, 32831, 32900, 32917, 32873, 32923, 32924};

bool DriverCaptures()
{
    const DWORD state = KdvGetDriverState();
    return state >= 256 && state <= 258;
}

void Disable(QMenu& menu, int id)
{
    if (QAction* a = ui::FindMenuAction(&menu, id))
        a->setEnabled(false);
}

} // namespace

ViewEdit::ViewEdit(CMainFrame* frame, CTrelmView* view, CommonMem memory) : frame_(frame), view_(view), memory_(memory)
{
}

bool ViewEdit::Playing() const { return view_->Timeline()->PlayJobRunning(); }

ViewCommandState ViewEdit::State() const
{
    CMltAvi& engine = view_->Timeline()->Sequence();
    ViewCommandState s;
    s.hasClips = engine.IsOpen() != FALSE;
    s.titleEditorOpen = view_->TitleEditorOpen();
    s.syncRecArmed = engine.GetSyncRec() != FALSE;
    s.startEdgeFree = engine.IsCurrentClipEdgeFree(TRUE) != FALSE;
    s.endEdgeFree = engine.IsCurrentClipEdgeFree(FALSE) != FALSE;
    s.driverCaptures = DriverCaptures();
    s.binHasItems = !view_->Bin()->Items().empty();
    s.clipboardFull = !memory_.ClipboardClip().file.empty();
    for (int i = 0; i < kLinkRecordCount && !s.siblingAttached; ++i) {
        const LinkRecord r = memory_.Record(i);
        s.siblingAttached = r.editor == frame_->Hwnd() && r.Attached();
    }
    return s;
}

void ViewEdit::Install(ui::CommandRouter& c)
{
    TimelineWindow* t = view_->Timeline();
    ClipBinWindow* bin = view_->Bin();
    c.On(ui::ID_EDIT_CUT, [this] { Cut(); });
    c.On(32780, [this] { Delete(); });
    c.On(ui::ID_EDIT_PASTE, [this] { Paste(); });
    c.On(32846, [this] { ClearTimeline(); });
    c.On(32876, [this] { ClearBin(); });
    c.On(32877, [this] { Separate(); });
    c.On(32883, [t] { t->SeparateExAudioClip(); });
    c.On(32881, [t] { t->AddExAudioClipToBin(); });
    c.On(32882, [t] { t->AddClipToBin(); });
    c.On(32953, [this] { MainClipsToBin(); });
    c.On(32945, [this] { Arrange(false, -1); });
    c.On(32949, [this] { Arrange(true, -1); });
    c.On(32947, [this, bin] { Arrange(false, bin->ContextIndex()); });
    c.On(32948, [this, bin] { Arrange(true, bin->ContextIndex()); });
    c.On(32900, [this, t] {
        if (!Playing())
            t->TrimClip();
    });
    c.On(32901, [t] { t->TrimExAudioClip(); });
    c.On(32830, [this, t] {
        if (!Playing())
            t->SetInPointHere(QApplication::keyboardModifiers());
    });
    c.On(32831, [this, t] {
        if (!Playing())
            t->SetOutPointHere();
    });
    c.On(32849, [t] { t->SetExAudioInHere(); });
    c.On(32850, [t] { t->SetExAudioOutHere(); });
    c.On(32844, [t] { t->DeleteExAudioClip(); });
    // The level menu acts on what its right click hit.
    c.On(32839, [t] { t->DeleteLevelPoint(t->LevelMenuTrack(), t->LevelMenuEntry(), t->LevelMenuPoint()); });
    c.On(32840, [t] { t->DeleteAllLevelPoints(t->LevelMenuTrack(), t->LevelMenuEntry()); });
    c.On(32964, [t] { t->ZeroAllLevelPoints(t->LevelMenuTrack(), t->LevelMenuEntry()); });
    c.On(32872, [bin] { bin->ShowClipProperties(); });
    c.On(32902, [this] { Jump(); });
    c.On(32858, [bin] { bin->AddClipsFromDialog(); });
    c.On(32980, [this] { ColorClipCommand(); });
    c.On(32984, [bin] {
        bin->SetSmallThumbnails(!bin->SmallThumbnails());
        bin->RecalcLayout(false);
        bin->update();
    });
    c.On(32847, [bin] { bin->RemoveSelectedClip(); });
    c.On(32941, [bin] { bin->DeleteClipFile(); });
    c.On(33018, [bin] { bin->SetStillDuration(); });
    c.On(32918, [bin] { bin->OpenSelectedClip(); });
    c.On(32776, [this] { StartSibling("kovideo"); });
    c.On(32843, [this] { StartSibling("koaudio"); });
    c.On(32899, [this] { view_->Link().CloseAttached(0); });
    for (const ViewCommandRule& rule : ViewCommandRules())
        c.OnUpdate(rule.id, [this, rule](ui::CmdUi& cmd) { cmd.Enable(ViewCommandEnabled(rule, State())); });
    c.OnUpdate(32984, [bin](ui::CmdUi& cmd) { cmd.SetCheck(bin->SmallThumbnails()); });
    // Each scale entry is checked at its value; Fit Scale at any other.
    const auto scaleCheck = [this](ui::CmdUi& cmd) {
        const TimelineGeometry& g = view_->Timeline()->Geometry();
        bool known = false;
        for (const auto& [id, step] : kScaleSteps) {
            const auto frames = static_cast<DWORD>(step > 0 ? step : -step * g.FramesPerSecond());
            known = known || frames == g.FramesPerCell();
            if (id == cmd.id)
                cmd.SetCheck(frames == g.FramesPerCell());
        }
        if (cmd.id == 32827)
            cmd.SetCheck(!known);
    };
    c.OnUpdateRange(32820, 32829, scaleCheck);
    c.OnUpdate(32971, scaleCheck);
}

bool ViewEdit::Ask(const char* question) const
{
    return MessageBox(frame_->Hwnd(), question, "KoEdit", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void ViewEdit::Cut()
{
    if (Playing() || !view_->Project().CopyClip())
        return;
    view_->Timeline()->CutSelected();
}

void ViewEdit::Delete()
{
    if (!Playing())
        view_->Timeline()->CutSelected();
}

void ViewEdit::Paste()
{
    if (Playing())
        return;
    const LinkHeaderClip clip = memory_.ClipboardClip();
    if (!clip.file.empty())
        view_->Timeline()->DropClip(clip.file, clip.in, clip.out, nullptr);
}

void ViewEdit::ClearTimeline()
{
    if (Playing() || !Ask(kClearTimelineQuestion))
        return;
    TimelineWindow* t = view_->Timeline();
    t->StopPlayback(true);
    view_->Project().SaveUndo();
    t->ClearTimeline();
    view_->Link().CloseAttached(1);
    view_->Project().Document().SetModifiedFlag();
    view_->update();
    KdvSetInputChannel(KdvGetInputChannel());
}

void ViewEdit::ClearBin()
{
    if (!Ask(kClearBinQuestion))
        return;
    view_->Bin()->RemoveAllClips();
    view_->Link().CloseAttached(kClipBin);
    view_->Bin()->update();
}

void ViewEdit::Separate()
{
    TimelineWindow* t = view_->Timeline();
    if (view_->TitleEditorOpen() || t->Sequence().GetSyncRec() || !t->CanSeparate() || Playing())
        return;
    t->SeparateClip();
}

void ViewEdit::MainClipsToBin()
{
    TimelineWindow* t = view_->Timeline();
    t->StopPlayback(true);
    CMltAvi& engine = t->Sequence();
    for (LONG i = 0; i < static_cast<LONG>(engine.GetMainCount()); ++i) {
        std::string path;
        DWORD in = 0, out = 0;
        if (engine.GetMainEntryInfo(i, &path, &in, &out))
            AddTimelineClipToBin(*view_->Bin(), path, static_cast<LONG>(in), static_cast<LONG>(out));
        if (EscapeStopsAddingClips(frame_->Hwnd()))
            break;
    }
    if (engine.IsOpen())
        engine.GoToFrame(engine.GetCurrentFrame());
    else
        KdvSetInputChannel(KdvGetInputChannel());
}

void ViewEdit::Arrange(bool behind, int onlyItem)
{
    if (Playing())
        return;
    TimelineWindow* t = view_->Timeline();
    t->StopPlayback(true);
    view_->Project().SaveUndo();
    const LONG here = t->MainEntryAtPosition();
    const LONG first = here < 0 ? 0 : here + (behind ? 1 : 0);
    LONG next = first;
    const auto& items = view_->Bin()->Items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const BinItem& item = *items[i];
        if ((onlyItem >= 0 && i != onlyItem) ||
            (item.kind != kClipKindAvi && item.kind != kClipKindStill && item.kind != kClipKindColor))
            continue;
        if (t->AddClipToMainTrack(next, item.path, item.in, item.out))
            ++next;
    }
    if (next == first) {
        view_->Project().DropLastUndo();
        return;
    }
    t->AfterArrange(first);
}

void ViewEdit::ColorClipCommand()
{
    ColorClipSettings settings;
    settings.count = static_cast<int>(GetPrivateProfileInt("Config", "ColorClip_Size", 1, kEditorProfile));
    settings.direction = static_cast<int>(GetPrivateProfileInt("Config", "ColorClip_Direction", 0, kEditorProfile));
    for (int i = 0; i < 4; ++i)
        settings.colors[i] = static_cast<COLORREF>(
            GetPrivateProfileInt("Config", ("ColorClip_UsedColor" + std::to_string(i)).c_str(), 0xFFFFFF, kEditorProfile));
    LONG duration = static_cast<LONG>(view_->Project().Defaults().values.stillImageDuration);
    if (!RunColorClipDialog(view_, settings, duration))
        return;
    view_->Bin()->AddColorClip(settings, duration, false);
    const auto write = [](const std::string& key, long value) {
        WritePrivateProfileString("Config", key.c_str(), std::to_string(value).c_str(), kEditorProfile);
    };
    write("ColorClip_Size", settings.count);
    write("ColorClip_Direction", settings.direction);
    for (int i = 0; i < 4; ++i)
        write("ColorClip_UsedColor" + std::to_string(i), static_cast<long>(settings.colors[i]));
}

void ViewEdit::StartSibling(const char* program)
{
    if (OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)))
        return;
    view_->ReleaseBoard();
    view_->Link().StartWithoutJob(program);
}

void ViewEdit::Jump()
{
    CMltAvi& engine = view_->Timeline()->Sequence();
    if (!engine.IsOpen())
        return;
    JumpDialog dialog(frame_, GetVideoFlags());
    dialog.currentFrame = engine.GetCurrentFrame();
    dialog.maximumFrame = engine.GetFrameCount() - 1;
    if (dialog.DoModal() == IDOK)
        view_->Timeline()->JumpToFrame(dialog.currentFrame);
}

std::unique_ptr<QMenu> ViewEdit::ContextMenuAt(QPoint viewPoint)
{
    ClipBinWindow* bin = view_->Bin();
    if (bin->geometry().contains(viewPoint)) {
        const QPoint p = bin->mapFrom(view_, viewPoint);
        return bin->SelectAt(p) ? BinMenu(bin->ContextIndex()) : nullptr;
    }
    TimelineWindow* t = view_->Timeline();
    if (t->geometry().contains(viewPoint))
        return TimelineMenu(t->mapFrom(view_, viewPoint));
    return nullptr;
}

void ViewEdit::EndContextMenu()
{
    view_->Bin()->ClearSelection();
    view_->Timeline()->ClearSelection();
    view_->Timeline()->SetExAudioMenuEntry(0, -1);
    view_->Timeline()->ShowMenuTarget(QRect());
}

std::unique_ptr<QMenu> ViewEdit::BinMenu(int item)
{
    std::unique_ptr<QMenu> menu(ui::BuildMenu(kBinMenu, static_cast<int>(std::size(kBinMenu)), nullptr));
    const int kind = view_->Bin()->Items()[item]->kind;
    const BinMenuShape shape = BinMenuFor(kind, DriverCaptures() || KdvIsSyncRec());
    ui::UpdateMenu(menu.get(), frame_->Commands());
    QAction* open = ui::FindMenuAction(menu.get(), 32918);
    if (!shape.openText) {
        menu->removeAction(open);
    } else {
        open->setText(QString::fromUtf8(shape.openText));
        if (shape.stillDuration) {
            QAction* duration = new QAction("&Set still picture time", menu.get());
            duration->setData(33018);
            menu->insertAction(menu->actions().value(1), duration);
        }
    }
    for (int id : shape.grayed)
        Disable(*menu, id);
    return menu;
}

std::unique_ptr<QMenu> ViewEdit::TimelineMenu(QPoint p)
{
    TimelineWindow* t = view_->Timeline();
    const TimelineGeometry& g = t->Geometry();
    CMltAvi& engine = t->Sequence();
    const LONG frame = static_cast<LONG>(g.XToFrame(p.x()));
    if (t->HitLevelForMenu(p)) {
        std::unique_ptr<QMenu> menu(ui::BuildMenu(kLevelMenu, static_cast<int>(std::size(kLevelMenu)), nullptr));
        ui::UpdateMenu(menu.get(), frame_->Commands());
        if (t->LevelMenuPoint() == -1) // the line itself: no point chosen
            Disable(*menu, 32839);
        return menu;
    }
    for (int row = 0; row < 2; ++row) {
        LONG entry = -1;
        if (!g.HitBand(kTrackExAudio1 + row).Contains(p.y()) || !engine.IsOpen() ||
            !engine.GetExAudioClipAt(row, frame, nullptr, &entry, nullptr, nullptr))
            continue;
        t->SetExAudioMenuEntry(row, entry);
        std::unique_ptr<QMenu> menu(
            ui::BuildMenu(kExAudioMenu, static_cast<int>(std::size(kExAudioMenu)), nullptr));
        ui::UpdateMenu(menu.get(), frame_->Commands());
        return menu;
    }
    if (t->HitTransitionForMenu(p)) {
        std::unique_ptr<QMenu> menu(
            ui::BuildMenu(kTransitionMenu, static_cast<int>(std::size(kTransitionMenu)), nullptr));
        ui::UpdateMenu(menu.get(), frame_->Commands());
        return menu;
    }
    // The entry under the point becomes the clip commands' target.
    LONG entry = -1;
    if (engine.IsOpen() && g.HitBand(kTrackInsertAV).Contains(p.y()) &&
        engine.GetInsertClipAt(frame, nullptr, &entry, nullptr, nullptr))
        t->SelectEntry(kTrackInsertAV, entry);
    else if (engine.IsOpen() && g.HitBand(kTrackMainAV).Contains(p.y()) &&
             engine.GetMainClipAt(frame, nullptr, &entry, nullptr, nullptr, TRUE))
        t->SelectEntry(kTrackMainAV, entry);
    else
        t->ClearSelection();
    std::unique_ptr<QMenu> menu(ui::BuildMenu(kTimelineMenu, static_cast<int>(std::size(kTimelineMenu)), nullptr));
    ui::UpdateMenu(menu.get(), frame_->Commands());
    const bool busy = view_->Port() && view_->Port()->Busy();
    if (busy) {
        for (int id : kClipEntries)
            Disable(*menu, id);
        Disable(*menu, ui::ID_EDIT_PASTE);
    }
    if (!engine.IsOpen())
        for (int id : {32779, 32784, 32785, 32787, 32786, 32882})
            Disable(*menu, id);
    const int kind = t->MenuClipKind();
    if (kind == kClipKindStill || kind == kClipKindColor)
        for (int id : {32923, 32924, 32873})
            Disable(*menu, id);
    if (kind == kClipKindStill)
        Disable(*menu, 32917);
    else if (kind == kClipKindColor)
        if (QAction* a = ui::FindMenuAction(menu.get(), 32917))
            a->setText("Set color clip setting(&X)");
    return menu;
}

} // namespace koedit
