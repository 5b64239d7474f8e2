// Slide, Blind Slide, Blind Push and Stretch: cell by cell over a grid laid
// on the safe area.
#include "slideparams.h"

#include <algorithm>

namespace {

constexpr int kMaxGrid = 240;
constexpr float kFixed = 65536.0f;

// A grid of equal cells over the safe area, in 16.16 pixels.
struct Grid {
    int x0, y0;     // the safe area's left and top
    int cw, ch;     // cell size
    int endX, endY; // the grid's right and bottom
    int width, height; // the picture
};

Grid MakeGrid(const LpxRun& run, int columns, int rows)
{
    columns = std::min(columns, kMaxGrid);
    rows = std::min(rows, kMaxGrid);
    Grid g;
    g.x0 = static_cast<int>(run.sx * kFixed);
    g.y0 = static_cast<int>(run.sy * kFixed);
    g.cw = static_cast<int>(run.sw * kFixed) / columns;
    g.ch = static_cast<int>(run.sh * kFixed) / rows;
    g.endX = g.x0 + columns * g.cw;
    g.endY = g.y0 + rows * g.ch;
    g.width = run.width << 16;
    g.height = run.height << 16;
    return g;
}

float Px(int fixed)
{
    return static_cast<float>(fixed) / kFixed;
}

// Fills the destination rectangle from the same-sized source rectangle of
// src. Rectangles on the grid's outer edges are widened to the picture's
// edges, so that the grid covers the whole picture. An empty rectangle shows
// nothing of the source, widened or not.
void MapCell(const LpxRun& run, const LpxJob& job, MyBmp* target, const MyBmp* src, const Grid& g, int x, int y,
             int w, int h, int srcX, int srcY)
{
    if (w <= 0 || h <= 0)
        return;
    if (x == g.x0) {
        w += x;
        srcX -= x;
        x = 0;
    }
    if (y == g.y0) {
        h += y;
        srcY -= y;
        y = 0;
    }
    if (x + w == g.endX)
        w += g.width - g.endX;
    if (y + h == g.endY)
        h += g.height - g.endY;
    ZrBmpMap(target, run.power, Px(x), Px(y), Px(w), Px(h), src, nullptr, Px(srcX), Px(srcY), Px(w), Px(h),
             job.field);
}

// The direction of cell (ci, cj) of a tile, for Slide's arrangements.
int CellDirection(int arrangement, int d, int ci, int cj)
{
    int turn = 0;
    switch (arrangement) {
    case 1:
        turn = ci * 4;
        break;
    case 2:
        turn = cj * 4;
        break;
    case 3:
    case 4: {
        // Clockwise from the top-left: 0, 1 across the top, 3, 2 below.
        int corner = cj == 0 ? ci : 3 - ci;
        turn = arrangement == 3 ? 2 * corner : -2 * corner;
        break;
    }
    default:
        break;
    }
    return ((d + turn) % 8 + 8) % 8;
}

struct Tiles {
    int across, down;
};

Tiles BoundTiles(const WORD tiles[2], int maxX, int maxY)
{
    return { LpxBound(tiles[0], 1, maxX), LpxBound(tiles[1], 1, maxY) };
}

struct Blind {
    bool vertical;
    int phase;
    Grid grid;
};

Blind MakeBlind(const LpxRun& run, const WORD tiles[2], int stripes, int style)
{
    Tiles t = BoundTiles(tiles, 16, 12);
    stripes = LpxBound(stripes, 1, kMaxGrid);
    style = LpxBound(style, 0, 3);
    bool vertical = style == 1 || style == 3;
    int columns = vertical ? t.across * stripes : t.across;
    int rows = vertical ? t.down : t.down * stripes;
    return { vertical, style >= 2 ? 1 : 0, MakeGrid(run, columns, rows) };
}

int Columns(const Grid& g)
{
    return g.cw > 0 ? (g.endX - g.x0) / g.cw : 0;
}

int Rows(const Grid& g)
{
    return g.ch > 0 ? (g.endY - g.y0) / g.ch : 0;
}

} // namespace

void RenderSlide(const LpxRun& run, const LpxJob& job)
{
    const SlideParams& block = slideBlock;
    Tiles t = BoundTiles(block.tiles, 16, 12);
    int arrangement = LpxBound(block.arrangement, 0, 4);
    int d = LpxBound(block.direction, 0, 7);
    int perAcross = arrangement == 1 || arrangement >= 3 ? 2 : 1;
    int perDown = arrangement == 2 || arrangement >= 3 ? 2 : 1;
    Grid g = MakeGrid(run, perAcross * t.across, perDown * t.down);
    int dx = static_cast<int>(g.cw * job.p);
    int dy = static_cast<int>(g.ch * job.p);

    ZrBmpClear(run.power, job.field);
    for (int j = 0, rows = Rows(g); j < rows; ++j) {
        for (int i = 0, columns = Columns(g); i < columns; ++i) {
            int dir = CellDirection(arrangement, d, i % perAcross, j % perDown);
            int cx = g.x0 + i * g.cw;
            int cy = g.y0 + j * g.ch;
            int x = cx, w = g.cw, srcX = cx;
            if (dir == 0 || dir == 1 || dir == 7) {
                w = dx;
                srcX = cx + g.cw - dx;
            } else if (dir >= 3 && dir <= 5) {
                w = dx;
                x = cx + g.cw - dx;
            }
            int y = cy, h = g.ch, srcY = cy;
            if (dir >= 1 && dir <= 3) {
                h = dy;
                srcY = cy + g.ch - dy;
            } else if (dir >= 5) {
                h = dy;
                y = cy + g.ch - dy;
            }
            MapCell(run, job, run.work, job.second, g, x, y, w, h, srcX, srcY);
        }
    }
    ZrBmpCompose(job.output, run.work, run.power, job.first, job.field);
}

void RenderBlindSlide(const LpxRun& run, const LpxJob& job)
{
    const BlindSlideParams& block = blindSlideBlock;
    Blind b = MakeBlind(run, block.tiles, block.stripes, block.style);
    const Grid& g = b.grid;
    int u = static_cast<int>(g.cw * job.p);
    int v = static_cast<int>(g.ch * job.p);

    ZrBmpClear(run.power, job.field);
    for (int j = 0, rows = Rows(g); j < rows; ++j) {
        for (int i = 0, columns = Columns(g); i < columns; ++i) {
            int cx = g.x0 + i * g.cw;
            int cy = g.y0 + j * g.ch;
            if (b.vertical) {
                if (i % 2 == b.phase) // B comes down from the top
                    MapCell(run, job, run.work, job.second, g, cx, cy, g.cw, v, cx, cy + g.ch - v);
                else // B comes up from the bottom
                    MapCell(run, job, run.work, job.second, g, cx, cy + g.ch - v, g.cw, v, cx, cy);
            } else {
                if (j % 2 == b.phase) // B comes in from the left
                    MapCell(run, job, run.work, job.second, g, cx, cy, u, g.ch, cx + g.cw - u, cy);
                else // from the right
                    MapCell(run, job, run.work, job.second, g, cx + g.cw - u, cy, u, g.ch, cx, cy);
            }
        }
    }
    ZrBmpCompose(job.output, run.work, run.power, job.first, job.field);
}

void RenderBlindPush(const LpxRun& run, const LpxJob& job)
{
    const BlindPushParams& block = blindPushBlock;
    Blind b = MakeBlind(run, block.tiles, block.stripes, block.style);
    const Grid& g = b.grid;
    int m = g.cw, r = g.ch;
    int u = static_cast<int>(m * job.p);
    int v = static_cast<int>(r * job.p);

    ZrBmpClear(run.power, job.field);
    for (int j = 0, rows = Rows(g); j < rows; ++j) {
        for (int i = 0, columns = Columns(g); i < columns; ++i) {
            int x = g.x0 + i * m;
            int y = g.y0 + j * r;
            if (b.vertical) {
                if (i % 2 == b.phase) { // A moves down, B follows from the top
                    MapCell(run, job, job.output, job.first, g, x, y + v, m, r - v, x, y);
                    MapCell(run, job, job.output, job.second, g, x, y, m, v, x, y + r - v);
                } else { // A moves up, B follows from the bottom
                    MapCell(run, job, job.output, job.first, g, x, y, m, r - v, x, y + v);
                    MapCell(run, job, job.output, job.second, g, x, y + r - v, m, v, x, y);
                }
            } else {
                if (j % 2 == b.phase) { // A moves right, B follows from the left
                    MapCell(run, job, job.output, job.first, g, x + u, y, m - u, r, x, y);
                    MapCell(run, job, job.output, job.second, g, x, y, u, r, x + m - u, y);
                } else { // A moves left, B follows from the right
                    MapCell(run, job, job.output, job.first, g, x, y, m - u, r, x + u, y);
                    MapCell(run, job, job.output, job.second, g, x + m - u, y, u, r, x, y);
                }
            }
        }
    }
}

void RenderStretch(const LpxRun& run, const LpxJob& job)
{
    const StretchParams& block = stretchBlock;
    Tiles t = BoundTiles(block.tiles, 8, 6);
    int d = LpxBound(block.direction, 0, 8);
    int columns = d == 1 || d == 3 ? 1 : t.across;
    int rows = d == 0 || d == 2 ? 1 : t.down;
    float cw = run.sw / static_cast<float>(columns);
    float ch = run.sh / static_cast<float>(rows);
    float p = static_cast<float>(job.p);
    float pw = d == 1 || d == 3 ? cw : cw * p;
    float ph = d == 0 || d == 2 ? ch : ch * p;
    float ox = 0, oy = 0;
    switch (d) {
    case 2: // right
    case 5: // top-right
        ox = cw - pw;
        break;
    case 3: // bottom
    case 7: // bottom-left
        oy = ch - ph;
        break;
    case 6: // bottom-right
        ox = cw - pw;
        oy = ch - ph;
        break;
    case 8: // centre
        ox = (cw - pw) / 2;
        oy = (ch - ph) / 2;
        break;
    default: // left, top, top-left
        break;
    }

    ZrBmpClear(run.power, job.field);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            float x = run.sx + static_cast<float>(i) * cw;
            float y = run.sy + static_cast<float>(j) * ch;
            ZrBmpMap(run.work, run.power, x + ox, y + oy, pw, ph, job.second, nullptr, x, y, cw, ch, job.field);
        }
    }
    ZrBmpCompose(job.output, run.work, run.power, job.first, job.field);
}
