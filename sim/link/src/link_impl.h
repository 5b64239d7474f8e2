// The link chip's state, shared by its register file (link_chip.cpp), its
// command words and bus side (link_commands.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "async_port.h"
#include "event_queue.h"
#include "iso_fifo.h"
#include "sim/bus.h"
#include "sim/device_timer.h"
#include "sim/link_chip.h"

namespace sim {

// Register addresses (page 0 unless marked).
namespace link_reg {
constexpr std::uint32_t kFifoPort = 0x10;
constexpr std::uint32_t kControl = 0x12;
constexpr std::uint32_t kGate = 0x22;
constexpr std::uint32_t kEventRead = 0x40;
constexpr std::uint32_t kEventAdvance = 0x42;
constexpr std::uint32_t kAsyncStatus = 0x102;
constexpr std::uint32_t kCommand = 0x104;
constexpr std::uint32_t kToken = 0x106;
constexpr std::uint32_t kAsyncData = 0x10A;
constexpr std::uint32_t kDestination = 0x114;
constexpr std::uint32_t kLabelCode = 0x116;
constexpr std::uint32_t kLength = 0x118;
constexpr std::uint32_t kOffsetHigh = 0x120;  // page 1: transmit isochronous setting
constexpr std::uint32_t kOffsetMiddle = 0x122; // page 1: second transmit setting word
constexpr std::uint32_t kOffsetLow = 0x124;
constexpr std::uint32_t kOwnNode = 0x128;
constexpr std::uint32_t kPhyStatus = 0x12A;
constexpr std::uint32_t kPort1 = 0x12C;
constexpr std::uint32_t kPort2 = 0x12E;
constexpr std::uint32_t kHighestNode = 0x130;  // page 1: receive isochronous setting
constexpr std::uint32_t kAttachedNode = 0x132;
constexpr std::uint32_t kIsoEnable = 0x13C;    // page 1
constexpr std::uint32_t kPage = 0x13E;

// Bits.
constexpr std::uint16_t kControlPal = 1u << 1;      // frame geometry and period of PAL
constexpr std::uint16_t kControlFifoOn = 1u << 3;   // clear: the FIFOs are held reset
constexpr std::uint16_t kGateRelease = 1u << 0;     // 0x22 written with it clear asks for the gate
constexpr std::uint16_t kGateAckPeriod = 1u << 1;
constexpr std::uint16_t kGateGranted = 1u << 8;
constexpr std::uint16_t kStatusWordReady = 1u << 6; // transmit ready or receive word ready
constexpr std::uint16_t kStatusToken = 1u << 7;
constexpr std::uint16_t kStatusPhyDone = 1u << 8;
constexpr std::uint16_t kStatusPreparing = 1u << 15;
constexpr std::uint16_t kPortAttached = 1u << 8;
constexpr std::uint16_t kPortAssignment = 1u << 9;  // 0x12C: how two attached ports are numbered
constexpr std::uint16_t kRootHoldoff = 1u << 15;    // 0x12A
constexpr std::uint16_t kIsoSettingOn = 1u << 14;   // page-1 0x120 and 0x130; channel in bits 5-0
constexpr std::uint16_t kIsoReceive = 1u << 0;      // page-1 0x13C
constexpr std::uint16_t kIsoTransmit = 1u << 3;
} // namespace link_reg

struct LinkChip::Impl final : BusNode {
    // What a register access changed that must reach the outside after the
    // chip's lock is let go.
    struct Outbox {
        std::vector<Signal> signals; // the lines that changed or were re-asserted
        std::vector<std::vector<std::uint8_t>> frames; // isochronous frames to send
        std::uint8_t frame_channel = 0;
    };

    Impl(Clock& clock, Bus& bus);
    ~Impl() override;

    // BusNode (link_commands.cpp).
    void bus_reset(const BusTopology& topology) override;
    Ack async_write(const AsyncRequest& request) override;
    Ack async_read(const AsyncRequest& request, ReadResponse& response) override;
    void iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size) override;

    // Register file (link_chip.cpp); the caller holds the lock.
    std::uint16_t read_register(std::uint32_t address, Outbox& out);
    void write_register(std::uint32_t address, std::uint16_t value, Outbox& out);
    std::uint16_t& stored(std::uint32_t address, bool page1);
    bool paged(std::uint32_t address) const;
    VideoStandard standard() const;
    std::size_t frame_size() const { return dv_frame_size(standard()); }
    bool receive_on() const;
    bool transmit_on() const;
    void fifo_reset(Outbox& out);
    void set_signal(Signal signal, bool level, Outbox& out);
    void deliver(Outbox& out);
    void tell_sink(const std::vector<Signal>& signals);

    // Period ticks and the interrupt line (link_chip.cpp).
    void schedule_tick();
    void tick();
    void line_changed();
    void update_line();

    // Command words and the asynchronous port (link_commands.cpp).
    void command(std::uint16_t word);
    void transmit_write(Tcode tcode);
    void send_write();
    void send_read();
    bool to_self(const AsyncRequest& request) const;
    void post_event(const link::EventRecord& record);
    std::uint16_t async_status() const;
    std::uint16_t own_id() const { return static_cast<std::uint16_t>(kLocalBusId | (topology.node & 0x3F)); }

    Clock& clock;
    Bus& bus;
    FaultLog& faults;
    mutable std::mutex mutex;
    // Held while the sink is told, taken before `mutex` (tell_sink()).
    std::mutex telling;

    std::array<std::uint16_t, LinkChip::kWindowSize / 2> page0{};
    std::array<std::uint16_t, LinkChip::kWindowSize / 2> page1{};
    std::uint16_t page = 0;

    link::EventQueue events;
    link::AsyncPort async;
    Tcode prepared = Tcode::WriteQuadlet; // the write request whose data words are awaited
    link::IsoFifo iso;
    bool gate_held = false;
    std::array<bool, 2> levels{}; // Signal::Frame, Signal::Period

    BusTopology topology;
    bool phy_done = false;        // 0x102 bit 8, set by 0x0100
    bool phy_write_armed = false; // 0x6400 arms a PHY register write for 0x0200

    InterruptLine* line = nullptr;
    bool line_level = false;
    bool line_update_pending = false;
    SignalSink* sink = nullptr;

    DeviceTimer timer;
    VideoStandard tick_standard = VideoStandard::NTSC;
    std::int64_t tick_index = 0;
    std::uint64_t tick_timer = 0;
};

} // namespace sim
