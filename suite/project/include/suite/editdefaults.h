// The editor's default edit values (section "EditInit" of its profile), the
// list of temporary folders and the default transition, which lives in
// "TrfxDef.dat" in the user's configuration folder: an archive holding one
// transition record, with no class tag and no version.
#pragma once

#include "media/effectparam.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace koedit {

inline constexpr const char* kEditSection = "EditInit";
inline constexpr const char* kDefaultTransitionFile = "TrfxDef.dat";

// Durations in frames, colours as COLORREF, switches 0 or 1; in this order.
struct EditDefaults {
    LONG transitionDuration = 0;
    LONG audioFadeOutFromA = 1;
    LONG audioFadeInToB = 1;
    LONG fadeInDuration = 0;
    LONG fadeInColor = 0;
    LONG audioFadeIn = 1;
    LONG fadeOutDuration = 0;
    LONG fadeOutColor = 0;
    LONG audioFadeOut = 1;
    LONG stillImageDuration = 0;
    LONG titleInDuration = 0;
    LONG titleDuration = 0;
    LONG titleOutDuration = 0;
    bool operator==(const EditDefaults&) const = default;
};

struct EditSettings {
    EditDefaults values;
    std::vector<std::string> tempFolders;
    std::unique_ptr<CEffectParam> transition = std::make_unique<CEffectParam>();

    EditSettings() = default;
    EditSettings(const EditSettings& other) { *this = other; }
    EditSettings& operator=(const EditSettings& other); // a deep copy
};

// The file of the default transition: in the user's configuration folder.
std::string DefaultTransitionPath();

// Reads the profile (fps the frames per second of the board's standard)
// and the default transition; a missing or damaged file gives the
// dissolve set up for the standard.
EditSettings LoadEditDefaults(bool pal);
// Writes the profile and the transition file; a failed write deletes the
// file, so that the next start takes the dissolve. False when it failed.
bool SaveEditDefaults(const EditSettings& settings);

} // namespace koedit
