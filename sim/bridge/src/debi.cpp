/*
 * Carries out one local-bus transfer per call: the command word is split into byte count,
 * direction and address, the address selects an attached window, and that window's device does the
 * access. Counts up to 4 pass their data in ad itself, while larger ones take ad as a bus address
 * and move bytes between the device and DMA memory. The engine takes no lock of its own.
 */
#include "sim/debi.h"

namespace sim {

DebiEngine::DebiEngine(FaultLog& faults) : faults_(faults) {}

void DebiEngine::attach(std::uint32_t base, std::uint32_t size, LocalBusDevice& device)
{
    windows_.push_back({base, size, &device});
}

LocalBusDevice* DebiEngine::decode(std::uint32_t address, std::uint32_t n) const
{
    // With overlapping windows, the one attached first wins.
    for (const auto& w : windows_)
        if (address >= w.base && address - w.base + n <= w.size)
            return w.device;
    return nullptr;
}

void DebiEngine::transfer(std::uint32_t command, std::uint32_t& ad)
{
    // For example, 0x00050010 is a 2-byte read at 0x0010.
    const std::uint32_t count = command >> 17;
    const bool read = command & 0x10000;
    const std::uint32_t address = command & 0xFFFF;
    if (count == 0)
        return;

    const bool block = count > 4;
    // A block needs only its first byte inside a window, since its length may exceed the window; a
    // short access must fit whole.
    LocalBusDevice* device = decode(address, block ? 1 : count);
    if (!device) {
        // Nothing decodes the address: the transfer ends in the bridge's
        // local-bus time-out and DEBI_AD keeps its value.
        faults_.report("debi: no device at local-bus address 0x%04X (%s of %u bytes)", address,
                       read ? "read" : "write", count);
        return;
    }
    if (!block) {
        if (count == 3) {
            faults_.report("debi: 3-byte transfer at 0x%04X; the bus moves 1, 2 or 4 bytes", address);
            return;
        }
        const std::uint32_t mask = count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1;
        if (read)
            ad = device->debi_read(address, count) & mask;
        else
            device->debi_write(address, ad & mask, count);
        return;
    }
    std::uint8_t* memory = dma_ ? dma_->map(ad, count) : nullptr;
    if (!memory) {
        faults_.report("debi: block %s of %u bytes at bus address 0x%08X lies outside the DMA buffer",
                       read ? "read" : "write", count, ad);
        return;
    }
    if (read)
        device->debi_block_read(address, memory, count);
    else
        device->debi_block_write(address, memory, count);
}

} // namespace sim
