// The main frame's About box (ui::ID_APP_ABOUT command) and the end of the user's session.
#include "kovacore/kovaapi.h"
#include "kovideo/abouttexts.h"
#include "mainframe.h"
#include "platform/fs.h"
#include "platform/ui/commandids.h"
#include "settings.h"
#include "suite/aboutbox.h"
#include "videoview.h"

#include <QApplication>

#include <filesystem>
#include <unistd.h>

namespace kovideo {

void CMainFrame::ShowAbout()
{
    // The capture folder, or the current one when none is set.
    std::string folder = ConfigText("OpenDir", "");
    std::error_code ec;
    if (folder.empty())
        folder = std::filesystem::current_path(ec).string();
    std::optional<unsigned long long> free;
    if (std::filesystem::is_directory(folder, ec))
        free = GetDiskFreeBytes(folder);
    const unsigned long long memory =
        static_cast<unsigned long long>(sysconf(_SC_PHYS_PAGES)) * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    const bool pal = KdvGetAdjustment(257) == 1;
    const AboutTexts texts = MakeAboutTexts(memory, free, folder, {pal, !pal && KdvGetAdjustment(260) == 1});
    const auto about = koedit::MakeAboutBox(this, {"KoVideo  DV Capture", 400, 1074, 1072, 1073});
    about->SetItemText(1074, QString::fromStdString(texts.memory));
    about->SetItemText(1072, QString::fromStdString(texts.disk));
    about->SetItemText(1073, QString::fromStdString(texts.captureTime));
    about->DoModal();
}

void CMainFrame::EndSession()
{
    // The session's end question agrees: a held mouse is let go and the
    // view stops; then the view ends as at a close.
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && isAncestorOf(grabber))
        grabber->releaseMouse();
    if (!view_)
        return;
    view_->OnStop();
    view_->Shutdown();
}

} // namespace kovideo
