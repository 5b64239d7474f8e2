// stillcodec: the JPEG still codec the applications load by name for their
// thumbnails, over libjpeg-turbo. Pictures travel row by row through the
// caller's callbacks, never as one buffer the codec would own.
//
// Arguments of JpegEncode, in order: writer, row reader, width, height, the
// source rectangle's x, y, width and height, components (3: B, G, R bytes),
// options (33: baseline JPEG with 4:2:0 chroma), scale, three reserved
// values (0) and the callbacks' context. The scale sets the compression:
// JPEG quality = round(100 * scale / (scale + 31)), clamped to 1-100, so
// scale 31 is quality 50 and the largest scale the programs pass, 281, is 90.
//
// JpegDecode(0, reader, -, size, context) reads the stream's width and
// height into size; JpegDecode(1, reader, row writer, -, context) decodes
// and delivers the picture's rows top-down as B, G, R bytes. Both read the
// whole stream through the reader first, and both refuse a header claiming
// more than kStillMaxPixels before anything is made for it: the stream's
// bytes alone never decide how much memory a caller is asked for.
//
// Every call returns 0 on success and a StillCodecResult otherwise.
#pragma once

#include "platform/wintypes.h"

extern "C" {

enum StillCodecResult : int {
    STILL_OK = 0,
    STILL_BAD_ARGUMENT = 1, // a null callback, a rectangle outside the picture, unknown options
    STILL_WRITE_FAILED = 2, // the writer took fewer bytes than offered
    STILL_BAD_STREAM = 3,   // not a JPEG stream the decoder reads
    STILL_NO_MEMORY = 4,
    STILL_CODEC_ERROR = 5, // libjpeg-turbo refused the picture
};

inline constexpr int kStillComponentsBgr = 3;
// The largest picture the codec decodes (4096 x 4096, 48 MB of B, G, R):
// well above any thumbnail or DV frame.
inline constexpr LONG kStillMaxPixels = 4096 * 4096;
inline constexpr int kStillOptionsBaseline420 = 33;

struct StillSize {
    LONG width;
    LONG height;
};

// Takes length bytes; returns the number taken (0 when it cannot).
using StillWriter = int (*)(const BYTE* data, int length, void* context);
// Copies count rows of width pixels of the top-down picture, from row y and
// column x, into destination, one row every stride bytes; returns 0.
using StillRowReader = int (*)(BYTE* destination, int stride, int x, int y, int width, int count, void* context);
// Copies up to length further bytes of the stream; returns the number copied,
// 0 at the end.
using StillByteReader = int (*)(BYTE* destination, int length, void* context);
// Receives count decoded rows of width pixels for rows y... of the top-down
// picture, one row every stride bytes of source; returns 0.
using StillRowWriter = int (*)(const BYTE* source, int stride, int x, int y, int width, int count, void* context);

int JpegEncode(StillWriter writer, StillRowReader reader, int width, int height, int x, int y, int cx, int cy,
               int components, int options, int scale, int reserved1, int reserved2, int reserved3, void* context);

int JpegDecode(int mode, StillByteReader reader, StillRowWriter writer, StillSize* size, void* context);

} // extern "C"

// The quality libjpeg-turbo gets for a scale value.
int StillQualityOfScale(int scale);
