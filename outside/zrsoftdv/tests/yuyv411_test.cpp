// The conversions between YUY2 and 4:1:1 against libswscale's conversion of
// the whole picture, byte for byte.
#include "yuyv411.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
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

// Where two pictures' bytes first differ; -1 where they do not.
std::ptrdiff_t FirstDifference(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& have)
{
    const auto differ = std::mismatch(want.begin(), want.end(), have.begin());
    return differ.first == want.end() ? -1 : differ.first - want.begin();
}

class Conversion411 : public ::testing::TestWithParam<Case> {
protected:
    const Case c = GetParam();
    std::mt19937 random{static_cast<unsigned>(c.height + c.bottomUp)};
    const int stride = kWidth * 2; // of the YUY2 pictures
    const int step = c.bottomUp ? -stride : stride;
    // With pairs, enough pictures for every pair of chroma values.
    const int pictures = c.pairs ? 65536 / c.height + 1 : 3;

    // libswscale's conversion of the whole picture, the reference.
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> Whole(AVPixelFormat from, AVPixelFormat to) const
    {
        return {sws_getContext(kWidth, c.height, from, kWidth, c.height, to, SWS_BILINEAR, nullptr, nullptr, nullptr),
                &sws_freeContext};
    }
    // The top line of a YUY2 picture.
    template <class Byte> Byte* Top(Byte* picture) const
    {
        return c.bottomUp ? picture + static_cast<std::size_t>(c.height - 1) * stride : picture;
    }
};

TEST_P(Conversion411, NarrowingGivesTheWholeConversionsBytes)
{
    const auto whole = Whole(AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV411P);
    ASSERT_NE(whole, nullptr);
    zrsoftdv::Yuyv411 split;
    for (int n = 0; n < pictures; ++n) {
        const std::vector<std::uint8_t> yuyv = Picture(c.height, c.pairs, n * c.height, random);
        Frame expected(c.height), got(c.height);
        const std::uint8_t* src[4] = {Top(yuyv.data())};
        const int src_stride[4] = {step};
        sws_scale(whole.get(), src, src_stride, 0, c.height, expected.f->data, expected.f->linesize);
        ASSERT_TRUE(split.convert(Top(yuyv.data()), step, got.f));
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(FirstDifference(expected.plane(p), got.plane(p)), -1) << "plane " << p << " of picture " << n;
    }
}

TEST_P(Conversion411, WideningGivesTheWholeConversionsBytes)
{
    const auto whole = Whole(AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUYV422);
    ASSERT_NE(whole, nullptr);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(stride) * c.height), got(expected.size());
    for (int n = 0; n < pictures; ++n) {
        Frame source(c.height);
        FillPlanes(source, c.pairs, n * c.height, random);
        std::uint8_t* dst[4] = {Top(expected.data())};
        const int dst_stride[4] = {step};
        sws_scale(whole.get(), source.f->data, source.f->linesize, 0, c.height, dst, dst_stride);
        zrsoftdv::widen_411(source.f->data, source.f->linesize, kWidth, c.height, Top(got.data()), step);
        ASSERT_EQ(FirstDifference(expected, got), -1) << "picture " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Conversion411,
                         ::testing::Values(Case{480, false, false}, Case{480, true, false}, Case{576, true, false},
                                           Case{576, false, false}, Case{480, true, true}));

} // namespace
