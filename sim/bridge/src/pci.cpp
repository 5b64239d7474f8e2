/*
 * Models PCI configuration space: each function holds its register bytes with a write mask per
 * byte, and the bus maps addresses to functions. Configuration accesses are checked first, then
 * routed under the bus lock to the function, which does no checking or locking itself. The bus
 * keeps plain pointers, so attached functions must outlive their use through it.
 */
#include "sim/pci.h"

namespace sim {

namespace {

constexpr std::uint32_t size_mask(unsigned size)
{
    // A 32-bit shift of a 32-bit value is undefined, so size 4 has its own case.
    return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

} // namespace

PciFunction::PciFunction(const Identity& id)
{
    preset(0x00, id.vendor, 2, 0);
    preset(0x02, id.device, 2, 0);
    // Memory space and bus master bits, parity and SERR enables; the
    // firmware leaves memory decoding on and bus mastering to the driver.
    preset(0x04, 0x0002, 2, 0x0147);
    // The revision is the low byte and the class code fills the three above it: revision 0x01 with
    // class 0x020000 is stored as 0x02000001.
    preset(0x08, id.revision | (id.class_code << 8), 4, 0);
    preset(0x0C, 0, 1, 0xFF); // cache line size
    preset(0x0D, 0, 1, 0xFF); // latency timer
    preset(0x2C, id.subsystem_vendor, 2, 0);
    preset(0x2E, id.subsystem, 2, 0);
    preset(0x3C, 0, 1, 0xFF); // interrupt line, the firmware's routing note
}

void PciFunction::preset(unsigned offset, std::uint32_t value, unsigned size, std::uint32_t writable)
{
    for (unsigned i = 0; i < size && offset + i < bytes_.size(); ++i) {
        bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        writable_[offset + i] = static_cast<std::uint8_t>(writable >> (8 * i));
    }
}

std::uint32_t PciFunction::read(unsigned offset, unsigned size) const
{
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= std::uint32_t(bytes_[offset + i]) << (8 * i);
    return v;
}

void PciFunction::write(unsigned offset, std::uint32_t value, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) {
        auto b = static_cast<std::uint8_t>(value >> (8 * i));
        std::uint8_t m = writable_[offset + i];
        // Bits outside the mask keep their value: writing 0xFFFF to offset 0x04 when it holds
        // 0x0002 leaves 0x0147.
        bytes_[offset + i] = static_cast<std::uint8_t>((bytes_[offset + i] & ~m) | (b & m));
    }
}

PciBus::PciBus(FaultLog& faults) : faults_(faults) {}

void PciBus::attach(PciAddress where, PciFunction& function)
{
    std::lock_guard lock(mutex_);
    functions_[where] = &function;
}

unsigned PciBus::bus_count() const
{
    std::lock_guard lock(mutex_);
    // Relies on the map's order putting the highest bus last. Gaps count too: a lone function on
    // bus 2 gives 3.
    return functions_.empty() ? 1 : functions_.rbegin()->first.bus + 1;
}

bool PciBus::present(PciAddress where) const
{
    std::lock_guard lock(mutex_);
    return functions_.count(where) != 0;
}

bool PciBus::valid(PciAddress where, unsigned offset, unsigned size, const char* what) const
{
    // Natural alignment means an access never straddles a 32-bit register, for example 2 bytes at
    // offset 3.
    if (where.slot > 31 || where.function > 7 || (size != 1 && size != 2 && size != 4) || offset % size != 0 ||
        offset + size > 256) {
        faults_.report("pci: malformed configuration %s at %u:%u.%u offset 0x%X size %u", what, where.bus,
                       where.slot, where.function, offset, size);
        return false;
    }
    return true;
}

std::uint32_t PciBus::read_config(PciAddress where, unsigned offset, unsigned size) const
{
    if (!valid(where, offset, size, "read"))
        return 0xFFFFFFFF;
    std::lock_guard lock(mutex_);
    auto it = functions_.find(where);
    // An absent function reads as all ones in the width asked for, so a 2-byte vendor read gives
    // 0xFFFF.
    if (it == functions_.end())
        return size_mask(size);
    return it->second->read(offset, size);
}

void PciBus::write_config(PciAddress where, unsigned offset, std::uint32_t value, unsigned size)
{
    if (!valid(where, offset, size, "write"))
        return;
    std::lock_guard lock(mutex_);
    auto it = functions_.find(where);
    if (it != functions_.end())
        it->second->write(offset, value, size);
}

std::optional<PciAddress> PciBus::find(std::uint16_t vendor, std::uint16_t device, unsigned index) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [where, function] : functions_) {
        // The index drops only when both IDs match, because the && chain stops earlier otherwise.
        // With index 1 the first match lowers it to 0 and the second is returned.
        if (function->read(0, 2) == vendor && function->read(2, 2) == device && index-- == 0)
            return where;
    }
    return std::nullopt;
}

} // namespace sim
