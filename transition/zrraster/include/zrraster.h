// zrraster: the title raster library.
//
// A raster is a title object's body (its anti-aliased shape with the face's
// colours), an optional edge ring around it and an optional shadow, each a
// RasterElement: a "PWRW" power map (coverage 0..4096) and a 32-bit "RSTC"
// colour map (B, G, R, x) of the same size. Elements are flattened
// (MixRaster), combined (OverlayElement), placed and scaled onto a frame
// (xxLocateElement, ElementLocate, ttLocateElement), turned into YUY2
// colours (ElementTransform) and blended onto a YUY2 frame (ElementOverlay).
//
// Every element and raster returned belongs to the caller and is freed with
// ElementFree or DestroyRaster; no function frees its inputs. Values marked
// 16.16 are pixels * 65536. All functions are reentrant: different elements
// may be worked on by different threads at the same time.
//
// CalcuSqr and imuldiv64 are zrcommon's; they reach every caller of zrraster
// through its public link to zrcommon.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "rasterdc.h"
#include "zrcommon.h"

struct RasterElement {
    std::int32_t x;      // left edge of the maps on the target, pixels
    std::int32_t y;      // top edge
    std::int32_t width;  // size of the body the element belongs to (0: none);
    std::int32_t height; // unchanged when edges and shadows enlarge the maps
    MyBmp *power;        // "PWRW"
    MyBmp *colour;       // "RSTC", "YUY2" after ElementTransform, or NULL
    std::int32_t opacity; // 4096 = opaque
    std::int32_t reserved;
};

struct Raster {
    RasterElement *body;
    RasterElement *edge;   // NULL when the style has none
    RasterElement *shadow; // NULL when the style has none
};

// Draws the shape in white on the black surface at the given scale (surface
// pixels per body pixel); width and height are the scaled drawing size.
typedef void (*RasterDrawFn)(const RasterDC *dc, std::int32_t width, std::int32_t height, std::int32_t scaleX,
                             std::int32_t scaleY, std::intptr_t user);

constexpr std::int32_t RASTER_SHAPE_DRAWING = 1; // drawn by a callback
constexpr std::int32_t RASTER_SHAPE_POWER = 2;   // the caller's power map
// Any other type: a 1-bit bitmap.

struct RasterShape {
    std::int32_t type;
    union {
        struct {
            RasterDrawFn draw;
            std::int32_t width;
            std::int32_t height;
            std::intptr_t user;
        } drawing;
        struct {
            MyBmp *power; // "PWRW"; taken over (freed with the raster, or at once when CreateRaster fails)
            std::int32_t width;
            std::int32_t height;
        } map;
        struct {
            const std::uint8_t *bits; // most significant bit leftmost, set = covered
            std::int32_t rowBytes;
            std::int32_t width;  // bitmap pixels
            std::int32_t height; // bitmap lines
            std::int32_t scale;  // bitmap pixels per body pixel
        } mono;
    };
};

// A fill: gradation 0 is a solid fill of typeOrColour (a COLORREF whose top
// byte goes into the colour map's fourth byte); the solid record is the first
// 8 bytes of this one. Otherwise typeOrColour is the gradation type.
struct GradationStyle {
    std::int32_t gradation;    // 0: solid
    std::int32_t typeOrColour; // 0 linear, 1 radial, 2 mirrored linear, 3 angular
    std::int32_t fitCount;     // >0: the cycle repeats this often over the map
    std::int32_t period;       // pixels per colour stop when fitCount is 0
    std::int32_t stopCount;    // at most 20
    COLORREF stops[20];
    std::int32_t centreX, centreY;       // pixels
    std::int32_t directionX, directionY; // screen coordinates (y down)
    std::int32_t wave;                   // 0 none, 1 cosine, 2 triangle
    std::int32_t wavePeriod;             // pixels
    std::int32_t waveAmplitude;          // pixels
    std::int32_t waveFrequency;          // angular wave frequency (radial)
};

struct EmbossStyle {
    std::int32_t type; // 1: grow the body by the depth before embossing
    std::int32_t depth; // pixels
    std::int32_t strength; // divisor of the flat component
    std::int32_t lightX, lightY, lightZ;
};

struct RasterFace {
    const GradationStyle *fill;  // NULL: colour map left black
    const EmbossStyle *emboss;   // NULL: none
};

struct RasterEdge {
    const GradationStyle *fill;
    std::int32_t size;     // pixels the edge reaches beyond the body
    std::int32_t softness; // pixels of soft fall-off beyond that
};

struct RasterShadow {
    const GradationStyle *fill;
    std::int32_t kind;   // 0 drop shadow, 1 slanted parallel, 2 slanted perspective
    std::int32_t size;
    std::int32_t softness;
    std::int32_t referenceHeight;
    std::int32_t shadowHeight;
    std::int32_t slantOffset; // pixels sideways (kind 1) or vanishing column (kind 2)
    std::int32_t slantLines;  // per this many lines of height (kind 1) or vanishing height (kind 2)
    std::int32_t dx, dy;      // drop shadow offset
};

struct RasterStyle {
    const RasterFace *face;     // NULL: body without colour map
    const RasterEdge *edge;     // NULL: no edge
    const RasterShadow *shadow; // NULL: no shadow
};

// A source rectangle and the destination rectangle it is drawn into (16.16).
struct RasterMapping {
    std::int32_t sx, sy, sw, sh;
    std::int32_t dx, dy, dw, dh;
};

extern "C" {

// Records and life cycle.
ZRRASTER_API RasterElement *ElementAlloc(std::int32_t width, std::int32_t height);
ZRRASTER_API RasterElement *ElementFullAlloc(std::int32_t width, std::int32_t height);
ZRRASTER_API std::int32_t ElementFree(RasterElement *element);
// NULL when the record, the body or a colour map cannot be allocated.
ZRRASTER_API Raster *CreateRaster(const RasterShape *shape, const RasterStyle *style);
ZRRASTER_API void DestroyRaster(Raster *raster);

// Bodies.
ZRRASTER_API RasterElement *CreateBody(RasterDrawFn draw, std::int32_t width, std::int32_t height,
                                       std::intptr_t user);
ZRRASTER_API RasterElement *CreateBodyFromMonoBmp(const std::uint8_t *bits, std::int32_t rowBytes,
                                                  std::int32_t width, std::int32_t height, std::int32_t scale);
// Blends the colour map through the power map over 32-bit pixels whose lines
// are lineStep bytes apart (negative for bottom-up images).
ZRRASTER_API void MergeMyBmpToColor(const MyBmp *power, const MyBmp *colour, std::uint8_t *pixels,
                                    std::int32_t lineStep);
ZRRASTER_API std::int32_t DrawMyBmpToDesktop(const MyBmp *power, const MyBmp *colour, std::int32_t x,
                                             std::int32_t y);

// Edges, emboss, shadows and fills.
ZRRASTER_API MyBmp *CreateEdgeShape(std::int32_t radius, std::int32_t softness, std::int32_t aspectX,
                                    std::int32_t aspectY, std::int32_t circular);
ZRRASTER_API MyBmp *CreateBorderShape(std::int32_t radius, std::int32_t level, std::int32_t aspectX,
                                      std::int32_t aspectY, std::int32_t circular);
ZRRASTER_API void CalculateEdge(MyBmp *dst, const MyBmp *src, const MyBmp *kernel);
ZRRASTER_API void Emboss(MyBmp *colour, const MyBmp *power, const EmbossStyle *style);
ZRRASTER_API std::int32_t SetSolidColor(MyBmp *map, COLORREF colour);
ZRRASTER_API std::int32_t SetGradationColor(MyBmp *map, const GradationStyle *fill, std::int32_t shift);

// Placement, overlay and mixing.
ZRRASTER_API RasterElement *MixRaster(const Raster *raster);
ZRRASTER_API RasterElement *OverlayElement(const RasterElement *base, std::int32_t x, std::int32_t y,
                                           const RasterElement *top);
ZRRASTER_API RasterElement *xxLocateElement(const RasterElement *element, std::int32_t clipWidth,
                                            std::int32_t clipHeight, std::int32_t x, std::int32_t xDivisor,
                                            std::int32_t y, std::int32_t yDivisor);
ZRRASTER_API RasterElement *ElementLocate(const RasterElement *element, std::int32_t clipWidth,
                                          std::int32_t clipHeight, std::int32_t dx, std::int32_t dy,
                                          std::int32_t dw, std::int32_t dh, std::int32_t sx, std::int32_t sy,
                                          std::int32_t sw, std::int32_t sh, std::int32_t fieldMode,
                                          std::int32_t parity);
ZRRASTER_API RasterElement *ttLocateElement(const RasterElement *element, std::int32_t clipWidth,
                                            std::int32_t clipHeight, RasterMapping a, RasterMapping b,
                                            std::int32_t mode);
ZRRASTER_API RasterElement *ElementTransform(const RasterElement *element, std::int32_t ignored,
                                             std::int32_t fieldMode, std::int32_t parity);
ZRRASTER_API void ElementOverlay(MyBmp *frame, const RasterElement *element, std::int32_t clipX,
                                 std::int32_t clipY, std::int32_t clipWidth, std::int32_t clipHeight,
                                 std::int32_t opacity, std::int32_t fieldMode, std::int32_t parity);

} // extern "C"
