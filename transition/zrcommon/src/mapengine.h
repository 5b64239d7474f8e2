// The area-exact rectangle mapping shared by MyBmpMap and mbMap: a source
// rectangle is walked under a destination rectangle, every destination pixel
// gets the area-weighted average of the source pixels it overlaps (integer
// arithmetic, 64-bit sums) and its power records the coverage. All working
// values live in the call, so mappings may run on several threads at once.
#pragma once

#include <cstdint>

#include "zrcommon.h"

namespace zrcommon {

// One axis of a mapping in a common integer unit: destination pixel j spans
// [j * dstPixel, (j + 1) * dstPixel), source pixel i spans [i * srcPixel,
// (i + 1) * srcPixel); destination position dstStart + t meets source position
// srcStart + t for 0 <= t < length.
struct MapAxis {
    std::int64_t dstStart = 0;
    std::int64_t srcStart = 0;
    std::int64_t length = 0;
    std::int64_t dstPixel = 1;
    std::int64_t srcPixel = 1;
};

// How a partly covered pixel meets what the destination holds.
enum class MapBlend {
    // Full coverage replaces the pixel; partial coverage blends with the old
    // value weighted by the old power; the power becomes the coverage (or the
    // old power plus it).
    Coverage,
    // The old value always takes part, weighted by its power over the area of
    // a whole pixel; the power becomes the old power plus the coverage.
    AddOldWeight,
};

struct MapRequest {
    MyBmp *dst = nullptr;
    MyBmp *dstPower = nullptr;       // may be NULL: powers read as 0 and are not written
    const MyBmp *src = nullptr;
    const MyBmp *srcPower = nullptr; // read for "RSTC" only; NULL reads as 4096
    MapAxis x, y;
    // Source row k is the bitmap's line srcFirstLine + k * srcLineStep (one field
    // of an interlaced source with step 2).
    int srcFirstLine = 0;
    int srcLineStep = 1;
    int fieldMode = 0; // destination field selector
    int parity = 0;
    MapBlend blend = MapBlend::Coverage;
};

// The loop follows the destination's fourcc: "RGBQ", "RSTC", "YUY2", anything
// else a 16-bit weight map. Source and destination must share the layout.
void MapRect(const MapRequest &request);

} // namespace zrcommon
