// The link chip's local-bus side: DEBI transfers, the register file, the
// access gate, the frame signals and the period ticks.
//
// Register file (16-bit; page 1 selected through 0x13E changes 0x110, 0x114,
// 0x118, 0x120, 0x122, 0x130 and 0x13C, all others are the same on both):
//   0x10   FIFO port: block transfers move frames, a single read takes two
//          bytes of the waiting frame (0 when none), a single write sets the
//          header pattern
//   0x12   control word: bit 1 PAL geometry and period, bit 3 FIFOs on
//          (clearing it, or changing bit 1, resets both FIFOs)
//   0x22   access gate: bit 0 clear asks for it (granted at once, bit 8 reads
//          1 while held), bit 0 set gives it back; bit 1 lowers the Period
//          line, bit 2 acknowledges the late-frame line
//   0x40   event queue read port; 0x42 advance port, one word per write
//   0x102  asynchronous status (read-only); 0x104 command word (link_commands.cpp)
//   0x106  reads the oldest receive token (0 when none); writes set up the chip
//   0x10A  asynchronous data port
//   0x114-0x124 destination, label and code, length, source, offset of a request
//   0x128  own node number; 0x12A bit 15 the PHY's root hold-off;
//   0x12C, 0x12E port status (bit 8 a cable; bit 9 of 0x12C is kept as written);
//   0x130  bits 13-8 highest node number; 0x132 the attached device's node
//          number (63 none); writes to them are the operands of a PHY
//          register write (command 0x6400), not kept
//   page 1: 0x120 transmit setting and 0x130 receive setting (bit 14 on,
//          channel in bits 5-0), 0x13C bit 0 receive and bit 3 transmit on
// Every other register of the window keeps what is written. Accesses outside
// the window, misaligned ones and writes to read-only registers are faults:
// they are logged and change nothing (reads give all ones).
#include "link_impl.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace link_reg;

LinkChip::LinkChip(Clock& clock, Bus& bus) : impl_(std::make_unique<Impl>(clock, bus)) {}

LinkChip::~LinkChip() = default;

LinkChip::Impl::Impl(Clock& clock_, Bus& bus_) : clock(clock_), bus(bus_), faults(bus_.faults()), timer(clock_)
{
    {
        std::lock_guard lock(mutex);
        schedule_tick();
    }
    bus.attach_board(*this);
}

LinkChip::Impl::~Impl()
{
    timer.stop();
    bus.detach_board(*this);
}

void LinkChip::set_interrupt_line(InterruptLine* line)
{
    bool level;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->line = line;
        level = impl_->line_level = !impl_->events.empty();
    }
    if (line)
        line->set_level(level);
}

void LinkChip::set_signal_sink(SignalSink* sink)
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->sink = sink;
    }
    impl_->tell_sink({Signal::Frame, Signal::Period});
}

bool LinkChip::signal(Signal signal) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->levels[static_cast<int>(signal)];
}

std::uint32_t LinkChip::debi_read(std::uint32_t address, unsigned size)
{
    Impl::Outbox out;
    std::uint32_t value;
    {
        std::lock_guard lock(impl_->mutex);
        if (address >= kWindowSize || size < 1 || size > 2 || (size == 2 && (address & 1))) {
            impl_->faults.report("link: %u-byte read at 0x%X", size, address);
            return size == 1 ? 0xFF : 0xFFFF;
        }
        std::uint16_t reg = impl_->read_register(address & ~1u, out);
        value = size == 2 ? reg : (address & 1) ? reg >> 8 : reg & 0xFF;
    }
    impl_->deliver(out);
    return value;
}

void LinkChip::debi_write(std::uint32_t address, std::uint32_t value, unsigned size)
{
    Impl::Outbox out;
    {
        std::lock_guard lock(impl_->mutex);
        if (address >= kWindowSize || size < 1 || size > 2 || (size == 2 && (address & 1))) {
            impl_->faults.report("link: %u-byte write of 0x%X at 0x%X", size, value, address);
            return;
        }
        std::uint32_t aligned = address & ~1u;
        std::uint16_t word = static_cast<std::uint16_t>(value);
        if (size == 1) {
            // A byte lane merges into what the register holds.
            std::uint16_t old = impl_->stored(aligned, impl_->page == 1 && impl_->paged(aligned));
            word = (address & 1) ? static_cast<std::uint16_t>((old & 0x00FF) | (value & 0xFF) << 8)
                                 : static_cast<std::uint16_t>((old & 0xFF00) | (value & 0xFF));
        }
        impl_->write_register(aligned, word, out);
    }
    impl_->deliver(out);
}

void LinkChip::debi_block_read(std::uint32_t address, std::uint8_t* dst, std::size_t n)
{
    Impl::Outbox out;
    {
        std::lock_guard lock(impl_->mutex);
        auto& d = *impl_;
        if (address == kFifoPort) {
            std::size_t got = d.iso.read(dst, n);
            if (got < n) {
                d.faults.report("link: receive FIFO underrun, %zu of %zu bytes", got, n);
                std::memset(dst + got, 0, n - got);
            }
            if (!d.iso.frame_showing() && d.receive_on())
                d.set_signal(Signal::Frame, false, out);
        } else if (address == kEventRead && n % 2 == 0) {
            for (std::size_t i = 0; i < n; i += 2) {
                std::uint16_t word = d.events.read_word();
                dst[i] = static_cast<std::uint8_t>(word);
                dst[i + 1] = static_cast<std::uint8_t>(word >> 8);
            }
        } else {
            d.faults.report("link: %zu-byte block read at 0x%X", n, address);
            std::memset(dst, 0xFF, n);
        }
    }
    impl_->deliver(out);
}

void LinkChip::debi_block_write(std::uint32_t address, const std::uint8_t* src, std::size_t n)
{
    Impl::Outbox out;
    {
        std::lock_guard lock(impl_->mutex);
        auto& d = *impl_;
        if (address == kFifoPort) {
            if (!(d.page0[kControl / 2] & kControlFifoOn)) {
                d.faults.report("link: %zu bytes written to the transmit FIFO while it is held reset", n);
            } else {
                auto frames = d.iso.write(src, n, d.frame_size());
                if (!frames.empty() && d.transmit_on()) {
                    out.frames = std::move(frames);
                    out.frame_channel = d.page1[kOffsetHigh / 2] & 0x3F;
                    d.set_signal(Signal::Frame, false, out);
                }
            }
        } else if (address == kEventAdvance && n % 2 == 0) {
            for (std::size_t i = 0; i < n; i += 2)
                d.events.advance();
            d.line_changed();
        } else {
            d.faults.report("link: %zu-byte block write at 0x%X", n, address);
        }
    }
    impl_->deliver(out);
}

bool LinkChip::Impl::paged(std::uint32_t address) const
{
    switch (address) {
    case 0x110:
    case 0x114:
    case 0x118:
    case kOffsetHigh:
    case kOffsetMiddle:
    case kHighestNode:
    case kIsoEnable:
        return true;
    default:
        return false;
    }
}

std::uint16_t& LinkChip::Impl::stored(std::uint32_t address, bool on_page1)
{
    return (on_page1 ? page1 : page0)[address / 2];
}

VideoStandard LinkChip::Impl::standard() const
{
    return (page0[kControl / 2] & kControlPal) ? VideoStandard::PAL : VideoStandard::NTSC;
}

bool LinkChip::Impl::receive_on() const
{
    return (page0[kControl / 2] & kControlFifoOn) && (page1[kIsoEnable / 2] & kIsoReceive) &&
           (page1[kHighestNode / 2] & kIsoSettingOn);
}

bool LinkChip::Impl::transmit_on() const
{
    return (page0[kControl / 2] & kControlFifoOn) && (page1[kIsoEnable / 2] & kIsoTransmit) &&
           (page1[kOffsetHigh / 2] & kIsoSettingOn);
}

void LinkChip::Impl::fifo_reset(Outbox& out)
{
    iso.reset();
    set_signal(Signal::Frame, false, out);
}

void LinkChip::Impl::set_signal(Signal signal, bool level, Outbox& out)
{
    bool& current = levels[static_cast<int>(signal)];
    // A rise is told every time (a tick re-asserts a line still high); a fall only once.
    if (!level && !current)
        return;
    current = level;
    out.signals.push_back(signal);
}

void LinkChip::Impl::deliver(Outbox& out)
{
    if (!out.signals.empty())
        tell_sink(out.signals);
    for (const auto& frame : out.frames)
        bus.send_iso(*this, out.frame_channel, frame.data(), frame.size());
}

// One thread at a time tells the sink the lines as they stand then. Each
// thread tells after letting go of the chip's lock, so a thread that told the
// level it had changed a line to could come after a later change was told:
// a tick's rise after the acknowledgement that lowered the line again would
// leave the sink high while the chip is low, and a register program waiting
// on Period would find a period that never ends.
void LinkChip::Impl::tell_sink(const std::vector<Signal>& signals)
{
    std::lock_guard order(telling);
    SignalSink* to;
    std::array<bool, 2> now;
    {
        std::lock_guard lock(mutex);
        to = sink;
        now = levels;
    }
    if (to)
        for (Signal signal : signals)
            to->link_signal(signal, now[static_cast<int>(signal)]);
}

std::uint16_t LinkChip::Impl::read_register(std::uint32_t address, Outbox& out)
{
    if (page == 1 && paged(address))
        return stored(address, true);
    switch (address) {
    case kFifoPort: {
        std::uint8_t bytes[2];
        if (iso.read(bytes, 2) < 2)
            return 0;
        if (!iso.frame_showing())
            set_signal(Signal::Frame, false, out);
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    case kGate:
        return gate_held ? kGateGranted : 0;
    case kEventRead:
        return events.read_word();
    case kEventAdvance:
        return 0;
    case kAsyncStatus:
        return async_status();
    case kToken:
        return async.pop_token();
    case kAsyncData:
        return async.read_word();
    case kLabelCode:
        // After a packet came in, the register shows its label and code.
        if (const auto* packet = async.oldest())
            return static_cast<std::uint16_t>(packet->label << 8 | static_cast<unsigned>(packet->tcode) << 4);
        return page0[address / 2];
    case kOwnNode:
        return topology.node & 0x3F;
    case kPhyStatus:
        return topology.root_holdoff ? kRootHoldoff : 0;
    case kPort1:
        return static_cast<std::uint16_t>((topology.port_peer[0] != kNoNode ? kPortAttached : 0) |
                                          (page0[address / 2] & kPortAssignment));
    case kPort2:
        return topology.port_peer[1] != kNoNode ? kPortAttached : 0;
    case kHighestNode:
        return static_cast<std::uint16_t>((topology.highest & 0x3F) << 8);
    case kAttachedNode:
        for (auto peer : topology.port_peer)
            if (peer != kNoNode)
                return peer;
        return kNoNode;
    case kPage:
        return page;
    default:
        return page0[address / 2];
    }
}

void LinkChip::Impl::write_register(std::uint32_t address, std::uint16_t value, Outbox& out)
{
    if (page == 1 && paged(address)) {
        if (address == kIsoEnable && (value & ~(kIsoReceive | kIsoTransmit))) {
            faults.report("link: isochronous enable 0x%04X has bits the chip lacks", value);
            return;
        }
        if (address == kIsoEnable && value == (kIsoReceive | kIsoTransmit))
            faults.report("link: receive and transmit enabled together; the FIFO serves receive");
        stored(address, true) = value;
        if (!receive_on() && !transmit_on())
            set_signal(Signal::Frame, iso.frame_showing() && levels[0], out);
        return;
    }
    switch (address) {
    case kControl: {
        std::uint16_t old = page0[address / 2];
        page0[address / 2] = value;
        bool fifo_off = (old & kControlFifoOn) && !(value & kControlFifoOn);
        if (fifo_off || ((old ^ value) & kControlPal))
            fifo_reset(out);
        if ((old ^ value) & kControlPal) {
            // The frame period follows the standard at once.
            timer.cancel(tick_timer);
            schedule_tick();
        }
        return;
    }
    case kGate:
        if (value & ~0x7u) {
            faults.report("link: access gate written with 0x%04X", value);
            return;
        }
        gate_held = !(value & kGateRelease);
        events.hold(gate_held);
        if (value & kGateAckPeriod)
            set_signal(Signal::Period, false, out);
        return;
    case kEventAdvance:
        events.advance();
        line_changed();
        return;
    case kCommand:
        page0[address / 2] = value;
        command(value);
        return;
    case kAsyncData:
        if (!async.preparing())
            faults.report("link: data word 0x%04X with no transmit prepared", value);
        else if (async.write_word(value))
            send_write();
        return;
    case kEventRead:
    case kAsyncStatus:
    case kOwnNode:
    case kPhyStatus:
    case kPort2:
        faults.report("link: write of 0x%04X to read-only register 0x%X", value, address);
        return;
    case kPort1:
        page0[address / 2] = value & kPortAssignment;
        return;
    case kHighestNode:
    case kAttachedNode:
        // The operands of an armed PHY register write; the model keeps
        // only the write's effect (command 0x0200).
        return;
    case kPage:
        if (value > 1) {
            faults.report("link: page select 0x%04X", value);
            return;
        }
        page = value;
        return;
    default:
        page0[address / 2] = value;
        return;
    }
}

void LinkChip::Impl::schedule_tick()
{
    tick_standard = standard();
    tick_index = frame_period_at(tick_standard, clock.now()) + 1;
    tick_timer = timer.at(frame_period_start(tick_standard, tick_index), [this] { tick(); });
}

void LinkChip::Impl::tick()
{
    Outbox out;
    {
        std::lock_guard lock(mutex);
        bool frame = false;
        if (receive_on()) {
            if (iso.promote()) {
                set_signal(Signal::Frame, true, out);
                frame = true;
            } else {
                // A frame still being read means the reader is behind: no
                // new line rises until it has caught up.
                frame = iso.frame_showing();
            }
        } else if (transmit_on()) {
            set_signal(Signal::Frame, true, out);
            frame = true;
        }
        if (!frame)
            set_signal(Signal::Period, true, out);
        ++tick_index;
        tick_timer = timer.at(frame_period_start(tick_standard, tick_index), [this] { tick(); });
    }
    deliver(out);
}

void LinkChip::Impl::line_changed()
{
    // Unwired (the board leaves it so: its routine reads the event queue
    // every period), the line has nothing to follow, and an update would only
    // wake the clock; set_interrupt_line() takes the level when one comes.
    if (!line || line_update_pending)
        return;
    line_update_pending = true;
    timer.at(clock.now(), [this] { update_line(); });
}

void LinkChip::Impl::update_line()
{
    InterruptLine* to;
    bool level;
    {
        std::lock_guard lock(mutex);
        line_update_pending = false;
        level = !events.empty();
        if (!line || level == line_level)
            return;
        line_level = level;
        to = line;
    }
    to->set_level(level);
}

} // namespace sim
