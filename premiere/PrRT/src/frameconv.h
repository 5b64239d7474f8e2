// Pictures to and from DV frames through the realtime codec.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

struct RtGeometry;
struct RtOutsideEntries;

// The description the DV clips decode with: the codec's extended form with
// the option word 0xC4000000, the frame's size, YUY2; built anew whenever a
// cut list is built.
BITMAPINFOHEADER DecodeDescriptionFor(const RtGeometry& geometry);
// Encodes a YUY2 picture of the frame's size into a DV frame of the DV
// format (2: DVCPRO); FALSE without the codec or on its failure.
BOOL EncodeStillDv(const RtOutsideEntries& codec, const RtGeometry& geometry, const BYTE* picture, int dvFormat,
                   BYTE* dvFrame);
// Decodes a DV frame into a YUY2 picture of the frame's size.
BOOL DecodeDv(const RtOutsideEntries& codec, const BITMAPINFOHEADER& options, const BYTE* dvFrame, BYTE* picture);
