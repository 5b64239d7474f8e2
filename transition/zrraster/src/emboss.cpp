// Emboss: shades a face's colours as if its coverage were a relief lit from
// the style's light direction. The normal at a pixel comes from a disc kernel
// over the power map; facing the light lightens toward white, facing away
// darkens toward black, a flat area keeps its colour.
#include <cmath>
#include <vector>

#include "internal.h"

using namespace zrraster;

namespace {

struct NormalCell {
    std::int64_t kx, ky, kz;
};

// (2D + 1)^2 cells; each samples four points a quarter cell either side of
// its centre line, inside a disc of radius 2K quarter cells.
std::vector<NormalCell> NormalKernel(int depth, int strength)
{
    const int k = 2 * depth + 1;
    std::vector<NormalCell> cells(static_cast<std::size_t>(k) * k);
    for (int v = -depth; v <= depth; ++v) {
        for (int u = -depth; u <= depth; ++u) {
            NormalCell c{0, 0, 0};
            for (int h : {4 * std::abs(u) - 1, 4 * std::abs(u) + 1}) {
                for (int g : {4 * std::abs(v) - 1, 4 * std::abs(v) + 1}) {
                    if (g * g + h * h <= 4 * k * k) {
                        c.kx += h;
                        c.ky += g;
                        c.kz += 2 * k;
                    }
                }
            }
            c.kz /= strength;
            if (u > 0)
                c.kx = -c.kx;
            if (v > 0)
                c.ky = -c.ky;
            cells[static_cast<std::size_t>(v + depth) * k + (u + depth)] = c;
        }
    }
    return cells;
}

} // namespace

extern "C" void Emboss(MyBmp *colour, const MyBmp *power, const EmbossStyle *style)
{
    // Without a light direction there is nothing to shade by, and a strength
    // divisor of 0 is the limit of an ever flatter relief: both leave the
    // colours as they are.
    const double lx = -style->lightX, ly = -style->lightY, lz = -style->lightZ;
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (length == 0 || style->strength == 0 || style->depth < 0)
        return;
    const double light[3] = {lx / length, ly / length, lz / length};
    const double flat = light[2];

    const int depth = style->depth;
    const int k = 2 * depth + 1;
    const std::vector<NormalCell> kernel = NormalKernel(depth, style->strength);
    const int ox = (colour->width - power->width) / 2;
    const int oy = (colour->height - power->height) / 2;

    for (int y = 0; y < colour->height; ++y) {
        for (int x = 0; x < colour->width; ++x) {
            std::int64_t n[3] = {0, 0, 0};
            for (int v = 0; v < k; ++v) {
                const int py = y - oy + v - depth;
                if (py < 0 || py >= power->height)
                    continue;
                const WORD *line = PowerLine(power, py);
                const NormalCell *row = &kernel[static_cast<std::size_t>(v) * k];
                for (int u = 0; u < k; ++u) {
                    const int px = x - ox + u - depth;
                    if (px < 0 || px >= power->width || line[px] == 0)
                        continue;
                    n[0] += line[px] * row[u].kx;
                    n[1] += line[px] * row[u].ky;
                    n[2] += line[px] * row[u].kz;
                }
            }
            if (n[0] == 0 && n[1] == 0)
                continue;
            const double nx = static_cast<double>(n[0]), ny = static_cast<double>(n[1]),
                         nz = static_cast<double>(n[2]);
            double s = (nx * light[0] + ny * light[1] + nz * light[2]) / std::sqrt(nx * nx + ny * ny + nz * nz);
            if (s < 0)
                s = 0;
            std::uint8_t *px = PixelAt(colour, x, y);
            for (int c = 0; c < 3; ++c) {
                const double q = px[c];
                // A light straight along the view axis (flat level 1) can
                // only be met, never passed: the colour stays.
                double shaded;
                if (s >= flat)
                    shaded = flat < 1 ? q + (s - flat) * (255 - q) / (1 - flat) : q;
                else
                    shaded = s * q / flat;
                px[c] = static_cast<std::uint8_t>(shaded);
            }
        }
    }
}
