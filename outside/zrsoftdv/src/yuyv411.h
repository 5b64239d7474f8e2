// YUY2 pictures to and from the codec's 4:1:1 planes, with the bytes that
// libswscale's bilinear conversion of the whole picture gives.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwsContext;

namespace zrsoftdv {

// The whole conversion copies luma (its luma filter is the identity) and
// narrows each chroma line alone; split out here, luma is only copied and
// libswscale narrows the two chroma planes, at about half the cost.
class Yuyv411 {
public:
    Yuyv411() = default;
    Yuyv411(const Yuyv411&) = delete;
    Yuyv411& operator=(const Yuyv411&) = delete;
    ~Yuyv411();

    // top: the picture's top row, step: bytes to the next row down. The
    // picture has picture's size, an even width. False when libswscale
    // cannot narrow the chroma.
    bool convert(const std::uint8_t* top, int step, AVFrame* picture);

private:
    SwsContext* narrow_ = nullptr;
    std::vector<std::uint8_t> u_, v_;
};

// The widest picture widen_411 takes.
constexpr int kWidest411 = 4096;

// A decoded 4:1:1 picture into a YUY2 picture of its size: luma copied,
// each chroma sample widened to two by weights of a quarter and three
// quarters. A width of at most kWidest411, a multiple of 4; planes and strides:
// the picture's Y, U and V. libswscale's packed output drops the fraction
// there except on the picture's last two lines, which it rounds; so does
// this, at a third of its cost.
void widen_411(const std::uint8_t* const planes[3], const int strides[3], int width, int height, std::uint8_t* top,
               std::ptrdiff_t step);

} // namespace zrsoftdv
