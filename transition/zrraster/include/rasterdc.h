// The drawing surface a raster body's draw callback receives: a 1-bit
// bitmap, cleared to black, on which shapes and text are drawn in white.
// Text goes through FreeType with fonts found by face name through
// fontconfig; characters the face lacks come from the best font that has
// them, so Japanese text renders whatever Latin face is asked for.
#pragma once

#include <stdint.h>

#ifndef ZRRASTER_API
#define ZRRASTER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A 1-bit bitmap: lines top to bottom, rowBytes apart; within a byte the
// most significant bit is the leftmost pixel; set bits are white. The
// surface borrows the caller's bits.
typedef struct RasterDC {
    uint8_t *bits;
    int32_t rowBytes;
    int32_t width;  // pixels per line that may be drawn (at most rowBytes * 8)
    int32_t height; // lines
} RasterDC;

typedef struct RasterFont RasterFont;

// height as in a LOGFONT: negative is the character (em) height in pixels,
// positive the cell height (ascent plus descent); 0 is refused. weight 0 or
// 400 is normal, 700 bold; a leading "@" on the face name (vertical faces)
// is ignored. NULL when no font can be found or height is 0. A font is used
// by one thread at a time; different fonts may be used on different threads.
ZRRASTER_API RasterFont *RasterFontCreate(const char *faceName, int32_t height, int32_t weight, int32_t italic);
ZRRASTER_API void RasterFontDestroy(RasterFont *font);

// Advance width and cell height of a UTF-8 line in pixels; 0 when font or
// text is NULL.
ZRRASTER_API int32_t RasterTextExtent(RasterFont *font, const char *utf8, int32_t *width, int32_t *height);

// Draws a UTF-8 line in white with the top of its cell at y and its pen
// starting at x; clipped to the surface.
ZRRASTER_API void RasterTextOut(const RasterDC *dc, RasterFont *font, int32_t x, int32_t y, const char *utf8);

// Sets [left, right) x [top, bottom) to white, clipped to the surface.
ZRRASTER_API void RasterFillRect(const RasterDC *dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

#ifdef __cplusplus
}
#endif
