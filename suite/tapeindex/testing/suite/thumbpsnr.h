// How near a thumbnail comes back to its picture: the peak signal-to-noise
// ratio over every byte, 99 dB for equal pictures, for the tests of the
// codec binding and of the programs that store thumbnails.
#pragma once

#include "suite/thumbcodec.h"

#include <cmath>
#include <cstddef>

namespace tapeindex {

inline double ThumbnailPsnr(const BottomUpPicture& a, const BottomUpPicture& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.bits.size(); ++i)
        sum += (double(a.bits[i]) - b.bits[i]) * (double(a.bits[i]) - b.bits[i]);
    const double mse = sum / double(a.bits.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace tapeindex
