// Linear resampling of 16-bit audio in blocks that join without a seam.
//
// Output sample k of the whole stream lies at input position k × from / to
// and is interpolated between the input samples on either side of it; the
// last sample of the block before stands in front of the block's first, and
// the count of input samples already consumed places the block in the
// stream. Block after block thus gives exactly what one pass over the whole
// stream would.
#include "media/dvaudio.h"

#include "media/dvglobals.h"

#include <algorithm>

namespace {

// Outputs whose right-hand input sample lies before input index c.
LONGLONG OutputsBefore(LONGLONG c, DWORD from, DWORD to)
{
    return c <= 1 ? 0 : ((c - 1) * to + from - 1) / from;
}

DWORD Resample(int channels, bool rounded, const std::int16_t* input, DWORD from, DWORD consumed, DWORD n,
               std::int16_t* output, DWORD capacity, DWORD to, std::int16_t* last)
{
    if (n == 0 || from == 0 || to == 0 || channels <= 0)
        return 0;
    const LONGLONG start = consumed;
    const auto at = [&](LONGLONG index, int ch) -> LONGLONG {
        return index < start ? last[ch] : input[(index - start) * channels + ch];
    };
    // 1/to in 22.42 fixed point, for the rounded stereo division.
    const LONGLONG reciprocal = ((LONGLONG(1) << 42) + to / 2) / to;
    DWORD produced = 0;
    const LONGLONG end = OutputsBefore(start + n, from, to);
    for (LONGLONG k = OutputsBefore(start, from, to); k < end && produced < capacity; ++k, ++produced) {
        const LONGLONG position = k * from;
        const LONGLONG i = position / to;
        const LONGLONG w = to - position % to; // weight of the sample before
        for (int ch = 0; ch < channels; ++ch) {
            const LONGLONG sum = w * at(i, ch) + (to - w) * at(i + 1, ch);
            const LONGLONG v = rounded ? (((sum * reciprocal) >> 32) + 512) >> 10 : sum / to;
            output[produced * channels + ch] = static_cast<std::int16_t>(std::clamp<LONGLONG>(v, -32768, 32767));
        }
    }
    for (int ch = 0; ch < channels; ++ch)
        last[ch] = input[(n - 1) * channels + ch];
    return produced;
}

} // namespace

DWORD ResampleLinear(int channels, const std::int16_t* input, DWORD fromRate, DWORD consumed, DWORD n,
                     std::int16_t* output, DWORD capacity, DWORD toRate, std::int16_t* last)
{
    return Resample(channels, channels == 2, input, fromRate, consumed, n, output, capacity, toRate, last);
}

DWORD ResampleStereoLinear(const std::int16_t* input, DWORD fromRate, DWORD consumed, DWORD n,
                           std::int16_t* output, DWORD capacity, DWORD toRate, std::int16_t* last)
{
    return Resample(2, true, input, fromRate, consumed, n, output, capacity, toRate, last);
}

DWORD ConvertAudioRate(LONG fromRate, LONG to, DWORD n, std::int16_t* buffer, DWORD capacity,
                       ResamplerState& state)
{
    if (to == 0 || fromRate == to || fromRate <= 0 || (n == 0 && state.last[0] == 0 && state.last[1] == 0))
        return n * 4;
    std::vector<std::int16_t>& out = state.out;
    const DWORD room = capacity / 4;
    out.resize(2 * static_cast<std::size_t>(room));
    const DWORD produced = ResampleStereoLinear(buffer, static_cast<DWORD>(fromRate), state.consumed, n, out.data(),
                                                room, static_cast<DWORD>(to), state.last);
    std::copy(out.begin(), out.begin() + 2 * produced, buffer);
    state.consumed += n;
    return produced * 4;
}
