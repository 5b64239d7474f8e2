// The bridge's DEBI unit: transfers between the local bus and the bridge.
//
// DEBI_COMMAND holds the byte count in bits 31-17, the direction in bit 16
// (1 reads from the local bus) and the local-bus address in bits 15-0. A count
// of 1 to 4 moves data through DEBI_AD; a larger count is a block transfer to
// or from the bus address in DEBI_AD. Blocks go to one local-bus port (the
// devices' FIFOs and the configuration port), so the address does not step.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/dma_space.h"
#include "sim/fault_log.h"
#include "sim/local_bus.h"

namespace sim {

class DebiEngine {
public:
    explicit DebiEngine(FaultLog& faults);

    // Local-bus addresses [base, base + size) reach device, unchanged.
    void attach(std::uint32_t base, std::uint32_t size, LocalBusDevice& device);
    void set_dma_space(DmaSpace* space) { dma_ = space; }

    // Runs the transfer that command describes; ad is DEBI_AD (data in and out,
    // or the block's bus address). A count of 0 moves nothing.
    void transfer(std::uint32_t command, std::uint32_t& ad);

private:
    struct Window {
        std::uint32_t base;
        std::uint32_t size;
        LocalBusDevice* device;
    };
    LocalBusDevice* decode(std::uint32_t address, std::uint32_t n) const;

    FaultLog& faults_;
    std::vector<Window> windows_;
    DmaSpace* dma_ = nullptr;
};

} // namespace sim
