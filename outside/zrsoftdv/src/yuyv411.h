// A YUY2 picture into the encoder's 4:1:1 planes, with the bytes that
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

} // namespace zrsoftdv
