#include "binhost.h"

#include "koedit/clipkind.h"
#include "koedit/colorclipdialog.h"
#include "koedit/jumpdialogs.h"
#include "trelmview.h"
#include "viewexports.h"

namespace koedit {

void ViewBinHost::StopPlayback()
{
    if (EditorPort* port = view_->Port(); port && port->TimelinePlaying())
        port->StopPlayback();
}

SiblingLink* ViewBinHost::Link() { return &view_->Link(); }

bool ViewBinHost::BoardWaitRunning() const { return view_->BoardWaitRunning(); }

bool ViewBinHost::Wide() const { return view_->Wide(); }

void ViewBinHost::ReleaseBoard() { view_->ReleaseBoard(); }

bool ViewBinHost::EditColorClip(ColorClipSettings& settings, LONG& duration)
{
    ColorClipDialog dialog(view_, GetVideoFlags());
    dialog.settings = settings;
    dialog.duration = duration;
    if (dialog.DoModal() != IDOK)
        return false;
    settings = dialog.settings;
    duration = dialog.duration;
    return true;
}

bool ViewBinHost::EditDuration(LONG& frames)
{
    DurationDialog dialog(view_, GetVideoFlags());
    dialog.duration = frames;
    if (dialog.DoModal() != IDOK)
        return false;
    frames = dialog.duration;
    return true;
}

std::string ViewBinHost::SaveClipAs(const std::string& path, LONG in, LONG out, bool reference)
{
    return view_->Exports().SaveClipAs(path, in, out, reference);
}

void AddTimelineClipToBin(ClipBinWindow& bin, const std::string& path, LONG in, LONG out)
{
    ColorClipSettings settings;
    if (ClipKindOfPath(path) == kClipKindColor && ParseColorClipName(path, settings))
        bin.AddColorClip(settings, out - in + 1, true);
    else
        bin.AddClip(path, in, out, true);
}

} // namespace koedit
