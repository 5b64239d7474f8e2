// The timeline's colours: the window frame's system colours and each kind
// of entry box (body, light edge, dark edge).
#pragma once

#include "platform/wintypes.h"

#include <QColor>

namespace koedit {

inline const QColor kBtnFace(192, 192, 192);
inline const QColor kBtnShadow(128, 128, 128);
inline const QColor kBtnHighlight(255, 255, 255);

struct EntryColors {
    QColor body, light, dark;
};

inline const EntryColors kRenderedEffectColors{{0, 0, 120}, {210, 210, 255}, {0, 0, 60}};
inline const EntryColors kUnrenderedEffectColors{{192, 0, 0}, {255, 210, 210}, {60, 0, 0}};

// A clip's box by its audio rate, or by its kind when it is generated.
inline EntryColors ClipColors(WORD rate, bool generated, bool still)
{
    if (generated)
        return still ? EntryColors{{189, 139, 243}, {242, 232, 253}, {70, 14, 133}}
                     : EntryColors{{190, 225, 142}, {241, 249, 232}, {70, 102, 28}};
    if (rate == 44100)
        return {{96, 223, 182}, {191, 242, 225}, {16, 80, 60}};
    if (rate == 48000)
        return {{139, 163, 243}, {234, 238, 253}, {10, 30, 99}};
    return {{208, 208, 111}, {234, 234, 187}, {102, 102, 32}};
}

} // namespace koedit
