// The interrupt routine: once per frame period (and for link events) it keeps
// the hardware frame count in step with the DMA engine, gates the frame DMA,
// runs the countdowns the device library arms, and drives the link events,
// discovery and AV/C mailbox.
#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

constexpr std::uint32_t kResetWait = 30;
constexpr std::uint32_t kPollSuppress = 10;
constexpr std::uint32_t kStatePlaybackBegun = 512;
constexpr std::uint32_t kStatePaused = 514;
constexpr std::int32_t kModeCapture = 0;
constexpr std::int32_t kModePlayback = 2;
constexpr std::int32_t kModePaused = 3;

constexpr std::uint32_t kRecordCommand = 0x0020C275;
constexpr std::uint32_t kRecordPauseCommand = 0x0020C27D;

// Audio blocks of a DIF sequence and the byte where their 72 data bytes start.
constexpr std::uint32_t kAudioBlocks = 9;
constexpr std::uint32_t kAudioBlockBase = 480;
constexpr std::uint32_t kAudioBlockStride = 1280;
constexpr std::uint32_t kAudioDataOffset = 8;
constexpr std::uint32_t kAudioDataBytes = 72;
// The VAUX source control pack the pause field mode marks.
constexpr std::uint32_t kMarkPackOdd = 248;
constexpr std::uint32_t kMarkPackEven = 453;
constexpr std::uint8_t kPackSourceControl = 0x61;

} // namespace

void DriverContext::interrupt_body()
{
    reset_handled = false;
    if (!discovery && connection_wait > 0)
        --connection_wait;
    if (!blocks_set())
        return;
    auto& s = status();

    const bool connected = target != kNoNode && target != own_node && connection_wait == 0;
    put(s.connected, connected ? 1u : 0u);

    // Busy first, then the request: with both sides sequentially consistent,
    // either the device library sees the busy word or this routine sees the
    // request, never neither.
    put(s.isrBusy, 1u);
    if (get(s.hostRequest) != 0) {
        put(s.isrBusy, 0u);
        return;
    }

    if (!discovery)
        count_retry_wait();
    awaiting_retry = false;

    if (!stop_rps()) {
        set_reg(bridge::MC2, bridge::kMc2RpsStopLower);
        if (reg(bridge::MC1) & bridge::kMc1RpsRunning) {
            put(s.isrBusy, 0u);
            return;
        }
    }

    const bool reconnect = tx_on && connected && !tx_connected_memory;
    tx_connected_memory = connected;

    prepare_debi();
    set_reg(bridge::MC2, bridge::kMc2RpsStopLower);

    collect_work_events();
    take_gate();
    collect_link_events();
    discovery_tick();
    if (reconnect)
        transmit_path(true);
    count_no_tape_wait();
    give_gate();

    process_events();

    if (link_state == LinkState::ResetWait && (reset_wait == 0 || --reset_wait == 0))
        link_state = LinkState::Idle;

    if (target == kNoNode && link_state != LinkState::ResetWait) {
        take_gate();
        collect_link_events();
        const bool attached = (link_value(link::kPort1) & link::kPortAttached) ||
                              (link_value(link::kPort2) & link::kPortAttached);
        if (attached) {
            link_write(link::kCommand, link::kCmdBusReset);
            link_state = LinkState::ResetWait;
            reset_wait = kResetWait;
        }
        give_gate();
    }

    if (link_state != LinkState::ResetWait) {
        auto& no_frame_word = *reinterpret_cast<std::uint32_t*>(work() + KOVA_WORK_NO_FRAME);
        const bool no_frame = KovaShared(no_frame_word).exchange(0) != 0;
        put(s.frameArrived, no_frame ? 0u : 1u);
        if (!frame_step(reset_handled, no_frame)) {
            target = kNoNode;
            link_state = LinkState::Idle;
        }
    }

    link_write(link::kGate, 7);
    link_write(link::kGate, 1);

    if (link_param_wanted != link_param_written) {
        link_write(link::kLinkParam, static_cast<std::uint16_t>(link_param_wanted));
        link_param_written = link_param_wanted;
    }

    if (tx_on) {
        const std::uint16_t control = link_value(link::kControl);
        const std::uint16_t wanted = connected ? static_cast<std::uint16_t>((control | 0x2000) & ~0x4000)
                                               : static_cast<std::uint16_t>((control | 0x4000) & ~0x2000);
        if (wanted != control)
            link_write(link::kControl, wanted);
    }

    put(s.transportState, std::uint32_t{transport_word});
    start_rps();
    put(s.isrBusy, 0u);
}

bool DriverContext::frame_step(bool bus_reset_handled, bool no_frame)
{
    auto& s = status();
    if (get(s.slotTrackingReset) != 0) {
        put(s.slotTrackingReset, 0u);
        last_slot = 0;
    }

    // The engine's slot index comes from shared memory: one outside the ring
    // moves no count and selects no frame.
    const std::uint32_t slot = get(*reinterpret_cast<std::uint32_t*>(work() + KOVA_WORK_SLOT_INDEX));
    const bool slot_valid = slot < num_frames;
    const std::uint32_t before = get(s.hardwareFrameCount);
    std::uint32_t count = before;
    if (slot_valid) {
        const std::uint32_t m = count % num_frames;
        count = count - m + slot + (slot < m ? num_frames : 0);
        put(s.hardwareFrameCount, count);
    }

    if (no_frame) {
        clear_frame_fields();
    } else if (slot_valid) {
        std::uint32_t parse = slot;
        if (slot != last_slot) {
            last_slot = slot;
            parse = slot == 0 ? num_frames - 1 : slot - 1;
        }
        const std::uint8_t* frame = frame_slot(parse);
        if ((frame[0] >> 4) == 1 && frame[1] == 0x07 && frame[2] == 0x00)
            parse_frame(frame);
    }

    if (get(s.recordPauseCountdown) == 0 && get(s.driverState) != kStatePlaybackBegun)
        gate_frames(count != before);

    run_countdowns();

    if (poll_suppress > 0)
        --poll_suppress;

    const bool sent = run_mailbox(bus_reset_handled);
    update_timecode();
    update_deck_mode();
    write_info_tail();
    // Last, so that a woken capture finds the frame's information written.
    if (count != before)
        binding.wake_waiters(s.hardwareFrameCount);
    return sent;
}

void DriverContext::gate_frames(bool moved)
{
    auto& s = status();
    const std::uint32_t count = get(s.hardwareFrameCount);
    const std::uint32_t host = get(s.hostFrameCount);
    switch (get(s.mode)) {
    case kModeCapture:
        // The engine never fills a slot the host has not given back.
        set_reg(bridge::MC2, count < host + num_frames - 1 ? bridge::kMc2RunFrames : bridge::kMc2HoldFrames);
        break;
    case kModePlayback:
        if (static_cast<std::int32_t>(count) < static_cast<std::int32_t>(host - 1)) {
            set_reg(bridge::MC2, bridge::kMc2RunFrames);
            output_held = false;
        } else {
            set_reg(bridge::MC2, bridge::kMc2HoldFrames);
            if (output_held)
                silence_and_mark(count % num_frames);
            output_held = true;
        }
        break;
    case kModePaused:
        // A count that moved in this run names a slot the engine has yet to
        // send: marked now, its frame would go out marked the first time.
        // The engine repeats the slot it holds on, so the count stands.
        if (!moved)
            silence_and_mark(count % num_frames);
        output_held = true;
        break;
    default:
        break;
    }
}

void DriverContext::run_countdowns()
{
    auto& s = status();
    auto record = [this](std::uint32_t& word, std::uint32_t command) {
        const std::uint32_t before = count_down(word);
        if (before == 1)
            place_command(command, 0, 4);
        if (before == 5)
            poll_suppress = kPollSuppress;
    };
    record(s.recordCountdown, kRecordCommand);
    record(s.recordPauseCountdown, kRecordPauseCommand);

    if (count_down(s.runCountdown) == 1)
        set_reg(bridge::MC2, bridge::kMc2RunFrames);
    if (count_down(s.pauseCountdown) == 1) {
        put(s.mode, kModePaused);
        set_reg(bridge::MC2, bridge::kMc2HoldFrames);
        put(s.driverState, kStatePaused);
    }
}

void DriverContext::silence_and_mark(std::uint32_t slot)
{
    std::uint8_t* frame = frame_slot(slot);
    std::int32_t pattern;
    switch (get(status().pauseFieldMode)) {
    case 1: pattern = 0b110; break;
    case 2: pattern = 0b010; break;
    case 3: pattern = 0b000; break;
    default: pattern = -1; break;
    }
    for (std::uint32_t i = 0; i < sequences; ++i) {
        std::uint8_t* sequence = frame + i * KOVA_DIF_SEQUENCE_BYTES;
        for (std::uint32_t k = 0; k < kAudioBlocks; ++k)
            std::memset(sequence + kAudioBlockBase + k * kAudioBlockStride + kAudioDataOffset, 0, kAudioDataBytes);
        std::uint8_t* pack = sequence + (i % 2 ? kMarkPackOdd : kMarkPackEven);
        if (pattern >= 0 && pack[0] == kPackSourceControl)
            pack[3] = static_cast<std::uint8_t>((pack[3] & 0x1F) | pattern << 5);
    }
}

} // namespace kovadrv
