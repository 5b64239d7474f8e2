// The vector ("MMX") loops of compose and borders, written once over a small
// set of 16-bit lane operations (T) so that the same arithmetic runs 16 or 32
// bytes a step. Every term is weighted by itself as a 16-bit fixed-point
// product: channel scaled up, times the weight, high 16 bits. Pixel bytes are
// split into even and odd bytes of each 16-bit lane (YUY2: luma and chroma;
// 32-bit pixels: B, R and G, x), so the weights need no shuffling.
//
// A line's last pixels (fewer than a step) take the same arithmetic in plain
// code. Everything here has internal linkage: each file that includes it may be
// built for another instruction set.
#pragma once

#include "composeloops.h"

namespace zrcommon {
namespace {

// High half of an unsigned 16 x 16 bit product.
inline unsigned MulHi(unsigned a, unsigned b)
{
    return ((a & 0xFFFF) * (b & 0xFFFF)) >> 16;
}

inline unsigned Sub16(unsigned a, unsigned b)
{
    return (a - b) & 0xFFFF;
}

// Two or three weighted terms stay below 32768; only the byte saturates.
inline std::uint8_t Saturate(unsigned sum)
{
    return static_cast<std::uint8_t>(sum < 255 ? sum : 255);
}

inline void ComposeRgbqPixel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, unsigned w)
{
    for (int c = 0; c < 4; ++c)
        d[c] = Saturate(MulHi(b[c] << 4, w) + MulHi(a[c] << 4, Sub16(4096, w)));
}

inline void ComposeYuy2Pair(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, unsigned p0, unsigned p1)
{
    const unsigned s = (p0 + p1) & 0xFFFF;
    d[0] = Saturate(MulHi(b[0] << 4, p0) + MulHi(a[0] << 4, Sub16(4096, p0)));
    d[2] = Saturate(MulHi(b[2] << 4, p1) + MulHi(a[2] << 4, Sub16(4096, p1)));
    d[1] = Saturate(MulHi(b[1] << 3, s) + MulHi(a[1] << 3, Sub16(8192, s)));
    d[3] = Saturate(MulHi(b[3] << 3, s) + MulHi(a[3] << 3, Sub16(8192, s)));
}

inline void BorderRgbqPixel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, unsigned pin,
                            unsigned pout, const LoopColour &colour)
{
    for (int c = 0; c < 4; ++c)
        d[c] = Saturate(MulHi(b[c] << 4, pin) + MulHi(a[c] << 4, Sub16(4096, pout)) +
                        MulHi(colour.c[c] << 4, Sub16(pout, pin)));
}

inline void BorderYuy2Pair(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in,
                           const WORD *out, const LoopColour &colour)
{
    for (int k = 0; k < 2; ++k) {
        const unsigned pin = in[k], pout = out[k];
        const int c = 2 * k;
        const unsigned sum = MulHi(a[c] << 6, Sub16(4096, pout)) + MulHi(b[c] << 6, pin) +
                             MulHi(colour.c[c] << 6, Sub16(pout, pin));
        d[c] = Saturate((sum + 2) >> 2);
    }
    const unsigned si = (in[0] + in[1]) & 0xFFFF, so = (out[0] + out[1]) & 0xFFFF;
    for (int c = 1; c < 4; c += 2) {
        const unsigned sum =
            MulHi(a[c] << 5, Sub16(8192, so)) + MulHi(b[c] << 5, si) + MulHi(colour.c[c] << 5, Sub16(so, si));
        d[c] = Saturate((sum + 2) >> 2);
    }
}

inline void AddBorderRgbqPixel(std::uint8_t *d, unsigned w, const LoopColour &colour)
{
    if (w >= 4096)
        return;
    for (int c = 0; c < 4; ++c)
        d[c] = Saturate(MulHi(d[c] << 4, w) + MulHi(colour.c[c] << 4, 4096 - w));
}

// Lane operations T provides (V: a vector of 16-bit lanes, T::kBytes bytes):
// Load, Store, Set1, Set1Pair, And, AndNot, Or, Add, AddSat, SubSatU, Sub,
// CmpEq, MulHi, Slli<n>, Srli<n> (16-bit lanes); DupWeights(p): the T::kBytes / 4
// weights at p, each in two adjacent lanes; PairSums(w): each lane plus its
// neighbour in the same 32-bit lane; Join(even, odd): both saturated to bytes
// and interleaved, even bytes first.
template <class T>
struct Lanes {
    using V = typename T::V;

    // The even or odd bytes of each lane, times 2^n.
    template <int n>
    static V Even(V v) { return T::And(T::template Slli<n>(v), T::Set1(0xFF << n)); }
    template <int n>
    static V Odd(V v) { return T::And(T::template Srli<8 - n>(v), T::Set1(0xFF << n)); }
};

template <class T>
void ComposeRgbqKernel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    using L = Lanes<T>;
    constexpr int kStep = T::kBytes / 4;
    const auto full = T::Set1(4096);
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
        const auto va = T::Load(a + 4 * i), vb = T::Load(b + 4 * i);
        const auto w = T::DupWeights(p + i), rest = T::Sub(full, w);
        auto mix = [&](auto fa, auto fb) { return T::Add(T::MulHi(fb, w), T::MulHi(fa, rest)); };
        T::Store(d + 4 * i, T::Join(mix(L::template Even<4>(va), L::template Even<4>(vb)),
                                    mix(L::template Odd<4>(va), L::template Odd<4>(vb))));
    }
    for (; i < width; ++i)
        ComposeRgbqPixel(a + 4 * i, b + 4 * i, d + 4 * i, p[i]);
}

template <class T>
void ComposeYuy2Kernel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    using L = Lanes<T>;
    constexpr int kStep = T::kBytes / 2;
    const auto fullLuma = T::Set1(4096), fullChroma = T::Set1(8192);
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
        const auto va = T::Load(a + 2 * i), vb = T::Load(b + 2 * i);
        const auto w = T::Load(p + i), s = T::PairSums(w);
        const auto luma = T::Add(T::MulHi(L::template Even<4>(vb), w),
                                 T::MulHi(L::template Even<4>(va), T::Sub(fullLuma, w)));
        const auto chroma = T::Add(T::MulHi(L::template Odd<3>(vb), s),
                                   T::MulHi(L::template Odd<3>(va), T::Sub(fullChroma, s)));
        T::Store(d + 2 * i, T::Join(luma, chroma));
    }
    for (; i + 1 < width; i += 2)
        ComposeYuy2Pair(a + 2 * i, b + 2 * i, d + 2 * i, p[i], p[i + 1]);
}

template <class T>
void BorderRgbqKernel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in,
                      const WORD *out, int width, LoopColour colour)
{
    using L = Lanes<T>;
    constexpr int kStep = T::kBytes / 4;
    const auto full = T::Set1(4096);
    // Colour bytes B, R in the even lanes and G, x in the odd ones, times 16.
    const auto colourEven = T::Set1Pair(colour.c[0] << 4, colour.c[2] << 4);
    const auto colourOdd = T::Set1Pair(colour.c[1] << 4, colour.c[3] << 4);
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
        const auto va = T::Load(a + 4 * i), vb = T::Load(b + 4 * i);
        const auto pin = T::DupWeights(in + i), pout = T::DupWeights(out + i);
        const auto rest = T::Sub(full, pout), band = T::Sub(pout, pin);
        auto mix = [&](auto fa, auto fb, auto colourLanes) {
            return T::Add(T::Add(T::MulHi(fb, pin), T::MulHi(fa, rest)), T::MulHi(colourLanes, band));
        };
        T::Store(d + 4 * i, T::Join(mix(L::template Even<4>(va), L::template Even<4>(vb), colourEven),
                                    mix(L::template Odd<4>(va), L::template Odd<4>(vb), colourOdd)));
    }
    for (; i < width; ++i)
        BorderRgbqPixel(a + 4 * i, b + 4 * i, d + 4 * i, in[i], out[i], colour);
}

template <class T>
void BorderYuy2Kernel(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in,
                      const WORD *out, int width, LoopColour colour)
{
    using L = Lanes<T>;
    constexpr int kStep = T::kBytes / 2;
    const auto fullLuma = T::Set1(4096), fullChroma = T::Set1(8192), two = T::Set1(2);
    const auto colourLuma = T::Set1(colour.c[0] << 6);
    const auto colourChroma = T::Set1Pair(colour.c[1] << 5, colour.c[3] << 5);
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
        const auto va = T::Load(a + 2 * i), vb = T::Load(b + 2 * i);
        const auto pin = T::Load(in + i), pout = T::Load(out + i);
        const auto si = T::PairSums(pin), so = T::PairSums(pout);
        auto mix = [&](auto fa, auto fb, auto colourLanes, auto win, auto wout, auto full) {
            auto t = T::AddSat(T::MulHi(fa, T::Sub(full, wout)), T::MulHi(fb, win));
            t = T::AddSat(t, T::MulHi(colourLanes, T::Sub(wout, win)));
            return T::template Srli<2>(T::AddSat(t, two));
        };
        const auto luma =
            mix(L::template Even<6>(va), L::template Even<6>(vb), colourLuma, pin, pout, fullLuma);
        const auto chroma =
            mix(L::template Odd<5>(va), L::template Odd<5>(vb), colourChroma, si, so, fullChroma);
        T::Store(d + 2 * i, T::Join(luma, chroma));
    }
    for (; i + 1 < width; i += 2)
        BorderYuy2Pair(a + 2 * i, b + 2 * i, d + 2 * i, in + i, out + i, colour);
}

template <class T>
void AddBorderRgbqKernel(std::uint8_t *d, const WORD *p, int width, LoopColour colour)
{
    using L = Lanes<T>;
    constexpr int kStep = T::kBytes / 4;
    const auto full = T::Set1(4096), below = T::Set1(4095), zero = T::Set1(0);
    const auto colourEven = T::Set1Pair(colour.c[0] << 4, colour.c[2] << 4);
    const auto colourOdd = T::Set1Pair(colour.c[1] << 4, colour.c[3] << 4);
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
        const auto v = T::Load(d + 4 * i);
        const auto w = T::DupWeights(p + i), rest = T::Sub(full, w);
        // Weights of 4096 and more keep the pixel.
        const auto partial = T::CmpEq(T::SubSatU(w, below), zero);
        auto mix = [&](auto px, auto colourLanes) {
            const auto t = T::Add(T::MulHi(px, w), T::MulHi(colourLanes, rest));
            return T::Or(T::And(partial, t), T::AndNot(partial, T::template Srli<4>(px)));
        };
        T::Store(d + 4 * i, T::Join(mix(L::template Even<4>(v), colourEven), mix(L::template Odd<4>(v), colourOdd)));
    }
    for (; i < width; ++i)
        AddBorderRgbqPixel(d + 4 * i, p[i], colour);
}

template <class T>
constexpr ComposeLoops MakeVectorLoops()
{
    return {ComposeRgbqKernel<T>, ComposeYuy2Kernel<T>, BorderRgbqKernel<T>,
            BorderYuy2Kernel<T>,  AddBorderRgbqKernel<T>, AddBorderYuy2Plain};
}

} // namespace
} // namespace zrcommon
