// fxhost: the effect manager. It loads the title effect plug-ins (effect and
// glimfx, each behind its `Effects` entry), lists their effects, serves the
// title filter and the editor (names, descriptions, parameter blocks, the
// settings dialogs, drawing one frame or one field of a title with its in and
// out effects) and offers the plug-ins the drawing services they render with.
//
// A client fills an EffectContext with the title, the destination frame and
// the two effects with their parameter blocks, brackets a run with
// EffCalculateBegin and EffCalculateEnd, and between them draws frame
// currentFrame whole (EffCalculate, a RasterElement title) or field by field
// (EffCalculateOdd and EffCalculateEven, a YuvaImage title; the two may run
// at once on two threads with the same context).
#pragma once

#include "platform/wintypes.h"
#include "zrraster.h"

#include <cstdint>

#define FXHOST_API __attribute__((visibility("default")))

// The record size the interface fixes; it names the record's version. The
// record crosses only between our own modules in memory, so its pointer
// fields are native.
constexpr std::int32_t kEffectContextSize = 108;

constexpr DWORD kEffFormatYuy2 = 0x32595559;  // 'YUY2'
constexpr DWORD kEffTitleElement = 0x4D454C45; // 'ELEM': title is a RasterElement
constexpr DWORD kEffTitleYuva = 0x41565559;    // 'YUVA': title is a YuvaImage

// setupPhase values.
constexpr std::int32_t kEffPhaseIn = 1;
constexpr std::int32_t kEffPhaseOut = 3;

// MyBmp field modes of a drawing service's frame header: the field drawn.
constexpr std::int32_t kEffFieldOdd = 2;  // field 2, the odd lines, the earlier field
constexpr std::int32_t kEffFieldEven = 1; // field 1, the even lines

struct EffectContext {
    std::int32_t size = kEffectContextSize;
    std::int32_t titleLength = 0; // frames
    std::int32_t inDuration = 0;  // frames of the in phase
    const char* inEffectName = nullptr;
    void* inParams = nullptr; // owned by the client, or null
    std::int32_t outDuration = 0;
    const char* outEffectName = nullptr;
    void* outParams = nullptr;
    HWND parentWindow = 0;
    std::int32_t setupPhase = 0; // kEffPhaseIn or kEffPhaseOut
    std::int32_t reserved1[2] = {};
    std::int32_t frameWidth = 0;  // pixels
    std::int32_t frameHeight = 0; // lines
    std::int32_t frameStride = 0; // bytes per line
    DWORD frameFormat = kEffFormatYuy2;
    BYTE* framePixels = nullptr; // the frame to draw on
    std::int32_t titleLeft = 0;  // the title's box in the frame: its origin
    std::int32_t titleTop = 0;
    std::int32_t titleWidth = 0; // and its size, as the client fills it (no effect reads them)
    std::int32_t titleHeight = 0;
    std::int32_t reserved2 = 0;
    DWORD titleKind = kEffTitleElement;
    void* title = nullptr;         // RasterElement or YuvaImage, by titleKind
    std::int32_t currentFrame = 0; // 0 .. titleLength - 1
    std::int32_t inEffectId = 0;   // set by EffCalculateBegin: equal ids, same effect
    std::int32_t outEffectId = 0;
};

// A title drawn one field at a time: YUY2 colour and 16-bit weights (0 to
// 4096) with the same stride. x and y are relative to the title's origin.
struct YuvaImage {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride; // bytes per line of each plane
    std::int32_t reserved;
    BYTE* colour;
    WORD* alpha;
};

// The plug-ins' side: `Effects` (index) gives each effect's callback, which
// answers the selectors below with the argument each names.
using EffectCallback = int (*)(unsigned selector, void* argument);
using EffectsEntry = EffectCallback (*)(unsigned index);

enum EffectSelector : unsigned {
    kEffQuery = 0,           // answers 100
    kEffName = 1,            // char** <- the name
    kEffGroup = 2,           // char** <- the group
    kEffDescription = 3,     // char** <- the description
    kEffParamSize = 10,      // block size, 0 = none
    kEffGetParams = 11,      // block <- current values
    kEffSetParams = 12,      // current values <- block
    kEffHasSetup = 20,       // has a settings dialog
    kEffSetup = 21,          // EffectContext*: the dialog for setupPhase's block
    kEffInBegin = 30,        // EffectContext* for all below
    kEffInFrame = 31,        // whole frame, RasterElement title
    kEffInEnd = 32,
    kEffInOdd = 33,          // field 2, YuvaImage title
    kEffInEven = 34,         // field 1
    kEffInAdjust = 35,       // may change inDuration
    kEffOutBegin = 40,
    kEffOutFrame = 41,
    kEffOutEnd = 42,
    kEffOutOdd = 43,
    kEffOutEven = 44,
    kEffOutAdjust = 45,      // may change outDuration and titleLength
};

constexpr int kEffQueryAnswer = 100;

extern "C" {

// ---- Services of the title filter and the editor ----

// The effect names in list order (index from 0); null after the last.
FXHOST_API const char* EffGetTitle(int index);
FXHOST_API BOOL EffSetupQuery(const char* name);
// Null for an unknown name.
FXHOST_API const char* EffGetDescription(const char* name);
// Bytes of the named effect's parameter block; 0 when it has none or the
// name is unknown (or null).
FXHOST_API DWORD EffGetParamSize(const char* name);
// The effect's current values written into block / block's values made current.
FXHOST_API BOOL EffGetParam(const char* name, void* block);
FXHOST_API BOOL EffSetParam(const char* name, void* block);
// The settings dialog of the effect named for context->setupPhase, editing
// that phase's block in place: 1 accepted, 0 cancelled or no dialog.
FXHOST_API int EffSetup(EffectContext* context);

// Non-zero on success. Begin and End bracket one run; Begin sets the effect
// ids and lets the effects adjust their durations. A context that is not of
// this interface (size, format, title kind) gets 0 and nothing is drawn.
FXHOST_API BOOL EffCalculateBegin(EffectContext* context);
FXHOST_API BOOL EffCalculateEnd(EffectContext* context);
// Frame currentFrame of a RasterElement title, both fields.
FXHOST_API BOOL EffCalculate(EffectContext* context);
// The odd (field 2) or even (field 1) lines of a YuvaImage title.
FXHOST_API BOOL EffCalculateOdd(EffectContext* context);
FXHOST_API BOOL EffCalculateEven(EffectContext* context);

// A YuvaImage with both planes (zeroed) in one block; null when memory is short.
FXHOST_API YuvaImage* EffCreateMyYUVA(std::int32_t width, std::int32_t height);
FXHOST_API void EffFreeMyYUVA(YuvaImage* image);

// ---- Drawing services of the effect plug-ins ----
// frame: a YUY2 MyBmp whose field mode names the field drawn (kEffFieldOdd,
// kEffFieldEven, 0 = every line). Positions place the title's origin; the
// image's or element's own x, y are added. Opacity 4096 = opaque.

// The element at (x / xDivisor, y / yDivisor); field as a frame header's field mode.
FXHOST_API void EffTextCalculate(const RasterElement* title, BYTE* pixels, std::int32_t stride, std::int32_t width,
                                 std::int32_t height, std::int32_t x, std::int32_t xDivisor, std::int32_t y,
                                 std::int32_t yDivisor, std::int32_t opacity, std::int32_t field);
FXHOST_API void EffTextCalculateField(const YuvaImage* title, BYTE* pixels, std::int32_t stride, std::int32_t width,
                                      std::int32_t height, std::int32_t x, std::int32_t xDivisor, std::int32_t y,
                                      std::int32_t yDivisor, std::int32_t opacity, std::int32_t field);
// Bracket element drawing: an element's colours are converted once between
// Begin and End; End drops them, so a changed map is taken up after End, Begin.
FXHOST_API void EffTextCalculateBegin(void);
FXHOST_API void EffTextCalculateEnd(void);

// At a sub-pixel position (16.16).
FXHOST_API void EffSlideCalculate(MyBmp* frame, const RasterElement* title, std::int32_t x, std::int32_t y,
                                  std::int32_t opacity);
FXHOST_API void EffSlideCalculateField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y,
                                       std::int32_t opacity);
// Nothing outside the rectangle (whole frame pixels, right and bottom excluded).
FXHOST_API void EffSlideCalculateClipField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y,
                                           std::int32_t opacity, std::int32_t left, std::int32_t top,
                                           std::int32_t right, std::int32_t bottom);
// Only the part [left, right) x [top, bottom) of the title: 16.16, title coordinates.
FXHOST_API void EffWipeCalculate(MyBmp* frame, const RasterElement* title, std::int32_t x, std::int32_t y,
                                 std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                 std::int32_t opacity);
// Whole frame pixels, the rectangle in frame coordinates.
FXHOST_API void EffWipeCalculateField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y,
                                      std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                      std::int32_t opacity);
// Fill columns x lines of the frame's field at (x, y) from the image (at 0, 0):
// H repeats image column sourceColumn (frame line y + j from image row
// sourceRow + j); V repeats a row (frame line y + j from image row
// sourceRow + (j & 1), so each field keeps a row of its own parity).
FXHOST_API void EffLinesCopyFieldH(MyBmp* frame, const YuvaImage* title, std::int32_t columns, std::int32_t lines,
                                   std::int32_t x, std::int32_t y, std::int32_t sourceColumn, std::int32_t sourceRow,
                                   std::int32_t opacity);
FXHOST_API void EffLinesCopyFieldV(MyBmp* frame, const YuvaImage* title, std::int32_t columns, std::int32_t lines,
                                   std::int32_t x, std::int32_t y, std::int32_t sourceColumn, std::int32_t sourceRow,
                                   std::int32_t opacity);

} // extern "C"
