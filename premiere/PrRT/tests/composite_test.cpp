// Compositing's arithmetic without a board: the opacity between keys for
// each field, and the blend of one field by opacity and by alpha plane in
// both processor variants.
#include "blend.h"
#include "rtcomposite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

HostMemoryFuncs g_memory{[](std::size_t size) { return std::malloc(size); }, nullptr, nullptr,
                         [](void* block) { std::free(block); }};

// A track from keys of (frame, value), each value a key's 32-bit block.
std::unique_ptr<RtParamTrack> Track(const std::vector<std::pair<LONG, LONG>>& keys)
{
    std::vector<LONG> values;
    for (const auto& key : keys)
        values.push_back(key.second);
    std::vector<HostKey> hostKeys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        hostKeys.push_back({keys[i].first, &values[i], sizeof(LONG)});
    return std::make_unique<RtParamTrack>(&g_memory, HostKeyList{LONG(hostKeys.size()), hostKeys.data()}, 1);
}

TEST(Composite, OpacityBetweenKeysForEachField)
{
    struct Case {
        std::vector<std::pair<LONG, LONG>> keys;
        LONG t;
        WORD even, odd;
    } const cases[] = {
        {{{0, 0}, {10, 256}}, 5, 2234, 2048}, // D 22, k0 12, k1 11
        {{{0, 0}, {10, 256}}, 0, 0, 0},
        {{{0, 0}, {10, 256}}, 10, 4096, 3909},
        {{{3, 128}}, 0, 2048, 2048}, // one key: its value everywhere
        {{{3, 128}}, 50, 2048, 2048},
        {{{5, 64}, {10, 256}}, 0, 1024, 1024},  // before the first key
        {{{5, 64}, {10, 256}}, 30, 4096, 4096}, // after the last
        {{}, 7, 4096, 4096},                    // no keys: opaque
    };
    for (const Case& c : cases) {
        const auto track = Track(c.keys);
        const auto pair = OpacityPairAt(track.get(), c.t);
        EXPECT_EQ(pair[0], c.even) << "t " << c.t << " keys " << c.keys.size();
        EXPECT_EQ(pair[1], c.odd) << "t " << c.t << " keys " << c.keys.size();
    }
    EXPECT_EQ(OpacityPairAt(nullptr, 3), (std::array<WORD, 2>{4096, 4096}));
}

constexpr LONG kW = 8, kH = 4;

struct Pictures {
    std::vector<BYTE> out = std::vector<BYTE>(kW * kH * 2, 100);
    std::vector<BYTE> upper = std::vector<BYTE>(kW * kH * 2, 51);
};

void Blend(Pictures& p, std::array<WORD, 2> op, const WORD* alpha, RtRect rect, RtBlendVariant variant)
{
    const RtBlendJob job{p.out.data(), p.upper.data(), kW, kH, op, alpha, rect, variant};
    BlendField(job, 0);
    BlendField(job, 1);
}

BYTE At(const std::vector<BYTE>& picture, LONG line, LONG byte) { return picture[std::size_t(line) * kW * 2 + byte]; }

TEST(Composite, OpacityBlendsEachFieldByItsOwnValue)
{
    // Even lines opaque (the upper copied), odd lines half way: 100 +
    // floor((51 - 100) / 2) = 75; a field at 0 keeps the lower picture.
    for (const RtBlendVariant variant : {RtBlendVariant::kMmx, RtBlendVariant::kSse}) {
        Pictures p;
        Blend(p, {4096, 2048}, nullptr, {}, variant);
        EXPECT_EQ(At(p.out, 0, 3), 51);
        EXPECT_EQ(At(p.out, 1, 3), 75);
        Pictures q;
        Blend(q, {0, 1}, nullptr, {}, variant);
        EXPECT_EQ(At(q.out, 2, 5), 100);
        EXPECT_EQ(At(q.out, 3, 5), 99) << "floored toward the upper";
    }
}

TEST(Composite, AlphaWeighsPixelsInsideTheRectangleByVariant)
{
    // Pixel 0 opaque, pixel 1 one step under: the pair's chroma weight is
    // 4095 in the MMX set and 4096 in the SSE set; pixels 4.. lie outside
    // the rectangle. With the field's opacity at half, every alpha halves.
    std::vector<WORD> alpha(kW * kH, 4096);
    for (LONG y = 0; y < kH; ++y)
        alpha[std::size_t(y) * kW + 1] = 4095;
    struct Case {
        RtBlendVariant variant;
        std::array<WORD, 2> op;
        BYTE y0, u, y1;
    } const cases[] = {
        {RtBlendVariant::kMmx, {4096, 4096}, 0, 0, 0},
        {RtBlendVariant::kSse, {4096, 4096}, 0, 0, 0},
        {RtBlendVariant::kMmx, {2048, 2048}, 127, 127, 127},
        {RtBlendVariant::kSse, {2048, 2048}, 127, 127, 127},
    };
    for (const Case& c : cases) {
        Pictures p;
        std::fill(p.out.begin(), p.out.end(), 0);
        std::fill(p.upper.begin(), p.upper.end(), 255);
        Blend(p, c.op, alpha.data(), {0, 0, 4, kH}, c.variant);
        const bool sse = c.variant == RtBlendVariant::kSse;
        const bool full = c.op[0] == 4096;
        for (LONG line = 0; line < kH; ++line) {
            SCOPED_TRACE(line);
            EXPECT_EQ(At(p.out, line, 0), full ? 255 : c.y0);
            EXPECT_EQ(At(p.out, line, 1), full ? (sse ? 255 : 254) : c.u);
            EXPECT_EQ(At(p.out, line, 2), full ? (sse ? 254 : 254) : c.y1);
            EXPECT_EQ(At(p.out, line, 8), 0) << "outside the rectangle";
        }
    }
}

} // namespace
