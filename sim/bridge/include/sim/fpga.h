// The board's configuration register at local-bus address 0x8000: the FPGA's
// serial configuration port and the board-type strap.
//
// Written bits: 0 configuration enable (0 holds the FPGA in reset), 1 the
// configuration clock, 2 the configuration data. Read bits: 2-0 as last
// written, 4 configuration done, 5 ready for data (released from reset, not
// done, no error), 7-6 the board type. The FPGA takes one data bit at each
// rising clock edge and reports done once every bit of its board type's image
// has come in unchanged; a bit that differs stops it until the next reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "sim/fault_log.h"
#include "sim/local_bus.h"

namespace sim {

class FpgaPort final : public LocalBusDevice {
public:
    static constexpr std::uint32_t kAddress = 0x8000;

    FpgaPort(FaultLog& faults, int board_type);

    int board_type() const { return board_type_; }
    bool configured() const;

    std::uint32_t debi_read(std::uint32_t address, unsigned size) override;
    void debi_write(std::uint32_t address, std::uint32_t value, unsigned size) override;
    // A block to the port is a run of register writes (or reads), one per byte.
    void debi_block_read(std::uint32_t address, std::uint8_t* dst, std::size_t n) override;
    void debi_block_write(std::uint32_t address, const std::uint8_t* src, std::size_t n) override;

private:
    std::uint8_t read_register() const;
    void write_register(std::uint8_t value);

    FaultLog& faults_;
    const int board_type_;
    const std::span<const std::uint8_t> image_;
    mutable std::mutex mutex_;
    std::uint8_t latch_ = 0; // power-up: enable low, the FPGA held unconfigured
    std::size_t bits_in_ = 0;
    bool done_ = false;
    bool error_ = false;
};

} // namespace sim
