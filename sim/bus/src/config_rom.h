// The DV device's configuration ROM (IEEE 1212 layout): the bus information
// block that device discovery reads, and a root directory with one AV/C unit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::deck {

class ConfigRom {
public:
    ConfigRom(std::uint32_t guid_hi, std::uint8_t model_code);
    // The quadlet at a CSR offset; empty outside the ROM.
    std::optional<std::uint32_t> read(std::uint64_t offset) const;

private:
    std::vector<std::uint32_t> quadlets_;
};

// IEEE 1212 CRC-16 of a run of quadlets.
std::uint16_t csr_crc16(const std::uint32_t* quadlets, std::size_t count);

} // namespace sim::deck
