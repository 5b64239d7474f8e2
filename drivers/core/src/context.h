// The driver context: one per board, shared by the core's modules. Fields
// follow the state the interrupt routine and the control codes keep between
// calls; the DMA buffer's blocks are reached through the block pointers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "event_queue.h"
#include "kovadrv/binding.h"
#include "kovadrv/driver.h"
#include "kovadrv/kovabuffer.h"

namespace kovadrv {

inline constexpr std::uint8_t kNoNode = 63;

// Counts a shared word that the device library arms down by one, never
// below zero; returns its value before.
inline std::uint32_t count_down(std::uint32_t& word)
{
    auto shared = KovaShared(word);
    std::uint32_t value = shared.load();
    while (value != 0 && !shared.compare_exchange_weak(value, value - 1)) {
    }
    return value;
}

// Link states of the AV/C path.
enum class LinkState { Idle = 0, InFlight = 3, ResetWait = 4 };

class DriverContext {
public:
    DriverContext(Binding& binding, const PciLocation& board);

    // ---- buffer and blocks (driver.cpp) -------------------------------------
    bool blocks_set() const { return blocks_; }
    KovaStatusBlock& status() { return *reinterpret_cast<KovaStatusBlock*>(buffer_.base + KOVA_STATUS_BLOCK); }
    std::uint8_t* info() { return buffer_.base + KOVA_DV_INFO_BLOCK; }
    std::uint8_t* work() { return buffer_.base; }
    std::uint8_t* frame_slot(std::uint32_t slot) { return buffer_.base + KOVA_FRAME_RING + slot * frame_size; }

    // Shared status words, always as atomics.
    template <class T>
    T get(T& word) { return KovaShared(word).load(); }
    template <class T>
    void put(T& word, T value) { KovaShared(word).store(value); }
    void copy_frame(AvcFrame& to, AvcFrame& from);
    std::uint8_t response_opcode();
    void set_response_opcode(std::uint8_t opcode);

    // Information block bytes (one writer: this routine).
    std::uint8_t info_get(std::uint32_t offset);
    void info_set(std::uint32_t offset, std::uint8_t value);
    void info_fill(std::uint32_t offset, std::uint32_t n, std::uint8_t value);
    void info_copy(std::uint32_t offset, const std::uint8_t* from, std::uint32_t n);

    void reset();                     // the driver reset (bus and transaction state)
    void reset_status_fields();       // its status and information fields

    // ---- registers and link chip (board_access.cpp) -------------------------
    std::uint32_t reg(std::uint32_t offset) { return binding.read_register(offset); }
    void set_reg(std::uint32_t offset, std::uint32_t value) { binding.write_register(offset, value); }
    bool link_write(std::uint32_t address, std::uint16_t value);
    bool link_read(std::uint32_t address, std::uint16_t& value);
    std::uint16_t link_value(std::uint32_t address); // read; 0 when the transfer fails
    void take_gate();
    void give_gate();
    bool stop_rps();
    void start_rps();
    void prepare_debi();
    void receive_path(bool on);
    void transmit_path(bool on);
    void acknowledge_irq();
    void enable_irq();
    void disable_irq();
    void t1_modify(bool on);

    // ---- asynchronous packets (link_async.cpp) ------------------------------
    bool read_quadlet(std::uint8_t node, std::uint32_t offset, std::uint32_t& quadlet);
    bool fcp_send(AvcFrame& command, std::uint8_t label); // to the target's FCP command register
    // Receives a packet of `bytes` bytes into at most `capacity` words; the
    // rest is drained. Returns false on failure; `stored` gets the bytes kept.
    bool receive(std::uint32_t bytes, std::uint32_t* words, std::uint32_t capacity, std::uint32_t& stored);
    void receive_flush();

    // ---- link events (link_events.cpp) --------------------------------------
    void collect_work_events();
    void collect_link_events();
    void offer(const EventRecord& record);
    void process_events();
    void bus_event_tail();
    void bus_reset_done();
    void select_target(int port);

    // ---- AV/C mailbox (avc.cpp) -----------------------------------------------
    int transmit_acknowledged(std::uint32_t ack);
    int retry_command(bool mark_awaiting);
    int packet_received(const EventRecord& record);
    void store_response(const std::uint32_t* words, std::uint32_t bytes);
    void place_command(std::uint32_t word0, std::uint32_t word1, std::uint32_t length);
    bool run_mailbox(bool bus_reset_handled); // false: a send failed
    void update_timecode();
    void update_deck_mode();
    void count_no_tape_wait();
    void count_retry_wait();

    // ---- discovery (discovery.cpp) --------------------------------------------
    void discovery_tick();

    // ---- interrupt routine (interrupt.cpp) ------------------------------------
    void interrupt_body();
    bool frame_step(bool bus_reset_handled, bool no_frame);
    // moved: the count moved in this run.
    void gate_frames(bool moved);
    void silence_and_mark(std::uint32_t slot);
    void run_countdowns();

    // ---- DV information block (dv_info.cpp) -----------------------------------
    void clear_frame_fields();
    void parse_frame(const std::uint8_t* frame);
    void write_info_tail();

    Binding& binding;
    const BindingKind kind;
    const PciLocation board;

    // Buffer.
    DmaBufferView buffer_{};
    bool has_buffer = false;
    bool blocks_ = false;
    bool mapped_once = false;
    // The event ring read position: a work-area offset kept here, never read
    // back from the shared word that shows it.
    std::uint32_t event_position = KOVA_WORK_EVENT_RING;

    // Geometry.
    std::uint32_t standard = KOVA_STANDARD_NTSC;
    std::uint32_t frame_size = KOVA_FRAME_SIZE_NTSC;
    std::uint32_t sequences = KOVA_DIF_SEQUENCES_NTSC;
    std::uint32_t num_frames = KOVA_DEFAULT_NUM_FRAMES;

    // Frame ring and link parameter.
    std::uint32_t last_slot = 0;
    bool output_held = false;
    std::int32_t link_param_wanted = -1;
    std::int32_t link_param_written = -1;
    bool tx_connected_memory = false;

    // Bus and nodes.
    std::uint8_t own_node = kNoNode;
    std::uint8_t highest_node = 0;
    std::uint8_t target = kNoNode;
    std::array<std::uint8_t, 2> candidate{kNoNode, kNoNode};
    int port = 1;
    LinkState link_state = LinkState::Idle;
    std::uint32_t reset_wait = 0;
    std::uint32_t connection_wait = 0;
    std::uint32_t no_tape_wait = 0;
    std::uint32_t discovery_start = 0;

    // Discovery.
    bool discovery = false;
    int discovery_step = 0;
    std::uint32_t node_index = 0;
    std::uint32_t discovery_retries = 0;

    EventQueue events;

    // Commands.
    std::uint32_t command_retries = 0;
    std::uint32_t retry_wait = 0;
    bool awaiting_retry = false;
    std::uint32_t resend_wait = 0;
    std::uint32_t poll_suppress = 0;
    bool last_poll_timecode = false;
    std::uint8_t deck_mode = 0;
    std::uint16_t transport_word = 0;
    std::uint8_t stable_flag = 0;
    std::uint32_t prediction_hold = 0;
    bool compat_flag = false;
    int compat_state = 2;
    bool rx_on = false;
    bool tx_on = false;
    bool reset_handled = false; // a bus reset done event was handled at this interrupt

    // Counters of the control codes.
    std::uint32_t start_count = 0;
    std::uint32_t t1_count = 0;
    bool t1_modified = false;
    PciLocation t1_bridge{};
    std::uint8_t t1_saved = 0;
};

} // namespace kovadrv
