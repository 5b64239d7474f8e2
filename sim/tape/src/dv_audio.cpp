// Audio in consumer DV frames, 16-bit stereo or 12-bit four-channel: AAUX
// packs and the shuffle of samples over the audio blocks (IEC 61834).
#include <bit>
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
constexpr int kPairSlotBytes = 3;

// Fills every sequence's audio blocks: the AAUX source pack (locked audio,
// `count` samples) and source control pack in their blocks, the other packs
// empty, the sample bytes zero.
void write_aaux_packs(std::uint8_t* frame, VideoStandard std, const RateInfo& info, int count, bool four_channel)
{
    const bool pal = std == VideoStandard::PAL;
    const int extra = count - (pal ? info.min_pal : info.min_ntsc);
    const int n = dv_sequence_count(std);
    const int half = n / 2;
    for (int s = 0; s < n; ++s) {
        for (int a = 0; a < kAudioBlocks; ++a) {
            std::uint8_t* blk = frame + AudioBlockOffset(s, a);
            std::uint8_t* pack = blk + 3;
            if (a == AauxSourceBlock(s)) {
                // Two channels per half: left and right apart (16-bit), or
                // a stereo pair in each half (four-channel, 12-bit).
                pack[0] = 0x50;
                pack[1] = static_cast<std::uint8_t>(0x40 | extra);
                pack[2] = four_channel ? 0x30 : s >= half ? 0x01 : 0x00;
                pack[3] = pal ? 0xE0 : 0xC0;
                pack[4] = static_cast<std::uint8_t>(0xC0 | (info.code << 3) | (four_channel ? 1 : 0));
            } else if (a == AauxControlBlock(s)) {
                const std::uint8_t control[5] = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};
                std::memcpy(pack, control, sizeof control);
            } else {
                std::memset(pack, kNoInfo, 5);
            }
            std::memset(blk + kAudioDataOffset, 0, kBlockBytes - kAudioDataOffset);
        }
    }
}

// The count's range for the rate in this standard; null when either is wrong.
const RateInfo* checked_rate(VideoStandard std, int rate, int count)
{
    const RateInfo* info = rate_info(rate);
    if (!info)
        return nullptr;
    const bool pal = std == VideoStandard::PAL;
    const int min = pal ? info->min_pal : info->min_ntsc;
    const int max = pal ? info->max_pal : info->max_ntsc;
    return count < min || count > max ? nullptr : info;
}

// The 12-bit non-linear code of a sample: linear within ±512, then six
// segments each twice as wide as the one before, 256 codes each.
std::uint16_t twelve_bit_code(std::int16_t sample)
{
    const int v = sample;
    if (v >= -512 && v <= 511)
        return static_cast<std::uint16_t>(v & 0xFFF);
    const int magnitude = v >= 0 ? v : -v - 1;
    const int segment = static_cast<int>(std::bit_width(static_cast<unsigned>(magnitude >> 8))) - 1;
    if (v >= 0)
        return static_cast<std::uint16_t>((v >> segment) + 256 * segment);
    // 0x800 means "no sample": the loudest negative values keep to the code after it.
    const int code = ((v + 1) >> segment) - 256 * segment - 1 + 4096;
    return static_cast<std::uint16_t>(code > 0x800 ? code : 0x801);
}

} // namespace

int dv_audio_samples_in_frame(VideoStandard std, int rate, std::int64_t f)
{
    return dvformat::LockedSamplesInFrame(std == VideoStandard::PAL, rate, f);
}

bool write_audio(std::uint8_t* frame, VideoStandard std, int rate, const std::int16_t* samples, int count)
{
    const RateInfo* info = checked_rate(std, rate, count);
    if (!info)
        return false;
    write_aaux_packs(frame, std, *info, count, false);

    // Each channel is shuffled over its half of the sequences.
    const int half = dv_sequence_count(std) / 2;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < count; ++i) {
            const int s = dvformat::ShuffleSequence(half, i) + ch * half;
            std::uint8_t* p = frame + AudioBlockOffset(s, dvformat::ShuffleBlock(half, i)) + kAudioDataOffset +
                              kSampleBytes * dvformat::ShuffleSlot(half, i);
            dvformat::PutBigEndianSample(p, samples[2 * i + ch]);
        }
    return true;
}

bool write_four_channel_audio(std::uint8_t* frame, VideoStandard std, const std::int16_t* first_pair,
                              const std::int16_t* second_pair, int count)
{
    const RateInfo* info = checked_rate(std, 32000, count);
    if (!info)
        return false;
    write_aaux_packs(frame, std, *info, count, true);

    // Each pair is shuffled over its half of the sequences as a 16-bit
    // channel would be, three bytes a slot.
    const int half = dv_sequence_count(std) / 2;
    const std::int16_t* pairs[2] = {first_pair, second_pair};
    for (int pair = 0; pair < 2; ++pair)
        for (int i = 0; i < count; ++i) {
            const int s = dvformat::ShuffleSequence(half, i) + pair * half;
            std::uint8_t* p = frame + AudioBlockOffset(s, dvformat::ShuffleBlock(half, i)) + kAudioDataOffset +
                              kPairSlotBytes * dvformat::ShuffleSlot(half, i);
            const std::uint16_t left = twelve_bit_code(pairs[pair][2 * i]);
            const std::uint16_t right = twelve_bit_code(pairs[pair][2 * i + 1]);
            p[0] = static_cast<std::uint8_t>(left >> 4);
            p[1] = static_cast<std::uint8_t>(right >> 4);
            p[2] = static_cast<std::uint8_t>((left & 0x0F) << 4 | (right & 0x0F));
        }
    return true;
}

} // namespace sim
