// The kind of a clip file by its extension: the one rule that the project
// file, the clip bin, the timeline and file drops share.
#pragma once

#include <string>

namespace koedit {

enum ClipKind : int {
    kClipKindAvi = 0,
    kClipKindWave = 1,
    kClipKindStill = 2,
    kClipKindColor = 3,
    kClipKindTitle = 4,
    kClipKindMpeg = 5,
};

// A name matches an extension when it is longer than the extension with
// its dot and ends in both (case ignored); no match is an AVI clip.
ClipKind ClipKindOfPath(const std::string& path);

} // namespace koedit
