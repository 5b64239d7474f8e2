// The audio of a clip's frames: what the clip learns from its frames while
// capturing or reading, the audio it packs into frames it outputs, and how
// many samples each frame carries at each rate, locked or unlocked.
#include "media/dvclip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Room for 2000 stereo samples of four bytes.
constexpr DWORD kSecondPairBytes = 8000;

// Unlocked NTSC audio: samples of 30 frames and the fine step per frame in
// 1/40000 samples, by rate code and camera constant.
struct UnlockedStep {
    // The two fields express nearly the same rate: 48048 per 30 frames is 1601.6 a frame, and
    // 64064064 / 40000 is 1601.6016.
    LONG per30;
    LONG fine;
};

UnlockedStep UnlockedConstants(int code)
{
    const LONG camera = g_dvEngine.cameraAudio;
    switch (code) {
    case 0: return camera == 1 ? UnlockedStep{48057, 64075556} : camera == 2 ? UnlockedStep{48059, 64078222}
                                                                              : UnlockedStep{48048, 64064064};
    case 1: return {44145, 58858858};
    default:
        return camera == 1   ? UnlockedStep{32053, 42736889}
               : camera == 2 ? UnlockedStep{32053, 42737333}
                             : UnlockedStep{32032, GetEngineSettings().thirtyTwoAs16 ? 42709333 : 42709376};
    }
}

// Stricter than AudioRateCode, which also accepts near rates such as 44145.
bool IsStandardRate(LONG r) { return r == 32000 || r == 44100 || r == 48000; }

// The modules' build reads only the display-select bits, against the
// standard the module runs in, never the pack's own system bits.
bool IsCapturedFrameWide(const BYTE* control)
{
    if (!g_dvEngine.moduleBuild)
        return IsWideControlPack(control);
    return (control[2] & 0x07) == (g_dvEngine.geometry.pal ? 7 : 2);
}

} // namespace

// Sets the fourChannel member, which ExtractFrameAudio reads afterwards to choose the decoder.
// Returns the second half's count, which can differ from n only in four-channel frames.
LONG DvClip::DeshuffleFrameHalves(const BYTE* frame, int sequences, const BYTE* pack, int code, LONG n)
{
    fourChannel = code == 2 && (pack[4] & 0x07) == 1;
    const LONG n2 = fourChannel ? SecondPairSamples(frame, sequences, n) : n;
    DeshuffleFrameAudio(frame, sequences, fourChannel, n, n2, halfBuffer[0], halfBuffer[1]);
    return n2;
}

// Returns the bytes of the first pair, 0 when the frame has no usable audio pack, or -1 when the
// picture shape changes or a flush fails. A second pair is reported through secondPairBytes, which
// stays -1 for two-channel frames.
LONG DvClip::ExtractFrameAudio(const BYTE* frame, BOOL capturing)
{
    const int sequences = g_dvEngine.geometry.sequences;
    secondPairBytes = -1;

    for (int s = 0; s < sequences; ++s) {
        const BYTE* control = frame + VauxControlOffset(s);
        if (control[0] != 0x61)
            continue;
        const LONG frameWide = IsCapturedFrameWide(control) ? 1 : 0;
        // The first control pack seen fixes the clip's shape; every later one, in this frame or
        // another, must agree.
        if (wide == -1)
            wide = frameWide;
        else if (wide != frameWide)
            return -1;
    }

    const BYTE* pack = FirstAauxSourcePack(frame, sequences);
    int code;
    LONG n;
    if (!pack || !DecodeAauxSource(pack, code, n))
        return 0;
    const auto rate = static_cast<WORD>(AudioRateOfCode(code));
    if (workingAudioRate != 0) {
        // The pending chunk is flushed before this frame is decoded, so audio of two rates does
        // not share a chunk. workingAudioRate keeps the clip's first rate; only detectedRate
        // follows the change.
        if (capturing && rate != detectedRate) {
            rateChanged = TRUE;
            if (!FlushAudioChunk())
                return -1;
            firstSecondCheck = TRUE;
            detectedRate = rate;
        }
    } else {
        workingAudioRate = detectedRate = rate;
    }
    const LONG n2 = DeshuffleFrameHalves(frame, sequences, pack, code, n);
    const BYTE* half1 = halfBuffer[0];
    const BYTE* half2 = halfBuffer[1];
    std::int16_t* last = g_dvEngine.lastGood;
    if (fourChannel) {
        DecodeTwelveBitPair(half1, n, frameSamples, last);
        // The second pair uses entries 2 and 3, so its channels do not disturb the first pair's.
        DecodeTwelveBitPair(half2, n2, secondPair, last + 2);
        secondPairBytes = n2 * 4;
    } else {
        DecodeSixteenBitPair(half1, half2, n, frameSamples, last);
    }
    return n * 4;
}

// Packs frameSamples, and secondPair for four-channel output, into the frame. Returns the bytes
// consumed at four per stereo sample, after n has been raised or cut to what the rate allows.
LONG DvClip::PackFrameAudio(LONG frameNumber, BYTE* dvFrame, BOOL haveSamples, LONG n, LONG rate)
{
    // Without samples the frame's audio is left alone, except in second mode, where it becomes 48
    // kHz silence. The nominal size is still returned.
    if (!haveSamples) {
        n = SamplesInFrame(frameNumber);
        if (g_dvEngine.secondMode)
            WriteSilentAudio(frameNumber, dvFrame, 48000, FALSE);
        return n * 4;
    }
    const bool four = rate == 32000 && !GetEngineSettings().thirtyTwoAs16;
    const int code = AudioRateCode(rate);
    // Kept apart from n because the padding starts here: with n = 0 the whole frame, up to the
    // rate's minimum, is silence.
    const LONG wanted = std::clamp(n, LONG(0), MaxSamplesForCode(code));
    n = std::max(wanted, MinSamplesForCode(code));
    // A frame holds at least the rate's minimum: short audio ends in silence.
    std::fill(frameSamples + 2 * wanted, frameSamples + 2 * n, 0);

    BYTE* half1 = halfBuffer[0];
    BYTE* half2 = halfBuffer[1];
    const std::int16_t* first = frameSamples;
    if (four) {
        const std::int16_t* second = secondPair;
        for (LONG j = 0; j < n; ++j) {
            PutPairSlot(half1 + 3 * j, Compress12BitSample(first[2 * j]), Compress12BitSample(first[2 * j + 1]));
            PutPairSlot(half2 + 3 * j, Compress12BitSample(second[2 * j]), Compress12BitSample(second[2 * j + 1]));
        }
    } else {
        for (LONG j = 0; j < n; ++j) {
            PutBigEndianSample(half1 + 2 * j, first[2 * j]);
            PutBigEndianSample(half2 + 2 * j, first[2 * j + 1]);
        }
    }
    // Packs and samples must use the same n, or readers would drop samples or pick up stale slots.
    WriteFrameAudioPacks(dvFrame, rate, n, four);
    ShuffleFrameAudio(dvFrame, g_dvEngine.geometry.sequences, four, n, half1, half2);
    // Cleared after use, so a following frame that gets no second pair carries silence there
    // instead of repeating this one.
    if (four)
        std::memset(secondPair, 0, kSecondPairBytes);
    g_dvEngine.lastPackedSamples = n;
    return n * 4;
}

void DvClip::WriteSilentAudio(LONG frameNumber, BYTE* dvFrame, LONG rate, BOOL fourChannelLayout)
{
    // A rate of 0 selects the output rate, and the layout argument is then replaced by the engine
    // setting.
    if (rate == 0) {
        rate = OutputAudioRate();
        fourChannelLayout = !GetEngineSettings().thirtyTwoAs16;
    }
    WriteFrameAudioPacks(dvFrame, rate, SamplesInFrame(frameNumber), rate == 32000 && fourChannelLayout);
    // Zero bytes decode to silence in both the 16-bit and the 12-bit layout, so one fill serves
    // either.
    for (int s = 0; s < g_dvEngine.geometry.sequences; ++s)
        for (int k = 0; k < dvformat::kAudioBlocks; ++k)
            std::memset(dvFrame + AudioBlockOffset(s, k) + dvformat::kAudioDataOffset, 0, dvformat::kAudioDataBytes);
}

LONG DvClip::OutputAudioRate() const
{
    // Read once, so the value tested is the value returned.
    const LONG run = runAudioRate_;
    return run != kNoAudioRun ? run : GetEngineSettings().outputAudioRate;
}

void DvClip::WriteAudioPacks(LONG frameNumber, BYTE* dvFrame, LONG rate, BOOL twoChannel)
{
    // Only a value of exactly 1 asks for two channels; any other value at 32 kHz gives four.
    WriteFrameAudioPacks(dvFrame, rate, SamplesInFrame(frameNumber), rate == 32000 && twoChannel != 1);
}

LONG DvClip::SamplesInFrame(LONG f) const
{
    const LONG r = workingAudioRate == 0 ? 48000 : workingAudioRate;
    // Taking the difference of neighbouring offsets makes the frame sizes add up to the offsets
    // with no rounding drift. With the default 48 kHz constants, frames 0 and 1 hold 1601 and 1602
    // samples.
    if (!g_dvEngine.geometry.pal && !g_dvEngine.lockedAudio)
        return static_cast<LONG>((AudioOffsetOfFrame(f + 1, r) - AudioOffsetOfFrame(f, r)) / 4);
    // Locked (and all 625/50) audio; another rate counts as 48 kHz.
    return dvformat::LockedSamplesInFrame(g_dvEngine.geometry.pal, IsStandardRate(r) ? r : 48000, f);
}

// Gives the byte position where a frame's audio starts, at four bytes per stereo sample. The
// arithmetic is 64-bit, but the result is cut to 32 bits.
DWORD DvClip::AudioOffsetOfFrame(LONG frame, LONG r) const
{
    const LONGLONG f = frame;
    if (r == 0)
        r = 48000;
    // Every 625/50 frame has the same size: 7680 bytes are 1920 samples at 48 kHz, which also
    // serves other rates.
    if (g_dvEngine.geometry.pal)
        return static_cast<DWORD>(f * (r == 32000 ? 5120 : r == 44100 ? 7056 : 7680));
    const LONGLONG q = f / 30;
    const LONGLONG m = f % 30;
    LONGLONG first;
    if (g_dvEngine.lockedAudio) {
        if (r == 48000) {
            // Five frames hold 8008 samples: the first has 1600 and the other four 1602, hence the
            // 2 subtracted inside a group.
            first = q * 48048 + (m / 5) * 8008 + (m % 5) * 1602 - (m % 5 != 0 ? 2 : 0);
        } else if (r == 44100) {
            const LONGLONG p = f % 25;
            // Frames alternate between 1471 and 1472 samples, and the 25th has 1472, making 36788
            // per 25 frames.
            first = p * 1471 + p / 2 + (f / 25) * 36788;
        } else if (r == 32000) {
            const LONGLONG mm = m % 15;
            const LONGLONG base = q * 32032 + (m >= 15 ? 16016 : 0);
            // Of 15 frames, the first and the eighth hold 1066 samples and the rest 1068, making
            // 16016; each short frame takes 2 off the offsets after it.
            first = mm == 0 ? base : base + mm * 1068 - (mm <= 7 ? 2 : 4);
        } else {
            return static_cast<DWORD>(8 * f);
        }
    } else if (IsStandardRate(r)) {
        const int code = AudioRateCode(r);
        const UnlockedStep step =
            measuredAudio ? UnlockedStep{measuredPer30[code], measuredFine[code]} : UnlockedConstants(code);
        // Whole groups of 30 use the exact count, so the fine step's error cannot build up beyond
        // one group. Frame 1 at 48 kHz: (64064064 + 5000) / 40000 gives 1601.
        first = q * step.per30 + (m * step.fine + 5000) / 40000;
    } else {
        return static_cast<DWORD>(4 * (f + f / 4));
    }
    return static_cast<DWORD>(4 * first);
}

// Averages the sample counts stored in the first 90 frames to replace the built-in unlocked
// constants. The flag is cleared first, so each early return leaves those constants in use.
void DvClip::MeasureAudioRate()
{
    measuredAudio = FALSE;
    constexpr LONG kFrames = 90;
    if (g_dvEngine.geometry.pal || !hasAudio || !settings.adjustPlayAudio || !wasCaptureFile ||
        frameCount < kFrames || !IsStandardRate(sourceAudioRate))
        return;
    LONGLONG sum = 0;
    LONG counted = 0, low = 0, high = 0;
    for (LONG f = 0; f < kFrames; ++f) {
        // Sequence 0, audio block 3: its ID and AAUX source pack.
        BYTE block[8];
        // Eight bytes cover the three-byte block ID and the five-byte pack. Unreadable frames and
        // those without the pack are skipped, not counted as zero.
        if (!ReadFramePart(f, AudioBlockOffset(0, 3), sizeof block, block) || block[3] != 0x50)
            continue;
        int code;
        LONG samples;
        if (!DecodeAauxSource(block + 3, code, samples))
            continue;
        sum += samples;
        low = counted == 0 ? samples : std::min(low, samples);
        high = std::max(high, samples);
        ++counted;
    }
    // Fewer than a third of the frames is too little for a usable average.
    if (counted < 30)
        return;
    measuredLow = low;
    measuredHigh = high;
    const double average = static_cast<double>(sum) / counted;
    const int source = AudioRateCode(sourceAudioRate);
    // An average of 1601.6 samples gives 48048 per 30 frames.
    measuredPer30[source] = static_cast<LONG>(std::lround(30 * average));
    measuredFine[source] = static_cast<LONG>(40000 * average);
    // The other rates scale from the measured one (by rate code 48, 44.1, 32 kHz).
    static constexpr double kScale[3][3] = {
        {1, 0.91875, 0.66666}, {1.088435, 1, 0.725623}, {1.5, 1.378125, 1}};
    for (int code = 0; code < 3; ++code) {
        if (code == source)
            continue;
        // A measured 48048 at 48 kHz gives 48048 × 0.91875 = 44144.1 for 44.1 kHz, stored as
        // 44144.
        measuredPer30[code] = static_cast<LONG>(measuredPer30[source] * kScale[source][code]);
        measuredFine[code] = static_cast<LONG>(measuredFine[source] * kScale[source][code]);
    }
    // Set last, once all three rates have values, because AudioOffsetOfFrame then reads these
    // tables for any of them.
    measuredAudio = TRUE;
}
