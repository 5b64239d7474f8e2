// Box: one box per tile grows with the progress, from the tile's middle, its
// corners or one corner, with an optional coloured or soft border.
#include "wipeparams.h"

#include <algorithm>

void RenderBox(const LpxRun& run, const LpxJob& job)
{
    const BoxParams& block = boxBlock;
    int across = LpxBound(block.tiles[0], 1, 20), down = LpxBound(block.tiles[1], 1, 15);
    int style = LpxBound(block.style, 0, 5);
    bool colour = (block.flags & WIPE_COLOUR) != 0;
    bool soft = (block.flags & WIPE_SOFT) != 0;
    bool round = (block.flags & WIPE_ROUND) != 0;
    float p = static_cast<float>(job.p);
    float r = static_cast<float>(run.width) / static_cast<float>(across);
    float o = static_cast<float>(run.height) / static_cast<float>(down);

    float bx = 0, by = 0;
    if (colour || soft)
        LpxBorderSize(run, LpxBound(block.width, 1, 500), bx, by);
    float bw = r * p, bh = o * p, ex = 0, ey = 0;
    if ((colour || soft) && style <= 1) {
        bw = p * (r + 2 * bx);
        bh = p * (o + 2 * by);
    } else if (colour || soft) {
        float w = p * (r + bx), h = p * (o + by);
        ex = std::min(bx, w);
        ey = std::min(by, h);
        bw = w + ex;
        bh = h + ey;
    }
    float ox = 0, oy = 0;
    switch (style) {
    case 0: // centred in the tile
        ox = (r - bw) / 2;
        oy = (o - bh) / 2;
        break;
    case 1: // centred on the tile's corners
        ox = -bw / 2;
        oy = -bh / 2;
        break;
    case 2: // top-left
        ox = -ex;
        oy = -ey;
        break;
    case 3: // top-right
        ox = r - bw + ex;
        oy = -ey;
        break;
    case 4: // bottom-left
        ox = -ex;
        oy = o - bh + ey;
        break;
    default: // bottom-right
        ox = r - bw + ex;
        oy = o - bh + ey;
        break;
    }
    // Boxes on the tiles' corners need one more row and column to cover the
    // grid's far edges.
    int columns = style == 1 ? across + 1 : across;
    int rows = style == 1 ? down + 1 : down;

    ZrBmpClear(run.power, job.field);
    if (colour) {
        DWORD outer = job.field | (soft ? ZRPOWER_ZONE | ZRPOWER_SOFT : ZRPOWER_ZONE) | ZRPOWER_MAX
                      | (round ? ZRPOWER_ROUND : 0);
        ZrBmpClear(run.border, job.field);
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                float x = static_cast<float>(i) * r + ox, y = static_cast<float>(j) * o + oy;
                ZrBmpPowerRect(run.border, x, y, bw, bh, bx, by, outer);
                ZrBmpPowerRect(run.power, x + bx, y + by, bw - 2 * bx, bh - 2 * by, 0, 0, job.field);
            }
        }
        ZrBmpComposeColor(job.output, job.second, run.power, run.border, LpxConvertColor(job.output, block.colour),
                          job.first, job.field);
        return;
    }
    // Rounded corners need the soft border here.
    DWORD shape = !soft ? 0 : round ? ZRPOWER_ROUND | ZRPOWER_ZONE | ZRPOWER_SOFT | ZRPOWER_MAX
                                    : ZRPOWER_ZONE | ZRPOWER_SOFT | ZRPOWER_MAX;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i)
            ZrBmpPowerRect(run.power, static_cast<float>(i) * r + ox, static_cast<float>(j) * o + oy, bw, bh, bx, by,
                           job.field | shape);
    }
    ZrBmpCompose(job.output, job.second, run.power, job.first, job.field);
}
