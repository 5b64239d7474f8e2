// The bridge's I2C master and the board's 128-byte serial EEPROM on its bus.
//
// An I2C_TRANSFER word carries up to three bytes (bits 31-24, 23-16, 15-8) and
// an attribute for each (bits 7-6, 5-4, 3-2): 11 start (the byte is a device
// address), 10 continue, 01 stop after the byte, 00 no byte. Bit 1 reports an
// error, bit 0 busy. A transaction may span several words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/fault_log.h"

namespace sim {

using EepromImage = std::array<std::uint8_t, 128>;

// An EEPROM holding the board's serial record in the chain the device library
// walks: byte 16 points to a first record, each record begins with its length,
// the serial record carries the number little-endian, then the two variant
// records; a missing variant record reads 0xFF.
EepromImage make_board_eeprom(std::uint32_t serial, std::optional<std::uint8_t> variant_a,
                              std::optional<std::uint8_t> variant_b);

class I2cEngine {
public:
    static constexpr std::uint8_t kEepromAddress = 0xA0;
    // I2C_STATUS bits the engine sets: the addressed device did not answer,
    // and a data byte came outside a transaction.
    static constexpr std::uint32_t kStatusNoAck = 0x04;
    static constexpr std::uint32_t kStatusProtocol = 0x08;

    explicit I2cEngine(FaultLog& faults);

    void set_eeprom(const EepromImage& image) { eeprom_ = image; }
    const EepromImage& eeprom() const { return eeprom_; }

    // Runs one transfer word and returns it as the bridge then shows it: read
    // bytes in their fields, busy clear, bit 1 on error (with the cause ORed
    // into status).
    std::uint32_t transfer(std::uint32_t word, std::uint32_t& status);

private:
    FaultLog& faults_;
    EepromImage eeprom_{};
    bool active_ = false;  // between a start and a stop
    bool reading_ = false;
    bool have_pointer_ = false;
    std::uint8_t pointer_ = 0; // the EEPROM's word address, kept between transactions
};

} // namespace sim
