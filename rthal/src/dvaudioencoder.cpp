/*
 * Works out how many samples each DV frame holds and moves stereo audio between interleaved
 * buffers and a frame's audio blocks. Insert lays the samples out in two member buffers, as
 * big-endian 16-bit values or packed 12-bit codes, writes the AAUX packs of each sequence and
 * shuffles the buffers into the frame. Extract goes the other way, trusting the pack in sequence 0
 * for rate, count and sample form. MarkWide changes only packs that are already in the frame.
 */
#include "dvaudioencoder.h"

#include "dv/dvformat.h"
#include "media/dvaudio.h"

#include <algorithm>
#include <mutex>

namespace {

// The AAUX pack headers and where a sequence carries them.
constexpr BYTE kAauxSource = 0x50;
constexpr BYTE kAauxControl = 0x51;
constexpr BYTE kVauxSource = 0x60;
constexpr BYTE kVauxControl = 0x61;

// The number of frames after which FirstSampleOfFrame takes the sample counts to repeat.
int CycleFrames(bool pal, int rate) { return pal ? 1 : rate == 44100 ? 25 : 30; }

int MinimumSamples(bool pal, int rate)
{
    switch (rate) {
    case 44100: return pal ? 1742 : 1452;
    case 32000: return pal ? 1264 : 1053;
    default: return pal ? 1896 : 1580;
    }
}

void InitTwelveBitTables()
{
    static std::once_flag once;
    // Encoders may be constructed on several threads; call_once makes the later ones wait until
    // the shared tables are filled.
    std::call_once(once, InitDv12BitAudioTables);
}

} // namespace

int SamplesInFrame(bool pal, int rate, std::int64_t n) { return dvformat::LockedSamplesInFrame(pal, rate, n); }

std::int64_t FirstSampleOfFrame(bool pal, int rate, std::int64_t n)
{
    const int cycle = CycleFrames(pal, rate);
    std::int64_t perCycle = 0;
    for (int k = 0; k < cycle; ++k)
        perCycle += SamplesInFrame(pal, rate, k);
    // The division comes first and drops the remainder: with a cycle of 30, frame 62 gets two
    // whole cycles here and the counts of frames 0 and 1 from the loop.
    std::int64_t first = n / cycle * perCycle;
    for (std::int64_t k = 0; k < n % cycle; ++k)
        first += SamplesInFrame(pal, rate, k);
    return first;
}

DvAudioEncoder::DvAudioEncoder(int rate, bool pal, bool wide, bool locked, bool dvcpro)
    : rate_(rate), pal_(pal), wide_(wide), locked_(locked), dvcpro_(dvcpro), sequences_(pal ? 12 : 10),
      minimum_(MinimumSamples(pal, rate))
{
    InitTwelveBitTables();
}

void DvAudioEncoder::WriteDvcproVaux(BYTE* frame, int s) const
{
    BYTE* source = frame + dvformat::VauxSourceOffset(s);
    if (source[0] == kVauxSource)
        source[4] = 0x7F;
    BYTE* control = frame + dvformat::VauxControlOffset(s);
    if (control[0] != kVauxControl)
        return;
    control[1] = 0x3F;
    // Low bits 1 in byte 3 become 0, and the wide code 7 that goes with them becomes 2. MarkWide
    // uses the same two codes, so it may run before or after Insert with the same result.
    if ((control[3] & 3) == 1) {
        control[3] &= ~3;
        if ((control[2] & 7) == 7)
            control[2] = static_cast<BYTE>((control[2] & ~5) | 2);
    }
}

void DvAudioEncoder::WriteAauxPacks(BYTE* frame, int s, int count) const
{
    const bool secondHalf = s >= sequences_ / 2;
    BYTE* source = frame + dvformat::AudioBlockOffset(s, dvformat::AauxSourceBlock(s)) + 3;
    source[0] = kAauxSource;
    // The low six bits hold the excess over the minimum, which Extract adds back. PAL at 48000
    // with 1920 samples gives 1920 - 1896 = 24, so a locked frame gets 0x58. Only counts from
    // minimum_ to minimum_ + 63 can be read back.
    source[1] = static_cast<BYTE>((locked_ ? 0x40 : 0xC0) | ((count - minimum_) & 0x3F));
    source[2] = static_cast<BYTE>((twelveBit_ ? 0x30 : 0x00) | (dvcpro_ ? 0x10 : 0x00) | (secondHalf ? 1 : 0));
    source[3] = pal_ ? 0xE0 : 0xC0;
    // Bits 3 to 5 carry the rate code that Extract decodes: 0 for 48000, 1 for 44100, 2 for 32000.
    source[4] = static_cast<BYTE>((rate_ == 44100 ? 0xC8 : rate_ == 32000 ? 0xD0 : 0xC0) | (twelveBit_ ? 1 : 0));
    BYTE* control = frame + dvformat::AudioBlockOffset(s, dvformat::AauxControlBlock(s)) + 3;
    control[0] = kAauxControl;
    control[1] = dvcpro_ ? 0x3C : 0x3F;
    control[2] = 0xCF;
    control[3] = dvcpro_ ? (pal_ ? 0xE4 : 0xF8) : 0xA0;
    control[4] = 0xFF;
}

int DvAudioEncoder::Insert(BYTE* frame, std::int64_t, const std::int16_t* samples, int count)
{
    // The member buffers have room for 2000 samples at three bytes each, the size of a 12-bit
    // pair.
    count = std::clamp(count, 0, 2000);
    twelveBit_ = rate_ == 32000;
    for (int i = 0; i < count; ++i) {
        const std::int16_t left = samples[2 * i];
        const std::int16_t right = samples[2 * i + 1];
        if (twelveBit_) {
            // Left and right share one three-byte slot, and second_ gets a copy of it, so Extract
            // can decode the pair from its first buffer alone.
            PutPairSlot(first_ + 3 * i, Compress12BitSample(left), Compress12BitSample(right));
            std::copy_n(first_ + 3 * i, 3, second_ + 3 * i);
        } else {
            dvformat::PutBigEndianSample(first_ + 2 * i, left);
            dvformat::PutBigEndianSample(second_ + 2 * i, right);
        }
    }
    for (int s = 0; s < sequences_; ++s) {
        if (dvcpro_)
            WriteDvcproVaux(frame, s);
        WriteAauxPacks(frame, s, count);
    }
    ShuffleFrameAudio(frame, sequences_, twelveBit_, count, first_, second_);
    return count * 4;
}

void DvAudioEncoder::MarkWide(BYTE* frame) const
{
    if (!wide_)
        return;
    for (int s = 0; s < sequences_; ++s) {
        BYTE* pack = frame + dvformat::VauxControlOffset(s);
        if (pack[0] != kVauxControl)
            continue;
        if (!dvcpro_)
            pack[2] |= pal_ ? 0x4F : 0x4A;
        else if ((pack[3] & 3) == 0)
            pack[2] = static_cast<BYTE>((pack[2] & 0xFA) | 2);
        else if ((pack[3] & 3) == 1)
            pack[2] |= 7;
    }
}

int DvAudioEncoder::Extract(const BYTE* frame, std::int16_t* out, int* rate) const
{
    const BYTE* pack = frame + dvformat::AudioBlockOffset(0, dvformat::AauxSourceBlock(0)) + 3;
    const int code = (pack[4] >> 3) & 7;
    const int found = code == 0 ? 48000 : code == 1 ? 44100 : code == 2 ? 32000 : 0;
    if (rate)
        *rate = found;
    // The rate has been stored by now, so the caller sees 0 there as well for an unknown code.
    if (!found)
        return 0;
    // At most 1896 + 63 = 1959, which fits the 2000-sample buffers below; out needs room for twice
    // this many values.
    const int count = MinimumSamples(pal_, found) + (pack[1] & 0x3F);
    if (!out)
        return count;
    BYTE first[3 * 2000];
    BYTE second[3 * 2000];
    std::int16_t last[2] = {};
    if ((pack[4] & 7) == 1) {
        DeshuffleFrameAudio(frame, sequences_, true, count, 0, first, second);
        DecodeTwelveBitPair(first, count, out, last);
    } else {
        DeshuffleFrameAudio(frame, sequences_, false, count, count, first, second);
        DecodeSixteenBitPair(first, second, count, out, last);
    }
    return count;
}
