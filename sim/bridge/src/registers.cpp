// The bridge's register window: the table of registers with their access
// kinds, and the side effects of reading and writing them.
#include "sim/bridge.h"

namespace sim {

namespace {

enum class Access { Plain, Masked, WriteOneClear, ReadOnly };

struct RegisterInfo {
    std::uint32_t offset;
    const char* name;
    Access access;
};

// DEBI_CONFIG and DEBI_PAGE only set timing, byte lanes and paging of the
// local bus; the model's transfers do not depend on them, so they keep what is
// written. 0x94 is the register the DMA programs use as their return register.
constexpr RegisterInfo kRegisters[] = {
    {Bridge::DEBI_CONFIG, "DEBI_CONFIG", Access::Plain},
    {Bridge::DEBI_COMMAND, "DEBI_COMMAND", Access::Plain},
    {Bridge::DEBI_PAGE, "DEBI_PAGE", Access::Plain},
    {Bridge::DEBI_AD, "DEBI_AD", Access::Plain},
    {Bridge::I2C_TRANSFER, "I2C_TRANSFER", Access::Plain},
    {Bridge::I2C_STATUS, "I2C_STATUS", Access::Plain},
    {0x94, "RPS return", Access::Plain},
    {Bridge::IER, "IER", Access::Plain},
    {Bridge::MC1, "MC1", Access::Masked},
    {Bridge::MC2, "MC2", Access::Masked},
    {Bridge::RPS_ADDR0, "RPS_ADDR0", Access::Plain},
    {Bridge::ISR, "ISR", Access::WriteOneClear},
    {Bridge::PSR, "PSR", Access::ReadOnly},
};

const RegisterInfo* find_register(std::uint32_t offset)
{
    for (const auto& r : kRegisters)
        if (r.offset == offset)
            return &r;
    return nullptr;
}

bool valid_offset(std::uint32_t offset) { return offset % 4 == 0 && offset < Bridge::kWindowSize; }

} // namespace

Bridge::Bridge(Clock& clock, FaultLog& faults, BridgeOptions options)
    : clock_(clock), faults_(faults), options_(options), debi_(faults), i2c_(faults),
      alive_(std::make_shared<Alive>())
{
    alive_->bridge = this;
}

Bridge::~Bridge()
{
    // A resume already queued on the clock finds the bridge gone; one running
    // now finishes before the bridge goes.
    std::lock_guard lock(alive_->mutex);
    alive_->bridge = nullptr;
}

void Bridge::attach_local_bus(std::uint32_t base, std::uint32_t size, LocalBusDevice& device)
{
    std::lock_guard lock(mutex_);
    debi_.attach(base, size, device);
}

void Bridge::set_dma_space(DmaSpace* space)
{
    std::lock_guard lock(mutex_);
    dma_ = space;
    debi_.set_dma_space(space);
}

void Bridge::set_interrupt_line(InterruptLine* line)
{
    std::lock_guard lock(mutex_);
    line_ = line;
    if (line_)
        line_->set_level(line_level_);
}

void Bridge::set_eeprom(const EepromImage& image)
{
    std::lock_guard lock(mutex_);
    i2c_.set_eeprom(image);
}

std::uint32_t Bridge::read(std::uint32_t offset)
{
    if (!valid_offset(offset)) {
        faults_.report("bridge: read of register offset 0x%X outside the 512-byte window or misaligned", offset);
        return 0xFFFFFFFF;
    }
    std::lock_guard lock(mutex_);
    return read_register(offset);
}

void Bridge::write(std::uint32_t offset, std::uint32_t value)
{
    if (!valid_offset(offset)) {
        faults_.report("bridge: write of 0x%08X to register offset 0x%X outside the window or misaligned", value,
                       offset);
        return;
    }
    access_and_wake([&] {
        const ProgramTurn turn(*this);
        write_register(offset, value, true);
        // Any write may start the program or change what a pause waits for.
        run_rps();
    });
}

void Bridge::set_debi_busy_reads(unsigned reads)
{
    std::lock_guard lock(mutex_);
    options_.debi_busy_reads = reads;
}

bool Bridge::rps_running() const
{
    std::lock_guard lock(mutex_);
    return regs_[MC1 / 4] & kMc1Rps0;
}

bool Bridge::interrupt_raised() const
{
    std::lock_guard lock(mutex_);
    return line_level_;
}

std::uint32_t Bridge::read_register(std::uint32_t offset)
{
    const RegisterInfo* info = find_register(offset);
    if (offset == PSR) {
        std::uint32_t v = 0;
        if (debi_busy_left_ > 0) {
            --debi_busy_left_;
            v |= kPsrDebiBusy;
        }
        return v;
    }
    if (info && info->access == Access::Masked)
        return reg(offset) & 0xFFFF;
    return reg(offset);
}

void Bridge::write_register(std::uint32_t offset, std::uint32_t value, bool from_host)
{
    const RegisterInfo* info = find_register(offset);
    switch (info ? info->access : Access::Plain) {
    case Access::Plain:
        reg(offset) = value;
        break;
    case Access::Masked: {
        const std::uint32_t mask = value >> 16;
        reg(offset) = (reg(offset) & ~mask) | (value & mask);
        break;
    }
    case Access::WriteOneClear:
        reg(offset) &= ~value;
        break;
    case Access::ReadOnly:
        faults_.report("bridge: write of 0x%08X to read-only %s ignored", value, info->name);
        return;
    }

    switch (offset) {
    case MC2:
        // Each 1 written to an upload bit starts that unit; the bits read back as written.
        if (std::uint32_t units = (value >> 16) & value & 0x3)
            upload(units, from_host);
        break;
    case ISR:
    case IER:
        update_interrupt_line();
        break;
    default:
        break;
    }
}

void Bridge::upload(std::uint32_t units, bool from_host)
{
    // Bit 0 is the I2C unit and bit 1 the DEBI unit; the video and audio units
    // of the other bits carry nothing on this board, so their uploads change nothing.
    if (units & 0x1) {
        reg(I2C_TRANSFER) = i2c_.transfer(reg(I2C_TRANSFER), reg(I2C_STATUS));
        upload_events_ |= 0x1;
    }
    if (units & 0x2) {
        debi_.transfer(reg(DEBI_COMMAND), reg(DEBI_AD));
        upload_events_ |= 0x2;
        if (from_host)
            debi_busy_left_ = options_.debi_busy_reads;
    }
}

void Bridge::raise_interrupt(std::uint32_t isr_bits)
{
    reg(ISR) |= isr_bits;
    update_interrupt_line();
}

void Bridge::update_interrupt_line()
{
    const bool level = (reg(ISR) & reg(IER)) != 0;
    if (level == line_level_)
        return;
    line_level_ = level;
    line_changed_ = true;
    if (line_)
        line_->set_level(level);
}

} // namespace sim
