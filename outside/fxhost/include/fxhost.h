// fxhost: the effect manager that animates titles with named in and out
// effects. A client fills an EffectContext with the title, the destination
// frame and the two effects with their parameter blocks, brackets a run with
// EffCalculateBegin and EffCalculateEnd, and calls EffCalculate once per frame
// with the frame index in currentFrame.
//
// This form knows no effect yet: every name has a parameter block of size 0,
// and EffCalculate draws the title unanimated on every frame of the run.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

#define FXHOST_API __attribute__((visibility("default")))

// The record size the interface fixes; it names the record's version. The
// record crosses only between our own modules in memory, so its pointer
// fields are native.
constexpr std::int32_t kEffectContextSize = 108;

constexpr DWORD kEffFormatYuy2 = 0x32595559;  // 'YUY2'
constexpr DWORD kEffTitleElement = 0x4D454C45; // 'ELEM': title is a RasterElement
constexpr DWORD kEffTitleYuva = 0x41565559;    // 'YUVA'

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
    std::int32_t setupPhase = 0; // 1 in effect, 3 out effect
    std::int32_t reserved1[2] = {};
    std::int32_t frameWidth = 0;  // pixels
    std::int32_t frameHeight = 0; // lines
    std::int32_t frameStride = 0; // bytes per line
    DWORD frameFormat = kEffFormatYuy2;
    BYTE* framePixels = nullptr; // the frame to draw on
    std::int32_t titleLeft = 0;  // the title's box in the frame: its origin
    std::int32_t titleTop = 0;
    std::int32_t titleWidth = 0; // and its size
    std::int32_t titleHeight = 0;
    std::int32_t reserved2 = 0;
    DWORD titleKind = kEffTitleElement;
    void* title = nullptr;
    std::int32_t currentFrame = 0; // 0 .. titleLength - 1
    std::int32_t inEffectId = 0;
    std::int32_t outEffectId = 0;
};

extern "C" {

// Bytes of the named effect's parameter block; 0 when it has none or the
// name is unknown (or null).
FXHOST_API DWORD EffGetParamSize(const char* name);

// Non-zero on success. Begin and End bracket one run; Calculate draws frame
// currentFrame of the title onto framePixels. A context that is not of this
// interface (size, format, title kind) gets 0 and nothing is drawn.
FXHOST_API BOOL EffCalculateBegin(EffectContext* context);
FXHOST_API BOOL EffCalculate(EffectContext* context);
FXHOST_API BOOL EffCalculateEnd(EffectContext* context);

} // extern "C"
