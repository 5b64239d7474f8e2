// The DV/IEEE 1394 link chip on the bridge's DEBI local bus: 16-bit registers
// at local-bus addresses 0x00-0x13E (0x13E selects page 1 for 0x110, 0x114,
// 0x118, 0x120, 0x122, 0x130 and 0x13C), the host access gate, the event
// queue, the asynchronous packet port, the isochronous FIFO port at 0x10 and
// the chip's node on the 1394 bus. The register file and the command words
// are listed in link_chip.cpp and link_commands.cpp.
//
// Events (five words at 0x40, the code first):
//   1    the PHY reset the bus for a cable change (5 follows)
//   5    a bus reset ended: own node id, highest node number, generation
//   129  a write request was acknowledged: ack code in bits 7-4 of word 1
//        (1 complete, 4 busy, 13 data error, 14 type error), label << 10 |
//        code << 4 in word 2, the destination in word 3
//   147  a write request went unacknowledged (nobody at that node); words 2
//        and 3 as for 129
//   161  a packet came in to the FCP response register: source id, label
//        << 10 | code << 4 (0 quadlet, 1 block), length in bytes
// Receive tokens (0x106): a read request answered gives 0x61, 0x81, 0x21,
// 0xF1, 0xA1 and its response waits at 0x10A; command 0x0200 gives 0xF1, or
// 5 after an armed PHY write.
//
// Frame signals for the bridge's register programs
// -------------------------------------------------
// The chip keeps a frame period of its own (29.97 or 25 per second, by bit 1
// of control word 0x12: set for PAL) and drives two lines that the bridge
// wires to its program processor's event inputs:
//
//   Signal::Frame  (event input 0x00020000)
//       receive:  high while a whole received frame waits in the FIFO; it
//                 rises at the period tick after the frame came off the bus
//                 and falls when the last byte has been read from port 0x10
//                 (or the FIFO is reset: bit 3 of 0x12 cleared).
//       transmit: high from the period tick at which the chip wants the next
//                 frame until a whole frame has been written to port 0x10;
//                 the chip then sends it on the bus at once.
//   Signal::Period (event input 0x00040000)
//       rises at every period tick that raised no Frame (no frame came, the
//       isochronous path is off, or the chip is between set-ups); falls when
//       0x22 is written with bit 1 set (the programs' 3, the driver's 7).
//       A receive tick that finds the last frame still unread and no newer
//       one raises neither line: the reader is behind.
//
// The board hooks them up with set_signal_sink(), which tells the sink both
// lines as they stand. After that the sink is called from the clock's thread
// at period ticks and from inside debi_* calls, with the level the line has
// when it is told, one call at a time and never while the chip holds its
// lock, so the last level told is always the line's. It may call back into
// the chip from another thread, but must not wait for that thread. The chip
// never drives the programs' third input
// (0x00080000, a late frame): the register programs always keep up with the
// model's FIFO.
//
// The interrupt line is high while the event queue holds events; it changes
// on the clock's thread only (the clock's next run after the access that
// changed it), never from inside a debi_* call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/local_bus.h"

namespace sim {

class LinkChip final : public LocalBusDevice {
public:
    // Local-bus addresses the chip decodes: base 0, registers up to 0x13E.
    static constexpr std::uint32_t kWindowSize = 0x140;

    enum class Signal { Frame, Period };

    class SignalSink {
    public:
        virtual ~SignalSink() = default;
        virtual void link_signal(Signal signal, bool level) = 0;
    };

    // Attaches itself to the bus as the board's node; faults go to the bus's log.
    LinkChip(Clock& clock, Bus& bus);
    ~LinkChip() override;
    LinkChip(const LinkChip&) = delete;
    LinkChip& operator=(const LinkChip&) = delete;

    void set_interrupt_line(InterruptLine* line);
    void set_signal_sink(SignalSink* sink);
    bool signal(Signal signal) const;

    // Single transfers of 1 or 2 bytes (a byte at an odd address is the
    // register's high byte); block transfers move FIFO data at 0x10 and event
    // records at 0x40 and 0x42.
    std::uint32_t debi_read(std::uint32_t address, unsigned size) override;
    void debi_write(std::uint32_t address, std::uint32_t value, unsigned size) override;
    void debi_block_read(std::uint32_t address, std::uint8_t* dst, std::size_t n) override;
    void debi_block_write(std::uint32_t address, const std::uint8_t* src, std::size_t n) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
