// 16-bit stereo audio in consumer DV frames: AAUX packs and the shuffle of
// samples over the audio blocks (IEC 61834).
#include <cstring>

#include "dv_layout.h"

namespace sim {

using namespace dv;

namespace {

struct RateInfo {
    int rate;
    int code;          // sampling frequency field of the AAUX source pack
    int min_ntsc, max_ntsc, min_pal, max_pal;
};

constexpr RateInfo kRates[] = {
    {48000, 0, 1580, 1620, 1896, 1944},
    {44100, 1, 1452, 1489, 1742, 1786},
    {32000, 2, 1053, 1080, 1264, 1296},
};

const RateInfo* rate_info(int rate)
{
    for (const RateInfo& r : kRates)
        if (r.rate == rate)
            return &r;
    return nullptr;
}

constexpr int kSampleBytes = 2;

} // namespace

int dv_audio_samples_in_frame(VideoStandard std, int rate, std::int64_t f)
{
    return dvformat::LockedSamplesInFrame(std == VideoStandard::PAL, rate, f);
}

bool write_audio(std::uint8_t* frame, VideoStandard std, int rate, const std::int16_t* samples, int count)
{
    const RateInfo* info = rate_info(rate);
    if (!info)
        return false;
    const bool pal = std == VideoStandard::PAL;
    const int min = pal ? info->min_pal : info->min_ntsc;
    const int max = pal ? info->max_pal : info->max_ntsc;
    if (count < min || count > max)
        return false;

    const int n = dv_sequence_count(std);
    const int half = n / 2;
    for (int s = 0; s < n; ++s) {
        const bool second = s >= half;
        for (int a = 0; a < kAudioBlocks; ++a) {
            std::uint8_t* blk = frame + AudioBlockOffset(s, a);
            std::uint8_t* pack = blk + 3;
            if (a == AauxSourceBlock(s)) {
                // Locked audio, two channels (left in the first half, right in
                // the second), 16-bit linear.
                pack[0] = 0x50;
                pack[1] = static_cast<std::uint8_t>(0x40 | (count - min));
                pack[2] = second ? 0x01 : 0x00;
                pack[3] = pal ? 0xE0 : 0xC0;
                pack[4] = static_cast<std::uint8_t>(0xC0 | (info->code << 3));
            } else if (a == AauxControlBlock(s)) {
                const std::uint8_t control[5] = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};
                std::memcpy(pack, control, sizeof control);
            } else {
                std::memset(pack, kNoInfo, 5);
            }
            std::memset(blk + kAudioDataOffset, 0, kBlockBytes - kAudioDataOffset);
        }
    }

    // Each channel is shuffled over its half of the sequences.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < count; ++i) {
            const int s = dvformat::ShuffleSequence(half, i) + ch * half;
            std::uint8_t* p = frame + AudioBlockOffset(s, dvformat::ShuffleBlock(half, i)) + kAudioDataOffset +
                              kSampleBytes * dvformat::ShuffleSlot(half, i);
            dvformat::PutBigEndianSample(p, samples[2 * i + ch]);
        }
    return true;
}

} // namespace sim
