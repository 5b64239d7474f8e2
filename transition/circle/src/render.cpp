// Circle and Clock frames: a power map drawn for the first tile, repeated
// over the picture, and A and B composed through it.
#include "circle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Renders Circle and Clock frames into the output picture. BeginCircleRun records the geometry and
// allocates 16-bit weight maps, which stay in the one shared run until EndCircleRun. For each
// frame RenderFrame checks the pictures, turns the position into a fraction and calls the
// variant's job, once for a whole frame or once per field. The job draws the weights of one tile,
// repeats them over the picture and composes A and B through them.
struct Run {
    // -1 matches no variant, so RenderFrame refuses to draw until a run has fully begun.
    int variant = -1;
    int width = 0, height = 0;
    int originX = 0, originY = 0;
    int referenceWidth = 0, referenceHeight = 0;
    float aspect = 1;
    MyBmp* power = nullptr;
    MyBmp* outer = nullptr; // Circle's rim
};

Run run;

// Blocks come from the host unchecked, so the jobs pass their numbers through here before using
// them as divisors, positions or counts.
int Bound(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

// A field (or the whole frame) of a job.
struct Lines {
    int step;  // 1 or 2
    int first; // 0 or 1
    int fieldMode() const { return step == 2 ? 2 : 0; }
};

struct Tile {
    int width, height;
};

// Rounds up so the tiles cover the whole picture: 720 across 7 gives 103, and 7 * 103 = 721. For
// fields the height also becomes even, 69 to 70, so that a line and its copies in the tiles below
// belong to the same field.
Tile TileOf(int across, int down, const Lines& lines)
{
    int tw = (run.width + across - 1) / across;
    int th = (run.height + down - 1) / down;
    th = (th + lines.step - 1) / lines.step * lines.step;
    return { tw, th };
}

void CircleJob(MyBmp* a, MyBmp* b, MyBmp* output, double p, const Lines& lines)
{
    const CircleParams& block = circleBlock;
    Tile tile = TileOf(Bound(block.tilesAcross, 1, 16), Bound(block.tilesDown, 1, 12), lines);
    int centreX = Bound(block.centreX, 0, 1000);
    int centreY = Bound(block.centreY, 0, 1000);
    // A centre of 1000 is set just inside the far edge, because the remainder would wrap it to 0,
    // the opposite side. Otherwise 500 of a 720 reference gives 360, plus 0.5 for the middle of
    // the pixel.
    float cx = centreX == 1000 ? static_cast<float>(tile.width + run.originX) - 0.1f
                               : static_cast<float>((centreX * run.referenceWidth + 500) / 1000 % tile.width
                                                    + run.originX) + 0.5f;
    float cy = centreY == 1000 ? static_cast<float>(tile.height + run.originY) - 0.1f
                               : static_cast<float>((centreY * run.referenceHeight + 500) / 1000 % tile.height
                                                    + run.originY) + 0.5f;
    // Lines are measured in pixel widths.
    cy *= run.aspect;
    float tw = static_cast<float>(tile.width);
    float th = static_cast<float>(tile.height) * run.aspect;
    float d = 0;
    // Finds the distance to the farthest tile corner, the radius at which the circle covers the
    // whole tile.
    for (float x : { 0.0f, tw })
        for (float y : { 0.0f, th })
            d = std::max(d, std::hypot(x - cx, y - cy));

    float fp = static_cast<float>(p);
    bool solid = block.solid != 0;
    bool soft = block.soft != 0;
    if (solid || soft) {
        // The width scales with the picture: 5 is 5 pixels at 720 wide and 10 at 1440.
        float g = static_cast<float>(run.width) * static_cast<float>(Bound(block.width, 0, 50)) / 720.0f;
        // Travelling d + g lets the inner edge, at r - g, reach the farthest corner when p is 1.
        float r = (d + g) * fp;
        if (solid) {
            // Two discs make the band: outer has radius r, power has r - g, and the ring between
            // them takes the border colour. With both options set, only the outer edge is
            // softened.
            mbpCircle(run.outer, cx, cy, r, soft ? g : 0.0f, 0, run.aspect, lines.step, lines.first);
            mbpCircle(run.power, cx, cy, r - g, 0.0f, 0, run.aspect, lines.step, lines.first);
        } else {
            mbpCircle(run.power, cx, cy, r, g, 0, run.aspect, lines.step, lines.first);
        }
    } else {
        mbpCircle(run.power, cx, cy, d * fp, 0.0f, 0, run.aspect, lines.step, lines.first);
    }

    MyBmpBlockDuplicate(run.power, tile.width, tile.height, lines.fieldMode(), lines.first);
    if (solid) {
        MyBmpBlockDuplicate(run.outer, tile.width, tile.height, lines.fieldMode(), lines.first);
        MyBmpComposeBorder(a, b, output, run.power, run.outer, 0, 0, block.colour, lines.step, lines.first);
    } else {
        MyBmpCompose(a, b, output, run.power, 0, 0, lines.step, lines.first);
    }
}

struct Edge {
    long long x, y;
};

// A wedge edge: the unit vector at angle t (y up) scaled by 4096, its
// horizontal part stretched by the pixel aspect.
Edge EdgeAt(double t)
{
    // Whole numbers keep the side tests exact, so a point on a shared edge falls to one wedge. A
    // quarter turn gives (0, 4096).
    return { std::llround(4096.0 * std::cos(t) * run.aspect), std::llround(4096.0 * std::sin(t)) };
}

// Positive when the point lies anticlockwise of u, zero when it is on u's line.
long long Cross(const Edge& u, long long x, long long y)
{
    return u.x * y - u.y * x;
}

// Inside the wedge turning anticlockwise from `from` to `to` (at most half
// a turn); the edge at `to` is left to the next wedge.
bool InWedge(const Edge& from, const Edge& to, long long x, long long y)
{
    return Cross(from, x, y) >= 0 && -Cross(to, x, y) > 0;
}

struct Wedge {
    Edge from, to;
    bool outside; // wider than half a turn: tested as the outside of the rest
};

// Draws the wedges where the outgoing picture still shows, as they shrink with p.
void ClockJob(MyBmp* a, MyBmp* b, MyBmp* output, double p, const Lines& lines)
{
    const ClockParams& block = clockBlock;
    Tile tile = TileOf(Bound(block.tilesAcross, 1, 16), Bound(block.tilesDown, 1, 12), lines);
    int centreX = Bound(block.centreX, 0, 1000);
    int centreY = Bound(block.centreY, 0, 1000);
    // Positions are in quarter pixels: 500 of 720 gives 1440, which is pixel 360. As in CircleJob,
    // 1000 must skip the remainder or it would wrap to 0.
    long long qx = centreX == 1000 ? 4LL * tile.width
                                   : (4LL * run.width * centreX + 500) / 1000 % (4LL * tile.width);
    long long qy = centreY == 1000 ? 4LL * tile.height
                                   : (4LL * run.height * centreY + 500) / 1000 % (4LL * tile.height);

    // The sweep covers the part of a turn that looks into the picture.
    constexpr double pi = std::numbers::pi;
    double start, end;
    // Angles run anticlockwise from the right, with y up. A centre on the top edge sees only pi to
    // 2 pi, and in the top left corner only 1.5 pi to 2 pi.
    if (centreY == 0) {
        start = centreX == 1000 ? pi : centreX == 0 ? 1.5 * pi : pi;
        end = centreX == 1000 ? 1.5 * pi : 2 * pi;
    } else if (centreY == 1000) {
        start = centreX == 1000 ? 0.5 * pi : 0;
        end = centreX == 0 ? 0.5 * pi : pi;
    } else if (centreX == 0) {
        start = -0.5 * pi;
        end = 0.5 * pi;
    } else if (centreX == 1000) {
        start = 0.5 * pi;
        end = 1.5 * pi;
    } else {
        // An inner centre gets a full turn, starting and ending straight up.
        start = -1.5 * pi;
        end = 0.5 * pi;
    }
    int sectors = Bound(block.sectors, 1, 8);
    double w = (end - start) / sectors;
    double span = (1 - p) * w;
    // The remaining wedge gives way from its `to` edge alone, so the hand moves clockwise, or by
    // half the amount at each edge for CLOCK_OPEN.
    double lag = block.style == CLOCK_OPEN ? (w - span) / 2 : w - span;
    Wedge wedges[8];
    for (int i = 0; i < sectors; ++i) {
        double to = end - i * w - lag;
        double from = to - span;
        // InWedge handles at most half a turn. At p = 0.25 with one sector of a full turn, span is
        // 1.5 pi, so the missing 0.5 pi is tested and the answer inverted.
        wedges[i] = span > pi ? Wedge { EdgeAt(to), EdgeAt(from + 2 * pi), true }
                              : Wedge { EdgeAt(from), EdgeAt(to), false };
    }

    // A rounded-up tile can exceed the picture, and the map is only as large as the picture.
    int columns = std::min(tile.width, run.width);
    int rows = std::min(tile.height, run.height);
    for (int j = lines.first; j < rows; j += lines.step) {
        auto* weight = static_cast<WORD*>(MyBmpPointer(run.power, 0, j));
        for (int i = 0; i < columns; ++i) {
            int inside = 0;
            // Four samples per pixel smooth the edges: two inside give 2 * 1024 = 2048, all four
            // 4096.
            for (int sy : { 1, 3 }) {
                for (int sx : { 1, 3 }) {
                    long long x = 4LL * i + sx - qx;
                    // Picture lines count downwards, so the difference is turned round to make y
                    // point up.
                    long long y = qy - (4LL * j + sy);
                    for (int k = 0; k < sectors; ++k) {
                        const Wedge& wd = wedges[k];
                        if (InWedge(wd.from, wd.to, x, y) != wd.outside) {
                            ++inside;
                            break;
                        }
                    }
                }
            }
            weight[i] = static_cast<WORD>(inside * 1024);
        }
    }
    MyBmpBlockDuplicate(run.power, tile.width, tile.height, lines.fieldMode(), lines.first);
    // A where the map is full.
    MyBmpCompose(b, a, output, run.power, 0, 0, lines.step, lines.first);
}

bool Matches(const MyBmp* bmp)
{
    return bmp && bmp->width == run.width && bmp->height == run.height;
}

using Job = void (*)(MyBmp*, MyBmp*, MyBmp*, double, const Lines&);

int RenderFrame(int variant, Job job, bool reverse, MyBmp* a, MyBmp* b, MyBmp* output, int current, int total)
{
    // Pictures that do not match the run would be drawn outside their pixels.
    if (run.variant != variant || !Matches(a) || !Matches(b) || !Matches(output) || total < 1)
        return 0;
    current = Bound(current, 0, total - 1);
    bool interlaced = output->fieldMode != 0;
    // Four whole frames give 1/5 to 4/5, so neither picture appears pure. With fields, n is 9 and
    // the first frame's fields take 1/9 and 2/9.
    int k = interlaced ? 2 * current + 1 : current + 1;
    int n = interlaced ? 2 * total + 1 : total + 1;
    int step = 1;
    if (reverse) {
        // Reverse plays the effect backwards with the pictures exchanged: the first of four frames
        // uses 4/5 instead of 1/5, and the second field steps back.
        k = n - k;
        step = -1;
        std::swap(a, b);
    }
    if (!interlaced) {
        job(a, b, output, static_cast<double>(k) / n, { 1, 0 });
        return 1;
    }
    int first = output->fieldMode != 1 ? 1 : 0;
    job(a, b, output, static_cast<double>(k) / n, { 2, first });
    job(a, b, output, static_cast<double>(k + step) / n, { 2, 1 - first });
    return 1;
}

} // namespace

int BeginCircleRun(int variant, const MyBmp* output, int originX, int originY, int referenceWidth,
                   int referenceHeight, float aspect)
{
    // Releases the previous run's maps before their pointers are overwritten.
    EndCircleRun();
    if (!output || output->width < 1 || output->height < 1)
        return 0;
    run.width = output->width;
    run.height = output->height;
    run.originX = originX;
    run.originY = originY;
    run.referenceWidth = referenceWidth;
    run.referenceHeight = referenceHeight;
    run.aspect = aspect;
    run.power = MyBmpAlloc(run.width, run.height, 16, FOURCC_PWRW, 0);
    if (variant == CIRCLE)
        run.outer = MyBmpAlloc(run.width, run.height, 16, FOURCC_PWRW, 0);
    if (!run.power || (variant == CIRCLE && !run.outer)) {
        EndCircleRun();
        return 0;
    }
    // Set last, since this is what opens the run to RenderFrame.
    run.variant = variant;
    return 1;
}

void EndCircleRun()
{
    MyBmpFree(run.power);
    MyBmpFree(run.outer);
    // Resetting clears the freed pointers and puts the variant back to -1, so later frames are
    // refused.
    run = Run();
}

int RenderCircleFrame(MyBmp* a, MyBmp* b, MyBmp* output, int current, int total)
{
    // reverse is read afresh for each frame, so a change in the dialog takes effect at the next
    // preview frame.
    return RenderFrame(CIRCLE, CircleJob, circleBlock.reverse != 0, a, b, output, current, total);
}

int RenderClockFrame(MyBmp* a, MyBmp* b, MyBmp* output, int current, int total)
{
    return RenderFrame(CLOCK, ClockJob, clockBlock.reverse != 0, a, b, output, current, total);
}
