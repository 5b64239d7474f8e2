// PCI configuration space as the kernel offers it to the drivers: the HAL's
// bus-data reads by bus and slot number (NT), the PCI BIOS's find-device and
// single accesses (9x), and the board's hardware-match setting.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/pci.h"

namespace kovakernel {

// The board's hardware-match setting: a 0x1131/0x7146 bridge is our board
// only with this subsystem vendor and subsystem id (configuration offsets
// 0x2C and 0x2E; as one dword, the id in the high half).
inline constexpr std::uint16_t kBoardVendor = 0x1131;
inline constexpr std::uint16_t kBoardDevice = 0x7146;
inline constexpr std::uint16_t kHardwareMatchSubsystemVendor = 0x4B56;
inline constexpr std::uint16_t kHardwareMatchSubsystem = 0x0D01;
inline constexpr std::uint32_t kHardwareMatch =
    (std::uint32_t{kHardwareMatchSubsystem} << 16) | kHardwareMatchSubsystemVendor;

// True when the first 0x30 bytes of a configuration header are our board's.
bool IsBoardHeader(const std::uint8_t* header);

// An NT slot number: device in bits 4-0, function in bits 7-5.
constexpr unsigned SlotNumber(unsigned device, unsigned function) { return (device & 31) | ((function & 7) << 5); }

// The resources the firmware assigned a function: its memory window (base
// address 0, sized the way PCI sizes a base address) and its interrupt line.
struct SlotResources {
    std::optional<std::uint32_t> memory_start;
    std::uint32_t memory_length = 0;
    std::optional<std::uint8_t> interrupt_line;
};

class PciConfig {
public:
    explicit PciConfig(sim::PciBus& bus) : bus_(bus) {}

    // HalGetBusData(ByOffset): copies up to length bytes of the function's
    // configuration space from offset; returns the bytes copied: 0 when the bus
    // does not exist, 2 when the slot is empty (its vendor word reads 0xFFFF).
    unsigned get_bus_data(unsigned bus, unsigned slot_number, unsigned offset, std::uint8_t* buffer,
                          unsigned length);
    // HalSetBusDataByOffset: returns the bytes written (0 for no function there).
    unsigned set_bus_data(unsigned bus, unsigned slot_number, unsigned offset, const std::uint8_t* buffer,
                          unsigned length);

    // PCI BIOS: the index-th function with these ids in bus, slot, function
    // order ("device not found" when there is none).
    std::optional<sim::PciAddress> find_device(std::uint16_t vendor, std::uint16_t device, unsigned index);
    // Single aligned accesses of 1, 2 or 4 bytes; false when no function answers.
    bool read(const sim::PciAddress& where, unsigned offset, unsigned size, std::uint32_t& value);
    bool write(const sim::PciAddress& where, unsigned offset, unsigned size, std::uint32_t value);

    // HalAssignSlotResources, and the configuration manager's allocated
    // configuration of a device node: what the function's base address 0 and
    // interrupt line hold (a zero base or an interrupt line of 0 or 0xFF is
    // none).
    SlotResources slot_resources(const sim::PciAddress& where);

private:
    sim::PciBus& bus_;
};

// The walk for the board over the HAL's bus data: bus numbers from 0 up, on
// each bus devices 0 to 31 and functions 0 to 7, reading the first 64 bytes of
// configuration space. A bus that returns no data ends the walk (none found);
// an empty slot moves on to the next device number.
std::optional<sim::PciAddress> WalkForBoard(PciConfig& pci);

} // namespace kovakernel
