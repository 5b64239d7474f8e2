// Where things sit inside a consumer DV frame: DIF sequences of 150 blocks of
// 80 bytes (header, two subcode, three VAUX, then 135 video blocks with an
// audio block before every fifteenth).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/tape.h"

namespace sim::dv {

constexpr std::size_t kSequenceBytes = 12000;
constexpr std::size_t kBlockBytes = 80;
constexpr int kBlocksPerSequence = 150;
constexpr int kAudioBlocks = 9;
constexpr int kSyncBlocksPerSubcode = 6;

constexpr std::size_t kSubcodeBlock0 = 80;
constexpr std::size_t kSubcodeBlock1 = 160;
constexpr std::size_t kVauxBlock0 = 240;
constexpr std::size_t kAudioBlock0 = 480;
constexpr std::size_t kAudioBlockStride = 1280;

// Section types (bits 7-5 of a block's first ID byte).
enum Section : std::uint8_t { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

constexpr std::uint8_t kNoInfo = 0xFF;

inline std::uint8_t* sequence(std::uint8_t* frame, int s) { return frame + kSequenceBytes * s; }
inline const std::uint8_t* sequence(const std::uint8_t* frame, int s) { return frame + kSequenceBytes * s; }

inline bool first_half(VideoStandard std, int s) { return s < dv_sequence_count(std) / 2; }

// Sync block k (0-11 over the two subcode blocks) of a sequence: its ID bytes
// and its pack.
inline std::size_t sync_block_offset(int k)
{
    return (k < kSyncBlocksPerSubcode ? kSubcodeBlock0 : kSubcodeBlock1) + 3 + 8 * (k % kSyncBlocksPerSubcode);
}
inline std::size_t sync_pack_offset(int k) { return sync_block_offset(k) + 3; }

// The VAUX main area: pack i (0 source, 1 source control, 2 recording date,
// 3 recording time) of a sequence.
inline std::size_t vaux_main_pack_offset(int s, int i)
{
    return s % 2 ? kVauxBlock0 + 3 + 5 * i : kVauxBlock0 + 2 * kBlockBytes + 3 + 5 * (9 + i);
}

inline std::size_t audio_block_offset(int a) { return kAudioBlock0 + kAudioBlockStride * a; }

// The AAUX main area: pack i (0 source, 1 source control) of a sequence.
inline int aaux_main_block(int s, int i) { return (s % 2 ? 0 : 3) + i; }

inline int bcd(int v) { return ((v / 10) << 4) | (v % 10); }

} // namespace sim::dv
