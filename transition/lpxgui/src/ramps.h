// Weight ramps of soft edges: from 4096 at the inner edge of a soft zone to 0
// at its outer edge.
#pragma once

#include <array>
#include <cstdint>

namespace lpxgui {

constexpr int kEdgeRampLast = 1024;   // edge ramps: entries 0 to 1024
constexpr int kRadialRampLast = 2048; // radial ramps: entries 0 to 2048, by squared distance

struct Ramps {
    std::array<std::uint16_t, kEdgeRampLast + 1> linearEdge;   // 4096 - 4i
    std::array<std::uint16_t, kEdgeRampLast + 1> smoothEdge;   // 2048 (1 + cos(pi i / 1024))
    std::array<std::uint16_t, kRadialRampLast + 1> linearRadial; // 4096 (1 - sqrt(i / 2048))
    std::array<std::uint16_t, kRadialRampLast + 1> smoothRadial; // 2048 (1 + cos(pi sqrt(i / 2048)))
};

const Ramps &RampTables();

} // namespace lpxgui
