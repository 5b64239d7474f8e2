#include "editorapp.h"

#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "picio.h"
#include "platform/dialogs.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/recentfiles.h"

namespace koedit {

EditorApp::EditorApp() = default;
EditorApp::~EditorApp() = default;

bool EditorApp::InitInstance()
{
    if (!IMG_Initialize())
        return false;
    imagesStarted_ = true;
    if (!VPOpen(1)) {
        MessageBox(0, "ハードウェアに正しくアクセスできません。\nプログラムを強制終了します。", "KoEdit",
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    deviceOpened_ = true;
    BindEngineToDeviceLibrary();
    SelectDvStandard();
    memory_ = CommonMem(KdvGetCommonMem());
    if (!memory_.Valid())
        return false;
    // Another application is starting or runs an exclusive job. The word
    // names its owner, so one that died holding it does not count.
    if (!OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG)))
        return false;
    lockHeld_ = true;

    recentFiles_ = std::make_unique<ui::RecentFileList>(
        "KoEdit.ini", static_cast<int>(GetPrivateProfileInt("Config", "MRU", 8, "KoEdit.ini")));
    recentFiles_->Load();
    const std::vector<std::string>& args = Arguments();
    frame_ = CreateMainWindow(memory_, args.size() > 1 ? args[1] : std::string());
    frame_->SetRecentFiles(recentFiles_.get());
    return true;
}

int EditorApp::ExitInstance()
{
    frame_.reset();
    // A start that failed before the first paint frees the lock it took.
    if (lockHeld_ && memory_.Valid())
        OwnerWordRelease(memory_.Word(KOVA_START_LOCK_FLAG));
    if (imagesStarted_)
        IMG_Terminate();
    if (deviceOpened_)
        VPClose();
    deviceOpened_ = false;
    return 0;
}

} // namespace koedit
