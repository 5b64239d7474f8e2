/*
 * Asks for a save path, starting from a dialog item's text, and puts the choice back there.
 */
#include "platform/ui/browse.h"

#include <vector>

namespace ui {

void BrowseSaveName(Dialog& dialog, int id, const std::string& filter, const std::string& defaultExt)
{
    FileDialogRequest request;
    request.open = false;
    request.filter = filter;
    request.defaultExt = defaultExt;
    request.fileName = dialog.ItemText(id).toStdString();
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    std::vector<std::string> chosen;
    // Cancelling leaves the item's text as it was.
    if (FileDialog(request, chosen) == IDOK && !chosen.empty())
        dialog.SetItemText(id, QString::fromStdString(chosen.front()));
}

} // namespace ui
