#include "sim/board.h"

#include <stdexcept>

#include "sim/board_ids.h"
#include "board_parts.h"

namespace sim {

namespace {

constexpr std::uint32_t kFrameEvent = 0x00020000;
constexpr std::uint32_t kPeriodEvent = 0x00040000;

int board_type_of(const BoardOptions& options)
{
    const int type = options.board_type.value_or(options.standard == VideoStandard::NTSC ? 1 : 0);
    if (type < 0 || type > 3)
        throw std::invalid_argument("board type " + std::to_string(type) + " is not 0 to 3");
    return type;
}

std::unique_ptr<Clock> make_clock(const BoardOptions& options)
{
    if (options.stepped_clock)
        return std::make_unique<SteppedClock>();
    return std::make_unique<RealTimeClock>(options.clock_rate);
}

} // namespace

// The link chip's lines into the bridge's event inputs. Detached before the
// bridge goes, since the chip may still signal from the clock's thread.
class Board::SignalWiring final : public LinkChip::SignalSink {
public:
    explicit SignalWiring(Bridge& bridge) : bridge_(&bridge) {}

    void link_signal(LinkChip::Signal signal, bool level) override
    {
        std::lock_guard lock(mutex_);
        if (bridge_)
            bridge_->set_event_level(signal == LinkChip::Signal::Frame ? kFrameEvent : kPeriodEvent, level);
    }

    void detach()
    {
        std::lock_guard lock(mutex_);
        bridge_ = nullptr;
    }

private:
    std::mutex mutex_;
    Bridge* bridge_;
};

Board::Board(const BoardOptions& options)
    : clock_(make_clock(options)), host_bridge_({kHostBridgeVendorId, kHostBridgeDeviceId, 0x060000, 2, 0, 0}),
      graphics_({kGraphicsVendorId, kGraphicsDeviceId, 0x030000, 1, 0, 0}),
      bridge_function_({kBridgeVendorId, kBridgeDeviceId, 0x048000, 1, kBoardSubsystemVendorId, kBoardSubsystemId})
{
    const int type = board_type_of(options);
    stepped_ = dynamic_cast<SteppedClock*>(clock_.get());
    real_time_ = dynamic_cast<RealTimeClock*>(clock_.get());
    build_pci(options);

    interrupt_ = std::make_unique<InterruptWait>(real_time_);
    bridge_ = std::make_unique<Bridge>(*clock_, faults_, options.bridge);
    bridge_->set_interrupt_line(interrupt_.get());
    bridge_->set_eeprom(options.eeprom.value_or(
        make_board_eeprom(options.serial_number, options.variant_a, options.variant_b)));

    fpga_ = std::make_unique<FpgaPort>(faults_, type);
    bus_ = std::make_unique<Bus>(*clock_, faults_);
    link_ = std::make_unique<LinkChip>(*clock_, *bus_);
    DeckOptions deck = options.deck;
    deck.standard = options.standard;
    deck_ = std::make_unique<DvDeck>(*bus_, deck);

    bridge_->attach_local_bus(0x0000, LinkChip::kWindowSize, *link_);
    bridge_->attach_local_bus(FpgaPort::kAddress, 2, *fpga_);
    wiring_ = std::make_unique<SignalWiring>(*bridge_);
    link_->set_signal_sink(wiring_.get());
}

Board::~Board()
{
    // The bridge first: its program may be running on the clock's thread and
    // reaching into the link chip and the buffer. Then the devices, whose
    // timers stop with them, and the clock last.
    wiring_->detach();
    bridge_.reset();
    deck_.reset();
    link_.reset();
    bus_.reset();
    clock_.reset();
}

void Board::build_pci(const BoardOptions& options)
{
    // The host bridge's timing byte, which the drivers may set bit 0 of.
    host_bridge_.preset(kHostBridgeTimingOffset, 0x00, 1, 0xFF);

    // The firmware assigned the window, routed the interrupt and set a latency timer.
    bridge_function_.preset(0x0D, 0x20, 1, 0xFF);
    bridge_function_.preset(0x10, kRegisterWindowBase, 4, 0xFFFFFE00);
    bridge_function_.preset(0x3C, kInterruptLine, 1, 0xFF);
    bridge_function_.preset(0x3D, 1, 1, 0); // INTA

    pci_.attach(kHostBridgeAddress, host_bridge_);
    if (options.graphics_adapter)
        pci_.attach(kGraphicsAddress, graphics_);
    pci_.attach(kBridgeAddress, bridge_function_);
}

bool Board::interrupt_raised() const { return interrupt_->raised(); }

bool Board::wait_interrupt(std::chrono::nanoseconds timeout) { return interrupt_->wait(timeout); }

void Board::set_interrupt_dispatch_ready(bool ready) { interrupt_->set_dispatch_ready(ready); }

void Board::begin_interrupt_service()
{
    if (real_time_)
        real_time_->hold();
}

void Board::end_interrupt_service()
{
    if (real_time_)
        real_time_->release();
}

} // namespace sim
