// Flattening a raster into one element and laying one element over another.
// Weights add up and colours are renormalised per pixel: a blend of weights
// a (there) and b (new) gives a + b and (a * old + b * new) / (a + b).
#include "internal.h"

using namespace zrraster;

namespace {

struct Rect {
    int left, top, right, bottom;
};

Rect MapRect(const RasterElement *e, int x, int y)
{
    return {x, y, x + e->power->width, y + e->power->height};
}

Rect Union(const Rect &a, const Rect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Copies src into the fresh destination at (dx, dy), its weights scaled by its
// opacity.
void CopyIn(RasterElement *dst, const RasterElement *src, int dx, int dy)
{
    const MyBmp *power = src->power;
    if (src->opacity == MYBMP_POWER_FULL) {
        MyBmpBlt(dst->power, dx, dy, power->width, power->height, power, 0, 0, 0, 0);
    } else {
        for (int y = 0; y < power->height; ++y) {
            const WORD *in = PowerLine(power, y);
            WORD *out = PowerLine(dst->power, dy + y) + dx;
            for (int x = 0; x < power->width; ++x)
                out[x] = static_cast<WORD>((src->opacity * in[x]) >> 12);
        }
    }
    if (src->colour)
        MyBmpBlt(dst->colour, dx, dy, power->width, power->height, src->colour, 0, 0, 0, 0);
}

// Adds weight b of colour c to the pixel holding weight a.
void Blend(WORD &weight, std::uint8_t *pixel, int b, const std::uint8_t *c)
{
    const int a = weight;
    if (a != 0) {
        for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<std::uint8_t>((a * pixel[k] + b * c[k]) / (a + b));
    } else {
        std::copy(c, c + 4, pixel);
    }
    weight = static_cast<WORD>(a + b);
}

} // namespace

extern "C" RasterElement *MixRaster(const Raster *raster)
{
    const RasterElement *body = raster->body;
    const RasterElement *edge = raster->edge;
    const RasterElement *shadow = raster->shadow;
    Rect u = MapRect(body, body->x, body->y);
    if (edge)
        u = Union(u, MapRect(edge, edge->x, edge->y));
    if (shadow)
        u = Union(u, MapRect(shadow, shadow->x, shadow->y));

    RasterElement *mixed = ElementFullAlloc(u.right - u.left, u.bottom - u.top);
    if (!mixed)
        return nullptr;
    mixed->x = u.left;
    mixed->y = u.top;
    mixed->width = body->width;
    mixed->height = body->height;
    CopyIn(mixed, body, body->x - u.left, body->y - u.top);

    if (edge) {
        const int o = edge->opacity;
        for (int y = 0; y < edge->power->height; ++y) {
            const WORD *in = PowerLine(edge->power, y);
            const int ty = edge->y - u.top + y;
            WORD *out = PowerLine(mixed->power, ty);
            for (int x = 0; x < edge->power->width; ++x) {
                const int d = o == MYBMP_POWER_FULL ? in[x] : (o * in[x]) >> 12;
                if (d == 0)
                    continue;
                const int tx = edge->x - u.left + x;
                Blend(out[tx], PixelAt(mixed->colour, tx, ty), d, PixelAt(edge->colour, x, y));
            }
        }
    }

    // The shadow goes under everything else: it fills only what is left.
    if (shadow) {
        const int o = shadow->opacity;
        for (int y = 0; y < shadow->power->height; ++y) {
            const WORD *in = PowerLine(shadow->power, y);
            const int ty = shadow->y - u.top + y;
            WORD *out = PowerLine(mixed->power, ty);
            for (int x = 0; x < shadow->power->width; ++x) {
                const int tx = shadow->x - u.left + x;
                const int e = (in[x] * (((4096 - out[tx]) * o) >> 12)) >> 12;
                if (e <= 0)
                    continue;
                Blend(out[tx], PixelAt(mixed->colour, tx, ty), e, PixelAt(shadow->colour, x, y));
            }
        }
    }
    return mixed;
}

extern "C" RasterElement *OverlayElement(const RasterElement *base, std::int32_t x, std::int32_t y,
                                         const RasterElement *top)
{
    const int tx0 = x + top->x;
    const int ty0 = y + top->y;
    const Rect u = Union(MapRect(base, base->x, base->y), MapRect(top, tx0, ty0));
    RasterElement *result = ElementFullAlloc(u.right - u.left, u.bottom - u.top);
    if (!result)
        return nullptr;
    result->x = u.left;
    result->y = u.top;
    result->width = base->width;
    result->height = base->height;
    CopyIn(result, base, base->x - u.left, base->y - u.top);

    // "Over": the top's weight f takes its share out of what lies below.
    for (int j = 0; j < top->power->height; ++j) {
        const WORD *in = PowerLine(top->power, j);
        const int ty = ty0 - u.top + j;
        WORD *out = PowerLine(result->power, ty);
        for (int i = 0; i < top->power->width; ++i) {
            const int f = (top->opacity * in[i]) >> 12;
            if (f == 0)
                continue;
            const int tx = tx0 - u.left + i;
            out[tx] = static_cast<WORD>(std::max(0, ((4096 - f) * out[tx]) >> 12));
            Blend(out[tx], PixelAt(result->colour, tx, ty), f, PixelAt(top->colour, i, j));
        }
    }
    return result;
}
