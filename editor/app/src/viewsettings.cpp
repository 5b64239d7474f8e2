/*
 * Registers handlers that store and reset the preview's split point, switch the thumbnail size and
 * clear temporary files. The handlers hold a bare pointer to the view, so the view must live as
 * long as the router can call them. The split point passes through the Config section of the
 * editor profile, where the save command writes it and the reset command reads it.
 */
#include "viewsettings.h"

#include "koedit/commandids.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "media/tempfile.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/ui/commands.h"
#include "trelmview.h"

#include <string>
#include <vector>

namespace koedit {

namespace {

void WriteConfigInt(const char* key, int value)
{
    WritePrivateProfileString("Config", key, std::to_string(value).c_str(), kEditorProfile);
}

// The split point the user stored (Q), by default where the view starts.
QPoint PrivateSplitPoint(bool pal)
{
    // Each coordinate falls back on its own: a missing X gives 363, a missing Y gives 291 for PAL
    // and 243 otherwise.
    return QPoint(static_cast<int>(GetPrivateProfileInt("Config", "PrivateSplitPointX", 363, kEditorProfile)),
                  static_cast<int>(GetPrivateProfileInt("Config", "PrivateSplitPointY", pal ? 291 : 243,
                                                        kEditorProfile)));
}

bool HasTemporaryFiles(CMltAvi& engine)
{
    std::vector<std::string> files;
    engine.ListGeneratedClipFiles(files);
    return !files.empty();
}

void SmallTimelineThumbnails(CTrelmView& view)
{
    TimelineWindow* t = view.Timeline();
    // Playback stops before the size flips, and the scroll bar is laid out only once the new
    // geometry is in force.
    t->StopPlayback(true);
    t->SetSmallDisplay(!t->Geometry().SmallDisplay());
    t->RelayoutTrackScrollBar();
    if (t->Sequence().IsOpen())
        t->Refresh(0, static_cast<LONG>(t->Geometry().FirstFrame()));
}

} // namespace

void RouteViewSettings(ui::CommandRouter& c, CTrelmView& view)
{
    CTrelmView* v = &view;
    c.On(ID_PREVIEW_SAVE_SPLIT, [v] {
        WriteConfigInt("PrivateSplitPointX", v->SplitPoint().x());
        WriteConfigInt("PrivateSplitPointY", v->SplitPoint().y());
    });
    // Goes back to the last saved point; the built-in one appears only where nothing was saved.
    c.On(ID_PREVIEW_RESET_SPLIT, [v] {
        v->SetSplitPoint(PrivateSplitPoint(v->Pal()));
        v->repaint();
    });
    c.On(ID_SETTINGS_SMALL_TIMELINE_THUMBNAILS, [v] { SmallTimelineThumbnails(*v); });
    c.OnUpdate(ID_SETTINGS_SMALL_TIMELINE_THUMBNAILS,
               [v](ui::CmdUi& cmd) { cmd.SetCheck(v->Timeline()->Geometry().SmallDisplay()); });
    // Any answer but Yes leaves the files alone. Playback stops before the engine deletes them,
    // and the redraw comes last so that it shows the tracks after the deletion.
    c.On(ID_EDIT_CLEAR_TEMP_FILES, [v] {
        if (MessageBox(v->Timeline()->Hwnd(), kClearTempFilesQuestion, "KoEdit", MB_YESNO | MB_ICONEXCLAMATION) !=
            IDYES)
            return;
        TimelineWindow* t = v->Timeline();
        t->StopPlayback(true);
        t->Sequence().DeleteGeneratedClipFiles();
        t->RedrawAll();
    });
    c.OnUpdate(ID_EDIT_CLEAR_TEMP_FILES,
               [v](ui::CmdUi& cmd) { cmd.Enable(HasTemporaryFiles(v->Timeline()->Sequence())); });
    c.On(ID_EDIT_CLEAR_UNUSED_TEMP_FILES, [] { DeleteStaleTempFiles("tmp"); });
}

} // namespace koedit
