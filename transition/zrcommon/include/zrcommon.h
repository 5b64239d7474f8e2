// zrcommon: the transition engine's common bitmap library.
//
// MyBmp bitmaps and power maps, compose and borders, area-exact mapping and
// power-map shapes. Every block the library hands out comes from MemoryAlloc and
// goes back through MemoryFree (also when freed through MyBmpFree).
//
// Weights and opacities are fixed point with 4096 = 1.0; rectangles of
// MyBmpPowerRect and MyBmpOverlay are 16.16 fixed point pixels. Operations that
// can work on one field take (fieldMode, parity): with fieldMode 2 only lines y
// with (y & 1) == parity are touched, with any other value every line.
//
// All functions except gprintf are reentrant: two threads may work on different
// bitmaps, or on the two fields of one bitmap, at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fourcc.h"
#include "platform/wintypes.h"

#define ZRCOMMON_API __attribute__((visibility("default")))

// The bitmap header. Headers cross only between our modules in memory, so the
// pointers are native; a header made by MyBmpAlloc is followed by its pixels in
// the same block.
struct MyBmp {
    std::int32_t width;        // pixels
    std::int32_t height;       // lines
    std::int32_t stride;       // bytes from one line to the next
    std::int32_t bitsPerPixel; // 8, 16, 24 or 32
    std::uint8_t *pixels;      // first byte of line 0; lines run top to bottom
    void *extra;               // MemoryAlloc block owned by the bitmap, or NULL
    std::uint32_t fourcc;      // pixel format, four characters little-endian
    std::int32_t fieldMode;    // 0 progressive; non-zero: interlaced frame (fields apart)
};

constexpr DWORD FOURCC_RGBQ = MakeFourCC('R', 'G', 'B', 'Q'); // 32: B, G, R, x
constexpr DWORD FOURCC_150Q = MakeFourCC('1', '5', '0', 'Q'); // 32: as RGBQ
constexpr DWORD FOURCC_SFRQ = MakeFourCC('S', 'F', 'R', 'Q'); // 32: as RGBQ
constexpr DWORD FOURCC_RSTC = MakeFourCC('R', 'S', 'T', 'C'); // 32: element colour map B, G, R, -
constexpr DWORD FOURCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2'); // 16: Y0 U Y1 V per pair
constexpr DWORD FOURCC_PWRW = MakeFourCC('P', 'W', 'R', 'W'); // 16: power map, weights 0..4096
constexpr DWORD FOURCC_RGBT = MakeFourCC('R', 'G', 'B', 'T'); // 24: B, G, R
constexpr DWORD FOURCC_150T = MakeFourCC('1', '5', '0', 'T'); // 24: B, G, R
constexpr DWORD FOURCC_RGB8 = MakeFourCC('R', 'G', 'B', '8'); // 8: palette index

constexpr int MYBMP_POWER_FULL = 4096; // a whole weight

// mbpRect flags.
constexpr DWORD MBP_RECT_FRAMED = 0x100;  // framed mode (edge bands of edgeX, edgeY)
constexpr DWORD MBP_RECT_SOFT = 0x200;    // framed: linear ramp instead of a hard edge
constexpr DWORD MBP_RECT_ROUNDED = 0x8000; // framed: rounded corners

extern "C" {

// Memory: zero-filled blocks; MemoryFree ignores NULL.
ZRCOMMON_API void *MemoryAlloc(std::size_t size);
ZRCOMMON_API void MemoryFree(void *block);

// Bitmaps.
ZRCOMMON_API MyBmp *MyBmpAlloc(int width, int height, int bitsPerPixel, DWORD fourcc, int fieldMode);
// A bitmap whose header takes headerBytes (a MyBmp and the caller's own
// fields after it, zero-filled) before its pixels; freed by MyBmpFree.
ZRCOMMON_API MyBmp *MyBmpAllocWithHeader(std::size_t headerBytes, int width, int height, int bitsPerPixel,
                                         DWORD fourcc, int fieldMode);
ZRCOMMON_API void MyBmpFree(MyBmp *bmp);
ZRCOMMON_API void *MyBmpPointer(const MyBmp *bmp, int x, int y);
ZRCOMMON_API MyBmp *MyBmpCopy(MyBmp *dst, const MyBmp *src);
ZRCOMMON_API void MyBmpBlt(MyBmp *dst, int dx, int dy, int w, int h, const MyBmp *src, int sx, int sy,
                           int fieldMode, int parity);
ZRCOMMON_API void MyBmpBlockDuplicate(MyBmp *bmp, int blockWidth, int blockHeight, int fieldMode, int parity);
ZRCOMMON_API void MyBmpPrintParam(const MyBmp *bmp);

// Power maps ("PWRW"). Rectangles are columns x0..x1-1, lines y0..y1-1, unclipped;
// add and subtract wrap at 16 bits.
ZRCOMMON_API void MyBmpSetPower(MyBmp *map, int x0, int y0, int x1, int y1, WORD value, int fieldMode, int parity);
ZRCOMMON_API void MyBmpPowerClear(MyBmp *map);
ZRCOMMON_API void MyBmpAddPower(MyBmp *map, int x0, int y0, int x1, int y1, WORD delta, int fieldMode, int parity);
ZRCOMMON_API void PowerFillBox(MyBmp *map, int x0, int y0, int x1, int y1, WORD value);
ZRCOMMON_API void PowerAddBox(MyBmp *dst, int dx, int dy, const MyBmp *src, int sx, int sy, int w, int h);
ZRCOMMON_API void PowerSubBox(MyBmp *dst, int dx, int dy, const MyBmp *src, int sx, int sy, int w, int h);
// Adds the coverage of a 16.16 rectangle (clipped to the map).
ZRCOMMON_API void MyBmpPowerRect(MyBmp *map, int x, int y, int w, int h, int fieldMode, int parity);
ZRCOMMON_API void MyBmpPowerDump(const MyBmp *map);

// Blends a title element (YUY2 colour map and its power map, pixel origin
// elementX, elementY on the frame) into a YUY2 frame inside a 16.16 rectangle.
ZRCOMMON_API void MyBmpOverlay(MyBmp *frame, int x, int y, int w, int h, const MyBmp *colour, const MyBmp *power,
                               int elementX, int elementY, int opacity, int fieldMode, int parity);

// Arithmetic: 64-bit intermediate products; d must be non-zero and the quotient fit.
ZRCOMMON_API DWORD muldiv64(DWORD a, DWORD b, DWORD d);
ZRCOMMON_API int imuldiv64(int a, int b, int d);
ZRCOMMON_API DWORD CalcuSqr(DWORD n);

// Debug output (to stderr), each message cut at 99 characters. The debug printf
// is zrdprintf: a plain export named dprintf would take the place of the C
// library's dprintf(fd, ...) in every process that loads us.
ZRCOMMON_API void zrdprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Debug text "on the screen": the same output, with the running line position
// (advanced by 20, restarting at the top) returned.
ZRCOMMON_API int gprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Compose and borders. The destination's fourcc picks the loop ("RGBQ", "150Q",
// "SFRQ": 32-bit; "YUY2": 16-bit; others: nothing). All three images use the
// destination's stride and width; the lines firstLine, firstLine + lineStep, ...
// are processed; weights are read at (powerX + i, powerY + y).
ZRCOMMON_API void MyBmpCompose(const MyBmp *first, const MyBmp *second, MyBmp *dst, const MyBmp *power, int powerX,
                               int powerY, int lineStep, int firstLine);
ZRCOMMON_API void MyBmpComposeBorder(const MyBmp *first, const MyBmp *second, MyBmp *dst, const MyBmp *inner,
                                     const MyBmp *outer, int powerX, int powerY, COLORREF colour, int lineStep,
                                     int firstLine);
ZRCOMMON_API void MyBmpAddBorder(MyBmp *image, const MyBmp *power, COLORREF colour, int lineStep, int firstLine);

// The 32-bit inner loops. A skip is the byte count from the end of one processed
// line to the start of the next (stride * lineStep - width * bytes per pixel).
ZRCOMMON_API void cpuComposeBorderRGBQ(const void *first, const void *second, void *dst, int lineSkip,
                                       const WORD *inner, int innerSkip, const WORD *outer, int outerSkip, int width,
                                       int lines, COLORREF colour);
ZRCOMMON_API void mmxComposeBorderRGBQ(const void *first, const void *second, void *dst, int lineSkip,
                                       const WORD *inner, int innerSkip, const WORD *outer, int outerSkip, int width,
                                       int lines, COLORREF colour);
ZRCOMMON_API void cpuAddBorderRGBQ(void *pixels, int lineSkip, const WORD *power, int powerSkip, int width, int lines,
                                   COLORREF colour);
ZRCOMMON_API void mmxAddBorderRGBQ(void *pixels, int lineSkip, const WORD *power, int powerSkip, int width, int lines,
                                   COLORREF colour);

ZRCOMMON_API int IsMMX(void);
ZRCOMMON_API int GetNumberOfCpu(void);

// Draws the source rectangle into the destination rectangle, area-exact, and
// records the coverage in the destination power map. Coordinates in units of
// 1/unitX, 1/unitY pixel (65536: 16.16).
ZRCOMMON_API void MyBmpMap(MyBmp *dst, MyBmp *dstPower, int dx, int dy, int dw, int dh, const MyBmp *src,
                           const MyBmp *srcPower, int sx, int sy, int sw, int sh, int unitX, int unitY, int fieldMode,
                           int parity);

// The same job with float pixel rectangles and a field-aware source: fieldMode 2
// needs an interlaced source (its fieldMode non-zero) and reads its lines of the
// parity; any other fieldMode needs a progressive source. The first argument is unused.
ZRCOMMON_API void mbMap(void *unused, MyBmp *dst, MyBmp *dstPower, float dx, float dy, float dw, float dh,
                        const MyBmp *src, const MyBmp *srcPower, float sx, float sy, float sw, float sh, int fieldMode,
                        int parity);

// Power-map shapes. Geometry in float pixels; for mbpCircle and mbpRect fieldMode
// is the line step (1 or 2) and the first line is parity; mbpCircle measures a
// line as pixelAspect horizontal pixels (pass cy multiplied by it).
ZRCOMMON_API void mbpCircle(MyBmp *map, float cx, float cy, float radius, float softWidth, int unused,
                            float pixelAspect, int fieldMode, int parity);
ZRCOMMON_API void mbpEllipse(MyBmp *map, int unused1, float cx, float cy, float rx, float ry, int unused2, int unused3,
                             int fieldMode, int parity);
ZRCOMMON_API void mbpClear(MyBmp *map, int fieldMode, int parity);
ZRCOMMON_API void mbpRect(MyBmp *map, DWORD flags, float x, float y, float w, float h, float edgeX, float edgeY,
                          int fieldMode, int parity);

} // extern "C"
