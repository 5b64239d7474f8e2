// The conversions between YUY2 and 4:1:1 against libswscale's conversion of
// the whole picture, byte for byte.
#include "yuyv411.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 720;

// A 4:1:1 picture of libavutil's.
struct Frame {
    AVFrame* f = av_frame_alloc();
    explicit Frame(int height)
    {
        f->format = AV_PIX_FMT_YUV411P;
        f->width = kWidth;
        f->height = height;
        EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { av_frame_free(&f); }
    std::vector<std::uint8_t> plane(int p) const
    {
        const int width = p == 0 ? kWidth : kWidth / 4;
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < f->height; ++y)
            bytes.insert(bytes.end(), f->data[p] + y * f->linesize[p], f->data[p] + y * f->linesize[p] + width);
        return bytes;
    }
};

// Random bytes; with pairs, line k of all the pictures takes turns between
// two chroma values, a = k mod 256 and b = k / 256 (U a b a b..., V b a b
// a...), so that every pair of neighbours appears somewhere.
std::vector<std::uint8_t> Picture(int height, bool pairs, int first, std::mt19937& random)
{
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(kWidth) * 2 * height);
    for (std::uint8_t& byte : yuyv)
        byte = static_cast<std::uint8_t>(random());
    for (int y = 0; pairs && y < height; ++y) {
        const int k = first + y;
        const std::uint8_t a = static_cast<std::uint8_t>(k & 255), b = static_cast<std::uint8_t>((k >> 8) & 255);
        std::uint8_t* line = yuyv.data() + static_cast<std::size_t>(y) * kWidth * 2;
        for (int i = 0; i < kWidth / 2; ++i) {
            line[4 * i + 1] = i % 2 == 0 ? a : b;
            line[4 * i + 3] = i % 2 == 0 ? b : a;
        }
    }
    return yuyv;
}

// The same for a 4:1:1 picture: U a b a b..., V b a b a... in the pairs.
void FillPlanes(Frame& picture, bool pairs, int first, std::mt19937& random)
{
    const AVFrame* f = picture.f;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < (p == 0 ? kWidth : kWidth / 4); ++x) {
                const int k = first + y;
                const bool a = (x + p) % 2 == 1;
                f->data[p][y * f->linesize[p] + x] = static_cast<std::uint8_t>(p == 0 || !pairs ? random()
                                                                               : a              ? k & 255
                                                                                                : (k >> 8) & 255);
            }
}

struct Case {
    int height;
    bool bottomUp;
    bool pairs;
};

class Conversion411 : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion411, NarrowingGivesTheWholeConversionsBytes)
{
    const Case c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.height + c.bottomUp));
    SwsContext* whole = sws_getContext(kWidth, c.height, AV_PIX_FMT_YUYV422, kWidth, c.height, AV_PIX_FMT_YUV411P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    ASSERT_NE(whole, nullptr);
    zrsoftdv::Yuyv411 split;
    const int pictures = c.pairs ? 65536 / c.height + 1 : 3;
    for (int n = 0; n < pictures; ++n) {
        const std::vector<std::uint8_t> yuyv = Picture(c.height, c.pairs, n * c.height, random);
        const int stride = kWidth * 2;
        const std::uint8_t* top =
            c.bottomUp ? yuyv.data() + static_cast<std::size_t>(c.height - 1) * stride : yuyv.data();
        const int step = c.bottomUp ? -stride : stride;
        Frame expected(c.height), got(c.height);
        const std::uint8_t* src[4] = {top};
        const int src_stride[4] = {step};
        sws_scale(whole, src, src_stride, 0, c.height, expected.f->data, expected.f->linesize);
        ASSERT_TRUE(split.convert(top, step, got.f));
        for (int p = 0; p < 3; ++p) {
            const std::vector<std::uint8_t> want = expected.plane(p), have = got.plane(p);
            const auto differ = std::mismatch(want.begin(), want.end(), have.begin());
            ASSERT_TRUE(differ.first == want.end())
                << "plane " << p << " of picture " << n << ", byte " << differ.first - want.begin();
        }
    }
    sws_freeContext(whole);
}

TEST_P(Conversion411, WideningGivesTheWholeConversionsBytes)
{
    const Case c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.height + c.bottomUp));
    SwsContext* whole = sws_getContext(kWidth, c.height, AV_PIX_FMT_YUV411P, kWidth, c.height, AV_PIX_FMT_YUYV422,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    ASSERT_NE(whole, nullptr);
    const int pictures = c.pairs ? 65536 / c.height + 1 : 3;
    const int stride = kWidth * 2;
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(stride) * c.height), got(expected.size());
    for (int n = 0; n < pictures; ++n) {
        Frame source(c.height);
        FillPlanes(source, c.pairs, n * c.height, random);
        std::uint8_t* top =
            c.bottomUp ? expected.data() + static_cast<std::size_t>(c.height - 1) * stride : expected.data();
        const int step = c.bottomUp ? -stride : stride;
        std::uint8_t* dst[4] = {top};
        const int dst_stride[4] = {step};
        sws_scale(whole, source.f->data, source.f->linesize, 0, c.height, dst, dst_stride);
        zrsoftdv::widen_411(source.f->data, source.f->linesize, kWidth, c.height, top - expected.data() + got.data(),
                            step);
        const auto differ = std::mismatch(expected.begin(), expected.end(), got.begin());
        ASSERT_TRUE(differ.first == expected.end()) << "picture " << n << ", byte " << differ.first - expected.begin();
    }
    sws_freeContext(whole);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Conversion411,
                         ::testing::Values(Case{480, false, false}, Case{480, true, false}, Case{576, true, false},
                                           Case{576, false, false}, Case{480, true, true}));

} // namespace
