/*
 * Fills the text templates for memory, free disk space and remaining capture time, and returns
 * them together as ready strings.
 */
#include "kovideo/abouttexts.h"

#include "kovideo/videotexts.h"

#include <QString>

#include <cstdio>

namespace kovideo {

AboutTexts MakeAboutTexts(unsigned long long totalMemory, std::optional<unsigned long long> freeDisk,
                          const std::string& folder, koedit::VideoFlags flags)
{
    AboutTexts texts;
    texts.memory = QString(VideoText(1009).c_str()).replace("%lu", QString::number(totalMemory / 1024)).toStdString();
    // The number goes in before the folder, so a folder name that itself contains %lu stays as it
    // is. Both sizes are divided by 1024 for display.
    if (freeDisk)
        texts.disk = QString::fromStdString(VideoText(1010))
                         .replace("%lu", QString::number(*freeDisk / 1024))
                         .replace("%s", QString::fromStdString(folder))
                         .toStdString();
    else
        texts.disk = VideoText(1011);
    // An unknown disk size counts as 0 here, so the capture time line is still filled in.
    const LONG frames = koedit::CaptureFramesThatFit(freeDisk.value_or(0), flags.pal);
    char text[96];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]",
                  koedit::TimecodeText(static_cast<DWORD>(frames), flags).c_str(), static_cast<long>(frames));
    texts.captureTime = text;
    return texts;
}

} // namespace kovideo
