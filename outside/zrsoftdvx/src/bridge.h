// The variant's work on zrsoftdv's codec objects, kept apart from the
// exports: the two libraries' entries share their names.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

// The size-field bit of the playback module's extended descriptions.
constexpr DWORD kZrsoftdvxExtended = 0x80000000u;

int DecodeWithZrsoftdv(const BYTE* frame, const BITMAPINFOHEADER* output, void* picture);
int EncodeWithZrsoftdv(const BYTE* reference, const BITMAPINFOHEADER* input, const void* picture, BYTE* frame);
