// The audio of DV frames, frame by frame: where samples lie (the shuffle),
// the 12-bit codes, the AAUX and VAUX packs the engine writes, scaling.
#include "media/dvaudio.h"

#include "media/dvglobals.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using dvformat::kAudioBlocks;
constexpr DWORD kDataOffset = dvformat::kAudioDataOffset;
constexpr DWORD kDataBytes = dvformat::kAudioDataBytes;

// First sample of each audio block, by (sequence within its half) × 9 +
// block, from the shuffle.
struct ShuffleTable {
    // Sized for six sequences of nine blocks; the five-sequence table fills 45 entries and leaves
    // the rest zero.
    WORD first[54];
    constexpr explicit ShuffleTable(int half) : first{}
    {
        // One pass inverts the shuffle because the first 9 × half samples fall in different
        // blocks.
        for (int n = 0; n < kAudioBlocks * half; ++n)
            first[dvformat::ShuffleSequence(half, n) * kAudioBlocks + dvformat::ShuffleBlock(half, n)] =
                static_cast<WORD>(n);
    }
};
constexpr ShuffleTable kShuffleNtsc(5);
constexpr ShuffleTable kShufflePal(6);
// Entry 1 is sequence 0, block 1; entry 9 is sequence 1, block 0. So in a five-sequence half,
// sample 15 opens the former and sample 3 the latter.
static_assert(kShuffleNtsc.first[1] == 15 && kShuffleNtsc.first[3] == 10 && kShuffleNtsc.first[9] == 3);
static_assert(kShufflePal.first[1] == 18 && kShufflePal.first[3] == 13 && kShufflePal.first[9] == 3);

// Visits every slot of a frame's audio blocks that holds a sample below the
// half's count: fn(half, sample, slot bytes).
template <typename Frame, typename Fn>
void ForEachSlot(Frame* frame, int sequences, bool twelveBit, LONG n1, LONG n2, Fn fn)
{
    const int half = sequences / 2;
    const ShuffleTable& table = half == 6 ? kShufflePal : kShuffleNtsc;
    const DWORD bytes = twelveBit ? 3 : 2;
    // A block takes every 45th sample in a five-sequence half and every 54th in a six-sequence
    // half.
    const LONG stride = kAudioBlocks * half;
    const LONG slots = static_cast<LONG>(kDataBytes / bytes);
    for (int h = 0; h < 2; ++h) {
        // The limit keeps the slot pointer inside its block whatever count the caller passes; a
        // negative count visits nothing.
        const LONG n = std::clamp<LONG>(h ? n2 : n1, 0, stride * slots);
        for (int sh = 0; sh < half; ++sh)
            for (int b = 0; b < kAudioBlocks; ++b) {
                Frame* data = frame + AudioBlockOffset(h * half + sh, b) + kDataOffset;
                // With five sequences per half, block 1 of the first sequence yields samples 15,
                // 60, 105 and so on, in consecutive slots.
                for (LONG sample = table.first[sh * kAudioBlocks + b]; sample < n; sample += stride, data += bytes)
                    fn(h, sample, data);
            }
    }
}

// The product is clamped as a LONG before narrowing: 20000 at 200 percent gives 40000 and is
// stored as 32767, where a plain cast would wrap negative.
std::int16_t ScaleSample(std::int16_t sample, LONG percent)
{
    // The lowest value is the invalid marker: a loud sample must not turn
    // into a dropout.
    return static_cast<std::int16_t>(std::clamp<LONG>(percent * sample / 100, -32767, 32767));
}

} // namespace

// Rates slightly off the nominal value share its code. Anything not listed, 0 included, gets code
// 0, which the sample limits treat as 48 kHz.
int AudioRateCode(LONG rate)
{
    switch (rate) {
    case 44100:
    case 44145: return 1;
    case 32000:
    case 32032:
    case 32053: return 2;
    default: return 0;
    }
}

// Tries the sequences in order, so a missing pack in the first does not lose the frame's audio.
// The result points into the frame; null means that no sequence has a source pack.
const BYTE* FirstAauxSourcePack(const BYTE* frame, int sequences)
{
    for (int s = 0; s < sequences; ++s)
        if (AauxSourcePack(frame, s)[0] == 0x50)
            return AauxSourcePack(frame, s);
    return nullptr;
}

// The caller must already have checked the 0x50 pack ID. On false, code holds the rejected value
// and samples is not written.
bool DecodeAauxSource(const BYTE* pack, int& code, LONG& samples, const DvFrameGeometry& g)
{
    code = (pack[4] >> 3) & 0x07;
    if (code > 2)
        return false;
    // The pack may claim more samples than the blocks hold.
    samples = std::min(MinSamplesForCode(code, g) + (pack[1] & 0x3F), MaxSamplesForCode(code, g));
    return true;
}

// Looks only in the second half's sequences, since each half of a four-channel frame may carry its
// own count. The first usable 32 kHz pack decides; without one, the first pair's count n is used.
LONG SecondPairSamples(const BYTE* frame, int sequences, LONG n)
{
    for (int s = sequences / 2; s < sequences; ++s) {
        const BYTE* p = AauxSourcePack(frame, s);
        int code;
        LONG samples;
        if (p[0] == 0x50 && DecodeAauxSource(p, code, samples) && code == 2)
            return samples;
    }
    return n;
}

LONG MinSamplesForCode(int code, const DvFrameGeometry& g)
{
    return code == 1 ? g.min44 : code == 2 ? g.min32 : g.min48;
}

LONG MaxSamplesForCode(int code, const DvFrameGeometry& g)
{
    return code == 1 ? g.max44 : code == 2 ? g.max32 : g.max48;
}

// Builds the segments Compress12BitSample looks up by the high byte of the magnitude, so it must
// run before any 12-bit packing. The shift grows by one per doubling: 0 for bytes 0 and 1, 1 for 2
// and 3, 2 for 4 to 7, up to 6 for 64 to 127.
void InitDv12BitAudioTables()
{
    for (int h = 0; h < 128; ++h) {
        const WORD g = h < 2 ? 0 : static_cast<WORD>(std::bit_width(static_cast<unsigned>(h)) - 1);
        g_dvEngine.compressPositive[h] = {static_cast<WORD>(256 * g), g};
        g_dvEngine.compressNegative[h] = {static_cast<WORD>(256 * g + 1), g};
    }
}

std::int16_t Expand12BitSample(WORD code)
{
    code &= 0xFFF;
    const int h = code >> 8;
    const int b = code & 0xFF;
    // Must come before the range tests, which would otherwise turn the marker into an ordinary
    // loud sample.
    if (code == kInvalidCode)
        return kInvalidSample;
    if (code < 0x200)
        return static_cast<std::int16_t>(code);
    // Undoes the positive segments: 0x2F4 has h = 2 and b = 244, so (244 + 256) << 1 gives 1000.
    if (code < 0x800)
        return static_cast<std::int16_t>((b + 256) << (h - 1));
    // Plain sign extension for the quiet negative codes: 0xFFF becomes -1 and 0xE00 becomes -512.
    if (code >= 0xE00)
        return static_cast<std::int16_t>(code - 4096);
    return static_cast<std::int16_t>((b - 512) * (1 << (14 - h)));
}

WORD Compress12BitSample(std::int16_t s)
{
    if (s == kInvalidSample)
        return kInvalidCode;
    // Quiet samples keep full precision, as their low 12 bits are the code: -1 becomes 0xFFF.
    if (s >= -512 && s <= 511)
        return static_cast<WORD>(s & 0xFFF);
    if (s >= 512) {
        // For 1000 the high byte is 3, giving shift 1 and offset 256: 500 + 256 = 756, or 0x2F4.
        const Dv12BitSegment seg = g_dvEngine.compressPositive[s >> 8];
        return static_cast<WORD>((s >> seg.shift) + seg.offset);
    }
    // The complement makes a negative sample a valid table index: -1000 becomes 999, whose high
    // byte is 3.
    const Dv12BitSegment seg = g_dvEngine.compressNegative[(~s) >> 8];
    // For -32767 the shift is 6 and the offset 1537: -512 - 1537 = -2049, which the mask turns
    // into 0x7FF. The test below catches this.
    const WORD code = static_cast<WORD>((((s + 1) >> seg.shift) - seg.offset) & 0xFFF);
    // The loudest negative samples would wrap onto the invalid marker or the
    // loudest positive code; they take the loudest negative code instead.
    return code <= kInvalidCode ? kInvalidCode + 1 : code;
}

// Gathers each half's samples into time order without decoding them: slots stay big-endian words
// or packed 12-bit pairs. Each buffer must hold its own count times the slot size.
void DeshuffleFrameAudio(const BYTE* frame, int sequences, bool twelveBit, LONG n1, LONG n2, BYTE* half1,
                         BYTE* half2)
{
    const DWORD bytes = twelveBit ? 3 : 2;
    ForEachSlot(frame, sequences, twelveBit, n1, n2, [&](int h, LONG sample, const BYTE* slot) {
        std::memcpy((h ? half2 : half1) + sample * bytes, slot, bytes);
    });
}

// The inverse of DeshuffleFrameAudio, with one count for both halves. Slots for samples at or past
// n keep their old bytes.
void ShuffleFrameAudio(BYTE* frame, int sequences, bool twelveBit, LONG n, const BYTE* half1, const BYTE* half2)
{
    const DWORD bytes = twelveBit ? 3 : 2;
    ForEachSlot(frame, sequences, twelveBit, n, n, [&](int h, LONG sample, BYTE* slot) {
        std::memcpy(slot, (h ? half2 : half1) + sample * bytes, bytes);
    });
}

// Each half carries one channel; the output interleaves them as left, right. Each channel passes
// its own entry of last to GoodSample.
void DecodeSixteenBitPair(const BYTE* leftHalf, const BYTE* rightHalf, LONG n, std::int16_t* out, std::int16_t* last)
{
    for (LONG j = 0; j < n; ++j) {
        out[2 * j] = GoodSample(GetBigEndianSample(leftHalf + 2 * j), last[0]);
        out[2 * j + 1] = GoodSample(GetBigEndianSample(rightHalf + 2 * j), last[1]);
    }
}

// One three-byte slot holds both channels of a sample, so a single half yields a whole stereo
// pair.
void DecodeTwelveBitPair(const BYTE* half, LONG n, std::int16_t* out, std::int16_t* last)
{
    for (LONG j = 0; j < n; ++j) {
        WORD left;
        WORD right;
        GetPairSlot(half + 3 * j, left, right);
        out[2 * j] = GoodSample(Expand12BitSample(left), last[0]);
        out[2 * j + 1] = GoodSample(Expand12BitSample(right), last[1]);
    }
}

// Returns the byte count written to buffer, four per stereo sample. A frame without a usable
// source pack returns 0 with a rate of 0. Of a 12-bit frame, only the first pair is decoded.
LONG GetFrameAudio(const BYTE* frame, std::int16_t* buffer, LONG* rateOut)
{
    const int sequences = g_dvEngine.geometry.sequences;
    *rateOut = 0;
    const BYTE* pack = FirstAauxSourcePack(frame, sequences);
    int code;
    LONG n;
    if (!pack || !DecodeAauxSource(pack, code, n))
        return 0;
    const BYTE* first = AauxSourcePack(frame, 0);
    // Either the first sequence's pack marks 12-bit samples, whatever its rate, or the pack that
    // was found does so at 32 kHz.
    const bool twelveBit = (first[0] == 0x50 && (first[4] & 0x07) == 1) || (code == 2 && (pack[4] & 0x07) == 1);

    // Three bytes per sample is the larger slot size, so the buffers fit both layouts.
    BYTE half1[3 * kMaxFrameSamples];
    BYTE half2[3 * kMaxFrameSamples];
    DeshuffleFrameAudio(frame, sequences, twelveBit, n, twelveBit ? 0 : n, half1, half2);
    if (twelveBit)
        DecodeTwelveBitPair(half1, n, buffer, g_dvEngine.lastGood);
    else
        DecodeSixteenBitPair(half1, half2, n, buffer, g_dvEngine.lastGood);
    *rateOut = AudioRateOfCode(code);
    return n * 4;
}

// Changes the volume inside the frame itself. With forced repacking and a standard output rate it
// also rewrites each source pack to name that rate; the samples are not resampled.
void ScaleFrameAudio(BYTE* dvFrame, LONG percent, LONG outputRate)
{
    const int sequences = g_dvEngine.geometry.sequences;
    const BYTE* first = AauxSourcePack(dvFrame, 0);
    bool twelveBit = first[0] == 0x50 && (first[4] & 0x07) == 1;
    const bool relabel = g_dvEngine.forcedRepack && (outputRate == 32000 || outputRate == 44100 || outputRate == 48000);
    // Negative until a source pack supplies the count; a frame with none is left untouched.
    LONG n = -1;
    for (int s = 0; s < sequences; ++s) {
        BYTE* pack = dvFrame + AudioBlockOffset(s, AauxSourceBlock(s)) + 3;
        if (pack[0] != 0x50)
            continue;
        int code = (pack[4] >> 3) & 0x07;
        if (relabel) {
            code = AudioRateCode(outputRate);
            twelveBit = code == 2;
            pack[4] = static_cast<BYTE>((pack[4] & 0xC0) | code << 3 | (twelveBit ? 1 : 0));
            // Byte 2 must follow the new layout: 12-bit clears bit 6 and sets bits 4 and 5, while
            // 16-bit clears bits 4 to 6.
            pack[2] = static_cast<BYTE>(twelveBit ? (pack[2] & 0xBF) | 0x30 : pack[2] & 0x8F);
        } else if (code != 0 && code != 2) {
            code = 1;
        }
        // The first pack found sets the count for both halves, using the code after any
        // relabelling.
        if (n < 0)
            n = std::min(MinSamplesForCode(code) + (pack[1] & 0x3F), MaxSamplesForCode(code));
    }
    if (n < 0)
        return;
    ForEachSlot(dvFrame, sequences, twelveBit, n, n, [&](int, LONG, BYTE* slot) {
        if (!twelveBit) {
            const std::int16_t v = GetBigEndianSample(slot);
            // Invalid samples are left as they are, so a later decoder still recognises the
            // dropout.
            if (v != kInvalidSample)
                PutBigEndianSample(slot, ScaleSample(v, percent));
            return;
        }
        WORD codes[2];
        GetPairSlot(slot, codes[0], codes[1]);
        // The codes are not linear, so each is expanded, scaled and compressed again: 0x2F4 is
        // 1000, which at 50 percent becomes 500, code 0x1F4.
        for (WORD& c : codes)
            if (c != kInvalidCode)
                c = Compress12BitSample(ScaleSample(Expand12BitSample(c), percent));
        PutPairSlot(slot, codes[0], codes[1]);
    });
}

void AdjustVauxPacks(BYTE* dvFrame, int s)
{
    BYTE* source = dvFrame + VauxSourceOffset(s);
    BYTE* control = dvFrame + VauxControlOffset(s);
    const bool haveSource = source[0] == 0x60;
    const bool haveControl = control[0] == 0x61;
    // Rewrites the type bits only if they equal from, and the display bits only if they also equal
    // displayFrom; other display values survive. In second mode, type 1 with display 7 becomes
    // type 0 with display 2.
    const auto setType = [control](int from, int to, int displayFrom, int displayTo) {
        if ((control[3] & 0x03) != from)
            return;
        control[3] = static_cast<BYTE>((control[3] & ~0x03) | to);
        if ((control[2] & 0x07) == displayFrom)
            control[2] = static_cast<BYTE>((control[2] & ~0x07) | displayTo);
    };
    if (g_dvEngine.secondMode) {
        if (haveSource)
            source[4] = 0x7F;
        if (haveControl) {
            control[1] = 0x3F;
            setType(1, 0, 7, 2);
        }
    } else {
        if (haveSource)
            source[4] = 0xFF;
        // The opposite mapping applies to 625/50 frames only; otherwise the control pack is not
        // touched in this mode.
        if (haveControl && g_dvEngine.geometry.pal)
            setType(0, 1, 2, 7);
    }
}

// Writes the source and control packs of every sequence but no samples. The caller must fill the
// slots with the same rate, layout and count, since readers take all three from these packs.
void WriteFrameAudioPacks(BYTE* dvFrame, LONG rate, LONG n, bool fourChannel)
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    const bool second = g_dvEngine.secondMode;
    const int code = AudioRateCode(rate);
    const LONG minimum = MinSamplesForCode(code);
    n = std::clamp(n, minimum, MaxSamplesForCode(code));
    for (int s = 0; s < g.sequences; ++s) {
        AdjustVauxPacks(dvFrame, s);
        BYTE* source = dvFrame + AudioBlockOffset(s, AauxSourceBlock(s)) + 3;
        source[0] = 0x50;
        // Stores only the surplus over the rate's minimum, which DecodeAauxSource adds back. A
        // surplus of 2 gives 0xC2 unlocked and 0x42 locked, where bit 7 is cleared.
        source[1] = static_cast<BYTE>((0xC0 | (n - minimum)) & (g_dvEngine.lockedAudio ? 0x7F : 0xFF));
        source[2] = static_cast<BYTE>((fourChannel ? 0x30 : (s < g.sequences / 2 ? 0x00 : 0x01)) + (second ? 0x10 : 0));
        source[3] = g.pal ? 0xE0 : 0xC0;
        // Gives 0xC0 for 48 kHz, 0xC8 for 44.1 kHz and 0xD1 for four-channel 32 kHz.
        source[4] = static_cast<BYTE>(0xC0 | code << 3 | (fourChannel ? 1 : 0));
        BYTE* control = dvFrame + AudioBlockOffset(s, AauxControlBlock(s)) + 3;
        control[0] = 0x51;
        control[1] = second ? 0x3C : 0x3F;
        control[2] = 0xCF;
        control[3] = second ? (g.pal ? 0xE4 : 0xF8) : 0xA0;
        control[4] = 0xFF;
    }
}
