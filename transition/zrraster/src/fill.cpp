// Colour maps filled with a solid colour or a multi-colour gradation. A
// gradation cycles through its colour stops (the last blends back into the
// first) along a measure of each sample: a projection on the direction
// (linear), the distance from the centre (radial), the absolute projection
// (mirrored) or the angle around the centre (angular).
#include <cmath>
#include <numbers>

#include "internal.h"

using namespace zrraster;

namespace {

constexpr int kMaxStops = 20;

struct Gradation {
    int type;
    int stops;
    double colour[kMaxStops + 1][3]; // R, G, B; one past the last repeats the first
    double cx, cy;                   // centre, samples
    double ox, oy;                   // origin of the linear measure
    double dx, dy, length;           // direction
    int wave;
    double amplitude, wavePeriod;
    double frequency;
    double theta0;
    int fit;
    double period; // measure of one whole cycle; not > 0: everything at the cycle's start
};

double Along(const Gradation &g, double x, double y)
{
    return g.length > 0 ? (g.dx * (x - g.ox) + g.dy * (y - g.oy)) / g.length : 0;
}

double Mirrored(const Gradation &g, double x, double y)
{
    return g.length > 0 ? std::fabs(g.dx * (x - g.cx) + g.dy * (y - g.cy)) / g.length : 0;
}

double Measure(const Gradation &g, double x, double y)
{
    switch (g.type) {
    case 0: {
        double m = Along(g, x, y);
        // A wave needs a period to repeat over.
        if ((g.wave == 1 || g.wave == 2) && g.wavePeriod != 0 && g.length > 0) {
            const double across = (g.dx * (y - g.oy) - g.dy * (x - g.ox)) / g.length;
            if (g.wave == 1) {
                m += g.amplitude * std::cos(2 * std::numbers::pi * across / g.wavePeriod);
            } else {
                double f = across / g.wavePeriod;
                f -= std::floor(f);
                if (f > 0.5)
                    f = 1 - f;
                m += g.amplitude - 4 * g.amplitude * f;
            }
        }
        return m;
    }
    case 1: {
        double m = std::hypot(x - g.cx, y - g.cy);
        if (g.wave != 0) {
            const double theta = std::atan2(g.cy - y, x - g.cx);
            m = std::max(0.0, m - g.amplitude * std::cos((theta - g.theta0) * g.frequency));
        }
        return m;
    }
    case 2:
        return Mirrored(g, x, y);
    default:
        return 0;
    }
}

// Largest measure at the corners of the sample grid, for fitting the cycle.
double Extent(const Gradation &g, double right, double bottom)
{
    if (g.type == 0) {
        const double fx = g.ox == 0 ? right : 0;
        const double fy = g.oy == 0 ? bottom : 0;
        return Along(g, fx, fy);
    }
    double e = 0;
    for (double x : {0.0, right})
        for (double y : {0.0, bottom})
            e = std::max(e, g.type == 1 ? std::hypot(x - g.cx, y - g.cy) : Mirrored(g, x, y));
    return e;
}

// Position in the cycle, 0 to 1.
double Position(const Gradation &g, double x, double y)
{
    double p;
    if (g.type == 3) {
        const double theta = std::atan2(g.cy - y, x - g.cx);
        p = (theta - g.theta0 + std::numbers::pi) * g.fit / (2 * std::numbers::pi);
    } else if (g.type >= 0 && g.type <= 2 && g.period > 0 && std::isfinite(g.period)) {
        p = Measure(g, x, y) / g.period;
    } else {
        return 0;
    }
    p -= std::floor(p);
    return p < 1 ? p : 0;
}

} // namespace

extern "C" std::int32_t SetSolidColor(MyBmp *map, COLORREF colour)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                   static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24)};
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            std::copy(bytes, bytes + 4, PixelAt(map, x, y));
    return 0;
}

extern "C" std::int32_t SetGradationColor(MyBmp *map, const GradationStyle *fill, std::int32_t shift)
{
    if (fill->gradation == 0)
        return SetSolidColor(map, static_cast<COLORREF>(fill->typeOrColour));

    // 2^shift x 2^shift samples per pixel; callers pass 1.
    shift = std::clamp(shift, 0, 8);
    const int s = 1 << shift;
    Gradation g{};
    g.type = fill->typeOrColour;
    // A gradation needs at least one colour; the first slot serves when none is counted.
    g.stops = std::clamp(fill->stopCount, 1, kMaxStops);
    for (int i = 0; i <= g.stops; ++i) {
        const COLORREF c = fill->stops[i % g.stops];
        g.colour[i][0] = GetRValue(c);
        g.colour[i][1] = GetGValue(c);
        g.colour[i][2] = GetBValue(c);
    }
    g.cx = static_cast<double>(s) * fill->centreX + s / 2;
    g.cy = static_cast<double>(s) * fill->centreY + s / 2;
    g.dx = fill->directionX;
    g.dy = fill->directionY;
    g.length = std::hypot(g.dx, g.dy);
    g.fit = fill->fitCount;
    const double right = static_cast<double>(s) * map->width - 1;
    const double bottom = static_cast<double>(s) * map->height - 1;
    if (g.fit != 0) {
        g.ox = g.dx < 1 ? right : 0;
        g.oy = g.dy < 1 ? bottom : 0;
    } else {
        g.ox = g.cx;
        g.oy = g.cy;
    }
    g.wave = fill->wave;
    g.amplitude = static_cast<double>(s) * fill->waveAmplitude;
    g.wavePeriod = static_cast<double>(s) * fill->wavePeriod;
    g.frequency = fill->waveFrequency;
    g.theta0 = std::atan2(-g.dy, g.dx);
    if (g.fit > 0)
        g.period = Extent(g, right, bottom) * g.stops / (static_cast<double>(g.stops) * g.fit - 1);
    else
        g.period = static_cast<double>(g.stops) * s * fill->period;

    const double half = s * s / 2;
    for (int y = 0; y < map->height; ++y) {
        for (int x = 0; x < map->width; ++x) {
            double sum[3] = {half, half, half};
            for (int j = 0; j < s; ++j) {
                for (int i = 0; i < s; ++i) {
                    const double u = Position(g, s * x + i, s * y + j) * g.stops;
                    const int k = static_cast<int>(u);
                    const double w = u - k;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += g.colour[k][c] * (1 - w) + g.colour[k + 1][c] * w;
                }
            }
            std::uint8_t *px = PixelAt(map, x, y);
            px[0] = static_cast<std::uint8_t>(static_cast<std::int64_t>(sum[2]) >> (2 * shift));
            px[1] = static_cast<std::uint8_t>(static_cast<std::int64_t>(sum[1]) >> (2 * shift));
            px[2] = static_cast<std::uint8_t>(static_cast<std::int64_t>(sum[0]) >> (2 * shift));
        }
    }
    return 0;
}
