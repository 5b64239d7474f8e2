// A title as the engine draws one: text lines rasterised with a face, edge
// and shadow, flattened, placed on a grey YUY2 frame and overlaid.
#pragma once

#include <cstdint>
#include <vector>

#include "zrraster.h"

namespace zrtest {

struct SceneOptions {
    bool emboss = false;
    int shadowKind = 0; // 0 drop, 1 parallel, 2 perspective
    bool scaled = false; // placed by a scaled two-field mapping instead of 1:1
};

struct Scene {
    MyBmp *frame = nullptr;              // 720 x 480 YUY2
    RasterElement *mixed = nullptr;      // the flattened raster
    RasterElement *located = nullptr;    // placed on the frame
    RasterElement *transformed = nullptr; // YUY2 colours, aligned to pairs
    int bodyWidth = 0, bodyHeight = 0;
    int lineHeight = 0; // body lines of the first text line
    Scene() = default;
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    ~Scene();
};

constexpr int kGrey = 128;
// Where the raster's origin lands on the frame.
constexpr int kOriginX = 181;
constexpr int kOriginY = 150;

// Renders "ABC" over one line of Japanese into s; false when a step fails.
bool RenderScene(const SceneOptions &options, Scene &s);

// Every byte the scene produced: frame, mixed and placed maps.
std::vector<std::uint8_t> SceneBytes(const Scene &s);

} // namespace zrtest
