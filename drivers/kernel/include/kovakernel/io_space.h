// Device memory as the kernel reaches it: bus addresses translated to the
// machine's physical addresses, and kernel mappings of a device's register
// range. The only device memory of this machine is the bridge's 512-byte
// register window; a mapping of it reads and writes the board model's
// registers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace sim {
class Board;
}

namespace kovakernel {

class RegisterMapping {
public:
    RegisterMapping(sim::Board& board, std::uint32_t offset) : board_(board), offset_(offset) {}

    // 32-bit accesses by byte offset from the mapping's start.
    std::uint32_t read(std::uint32_t offset);
    void write(std::uint32_t offset, std::uint32_t value);

private:
    sim::Board& board_;
    std::uint32_t offset_; // of the mapping's start within the register window
};

class IoSpace {
public:
    explicit IoSpace(sim::Board& board) : board_(board) {}

    // HalTranslateBusAddress for memory space: the machine's PCI buses all
    // sit on the host's memory bus as they are, so a memory address of an
    // existing bus translates to itself; I/O space and other buses do not
    // translate.
    std::optional<std::uint64_t> translate(unsigned bus, std::uint64_t address, bool memory_space) const;

    // MmMapIoSpace / _MapPhysToLinear of device memory: null unless the whole
    // range lies inside a device's registers.
    std::unique_ptr<RegisterMapping> map(std::uint64_t physical, std::uint32_t length);

private:
    sim::Board& board_;
};

} // namespace kovakernel
