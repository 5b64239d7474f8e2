// Writes bridge register programs (RPS command words) into memory, for tests
// and benchmarks that build their own programs.
#pragma once

#include <cstdint>
#include <cstring>

namespace sim::testing {

class RpsWriter {
public:
    // memory is the host view of bus address bus_base.
    RpsWriter(std::uint8_t* memory, std::uint32_t bus_base) : memory_(memory), base_(bus_base), at_(bus_base) {}

    std::uint32_t here() const { return at_; }
    void seek(std::uint32_t bus_address) { at_ = bus_address; }

    void word(std::uint32_t w)
    {
        poke(at_, w);
        at_ += 4;
    }
    void poke(std::uint32_t bus_address, std::uint32_t w) { std::memcpy(memory_ + (bus_address - base_), &w, 4); }
    std::uint32_t peek(std::uint32_t bus_address) const
    {
        std::uint32_t w;
        std::memcpy(&w, memory_ + (bus_address - base_), 4);
        return w;
    }

    void load(std::uint32_t reg, std::uint32_t value)
    {
        word(0x90000100 + reg / 4);
        word(value);
    }
    void store(std::uint32_t reg, std::uint32_t address)
    {
        word(0xA0000100 + reg / 4);
        word(address);
    }
    // Returns the bus address of the jump's address word, to patch later.
    std::uint32_t jump(std::uint32_t condition, std::uint32_t target)
    {
        word(0x80000000 + condition);
        word(target);
        return at_ - 4;
    }
    void pause(std::uint32_t condition) { word(0x20000000 + condition); }
    void upload(std::uint32_t units) { word(0x40000000 + units); }
    void clear(std::uint32_t bits) { word(bits); }
    void interrupt() { word(0x60000000); }
    void stop() { word(0x50000000); }

    // One DEBI transfer: set up, upload, wait until done.
    void debi(std::uint32_t config, std::uint32_t ad, std::uint32_t command)
    {
        load(0x7C, config);
        load(0x88, ad);
        load(0x80, command);
        clear(2);
        upload(2);
        pause(2);
    }

private:
    std::uint8_t* memory_;
    std::uint32_t base_;
    std::uint32_t at_;
};

} // namespace sim::testing
