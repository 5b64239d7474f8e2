// The About box's three values, computed without a display.
#pragma once

#include "suite/timecodetext.h"

#include <optional>
#include <string>

namespace kovideo {

struct AboutTexts {
    std::string memory, disk, captureTime;
};

// totalMemory and freeDisk in bytes; no freeDisk: the folder's free space
// could not be read. The capture time is that of the DV frames that fit.
AboutTexts MakeAboutTexts(unsigned long long totalMemory, std::optional<unsigned long long> freeDisk,
                          const std::string& folder, koedit::VideoFlags flags);

} // namespace kovideo
