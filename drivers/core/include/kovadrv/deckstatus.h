// The deck as the board's DV information block shows it: the deck's mode and
// answer flags, the tape position, and what the newest received frame says of
// itself (time code, recording date and time, source). The applications read
// the block only through ReadDeckStatus, so its layout is known in one place.
#pragma once

#include "dv/dvformat.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kovadrv {

using dvformat::Timecode;
using Pack = std::array<std::uint8_t, 5>;

struct RecordingDate {
    int year, month, day, hour, minute, second;

    friend bool operator==(const RecordingDate&, const RecordingDate&) = default;
};

inline constexpr std::uint32_t kNoTrackNumber = 0x7FFFFF;
// Flags: the deck has answered since the last command was sent.
inline constexpr std::uint8_t kDeckAnswered = 0x40;

struct DeckStatus {
    bool present = false;                       // a block was read
    int mode = 0;
    std::uint8_t flags = 0;
    std::uint32_t trackNumber = kNoTrackNumber; // absolute, bits 1-23 of the word
    std::uint8_t audioFormat = 0;               // bits 1-0 rate code, bit 2 12-bit
    // The first of the three subcode packs with header 0x13 and not all data
    // bytes 0xFF.
    std::optional<Timecode> timecode;
    // The first pair of VAUX, second-half and first-half subcode packs whose
    // bytes are not all 0xFF; none without a pair or out of range.
    std::optional<RecordingDate> recorded;
    // The VAUX source pack's data as a little-endian word masked with
    // 0xFFC00FFF (two recordings of one source agree); 0 for none.
    std::uint32_t sourceSignature = 0;
    // The packs as received, for texts that show them as they stand.
    Pack timecodePack{}, sourcePack{}, datePack{}, timePack{};

    bool Answered() const { return (flags & kDeckAnswered) != 0; }
    bool HasPosition() const { return trackNumber != kNoTrackNumber; }
};

// The block is written by the driver while this reads it; each field is read
// until two reads agree. A null block gives the default record.
DeckStatus ReadDeckStatus(const std::uint8_t* block);

// Collects a recording date pack (0x62) and time pack (0x63) in any order.
class RecordingDateSearch {
public:
    // True once both halves were seen.
    bool Take(const std::uint8_t* pack);
    // The pair; none when a half is missing or a field is out of range (year
    // above 2038, month 1-12, day 1-31, 24-hour clock).
    std::optional<RecordingDate> Result() const;

private:
    std::optional<RecordingDate> date_, time_;
};

// The source signature of a VAUX source pack (header 0x60); none for another
// pack or data bytes all 0xFF.
std::optional<std::uint32_t> SourcePackSignature(const std::uint8_t* pack);

} // namespace kovadrv
