// How the configuration reaches the board: the device library's adjustments,
// each call with the result code it left.
#pragma once

#include "kovacore/kovaresult.h"

#include <cstdint>

namespace kovaconf {

// How a setting method runs: read the stored value, write the current one,
// or put the default in and write it.
enum class Change { Read, Write, Reset };

inline bool Succeeded(KovaResult result) { return result >= 0; }

// The low 16 bits of the adjustment (id + 0x8000: its default), sign-extended.
KovaResult GetAdjustment(std::uint32_t id, std::int32_t* value);
KovaResult SetAdjustment(std::uint32_t id, std::int32_t value);

} // namespace kovaconf
