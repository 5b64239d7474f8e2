// The AV/C mailbox of the status block: commands from the device library and
// the driver's own polls go out through the link chip's write requests,
// acknowledges are retried, responses are stored and matched with the
// pending transaction, and the deck's time code and transport state are kept.
#include <optional>

#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

constexpr std::uint32_t kCommandRetries = 10;
constexpr std::uint32_t kRetryWait = 4;

constexpr std::uint8_t kOpPlay = 0xC3;
constexpr std::uint8_t kOpTimeCode = 0x51;
constexpr std::uint8_t kNextFrame = 0x30;
constexpr std::uint8_t kPreviousFrame = 0x40;
constexpr std::uint8_t kResponseStable = 0xC;
constexpr std::uint8_t kResponseRejected = 0xA;

constexpr std::uint32_t kTransportStatePoll = 0x0120D07F;
constexpr std::uint32_t kTimeCodePoll = 0x01205171;

std::uint8_t opcode_of(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t operand_of(std::uint32_t word) { return static_cast<std::uint8_t>(word); }

struct ModeRange {
    std::uint8_t opcode, first, last, mode;
};

// Transport states (opcode, operand range) and the deck mode each shows.
constexpr ModeRange kDeckModes[] = {
    {0xC2, 0x30, 0x34, 5}, {0xC2, 0x36, 0x38, 5}, {0xC2, 0x75, 0x75, 5},
    {0xC2, 0x40, 0x44, 6}, {0xC2, 0x46, 0x48, 6}, {0xC2, 0x7D, 0x7D, 6},
    {0xC3, 0x75, 0x75, 7}, {0xC3, 0x3F, 0x3F, 8}, {0xC3, 0x4F, 0x4F, 9},
    {0xC3, 0x30, 0x30, 10}, {0xC3, 0x7D, 0x7D, 10}, {0xC3, 0x35, 0x37, 12},
    {0xC3, 0x39, 0x3B, 13}, {0xC3, 0x40, 0x40, 14}, {0xC3, 0x6D, 0x6D, 14},
    {0xC3, 0x31, 0x34, 15}, {0xC3, 0x38, 0x38, 16}, {0xC3, 0x3C, 0x3E, 17},
    {0xC3, 0x41, 0x44, 19}, {0xC3, 0x45, 0x47, 20}, {0xC3, 0x48, 0x48, 21},
    {0xC3, 0x65, 0x65, 21}, {0xC3, 0x49, 0x4B, 22}, {0xC3, 0x4C, 0x4E, 23},
    {0xC4, 0x30, 0x31, 2}, {0xC4, 0x60, 0x60, 2}, {0xC4, 0x75, 0x75, 3},
    {0xC4, 0x45, 0x45, 4}, {0xC4, 0x65, 0x65, 4},
};

std::optional<std::uint8_t> deck_mode_of(std::uint8_t opcode, std::uint8_t operand)
{
    if (opcode == 0xC1)
        return 1; // LOAD MEDIUM, whatever the operand
    for (const auto& m : kDeckModes)
        if (m.opcode == opcode && operand >= m.first && operand <= m.last)
            return m.mode;
    return std::nullopt;
}

} // namespace

void DriverContext::copy_frame(AvcFrame& to, AvcFrame& from)
{
    for (std::size_t i = 0; i < 8; ++i)
        put(to.words[i], get(from.words[i]));
    put(to.length, get(from.length));
}

std::uint8_t DriverContext::response_opcode() { return opcode_of(get(status().lastResponse.words[0])); }

void DriverContext::set_response_opcode(std::uint8_t opcode)
{
    auto& word = status().lastResponse.words[0];
    put(word, (get(word) & ~0xFF00u) | std::uint32_t{opcode} << 8);
}

void DriverContext::place_command(std::uint32_t word0, std::uint32_t word1, std::uint32_t length)
{
    auto& slot = status().commandSlot;
    put(slot.words[0], word0);
    put(slot.words[1], word1);
    put(slot.length, length);
}

int DriverContext::retry_command(bool mark_awaiting)
{
    if (command_retries == 0) {
        awaiting_retry = false;
        return 2;
    }
    --command_retries;
    if (!fcp_send(status().lastSent, 1))
        return 6;
    if (mark_awaiting)
        awaiting_retry = true;
    return 0;
}

int DriverContext::transmit_acknowledged(std::uint32_t ack)
{
    switch (ack) {
    case 1: // complete
    case 2: // pending
        return 0;
    case 4: // busy
    case 5:
    case 6:
        return retry_command(true);
    default:
        return 3;
    }
}

int DriverContext::packet_received(const EventRecord& record)
{
    const unsigned tcode = (record[2] & 0xFF) >> 4;
    std::uint32_t bytes;
    if (tcode == 0)
        bytes = 4;
    else if (tcode == 1)
        bytes = record[3];
    else
        return 0;
    // The response slot holds 32 bytes; a longer packet is drained, not stored.
    std::uint32_t words[8] = {};
    std::uint32_t stored = 0;
    take_gate();
    const bool ok = receive(bytes, words, 8, stored);
    give_gate();
    if (ok)
        store_response(words, stored);
    return 1;
}

void DriverContext::store_response(const std::uint32_t* words, std::uint32_t bytes)
{
    auto& s = status();
    for (std::uint32_t i = 0; i < (bytes + 3) / 4; ++i)
        put(s.lastResponse.words[i], words[i]);
    put(s.lastResponse.length, bytes);
    retry_wait = 0;

    if (get(s.transactionState) != KOVA_TRANSACTION_PENDING || get(s.commandWriterBusy) != 0)
        return;
    if (opcode_of(words[0]) == opcode_of(get(s.transactionCommand.words[0]))) {
        // The response first, the state last: the device library stops
        // waiting as soon as it sees the state change.
        copy_frame(s.transactionResponse, s.lastResponse);
        put(s.transactionTimeout, 0u);
        std::uint32_t pending = KOVA_TRANSACTION_PENDING;
        KovaShared(s.transactionState).compare_exchange_strong(pending, KOVA_TRANSACTION_ANSWERED);
    } else if (get(s.commandSlot.length) == 0) {
        // Sent again only into a free slot: a command the device library
        // posted meanwhile is newer and goes out instead.
        copy_frame(s.commandSlot, s.transactionCommand);
    }
}

void DriverContext::count_retry_wait()
{
    auto& s = status();
    // As for an answer to another command: a posted command is not overwritten.
    if (retry_wait > 0 && --retry_wait == 0 && get(s.transactionState) == KOVA_TRANSACTION_PENDING &&
        get(s.commandWriterBusy) == 0 && get(s.commandSlot.length) == 0)
        copy_frame(s.commandSlot, s.lastSent);

    if (count_down(s.transactionTimeout) == 1) {
        std::uint32_t pending = KOVA_TRANSACTION_PENDING;
        KovaShared(s.transactionState).compare_exchange_strong(pending, KOVA_TRANSACTION_TIMED_OUT);
    }
}

bool DriverContext::run_mailbox(bool bus_reset_handled)
{
    auto& s = status();
    const bool pal = standard == KOVA_STANDARD_PAL;
    auto writer_busy = [&] { return get(s.commandWriterBusy) != 0; };

    // A command waits in the slot at this interrupt (the device library's,
    // or one put back to be sent again).
    const bool taken = !writer_busy() && get(s.commandSlot.length) != 0;
    if (taken) {
        awaiting_retry = false;
        const std::uint32_t word = get(s.commandSlot.words[0]);
        const std::uint8_t opcode = opcode_of(word), operand = operand_of(word);
        if (!(opcode == kOpPlay && (operand == kNextFrame || operand == kPreviousFrame))) {
            copy_frame(s.resendCopy, s.commandSlot);
            resend_wait = pal ? 12 : 15;
        }
        if (get(s.deckModePrediction) != 0) {
            if (auto mode = deck_mode_of(opcode, operand)) {
                deck_mode = *mode;
                transport_word = static_cast<std::uint16_t>(operand << 8 | opcode);
                prediction_hold = 3;
            }
        }
    } else if (!writer_busy() && retry_wait == 0 && poll_suppress == 0) {
        if (get(s.timecodeRequest) != 0 && !last_poll_timecode) {
            place_command(kTimeCodePoll, 0xFFFFFFFF, 8);
            last_poll_timecode = true;
        } else {
            place_command(kTransportStatePoll, 0, 4);
            last_poll_timecode = false;
        }
    }

    if (bus_reset_handled) {
        deck_mode = 2;
        transport_word = 0x60C4;
        stable_flag = 0;
        set_response_opcode(0xFF);
        resend_wait = 0;
        put(s.resendCopy.length, 0u);
    }

    if (awaiting_retry)
        return true;
    if (resend_wait > 0 && --resend_wait == 0) {
        // Only a frame step leaves the wait running; taken at the re-send's
        // interrupt it is the newer command and goes out, not the older one.
        if (!writer_busy() && !taken && get(s.resendCopy.length) != 0)
            copy_frame(s.commandSlot, s.resendCopy);
        put(s.resendCopy.length, 0u);
    }
    if (!writer_busy() && get(s.connected) != 0 && get(s.commandSlot.length) != 0 && target != own_node) {
        copy_frame(s.lastSent, s.commandSlot);
        put(s.commandSlot.length, 0u);
        take_gate();
        collect_link_events();
        link_state = LinkState::InFlight;
        command_retries = kCommandRetries;
        retry_wait = kRetryWait;
        const bool sent = fcp_send(s.lastSent, 0);
        give_gate();
        return sent;
    }
    return true;
}

void DriverContext::update_timecode()
{
    auto& s = status();
    if (response_opcode() != kOpTimeCode)
        return;
    const std::uint8_t code = (get(s.lastResponse.words[0]) >> 24) & 0xF;
    put(s.timecodeResponseCode, std::uint32_t{code});
    if (code == kResponseStable) {
        // Bytes 4 to 7 of the frame, byte 4 lowest: frames, seconds, minutes, hours.
        const std::uint32_t w = get(s.lastResponse.words[1]);
        const std::uint32_t value = (w >> 24) | (w >> 8 & 0xFF00) | (w << 8 & 0xFF0000) | (w << 24);
        put(s.timecodeValue, static_cast<std::int32_t>(value));
        put(s.timecodeRequest, 0u);
    } else if (code == kResponseRejected) {
        put(s.timecodeValue, -1);
        put(s.timecodeRequest, 0u);
    }
}

void DriverContext::update_deck_mode()
{
    auto& s = status();
    const std::uint32_t flags = offsetof(KovaDvInfoBlock, deckFlags);
    if (prediction_hold > 0) {
        info_set(flags, info_get(flags) & ~KOVA_DECK_FLAG_STABLE);
        if (--prediction_hold == 0)
            put(s.deckModePrediction, 0u);
    } else {
        const std::uint32_t word = get(s.lastResponse.words[0]);
        const std::uint8_t opcode = opcode_of(word), operand = operand_of(word);
        if (auto mode = deck_mode_of(opcode, operand)) {
            deck_mode = *mode;
            transport_word = static_cast<std::uint16_t>(operand << 8 | opcode);
            stable_flag = ((word >> 24) & 0xF) == kResponseStable ? KOVA_DECK_FLAG_STABLE : 0;
        }
        info_set(flags, static_cast<std::uint8_t>((info_get(flags) & ~KOVA_DECK_FLAG_STABLE) | stable_flag));
    }
    info_set(offsetof(KovaDvInfoBlock, deckMode), deck_mode);
}

void DriverContext::count_no_tape_wait()
{
    // NT counts it while discovery runs, 9x while it does not.
    const bool counts = kind == BindingKind::Nt ? discovery : !discovery;
    if (!counts || no_tape_wait == 0 || --no_tape_wait != 0)
        return;
    if (stable_flag == 0) {
        transport_word = 0x60C1;
        deck_mode = 1;
        stable_flag = KOVA_DECK_FLAG_STABLE;
        set_response_opcode(0xFF);
    }
}

} // namespace kovadrv
