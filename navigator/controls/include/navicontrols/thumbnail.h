// An entry's pictures from a DV frame: the JPEG thumbnail stored in the
// entry and the 80 x 60 drawing copy kept beside it. Safe on any thread.
#pragma once

#include "suite/tapeindex.h"

#include <QImage>

namespace navi {

// Patches the frame's VAUX source control, decodes it to 720 pixels wide,
// encodes the thumbnail with the quality setting's index and makes the
// drawing copy: 1, -1 when decoding or encoding failed, -2 out of memory.
int MakeEntryThumbnail(tapeindex::IndexEntry& entry, BYTE* frame, bool pal, int qualitySetting);

// The 80 x 60 drawing copy of an entry's thumbnail; false when the
// thumbnail cannot be decoded.
bool MakeDisplayBitmap(tapeindex::IndexEntry& entry);
QImage DisplayImage(const tapeindex::DisplayBitmap& display);
// The thumbnail decoded whole, top row first; null when it cannot be.
QImage ThumbnailPicture(const JpegCodec& holder);

} // namespace navi
