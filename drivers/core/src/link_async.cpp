// The link chip's asynchronous packets: the quadlet read request of device
// discovery, the write requests that carry AV/C commands, and the receive of
// a packet's data words.
#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

// The local bus number fills the top ten bits of a node address and the node the low six, so node
// 2 becomes 0xFFC2.
constexpr std::uint16_t kLocalBus = 0xFFC0;
constexpr std::uint16_t kCsrHigh = 0xFFFF;
constexpr std::uint32_t kFcpCommandOffset = 0xF0000B00; // bits 31-0 of 0xFFFF F000 0B00

// Read request wait: NT counts 100 ns units, 9x milliseconds.
constexpr std::uint64_t kReadTimeoutNt = 50000; // 5 ms
constexpr std::uint64_t kReadTimeout9x = 6;     // 6 ms

constexpr std::uint8_t kTokenRequestPending = 0x61;
// read_quadlet demands these tokens in exactly this order after the pending one; a different token
// or a timeout fails the read.
constexpr std::uint8_t kTokensResponse[] = {0x81, 0x21, 0xF1, 0xA1};
constexpr unsigned kReadResponseCode = 6;
constexpr int kDrainTokens = 10;
constexpr int kTransmitReadyPolls = 4097;
constexpr int kWordPolls = 10;
// A flush ends at the largest asynchronous packet, whatever the chip shows.
constexpr int kFlushWords = 256;

// Fills in the address part shared by reads and writes; the caller then sets the label and code
// and starts the packet through the command register. The offset goes in two halves, so 0xF0000B00
// is written as 0xF000 and 0x0B00. The source address uses own_node, which bus_reset_done
// refreshes.
void address_request(DriverContext& c, std::uint8_t node, std::uint32_t offset, std::uint16_t length)
{
    c.link_write(link::kPage, 0);
    c.link_write(link::kDestination, static_cast<std::uint16_t>(kLocalBus + node));
    c.link_write(link::kLength, length);
    c.link_write(link::kSource, static_cast<std::uint16_t>(kLocalBus + c.own_node));
    c.link_write(link::kOffsetHigh, kCsrHigh);
    c.link_write(link::kOffsetMiddle, static_cast<std::uint16_t>(offset >> 16));
    c.link_write(link::kOffsetLow, static_cast<std::uint16_t>(offset));
}

// Bounded at ten status reads, so a packet that stops short ends its receive instead of holding
// the caller.
bool word_ready(DriverContext& c)
{
    for (int i = 0; i < kWordPolls; ++i)
        if (c.link_value(link::kAsyncStatus) & link::kStatusWordReady)
            return true;
    return false;
}

} // namespace

// Sends one request and busy-waits for its answer. The quadlet is meaningful only when the result
// is true.
bool DriverContext::read_quadlet(std::uint8_t node, std::uint32_t offset, std::uint32_t& quadlet)
{
    address_request(*this, node, offset, 0);
    // The label is in the high byte and the transaction code in bits 7 to 4: label 1, code 4 for a
    // quadlet read request.
    link_write(link::kLabelCode, 1 * 256 + 0x40);
    link_write(link::kCommand, link::kCmdReadRequest);

    // One start time serves all the token waits, so the limit covers the whole exchange and not
    // each token.
    const std::uint64_t start = binding.system_time();
    const std::uint64_t limit = kind == BindingKind::Nt ? kReadTimeoutNt : kReadTimeout9x;
    auto next_token = [&](std::uint8_t& token) {
        while (binding.system_time() - start < limit) {
            if (link_value(link::kAsyncStatus) & link::kStatusToken) {
                token = static_cast<std::uint8_t>(link_value(link::kToken));
                return true;
            }
        }
        return false;
    };

    std::uint8_t token = 0;
    // Tokens left from earlier traffic are discarded until the one for this request appears.
    do {
        if (!next_token(token))
            return false;
    } while (token != kTokenRequestPending);
    for (std::uint8_t expected : kTokensResponse)
        if (!next_token(token) || token != expected)
            return false;
    // The same register now holds the received packet's code; anything but a quadlet read response
    // is refused before data is taken.
    if (((link_value(link::kLabelCode) >> 4) & 0xF) != kReadResponseCode)
        return false;

    std::uint32_t stored = 0;
    const bool ok = receive(4, &quadlet, 1, stored);
    // Left-over tokens are read away even when the receive failed, so the next user of the token
    // register does not take them for its own. The bound keeps a stuck status bit from looping
    // forever.
    for (int i = 0; i < kDrainTokens && (link_value(link::kAsyncStatus) & link::kStatusToken); ++i)
        link_value(link::kToken);
    return ok;
}

bool DriverContext::fcp_send(AvcFrame& command, std::uint8_t label)
{
    // The slot holds eight words: a longer length from shared memory is sent
    // as the slot's 32 bytes, never read past it.
    std::uint32_t length = get(command.length);
    if (length > sizeof(command.words))
        length = sizeof(command.words);
    // Lengths of 0 to 4 go out as a quadlet write of 4 bytes; longer ones go as a block write with
    // their own byte length.
    const bool quadlet = length <= 4;
    address_request(*this, target, kFcpCommandOffset, static_cast<std::uint16_t>(quadlet ? 4 : length));
    link_write(link::kLabelCode, static_cast<std::uint16_t>(label * 256 + (quadlet ? 0x00 : 0x10)));
    link_write(link::kCommand, quadlet ? link::kCmdQuadletWrite : link::kCmdBlockWrite);

    bool ready = false;
    for (int i = 0; i < kTransmitReadyPolls; ++i) {
        const std::uint16_t status = link_value(link::kAsyncStatus);
        if (status & link::kStatusWordReady) {
            ready = true;
            break;
        }
        // Polling goes on only while the chip reports that it is preparing. If it is neither ready
        // nor preparing, waiting longer is pointless and the transmit is cancelled below.
        if (!(status & link::kStatusPreparing))
            break;
    }
    if (!ready) {
        link_write(link::kCommand, link::kCmdCancelTransmit);
        return false;
    }
    // Rounds up to whole quadlets: 8 bytes take 2 and 9 take 3. The limit of 32 bytes gives 8,
    // exactly the words in the slot.
    const std::uint32_t quadlets = quadlet ? 1 : (length + 3) / 4;
    for (std::uint32_t i = 0; i < quadlets; ++i) {
        const std::uint32_t word = get(command.words[i]);
        // The data register is 16 bits wide, so each word goes as two writes, high half first.
        link_write(link::kAsyncData, static_cast<std::uint16_t>(word >> 16));
        link_write(link::kAsyncData, static_cast<std::uint16_t>(word));
    }
    return true;
}

// Reads the whole packet out of the chip even when it is larger than the caller's array, keeping
// only the first capacity words. stored is set on success only, so a caller must not use it after
// false.
bool DriverContext::receive(std::uint32_t bytes, std::uint32_t* words, std::uint32_t capacity,
                            std::uint32_t& stored)
{
    link_write(link::kCommand, link::kCmdReceive);
    const std::uint32_t whole = bytes / 4;
    const std::uint32_t rest = bytes % 4;
    auto keep = [&](std::uint32_t index, std::uint32_t quadlet) {
        if (index < capacity)
            words[index] = quadlet;
    };
    // For 6 bytes this runs twice: once for the full quadlet, then once reading a single half
    // word, with zero for the low half.
    for (std::uint32_t i = 0; i < whole + (rest ? 1 : 0); ++i) {
        if (!word_ready(*this)) {
            link_write(link::kCommand, link::kCmdEndReceive);
            return false;
        }
        const std::uint32_t high = link_value(link::kAsyncData);
        const std::uint32_t low = i < whole ? link_value(link::kAsyncData) : 0;
        keep(i, high << 16 | low);
    }
    link_write(link::kCommand, link::kCmdReceive);
    link_write(link::kCommand, link::kCmdEndReceive);
    // Counted in bytes, not words: a 40-byte packet with room for 8 words reports 32.
    stored = bytes < capacity * 4 ? bytes : capacity * 4;
    return true;
}

// Discards whatever data is waiting, stopping at the first word that does not become ready, and
// reads one token away too. bus_reset_done uses it to drop data from before the reset.
void DriverContext::receive_flush()
{
    link_write(link::kCommand, link::kCmdReceive);
    for (int i = 0; i < kFlushWords && word_ready(*this); ++i)
        link_value(link::kAsyncData);
    link_write(link::kCommand, link::kCmdReceive);
    link_write(link::kCommand, link::kCmdEndReceive);
    link_value(link::kToken);
}

} // namespace kovadrv
