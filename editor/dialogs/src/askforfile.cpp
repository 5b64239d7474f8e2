/*
 * Asks for a file and remembers the folder between calls under the caller's key in the "Config"
 * section. The stored folder is read first so the dialog opens there; afterwards the picked file's
 * folder is written back on OK, or the working directory otherwise. An empty result means that
 * nothing was chosen.
 */
#include "koedit/askforfile.h"

#include "koedit/editorprofile.h"
#include "platform/dialogs.h"
#include "platform/profile.h"

#include <unistd.h>

#include <vector>

namespace koedit {

namespace {

std::string ConfigString(const char* key)
{
    char value[1024] = {};
    GetPrivateProfileString("Config", key, "", value, sizeof value, kEditorProfile);
    return value;
}

std::string CurrentFolder()
{
    char folder[4096] = {};
    return getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

} // namespace

std::string AskForFile(HWND owner, bool open, const char* key, const char* filter, const char* ext, DWORD flags,
                       const char* title)
{
    FileDialogRequest request;
    request.owner = owner;
    request.open = open;
    request.title = title;
    request.filter = filter;
    request.defaultExt = ext;
    request.folder = ConfigString(key);
    request.flags = flags;
    std::vector<std::string> chosen;
    const bool ok = FileDialog(request, chosen) == IDOK && !chosen.empty();
    if (ok) {
        // The first chosen path alone decides the folder: /a/b/c.avi stores /a/b.
        const std::string folder = chosen.front().substr(0, chosen.front().rfind('/'));
        WritePrivateProfileString("Config", key, folder.c_str(), kEditorProfile);
    } else if (const std::string here = CurrentFolder(); !here.empty()) {
        WritePrivateProfileString("Config", key, here.c_str(), kEditorProfile);
    }
    return ok ? chosen.front() : std::string();
}

} // namespace koedit
