// Small helpers shared by LpxGui's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "cpulevel.h"
#include "lpxgui.h"

namespace lpxtest {

struct ZrDeleter {
    // A unique_ptr runs its deleter only for a non-null pointer, so an empty ZrPtr never reaches
    // ZrBmpDestroy.
    void operator()(ZrBmp *bmp) const { ZrBmpDestroy(bmp); }
};
using ZrPtr = std::unique_ptr<ZrBmp, ZrDeleter>;

inline ZrPtr Make(int width, int height, DWORD fourcc, int fieldMode = 0)
{
    ZrPtr bmp(ZrBmpCreate(width, height, fourcc, fieldMode));
    // A failed creation skips the clear and comes back as an empty pointer, so a caller can test
    // the result.
    if (bmp)
        ZrBmpClear(bmp.get(), 0);
    return bmp;
}

inline std::uint8_t *Px(const MyBmp *bmp, int x, int y)
{
    return static_cast<std::uint8_t *>(ZrBmpPointer(bmp, x, y));
}

inline WORD &Pw(const MyBmp *map, int x, int y)
{
    // The reference points into the bitmap's own pixels, so assigning to it changes the map even
    // through a const MyBmp.
    return *reinterpret_cast<WORD *>(Px(map, x, y));
}

inline std::uint32_t &Pq(const MyBmp *bmp, int x, int y)
{
    return *reinterpret_cast<std::uint32_t *>(Px(bmp, x, y));
}

inline void FillRandom(MyBmp *bmp, unsigned seed)
{
    std::mt19937 rng(seed);
    // Covers the full stride, padding included, because SameBytes compares padding too; equal
    // seeds and equal layouts give equal bytes.
    for (int y = 0; y < bmp->height; ++y)
        for (int i = 0; i < bmp->stride; ++i)
            bmp->pixels[y * bmp->stride + i] = static_cast<std::uint8_t>(rng());
}

// Weights 0 to 4096, with runs of the two extremes mixed in.
inline void FillRandomPower(MyBmp *map, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x) {
            // Draws 0 and 1 out of 8 give the extremes, about a quarter of all weights; the others
            // take a second draw, modulo 4097 so that 4096 itself can occur.
            const unsigned r = rng() % 8;
            Pw(map, x, y) = static_cast<WORD>(r == 0 ? 0 : r == 1 ? 4096 : rng() % 4097);
        }
}

inline bool SameBytes(const MyBmp *a, const MyBmp *b)
{
    // Stride and height must match before memcmp runs, which keeps the byte count valid for both
    // buffers. Width and format are not compared.
    return a->stride == b->stride && a->height == b->height &&
           std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->stride) * a->height) == 0;
}

inline ZrPtr Clone(const MyBmp *src)
{
    ZrPtr copy(ZrBmpCreate(src->width, src->height, src->fourcc, src->fieldMode));
    ZrBmpCopy(copy.get(), src, 0);
    return copy;
}

// Runs a test body at one processor level and puts the measured level back.
class ScopedCpuLevel {
public:
    // The old level is read before the new one is set; active_ keeps what the setter returned, not
    // the level asked for.
    explicit ScopedCpuLevel(int level) : saved_(LpxGetCpuType()) { active_ = lpxguiSetCpuLevel(level); }
    ~ScopedCpuLevel() { lpxguiSetCpuLevel(saved_); }
    int active() const { return active_; }

private:
    int saved_;
    int active_;
};

} // namespace lpxtest
