// PCI configuration space of the machine's functions and the walk that the
// drivers' kernel-services layer makes over it (by bus, slot and function, as
// the platform's bus-data calls and the PCI BIOS do).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "sim/fault_log.h"

namespace sim {

struct PciAddress {
    unsigned bus = 0;
    unsigned slot = 0;      // device number, 0..31
    unsigned function = 0;  // 0..7
    auto operator<=>(const PciAddress&) const = default;
};

// One function's 256-byte type-0 configuration header. Each byte has a mask
// of the bits software may change; the rest read as the firmware left them.
class PciFunction {
public:
    struct Identity {
        std::uint16_t vendor = 0;
        std::uint16_t device = 0;
        std::uint32_t class_code = 0; // base class, sub-class, interface (24 bits)
        std::uint8_t revision = 0;
        std::uint16_t subsystem_vendor = 0;
        std::uint16_t subsystem = 0;
    };

    // Ids, class and subsystem read-only; command, cache line, latency timer
    // and interrupt line writable, as in every PCI function.
    explicit PciFunction(const Identity& id);

    // Sets size bytes at offset (little-endian) and which of their bits software may write.
    void preset(unsigned offset, std::uint32_t value, unsigned size, std::uint32_t writable);

    std::uint32_t read(unsigned offset, unsigned size) const;
    void write(unsigned offset, std::uint32_t value, unsigned size);

private:
    std::array<std::uint8_t, 256> bytes_{};
    std::array<std::uint8_t, 256> writable_{};
};

class PciBus {
public:
    explicit PciBus(FaultLog& faults);

    void attach(PciAddress where, PciFunction& function);

    // Buses 0 .. bus_count() - 1 answer configuration cycles; a walk that
    // reaches bus_count() finds no bus there.
    unsigned bus_count() const;
    bool present(PciAddress where) const;

    // Accesses of 1, 2 or 4 bytes, aligned to their size. An empty slot reads
    // all ones and ignores writes (a master abort); a malformed access is a fault.
    std::uint32_t read_config(PciAddress where, unsigned offset, unsigned size) const;
    void write_config(PciAddress where, unsigned offset, std::uint32_t value, unsigned size);

    // The index-th function with these ids in walk order (bus, slot, function).
    std::optional<PciAddress> find(std::uint16_t vendor, std::uint16_t device, unsigned index) const;

private:
    bool valid(PciAddress where, unsigned offset, unsigned size, const char* what) const;

    FaultLog& faults_;
    mutable std::mutex mutex_;
    std::map<PciAddress, PciFunction*> functions_;
};

} // namespace sim
