// The tape's view of a consumer DV frame: block sections, sequences and
// halves; where packs and samples sit comes from the shared DV format code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dv/bcd.h"
#include "dv/dvformat.h"
#include "sim/tape.h"

namespace sim::dv {

using dvformat::AauxControlBlock;
using dvformat::AauxSourceBlock;
using dvformat::AudioBlockOffset;
using dvformat::FromBcd;
using dvformat::kAudioBlocks;
using dvformat::kAudioDataOffset;
using dvformat::kBlockBytes;
using dvformat::kBlocksPerSequence;
using dvformat::kSequenceBytes;
using dvformat::kSyncBlocksPerSubcode;
using dvformat::SyncBlockOffset;
using dvformat::SyncPackOffset;
using dvformat::ToBcd;
using dvformat::VauxMainPackOffset;

// Section types (bits 7-5 of a block's first ID byte).
enum Section : std::uint8_t { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

constexpr std::uint8_t kNoInfo = 0xFF;

inline std::uint8_t* sequence(std::uint8_t* frame, int s) { return frame + kSequenceBytes * s; }
inline const std::uint8_t* sequence(const std::uint8_t* frame, int s) { return frame + kSequenceBytes * s; }

inline bool first_half(VideoStandard std, int s) { return s < dv_sequence_count(std) / 2; }

} // namespace sim::dv
