#include "sim/i2c.h"

namespace sim {

namespace {

constexpr unsigned kStart = 3;
constexpr unsigned kStop = 1;
constexpr std::uint32_t kBusy = 0x01;
constexpr std::uint32_t kError = 0x02;

} // namespace

EepromImage make_board_eeprom(std::uint32_t serial, std::optional<std::uint8_t> variant_a,
                              std::optional<std::uint8_t> variant_b)
{
    EepromImage e;
    e.fill(0xFF);
    e[16] = 0x10; // first record at 16 + 16 = 0x20
    // 0x20: an eight-byte board record that the serial chain steps over.
    const std::uint8_t board_record[] = {0x08, 0x01, 'K', 'O', 'V', 'A', 0x00, 0x00};
    for (std::size_t i = 0; i < sizeof board_record; ++i)
        e[0x20 + i] = board_record[i];
    // 0x28: the serial record.
    e[0x28] = 0x05;
    for (int i = 0; i < 4; ++i)
        e[0x29 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    // 0x2D and 0x2F: the variant records; B follows A only when A is present.
    if (variant_a) {
        e[0x2D] = 0x02;
        e[0x2E] = *variant_a;
        if (variant_b) {
            e[0x2F] = 0x02;
            e[0x30] = *variant_b;
        }
    }
    return e;
}

I2cEngine::I2cEngine(FaultLog& faults) : faults_(faults) {}

std::uint32_t I2cEngine::transfer(std::uint32_t word, std::uint32_t& status)
{
    word &= ~(kBusy | kError);
    for (int k = 0; k < 3; ++k) {
        const unsigned attr = (word >> (6 - 2 * k)) & 3;
        const int shift = 24 - 8 * k;
        const auto byte = static_cast<std::uint8_t>(word >> shift);
        if (attr == 0)
            continue;
        if (attr == kStart) {
            if ((byte & 0xFE) != kEepromAddress) {
                // Nobody answers that address: the master stops the transaction.
                active_ = false;
                status |= kStatusNoAck;
                return word | kError;
            }
            active_ = true;
            reading_ = byte & 1;
            have_pointer_ = false;
            continue;
        }
        if (!active_) {
            faults_.report("i2c: data byte 0x%02X without a start", byte);
            status |= kStatusProtocol;
            return word | kError;
        }
        if (reading_) {
            word = (word & ~(0xFFu << shift)) | (std::uint32_t(eeprom_[pointer_]) << shift);
            pointer_ = (pointer_ + 1) & 0x7F;
        } else if (!have_pointer_) {
            pointer_ = byte & 0x7F;
            have_pointer_ = true;
        }
        // Further written bytes are acknowledged and dropped: the serial
        // EEPROM's write-protect pin is tied high on the board.
        if (attr == kStop)
            active_ = false;
    }
    return word;
}

} // namespace sim
