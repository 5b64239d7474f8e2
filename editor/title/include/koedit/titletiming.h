// A title's timing between the timeline and the title editor: where it
// starts, its in motion, how long it holds, its out motion. The effects'
// parameter blocks are kept with their size; an empty block is none (the
// effect's defaults).
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace koedit {

struct TitleTiming {
    DWORD start = 0;
    DWORD inDuration = 0;
    std::string inEffect;
    std::vector<BYTE> inParams;
    DWORD hold = 0;
    DWORD outDuration = 0;
    std::string outEffect;
    std::vector<BYTE> outParams;

    DWORD Total() const { return inDuration + hold + outDuration; }
    // The start and the lengths of another, its effects left as they are.
    void TakeTimes(const TitleTiming& other)
    {
        start = other.start;
        inDuration = other.inDuration;
        hold = other.hold;
        outDuration = other.outDuration;
    }
};

// The editor's profile, which the title commands and the title editor read
// and write (section "Config", and "EditInit" for the edit defaults).
inline constexpr const char* kEditorProfile = "KoEdit.ini";

} // namespace koedit
