// Frame-level layout and pack logic of consumer DV frames: DIF sequences of
// 12000 bytes (10 for 525/60, 12 for 625/50), each of 150 blocks of 80 bytes
// (header, two subcode, three VAUX, then 135 video blocks with an audio
// block before every fifteenth).
#pragma once

#include <cstdint>
#include <string>

namespace dvformat {

constexpr std::uint32_t kSequenceBytes = 12000;
constexpr std::uint32_t kBlockBytes = 80;
constexpr int kBlocksPerSequence = 150;
constexpr int kSyncBlocksPerSubcode = 6;
constexpr int kAudioBlocks = 9;
// Audio samples follow the block ID and the AAUX pack.
constexpr std::uint32_t kAudioDataOffset = 8;
constexpr std::uint32_t kAudioDataBytes = 72;

// Offset of audio block k of sequence s in a frame.
constexpr std::uint32_t AudioBlockOffset(int s, int k) { return kSequenceBytes * s + 480u + 1280u * k; }
// Which audio blocks of sequence s carry the AAUX source (0x50) and
// source-control (0x51) packs.
constexpr int AauxSourceBlock(int s) { return s % 2 ? 0 : 3; }
constexpr int AauxControlBlock(int s) { return s % 2 ? 1 : 4; }

// Offset in a frame of VAUX main-area pack i (0 source, 1 source control,
// 2 recording date, 3 recording time) of sequence s: packs 0-3 of VAUX block
// 0 in odd sequences, packs 9-12 of VAUX block 2 in even ones.
constexpr std::uint32_t VauxMainPackOffset(int s, int i)
{
    return kSequenceBytes * s + (s % 2 ? 243u : 448u) + 5u * i;
}
constexpr std::uint32_t VauxSourceOffset(int s) { return VauxMainPackOffset(s, 0); }
constexpr std::uint32_t VauxControlOffset(int s) { return VauxMainPackOffset(s, 1); }

// Offset in a sequence of subcode sync block k (0-11 over the two subcode
// blocks): its three ID bytes, then its pack.
constexpr std::uint32_t SyncBlockOffset(int k)
{
    return (k < kSyncBlocksPerSubcode ? 80u : 160u) + 3u + 8u * (k % kSyncBlocksPerSubcode);
}
constexpr std::uint32_t SyncPackOffset(int k) { return SyncBlockOffset(k) + 3u; }

// The audio shuffle: sample i of a half of a frame (half = sequences / 2)
// lies in sequence (i/3 + 2(i mod 3)) mod half of that half, block
// 3(i mod 3) + (i mod 9·half)/(3·half), slot i/(9·half).
constexpr int ShuffleSequence(int half, int i) { return (i / 3 + 2 * (i % 3)) % half; }
constexpr int ShuffleBlock(int half, int i) { return 3 * (i % 3) + (i % (kAudioBlocks * half)) / (3 * half); }
constexpr int ShuffleSlot(int half, int i) { return i / (kAudioBlocks * half); }

// 16-bit samples are stored big-endian.
inline std::int16_t GetBigEndianSample(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]); }
inline void PutBigEndianSample(std::uint8_t* p, std::int16_t v)
{
    p[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Samples of frame f of locked audio at rate (48000, 44100 or 32000); the
// 525/60 counts follow a 5-, 25- or 15-frame cycle. 0 for another rate.
int LockedSamplesInFrame(bool pal, int rate, std::int64_t f);

// A time code; hours are not wrapped (callers wrap them as they need).
struct Timecode {
    std::int64_t hours = 0;
    int minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
};

// Frame number n (not negative) as a time code at 25 or 30 frames per
// second; drop frame (30 only) skips labels 0 and 1 of every minute but
// each tenth.
Timecode FrameToTimecode(std::int64_t n, int framesPerSecond, bool dropFrame);
// The reverse; fields are taken as they stand (minutes and seconds are not
// carried). A dropped label counts as its minute's first frame.
std::int64_t TimecodeToFrame(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames,
                             int framesPerSecond, bool dropFrame);
// "hh:mm:ss:ff" with frameSeparator before the frames and the hours at
// least hourDigits wide; each place chooses its separator (most show ';'
// for drop frame: FrameSeparator).
std::string FormatTimecode(std::int64_t hours, int minutes, int seconds, int frames, char frameSeparator = ':',
                           int hourDigits = 2);
constexpr char FrameSeparator(bool dropFrame) { return dropFrame ? ';' : ':'; }
// The fields of a 5-byte time-code pack (0x13), BCD.
Timecode DecodeTimecodePack(const std::uint8_t* pack);

// The 24-bit word of a group (0-3) of three subcode sync blocks of a
// sequence: 8 bits in each block's IDs (low nibble of ID 0, high nibble of
// ID 1). Bits 1-23 hold the absolute track number (0x7FFFFF none).
std::uint32_t SubcodeIdWord(const std::uint8_t* sequence, int group);

// 16:9 by a VAUX source-control pack: system type 0 with display mode 2, or
// system type 1 with display mode 7.
bool IsWideControlPack(const std::uint8_t* pack);

} // namespace dvformat
