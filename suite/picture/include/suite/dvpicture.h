// A DV frame decoded into the picture a window paints: 32-bit RGB, rows top
// down, at the picture's own size (the decoder scales the frame to full,
// half or quarter size).
#pragma once

#include "platform/wintypes.h"

#include <QImage>
#include <QSize>

namespace suite {

// Makes picture a 32-bit RGB image of size unless it is one already; false
// when the image cannot be had.
bool FitPicture(QImage& picture, QSize size);
// False when picture is null or the decoder refuses the frame or the size;
// the picture's pixels are then undefined.
bool DecodeDvPicture(const BYTE* frame, QImage& picture);

} // namespace suite
