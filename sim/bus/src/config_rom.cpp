#include "config_rom.h"

#include "sim/bus.h"

namespace sim::deck {

std::uint16_t csr_crc16(const std::uint32_t* quadlets, std::size_t count)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            std::uint32_t sum = ((crc >> 12) ^ (quadlets[i] >> shift)) & 0xF;
            crc = (crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

namespace {

// A directory: its length and CRC header, then its entries.
void append_directory(std::vector<std::uint32_t>& rom, const std::vector<std::uint32_t>& entries)
{
    std::uint32_t header = static_cast<std::uint32_t>(entries.size()) << 16 |
                           csr_crc16(entries.data(), entries.size());
    rom.push_back(header);
    rom.insert(rom.end(), entries.begin(), entries.end());
}

} // namespace

ConfigRom::ConfigRom(std::uint32_t guid_hi, std::uint8_t model_code)
{
    std::uint32_t vendor = guid_hi >> 8;
    // Bus information block: "1394", then cycle-master and isochronous
    // capable, 512-byte asynchronous payloads, S100, then the GUID.
    std::uint32_t bus_info[4] = {
        0x31333934,
        0x60FF8000,
        guid_hi,
        std::uint32_t{model_code} << 24 | 0x000001,
    };
    // The CRC covers the bus information block only, so the first quadlet
    // reads 0x0404xxxx as discovery expects.
    quadlets_.push_back(0x04040000u | csr_crc16(bus_info, 4));
    quadlets_.insert(quadlets_.end(), bus_info, bus_info + 4);

    // Root directory: module vendor id, node capabilities, and the offset
    // (in quadlets, from the entry) of the unit directory that follows it.
    append_directory(quadlets_, {0x03000000u | vendor, 0x0C0083C0, 0xD1000001});
    // Unit directory: the 1394 Trade Association's AV/C protocol.
    append_directory(quadlets_, {0x1200A02D, 0x13010001});
}

std::optional<std::uint32_t> ConfigRom::read(std::uint64_t offset) const
{
    if (offset < kConfigRomBase || (offset & 3))
        return std::nullopt;
    std::uint64_t index = (offset - kConfigRomBase) / 4;
    if (index >= quadlets_.size())
        return std::nullopt;
    return quadlets_[index];
}

} // namespace sim::deck
