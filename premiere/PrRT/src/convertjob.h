// The field render pair's conversion job: 32-bit RGB frames of the host
// (B, G, R, A, lines bottom to top) to and from YUY2 pictures (lines top to
// bottom), scaled where the sizes differ, and the YUY2 colours made legal
// for RGB in place. Each field thread converts its own picture lines
// (field f: lines f, f + 2 ...), so the two halves never touch one line.
#pragma once

#include "platform/wintypes.h"

enum RtConvertMode : LONG {
    kConvertToYuy2 = 0,    // RGB32 to YUY2 (equal sizes only)
    kConvertToRgb = 1,     // YUY2 to RGB32: same size, widescreen stretch or area scaling
    kConvertRgbEmulate = 2 // in place on the source picture
};

// The same-size and widescreen routines' arithmetic: the plain code rounds
// the chroma terms, the vector code truncates them.
enum class RtConvertVariant { kPlain, kVector };

struct FrameConvertJob {
    BYTE* source; // written only by the in-place mode
    LONG sourceWidth;
    LONG sourceHeight;
    BYTE* destination;
    LONG destinationWidth;
    LONG destinationHeight;
    LONG mode;
};

struct RtCpuCaps;

// The variant the processor's features select.
RtConvertVariant ConvertVariantFor(const RtCpuCaps& caps);
void ConvertField(const FrameConvertJob& job, int field, RtConvertVariant variant);
