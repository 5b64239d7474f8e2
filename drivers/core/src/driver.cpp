// The driver context's life: construction and reset, the DMA buffer and its
// block pointers, and the control codes' effects behind KovaDriver.
#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

// Byte offset in the PCI configuration header. The register there is one byte wide, so
// set_latency_timer writes one byte and masks its value to 8 bits.
constexpr unsigned kPciLatencyTimer = 0x0D;

// The routine reads the event ring from its start, where a new program fills it.
void rewind_event_ring(DriverContext& c)
{
    // The private position and the shared word must name the same place: collect_work_events walks
    // from the first and publishes its progress in the second.
    c.event_position = KOVA_WORK_EVENT_RING;
    c.put(c.status().eventReadPosition, KOVA_WORK_EVENT_RING);
}

} // namespace

DriverContext::DriverContext(Binding& binding_, const PciLocation& board_)
    : binding(binding_), kind(binding_.kind()), board(board_)
{
    reset();
}

// Puts the session state back to its start: nodes, queue, link state and waits. The buffer, frame
// count, video standard, start count and event ring position stay as they are. The status fields
// live in shared memory, so they are written only while the blocks are set.
void DriverContext::reset()
{
    own_node = kNoNode;
    target = kNoNode;
    candidate = {kNoNode, kNoNode};
    port = 1;
    events.clear();
    rx_on = false;
    tx_on = false;
    // Equal values mean nothing to write, so the interrupt routine leaves the chip's parameter
    // alone until set_link_param is called. That stores 0 to 65535 and so can never match -1,
    // which means the first value after a reset is written even if the chip had it before.
    link_param_wanted = -1;
    link_param_written = -1;
    link_state = LinkState::Idle;
    no_tape_wait = 0;
    connection_wait = 0;
    discovery_start = 0;
    poll_suppress = 0;
    prediction_hold = 0;
    last_slot = 0;
    tx_connected_memory = false;
    discovery = false;
    // In this state, the first bus reset handled with the compatibility flag and root holdoff both
    // set issues one more bus reset before going on.
    compat_state = 2;
    if (blocks_set())
        reset_status_fields();
}

void DriverContext::reset_status_fields()
{
    auto& s = status();
    put(s.connected, 0u);
    put(s.frameArrived, 0u);
    put(s.deviceChangeCounter, 0u);
    put(s.reserved348, 0u);
    put(s.isrBusy, 0u);
    put(s.dvFormatCode, KOVA_DV_FORMAT_CODE);
    put(s.deviceStatus, KOVA_DEVICE_SEARCHING);
    set_response_opcode(0xFF);
    info_set(offsetof(KovaDvInfoBlock, audioFormat), 0xFF);
    info_set(offsetof(KovaDvInfoBlock, headerBits), 0xFF);
}

KovaDriver::KovaDriver(Binding& binding, const PciLocation& board)
    : ctx_(std::make_unique<DriverContext>(binding, board))
{
}

KovaDriver::~KovaDriver() = default;

void KovaDriver::reset() { ctx_->reset(); }

void KovaDriver::write_startup_registers()
{
    ctx_->set_reg(bridge::MC1, bridge::kMc1Startup);
    ctx_->set_reg(bridge::DEBI_PAGE, 0);
    ctx_->set_reg(bridge::DEBI_CONFIG, bridge::kDebiConfigStartup);
    ctx_->set_reg(bridge::MC2, bridge::kMc2Startup);
}

// Replaces the buffer and detaches the blocks, so attach_blocks must be called again afterwards. A
// null base or too small a size leaves an empty view and has_buffer false, while num_frames still
// takes the bounded count.
void KovaDriver::set_buffer(const DmaBufferView& buffer, std::uint32_t num_frames)
{
    // Never more slots than the buffer holds, whatever was asked for.
    std::uint32_t n = KovaBoundNumFrames(num_frames);
    // The count shrinks one slot at a time until the layout fits, but not below the minimum. A
    // buffer too small even for the minimum therefore leaves this loop with n at that minimum, and
    // the size test below refuses it.
    while (n > KOVA_MIN_NUM_FRAMES && KovaBufferSize(n) > buffer.size)
        --n;
    auto& c = *ctx_;
    c.blocks_ = false;
    c.has_buffer = buffer.base && buffer.size >= KovaBufferSize(n);
    c.buffer_ = c.has_buffer ? buffer : DmaBufferView{};
    c.num_frames = n;
}

bool KovaDriver::has_buffer() const { return ctx_->has_buffer; }

void KovaDriver::attach_blocks()
{
    auto& c = *ctx_;
    // Without an accepted buffer this does nothing, and blocks_attached keeps reporting false;
    // there is no other sign of failure.
    if (!c.has_buffer)
        return;
    c.blocks_ = true;
    rewind_event_ring(c);
}

void KovaDriver::detach_blocks() { ctx_->blocks_ = false; }

bool KovaDriver::blocks_attached() const { return ctx_->blocks_; }

bool KovaDriver::map_buffer(KovaBufferMap& map)
{
    auto& c = *ctx_;
    if (!c.has_buffer)
        return false;
    const std::uint32_t base = c.buffer_.physical;
    map = KovaBufferMap{base, 0, 0, base + KOVA_PROGRAM_AREA, 0, 0, base + KOVA_FRAME_RING, 0, 0, c.num_frames};
    // Only the first successful mapping clears these three words. A later one returns the same
    // addresses and must leave alone what is in use by then.
    if (!c.mapped_once) {
        c.mapped_once = true;
        auto& s = c.status();
        c.put(s.boardInitState, 0u);
        c.put(s.reserved236, 0u);
        c.put(s.commandWriterBusy, 0u);
    }
    return true;
}

void KovaDriver::enable_irq() { ctx_->enable_irq(); }
void KovaDriver::disable_irq() { ctx_->disable_irq(); }
void KovaDriver::rx_on() { ctx_->receive_path(true); }
void KovaDriver::rx_off() { ctx_->receive_path(false); }
void KovaDriver::tx_on() { ctx_->transmit_path(true); }
void KovaDriver::tx_off() { ctx_->transmit_path(false); }
// Port 1 is chosen by the value 1 alone; every other value, 0 included, selects port 2.
void KovaDriver::set_channel(std::uint32_t value) { ctx_->select_target(value == 1 ? 1 : 2); }

void KovaDriver::start()
{
    // Only a start from zero resets, so a second user does not disturb the first. The calls start,
    // start, stop, start move the count through 1, 2, 1, 2 and reset once.
    if (ctx_->start_count++ == 0)
        ctx_->reset();
}

void KovaDriver::stop()
{
    // A stop without a matching start is ignored; the unsigned count would otherwise wrap and the
    // next start would not reset.
    if (ctx_->start_count > 0)
        --ctx_->start_count;
}

void KovaDriver::reset_status_ptr()
{
    auto& c = *ctx_;
    if (!c.blocks_set()) {
        c.event_position = KOVA_WORK_EVENT_RING;
        return;
    }
    // The device library rewinds the ring for a new program after stopping
    // the old one, which may have moved link events into it since the
    // routine last read it: they are taken first. A packet's event lost here
    // would leave its packet in the link chip, and every later answer would
    // be read from the packet before it.
    c.collect_work_events();
    rewind_event_ring(c);
}

void KovaDriver::t1_modify_on() { ctx_->t1_modify(true); }
void KovaDriver::t1_modify_off() { ctx_->t1_modify(false); }

void KovaDriver::set_link_param(std::uint32_t value)
{
    // Nothing reaches the chip here. The interrupt routine compares the wanted and written values
    // and does the write itself near the end of a run.
    ctx_->link_param_wanted = static_cast<std::int32_t>(value & 0xFFFF);
}

bool KovaDriver::set_video_standard(std::uint32_t value)
{
    auto& c = *ctx_;
    // An unknown standard is refused before any field changes. The standard, frame size and
    // sequence count must change together, since the frame parser uses the sequence count as its
    // bound within a frame.
    if (value != KOVA_STANDARD_NTSC && value != KOVA_STANDARD_PAL)
        return false;
    const bool pal = value == KOVA_STANDARD_PAL;
    c.standard = value;
    c.frame_size = pal ? KOVA_FRAME_SIZE_PAL : KOVA_FRAME_SIZE_NTSC;
    c.sequences = pal ? KOVA_DIF_SEQUENCES_PAL : KOVA_DIF_SEQUENCES_NTSC;
    return true;
}

void KovaDriver::set_audio_flag(std::uint32_t value) { ctx_->compat_flag = value & 1; }

void KovaDriver::set_latency_timer(std::uint32_t value)
{
    ctx_->binding.write_pci_config(ctx_->board, kPciLatencyTimer, 1, value & 0xFF);
}

bool KovaDriver::interrupt()
{
    // False tells the caller that this board did not raise the interrupt, as can happen on a
    // shared PCI line; nothing has been touched then.
    if (!(ctx_->reg(bridge::ISR) & bridge::kBoardInterrupt))
        return false;
    // Acknowledged before the work, so that an interrupt raised while the body runs is not wiped
    // by a late acknowledge.
    ctx_->acknowledge_irq();
    ctx_->interrupt_body();
    return true;
}

// Runs the routine without testing or acknowledging the board's interrupt, so a caller that needs
// either must do it first.
void KovaDriver::interrupt_body() { ctx_->interrupt_body(); }

std::uint32_t KovaDriver::video_standard() const { return ctx_->standard; }
std::uint32_t KovaDriver::frame_size() const { return ctx_->frame_size; }
std::uint32_t KovaDriver::num_frames() const { return ctx_->num_frames; }
std::uint32_t KovaDriver::start_count() const { return ctx_->start_count; }
std::uint8_t KovaDriver::target_node() const { return ctx_->target; }
std::uint32_t KovaDriver::dropped_events() const { return ctx_->events.dropped(); }
bool KovaDriver::receive_on() const { return ctx_->rx_on; }
bool KovaDriver::transmit_on() const { return ctx_->tx_on; }

} // namespace kovadrv
