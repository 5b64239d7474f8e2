// The deck command tables: device-independent codes 128..151 name one AV/C
// CONTROL command of the tape recorder subunit each; the codes 0..14 and
// 64..91 choose among them by the deck's current mode.
#pragma once

#include <cstdint>
#include <optional>

struct KovaTapeCommand {
    std::uint8_t opcode;
    std::uint8_t operand;
};

inline constexpr std::uint32_t kKovaFirstIndependentCode = 128;
inline constexpr std::uint32_t kKovaLastIndependentCode = 151;
inline constexpr std::uint32_t kKovaDeckModes = 24;

// The command of a code 128..151; none for 128.
std::optional<KovaTapeCommand> KovaIndependentCommand(std::uint32_t code);

// For a code of tables A (0..14) or B (64..91) and a deck mode 0..23: the
// device-independent code it sends, 0 for nothing. Empty for a code that
// belongs to neither table, or a mode above 23.
std::optional<std::uint32_t> KovaModeCommand(std::uint32_t code, std::uint32_t mode);
