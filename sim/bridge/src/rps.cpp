// RPS program processor 0: fetches each command word from memory as it
// executes it and runs until a pause whose condition does not hold.
#include <cstring>

#include "sim/bridge.h"

namespace sim {

namespace {

constexpr std::uint32_t kOpClear = 0x0;
constexpr std::uint32_t kOpPause = 0x2;
constexpr std::uint32_t kOpUpload = 0x4;
constexpr std::uint32_t kOpStop = 0x5;
constexpr std::uint32_t kOpInterrupt = 0x6;
constexpr std::uint32_t kOpJump = 0x8;
constexpr std::uint32_t kOpLoad = 0x9;
constexpr std::uint32_t kOpStore = 0xA;

constexpr std::uint32_t kConditionBits = 0x03FFFFFF;
constexpr std::uint32_t kInvert = 1u << 26;
constexpr std::uint32_t kAnyOf = 1u << 27;
constexpr std::uint32_t kUploadEvents = 0x00000003;
constexpr std::uint32_t kSignalBits = 0x03E00000;
constexpr int kSignalShift = 21 - 11; // condition bit 21 is MC2 bit 11

// The bridge whose program this thread runs, or runs as soon as the register
// access under way ends.
thread_local const Bridge* t_running_program_of = nullptr;

} // namespace

Bridge::ProgramTurn::ProgramTurn(const Bridge& bridge) : outer_(t_running_program_of)
{
    t_running_program_of = &bridge;
}

Bridge::ProgramTurn::~ProgramTurn() { t_running_program_of = outer_; }

void Bridge::set_event_level(std::uint32_t bits, bool high)
{
    if (high)
        event_levels_.fetch_or(bits & kEventInputs);
    else
        event_levels_.fetch_and(~(bits & kEventInputs));
    // A device answering this thread's own access (the host's or the
    // program's) is followed by the program's run anyway: a resume of its own
    // would cost the clock a callback, and the host's thread a wake of the
    // clock's, for nothing.
    if (t_running_program_of != this)
        schedule_rps();
}

void Bridge::schedule_rps()
{
    // Devices signal from their own handlers (some of them called by this
    // bridge with its lock held), so the program resumes later, on the clock.
    if (rps_scheduled_.exchange(true))
        return;
    clock_.schedule(clock_.now(), [alive = alive_] {
        std::lock_guard alive_lock(alive->mutex);
        Bridge* self = alive->bridge;
        if (!self)
            return;
        self->rps_scheduled_ = false;
        self->access_and_wake([self] { self->run_rps(); });
    });
}

bool Bridge::condition(std::uint32_t word) const
{
    const std::uint32_t selected = word & kConditionBits;
    const std::uint32_t present = upload_events_ | (event_levels_.load() & Bridge::kEventInputs) |
                                  ((regs_[MC2 / 4] << kSignalShift) & kSignalBits);
    bool holds = true;
    if (selected != 0)
        holds = (word & kAnyOf) ? (present & selected) != 0 : (present & selected) == selected;
    return (word & kInvert) ? !holds : holds;
}

bool Bridge::fetch(std::uint32_t address, std::uint32_t& word)
{
    const std::uint8_t* p = dma_ ? dma_->map(address, 4) : nullptr;
    if (!p) {
        faults_.report("rps: command fetch at bus address 0x%08X outside the DMA buffer; program stopped", address);
        return false;
    }
    std::memcpy(&word, p, 4);
    return true;
}

void Bridge::rps_fault(const char* what, std::uint32_t pc, std::uint32_t word)
{
    faults_.report("rps: %s (command 0x%08X at 0x%08X); program stopped", what, word, pc);
}

void Bridge::run_rps()
{
    if (in_rps_)
        return;
    const ProgramTurn turn(*this);
    in_rps_ = true;
    unsigned budget = options_.rps_command_limit;
    while (reg(MC1) & kMc1Rps0) {
        if (budget-- == 0) {
            faults_.report("rps: %u commands without a pause, now at 0x%08X; program stopped",
                           options_.rps_command_limit, reg(RPS_ADDR0));
            reg(MC1) &= ~kMc1Rps0;
            break;
        }
        if (!rps_step())
            break;
    }
    in_rps_ = false;
}

// Executes the command at the program counter. Returns false when the program
// pauses or stops (a fault stops it).
bool Bridge::rps_step()
{
    const std::uint32_t pc = reg(RPS_ADDR0);
    std::uint32_t word;
    auto stop = [this] {
        reg(MC1) &= ~kMc1Rps0;
        return false;
    };
    if (pc % 4 != 0) {
        faults_.report("rps: program counter 0x%08X is not word-aligned; program stopped", pc);
        return stop();
    }
    if (!fetch(pc, word))
        return stop();

    switch (word >> 28) {
    case kOpClear: {
        if (word & ~kConditionBits) {
            rps_fault("malformed clear", pc, word);
            return stop();
        }
        upload_events_ &= ~(word & kUploadEvents);
        reg(MC2) &= ~((word & kSignalBits) >> kSignalShift);
        reg(RPS_ADDR0) = pc + 4;
        return true;
    }
    case kOpPause:
        if (!condition(word))
            return false;
        reg(RPS_ADDR0) = pc + 4;
        return true;
    case kOpUpload:
        reg(RPS_ADDR0) = pc + 4;
        upload(word & 0x0FFFFFFF, false);
        return true;
    case kOpStop:
        if (word != 0x50000000) {
            rps_fault("malformed stop", pc, word);
            return stop();
        }
        // A restart continues after the stop.
        reg(RPS_ADDR0) = pc + 4;
        return stop();
    case kOpInterrupt:
        if (word != 0x60000000) {
            rps_fault("malformed interrupt", pc, word);
            return stop();
        }
        reg(RPS_ADDR0) = pc + 4;
        raise_interrupt(kIsrRps0);
        return true;
    case kOpJump: {
        std::uint32_t target;
        if (!fetch(pc + 4, target))
            return stop();
        if (!condition(word & 0x0FFFFFFF)) {
            reg(RPS_ADDR0) = pc + 8;
            return true;
        }
        if (target % 4 != 0) {
            rps_fault("jump to a misaligned address", pc, word);
            return stop();
        }
        reg(RPS_ADDR0) = target;
        return true;
    }
    case kOpLoad:
    case kOpStore: {
        const bool load = (word >> 28) == kOpLoad;
        const std::uint32_t count = (word >> 8) & 0xFF;
        const std::uint32_t first = word & 0xFF;
        if ((word & 0x0FFF0000) || count == 0) {
            rps_fault(load ? "malformed load" : "malformed store", pc, word);
            return stop();
        }
        if (first + count > kWindowSize / 4) {
            rps_fault("register past the end of the window", pc, word);
            return stop();
        }
        if (load) {
            // Values follow the command; a loaded register may itself steer
            // the program (RPS_ADDR0, MC1), so the counter moves on first.
            reg(RPS_ADDR0) = pc + 4 + 4 * count;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t value;
                if (!fetch(pc + 4 + 4 * i, value))
                    return stop();
                write_register(4 * (first + i), value, false);
            }
            return true;
        }
        std::uint32_t address;
        if (!fetch(pc + 4, address))
            return stop();
        std::uint8_t* dst = dma_ ? dma_->map(address, 4 * count) : nullptr;
        if (!dst) {
            faults_.report("rps: store of %u bytes at bus address 0x%08X outside the DMA buffer; program stopped",
                           4 * count, address);
            return stop();
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t value = regs_[first + i];
            std::memcpy(dst + 4 * i, &value, 4);
        }
        reg(RPS_ADDR0) = pc + 8;
        return true;
    }
    default:
        rps_fault("unknown command", pc, word);
        return stop();
    }
}

} // namespace sim
