// What the bin's sources share: the system colours it paints with.
#pragma once

#include "platform/wintypes.h"

#include <QColor>

namespace koedit {

inline const QColor kBinFace(192, 192, 192);
inline constexpr COLORREF kBinFaceRef = 0xC0C0C0;
inline const QColor kBinShadow(128, 128, 128);
inline const QColor kBinHighlight(255, 255, 255);

} // namespace koedit
