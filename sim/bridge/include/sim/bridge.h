// The board's PCI multimedia bridge: its 512-byte register window, the DEBI
// and I2C units, the interrupt registers and RPS program processor 0.
//
// All registers are 32-bit. MC1 and MC2 take a write mask in bits 31-16: a
// write changes only the low bits whose mask bit is set. ISR bits are cleared
// by writing ones; PSR is read-only. Registers the board does not use keep
// what is written.
//
// RPS 0 runs the program at RPS_ADDR0 (which follows the program counter)
// while MC1 bit 12 is set. It takes every command word from memory when it
// executes it, runs in no model time until a pause whose condition does not
// hold, and resumes as soon as the condition's inputs change: a register
// write, a device's event input, or its own uploads. A condition word selects
// bits 0-25 (OR of them with bit 27 set, AND without; bit 26 inverts):
//   bit 0      I2C upload done      bit 1   DEBI upload done
//   bits 16-20 event inputs: levels that the board's devices drive
//   bits 21-25 signals SIG0-SIG4, which are MC2 bits 11-15
// "clear" clears the upload-done events among bits 0-15 and the signals among
// bits 21-25; the event inputs fall only when their device lowers them. Any
// fetch or store outside the DMA buffer, a malformed command, or a program
// that runs too long without pausing is a fault: it is logged and the program
// stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "sim/clock.h"
#include "sim/debi.h"
#include "sim/dma_space.h"
#include "sim/fault_log.h"
#include "sim/i2c.h"
#include "sim/local_bus.h"

namespace sim {

struct BridgeOptions {
    // PSR reads that still show a host-started DEBI transfer busy (a slow
    // local bus; a huge value is a transfer that never ends).
    unsigned debi_busy_reads = 0;
    // Commands RPS 0 may run without pausing before it counts as runaway.
    unsigned rps_command_limit = 1u << 20;
};

class Bridge {
public:
    static constexpr std::uint32_t kWindowSize = 512;

    static constexpr std::uint32_t DEBI_CONFIG = 0x7C;
    static constexpr std::uint32_t DEBI_COMMAND = 0x80;
    static constexpr std::uint32_t DEBI_PAGE = 0x84;
    static constexpr std::uint32_t DEBI_AD = 0x88;
    static constexpr std::uint32_t I2C_TRANSFER = 0x8C;
    static constexpr std::uint32_t I2C_STATUS = 0x90;
    static constexpr std::uint32_t IER = 0xDC;
    static constexpr std::uint32_t MC1 = 0xFC;
    static constexpr std::uint32_t MC2 = 0x100;
    static constexpr std::uint32_t RPS_ADDR0 = 0x104;
    static constexpr std::uint32_t ISR = 0x10C;
    static constexpr std::uint32_t PSR = 0x110;

    static constexpr std::uint32_t kIsrRps0 = 1u << 27;
    static constexpr std::uint32_t kMc1Rps0 = 1u << 12;
    static constexpr std::uint32_t kPsrDebiBusy = 1u << 19;
    static constexpr std::uint32_t kEventInputs = 0x001F0000;

    Bridge(Clock& clock, FaultLog& faults, BridgeOptions options = {});
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Wiring, done before the bridge is used.
    void attach_local_bus(std::uint32_t base, std::uint32_t size, LocalBusDevice& device);
    void set_dma_space(DmaSpace* space);
    void set_interrupt_line(InterruptLine* line); // the PCI interrupt: ISR AND IER nonzero
    void set_eeprom(const EepromImage& image);

    // The host's 32-bit accesses to the window. A misaligned offset or one
    // past the window is a fault; such a read gives all ones.
    std::uint32_t read(std::uint32_t offset);
    void write(std::uint32_t offset, std::uint32_t value);

    // Event inputs (condition bits 16-20). Safe from any thread, also from
    // inside a device's local-bus handler: the program resumes on the clock.
    void set_event_level(std::uint32_t bits, bool high);

    void set_debi_busy_reads(unsigned reads);
    bool rps_running() const;
    bool interrupt_raised() const;

private:
    struct Alive {
        std::mutex mutex;
        Bridge* bridge = nullptr;
    };
    // While one lives, the thread runs this bridge's program before it lets
    // go of the bridge (a host write, a run of the program): the event inputs
    // that change meanwhile need no resume of their own.
    class ProgramTurn {
    public:
        explicit ProgramTurn(const Bridge& bridge);
        ~ProgramTurn();
        ProgramTurn(const ProgramTurn&) = delete;
        ProgramTurn& operator=(const ProgramTurn&) = delete;

    private:
        const Bridge* outer_;
    };

    // registers.cpp
    std::uint32_t read_register(std::uint32_t offset);
    void write_register(std::uint32_t offset, std::uint32_t value, bool from_host);
    void upload(std::uint32_t units, bool from_host);
    void raise_interrupt(std::uint32_t isr_bits);
    void update_interrupt_line();
    // Runs an access with mutex_ held, then wakes the line's waiter if the
    // access changed the level.
    template <class Access>
    void access_and_wake(Access access)
    {
        InterruptLine* woken;
        {
            std::lock_guard lock(mutex_);
            access();
            woken = std::exchange(line_changed_, false) ? line_ : nullptr;
        }
        if (woken)
            woken->wake();
    }

    // rps.cpp
    void run_rps();
    bool rps_step();
    bool condition(std::uint32_t word) const;
    bool fetch(std::uint32_t address, std::uint32_t& word);
    void rps_fault(const char* what, std::uint32_t pc, std::uint32_t word);
    void schedule_rps();

    std::uint32_t& reg(std::uint32_t offset) { return regs_[offset / 4]; }

    Clock& clock_;
    FaultLog& faults_;
    BridgeOptions options_;
    mutable std::mutex mutex_;
    std::array<std::uint32_t, kWindowSize / 4> regs_{};
    DebiEngine debi_;
    I2cEngine i2c_;
    DmaSpace* dma_ = nullptr;
    InterruptLine* line_ = nullptr;
    bool line_level_ = false;
    bool line_changed_ = false; // since the access began; its waiter not yet woken
    unsigned debi_busy_left_ = 0;
    bool in_rps_ = false;
    std::atomic<std::uint32_t> event_levels_{0};
    std::uint32_t upload_events_ = 0; // bits 0-1, set when an upload is done
    std::atomic<bool> rps_scheduled_{false};
    std::shared_ptr<Alive> alive_;
};

} // namespace sim
