// Blind Wipe (stripes that grow in alternate directions) and Block (the
// cells of a grid appearing one by one in a pattern's order).
#include "wipeparams.h"

#include <algorithm>
#include <cmath>

namespace {

float F(int v)
{
    return static_cast<float>(v);
}

// Visits a shrinking rectangle [f0, f1] x [g0, g1] of the grid.
struct Walk {
    std::vector<std::pair<int, int>> order;
    int f0, f1, g0, g1;

    bool Left() const { return f0 <= f1 && g0 <= g1; }
    void Row(int g, bool forwards)
    {
        for (int i = 0; i <= f1 - f0; ++i)
            order.emplace_back(forwards ? f0 + i : f1 - i, g);
    }
    void Column(int f, bool downwards)
    {
        for (int i = 0; i <= g1 - g0; ++i)
            order.emplace_back(f, downwards ? g0 + i : g1 - i);
    }
};

void Spiral(Walk& w)
{
    while (w.Left()) {
        w.Row(w.g0++, true);
        if (!w.Left())
            break;
        w.Column(w.f1--, true);
        if (!w.Left())
            break;
        w.Row(w.g1--, false);
        if (!w.Left())
            break;
        w.Column(w.f0++, false);
    }
}

void Snake(Walk& w, int p, int m)
{
    for (int i = 0; i < m; ++i) {
        int g = i / p, f = i % p;
        w.order.emplace_back(g % 2 ? p - 1 - f : f, g);
    }
}

// The zigzag of a JPEG scan along the anti-diagonals.
void Zigzag(Walk& w, int p, int s, int m)
{
    int f = 0, g = 0;
    bool up = true; // (+1, -1)
    for (int i = 0; i < m; ++i) {
        w.order.emplace_back(f, g);
        if (up) {
            if (f == p - 1) {
                ++g;
                up = false;
            } else if (g == 0) {
                ++f;
                up = false;
            } else {
                ++f;
                --g;
            }
        } else {
            if (g == s - 1) {
                ++f;
                up = true;
            } else if (f == 0) {
                ++g;
                up = true;
            } else {
                --f;
                ++g;
            }
        }
    }
}

// Two rows (forwards, backwards), then two columns (down, up), and again.
void DoubleMeander(Walk& w)
{
    while (w.Left()) {
        w.Row(w.g0++, true);
        if (w.Left())
            w.Row(w.g0++, false);
        if (!w.Left())
            break;
        w.Column(w.f0++, true);
        if (w.Left())
            w.Column(w.f0++, false);
    }
}

// The first row; then the last two columns (down, up) and the first two rows
// (backwards, forwards), and again.
void DoubleSpiral(Walk& w)
{
    w.Row(w.g0++, true);
    while (w.Left()) {
        w.Column(w.f1--, true);
        if (w.Left())
            w.Column(w.f1--, false);
        if (w.Left())
            w.Row(w.g0++, false);
        if (w.Left())
            w.Row(w.g0++, true);
    }
}

// The same order on every job: the generator starts afresh each time.
void Random(Walk& w, int p, int m)
{
    std::vector<bool> visited(static_cast<std::size_t>(m), false);
    std::uint32_t x = 4539;
    for (int i = 0; i < m; ++i) {
        x = x * 1103515245u + 12345u;
        int k = static_cast<int>(static_cast<std::uint64_t>(m) * (x % 65536) / 65536);
        while (visited[static_cast<std::size_t>(k)])
            k = (k + 1) % m;
        visited[static_cast<std::size_t>(k)] = true;
        w.order.emplace_back(k % p, k / p);
    }
}

} // namespace

std::vector<std::pair<int, int>> BlockOrder(int pattern, int p, int s)
{
    int m = p * s;
    Walk w { {}, 0, p - 1, 0, s - 1 };
    w.order.reserve(static_cast<std::size_t>(m));
    switch (pattern) {
    case 0:
        Spiral(w);
        break;
    case 1:
        Snake(w, p, m);
        break;
    case 2:
        Zigzag(w, p, s, m);
        break;
    case 3:
        DoubleMeander(w);
        break;
    case 4:
        DoubleSpiral(w);
        break;
    default:
        Random(w, p, m);
        break;
    }
    return w.order;
}

void RenderBlindWipe(const LpxRun& run, const LpxJob& job)
{
    const BlindWipeParams& block = blindWipeBlock;
    int across = LpxBound(block.tiles[0], 1, 16), down = LpxBound(block.tiles[1], 1, 12);
    int stripes = LpxBound(block.stripes, 1, 40);
    WipeTile tile = TileOf(run, job, across, down);
    float w = F(run.width), h = F(run.height), p = static_cast<float>(job.p);

    ZrBmpClear(run.power, job.field);
    if (block.direction == 1) {
        // Columns of the first band of tiles grow down (even) or up (odd).
        int n = across * stripes;
        float grown = F(tile.height) * p;
        for (int i = 0; i < n; ++i)
            ZrBmpPowerRect(run.power, w * F(i) / F(n), i % 2 ? F(tile.height) - grown : 0, w / F(n), grown, 0, 0,
                           job.field);
        LpxBlockDuplicate(run.power, run.width, tile.height, job.field);
    } else {
        // Rows of the first column of tiles grow right (even) or left (odd).
        int n = down * stripes;
        float grown = F(tile.width) * p;
        for (int i = 0; i < n; ++i)
            ZrBmpPowerRect(run.power, i % 2 ? F(tile.width) - grown : 0, h * F(i) / F(n), grown, h / F(n), 0, 0,
                           job.field);
        LpxBlockDuplicate(run.power, tile.width, run.height, job.field);
    }
    ZrBmpCompose(job.output, job.second, run.power, job.first, job.field);
}

void RenderBlock(const LpxRun& run, const LpxJob& job)
{
    const BlockParams& block = blockBlock;
    int across = LpxBound(block.tiles[0], 1, 12), down = LpxBound(block.tiles[1], 1, 9);
    int bx = LpxBound(block.blocks[0], 2, 20), by = LpxBound(block.blocks[1], 2, 20);
    int start = LpxBound(block.start, 0, 7);
    int mode = LpxBound(block.mode, 0, 2);
    WipeTile tile = TileOf(run, job, across, down);

    // The order runs on a grid along rows or columns first from the
    // top-left; the start value mirrors it into its corner.
    bool rowsFirst = start % 2 == 0;
    bool mirrorX = start == 2 || start == 3 || start == 6 || start == 7;
    bool mirrorY = start >= 4;
    int p = rowsFirst ? bx : by, s = rowsFirst ? by : bx;
    std::vector<std::pair<int, int>> order = BlockOrder(LpxBound(block.pattern, 0, 5), p, s);
    if (mode != 0) {
        std::vector<std::pair<int, int>> even, odd;
        for (const auto& cell : order)
            ((cell.first + cell.second) % 2 ? odd : even).push_back(cell);
        if (mode == 1)
            odd.assign(odd.rbegin(), odd.rend());
        order = std::move(even);
        order.insert(order.end(), odd.begin(), odd.end());
    }

    int m = bx * by;
    int n = std::min(static_cast<int>(std::lround(job.p * m)), m);
    float cw = F(tile.width) / F(bx), ch = F(tile.height) / F(by);
    ZrBmpClear(run.power, job.field);
    for (int i = 0; i < n; ++i) {
        int x = rowsFirst ? order[i].first : order[i].second;
        int y = rowsFirst ? order[i].second : order[i].first;
        if (mirrorX)
            x = bx - 1 - x;
        if (mirrorY)
            y = by - 1 - y;
        ZrBmpPowerRect(run.power, F(x) * F(tile.width) / F(bx), F(y) * F(tile.height) / F(by), cw, ch, 0, 0,
                       job.field);
    }
    LpxBlockDuplicate(run.power, tile.width, tile.height, job.field);
    ZrBmpCompose(job.output, job.second, run.power, job.first, job.field);
}
