// ZRSOFTDVX: the realtime playback module's variant of the software DV
// codec, over zrsoftdv. Its entries take the playback module's descriptions:
//
// - a description is a bitmap header; a size field with bit 31 set marks the
//   module's extended form, whose other size bits are the module's decoder
//   option word (passed as it stands; 0xC4000000 and 0x80000000 decode the
//   same here) and whose image-size field is the line pitch in bytes (0:
//   lines follow each other). YUY2 pictures run top to bottom.
// - encoding takes a reference DV frame (or null): the new frame keeps the
//   reference's audio blocks, so a still re-encoded from a played frame
//   still carries that frame's sound.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"



extern "C" {

// Decodes a whole DV frame into picture in the form `output` describes;
// `options` carries the option word (it may be the same description).
// 0 on success, else zrsoftdv's reason code.
int SoftCodecDecodeDV(const BITMAPINFOHEADER* options, const BYTE* frame, const BITMAPINFOHEADER* output,
                      void* picture);
// Encodes picture (described by input; zrsoftdv's DVCPRO header form is
// taken as it stands) into frame; nonzero on success.
int SoftCodecEncodeDV(const BYTE* reference, const BITMAPINFOHEADER* input, const void* picture, BYTE* frame);

} // extern "C"
