/*
 * Asks the user for the target file, then hands the whole conversion, callbacks included, to
 * MpgcoreConvert and returns its result unchanged.
 */
#include "mpgout.h"

#include "platform/dialogs.h"

int ConvertTimeline2Mpeg1(HWND parent, BOOL pal, DWORD frameCount, DWORD frameBytes, DWORD audioRate,
                          MpgoutVideoCallback video, MpgoutAudioCallback audio)
{
    FileDialogRequest request;
    request.owner = parent;
    request.open = false;
    request.title = "Save MPEG file";
    request.filter = "MPEG File (*.mpg)|*.mpg||";
    request.defaultExt = "mpg";
    request.fileName = "Untitled.mpg";
    request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    std::vector<std::string> chosen;
    // An OK with an empty list counts as a cancel, so front() below has an element.
    if (FileDialog(request, chosen) != IDOK || chosen.empty())
        return kMpgoutCancelled;
    return MpgcoreConvert(chosen.front().c_str(), pal, frameCount, frameBytes, audioRate, video, audio);
}
