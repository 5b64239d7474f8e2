/*
 * Turns bus operations into the register accesses the link chip expects, and builds on them a
 * board that can find a deck and exchange AV/C frames with it. A command goes out as a write
 * request; its answer shows up first as an event record, which tells how many bytes to receive.
 * Page select at 0x13E is shared state: sequences that switch to page 1 switch back, because
 * requests use 0x120 on page 0. Polls for the gate, a token or a word are counted and do not
 * advance the clock.
 */
#include "link_driver.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace sim::test {

namespace {

constexpr std::uint16_t kStatus = 0x102;
constexpr std::uint16_t kWordReady = 1u << 6;
constexpr std::uint16_t kTokenWaiting = 1u << 7;
constexpr std::uint16_t kPreparing = 1u << 15;

} // namespace

std::uint16_t LinkDriver::read(std::uint32_t address) { return static_cast<std::uint16_t>(chip_.debi_read(address, 2)); }

void LinkDriver::write(std::uint32_t address, std::uint16_t value) { chip_.debi_write(address, value, 2); }

void LinkDriver::write_page1(std::uint32_t address, std::uint16_t value)
{
    write(0x13E, 1);
    write(address, value);
    write(0x13E, 0);
}

std::uint16_t LinkDriver::read_page1(std::uint32_t address)
{
    write(0x13E, 1);
    std::uint16_t value = read(address);
    write(0x13E, 0);
    return value;
}

// Writing 0 asks for the gate and bit 0x100 of the same register shows the grant. A refusal is
// recorded as a test failure but does not stop the caller.
void LinkDriver::take_gate()
{
    write(0x22, 0);
    bool granted = false;
    for (int i = 0; i < 1000 && !granted; ++i)
        granted = read(0x22) & 0x100;
    EXPECT_TRUE(granted) << "access gate not granted";
}

std::vector<Record> LinkDriver::collect_events()
{
    std::vector<Record> records;
    int words = 0;
    for (int i = 0; i < 8; ++i) {
        Record record(5);
        for (auto& word : record) {
            word = read(0x40);
            ++words;
        }
        // An all-zero record marks the queue's end and is not returned, but its five words still
        // count: two records cost 15 reads of 0x40 and so 15 writes of 0x42.
        if (std::all_of(record.begin(), record.end(), [](auto w) { return w == 0; }))
            break;
        records.push_back(record);
    }
    for (int i = 0; i < words; ++i)
        write(0x42, 0);
    return records;
}

std::vector<Record> LinkDriver::drain_events()
{
    std::vector<Record> all;
    for (;;) {
        auto some = collect_events();
        if (some.empty())
            return all;
        all.insert(all.end(), some.begin(), some.end());
    }
}

// Reading 0x106 takes the token, so tokens other than the wanted one are dropped on the way; the
// status test comes first so that 0x106 is read only when a token waits.
bool LinkDriver::wait_token(std::uint8_t want, int polls)
{
    for (int i = 0; i < polls; ++i)
        if ((read(kStatus) & kTokenWaiting) && (read(0x106) & 0xFF) == want)
            return true;
    return false;
}

std::optional<std::uint32_t> LinkDriver::read_quadlet(std::uint8_t node, std::uint32_t offset_low)
{
    std::uint16_t own = read(0x128) & 0x3F;
    write(0x13E, 0);
    // 0xFFC0 is the local bus in the upper ten bits; the node fills the lower six, so node 2 gives
    // 0xFFC2.
    write(0x114, static_cast<std::uint16_t>(0xFFC0 + node));
    write(0x118, 0);
    write(0x11C, static_cast<std::uint16_t>(0xFFC0 + own));
    write(0x120, 0xFFFF);
    write(0x122, static_cast<std::uint16_t>(offset_low >> 16));
    write(0x124, static_cast<std::uint16_t>(offset_low));
    // Label 1 in the high byte and transaction code 4, a quadlet read request, in the upper half
    // of the low byte: 0x0140.
    write(0x116, 1 * 256 + 0x40);
    write(0x104, 0x3300);

    // Skip tokens until 0x61; the next four must be the response run.
    if (!wait_token(0x61))
        return std::nullopt;
    for (std::uint8_t want : {0x81, 0x21, 0xF1, 0xA1}) {
        if (!(read(kStatus) & kTokenWaiting) || (read(0x106) & 0xFF) != want)
            return std::nullopt;
    }
    if (((read(0x116) >> 4) & 0xF) != 6)
        return std::nullopt;
    auto data = receive(4);
    // Up to ten leftover tokens are cleared before the data is judged, so a failed receive does
    // not leave them for the next wait_token either.
    for (int i = 0; i < 10 && (read(kStatus) & kTokenWaiting); ++i)
        read(0x106);
    if (!data)
        return std::nullopt;
    return std::uint32_t{(*data)[0]} << 24 | std::uint32_t{(*data)[1]} << 16 | std::uint32_t{(*data)[2]} << 8 |
           (*data)[3];
}

// True means that the words were handed to the chip, not that the node accepted them. Four bytes
// or fewer are sent as a full zero-padded quadlet with length 4.
bool LinkDriver::write_request(std::uint8_t node, std::uint64_t offset, const std::vector<std::uint8_t>& data,
                               std::uint8_t label)
{
    bool quadlet = data.size() <= 4;
    std::uint16_t own = read(0x128) & 0x3F;
    write(0x13E, 0);
    write(0x114, static_cast<std::uint16_t>(0xFFC0 + node));
    write(0x118, static_cast<std::uint16_t>(quadlet ? 4 : data.size()));
    write(0x11C, static_cast<std::uint16_t>(0xFFC0 + own));
    write(0x120, static_cast<std::uint16_t>(offset >> 32));
    write(0x122, static_cast<std::uint16_t>(offset >> 16));
    write(0x124, static_cast<std::uint16_t>(offset));
    write(0x116, static_cast<std::uint16_t>(label * 256 + (quadlet ? 0 : 0x10)));
    write(0x104, quadlet ? 0x3000 : 0x3100);

    bool ready = false;
    // Polling goes on only while the chip reports that it is preparing; with neither bit set the
    // loop ends at once. Data must wait for the ready bit, since a word with no transmit prepared
    // is reported as a fault.
    for (int i = 0; i < 4097; ++i) {
        std::uint16_t status = read(kStatus);
        if (status & kWordReady) {
            ready = true;
            break;
        }
        if (!(status & kPreparing))
            break;
    }
    if (!ready) {
        write(0x104, 0x6200);
        return false;
    }
    // Six bytes make (6 + 3) / 4 = 2 quadlets: the length register still says 6 and byte()
    // supplies zeros for the last two.
    std::size_t quadlets = quadlet ? 1 : (data.size() + 3) / 4;
    auto byte = [&](std::size_t i) -> std::uint16_t { return i < data.size() ? data[i] : 0; };
    for (std::size_t q = 0; q < quadlets; ++q) {
        write(0x10A, static_cast<std::uint16_t>(byte(4 * q) << 8 | byte(4 * q + 1)));
        write(0x10A, static_cast<std::uint16_t>(byte(4 * q + 2) << 8 | byte(4 * q + 3)));
    }
    return true;
}

bool LinkDriver::send_fcp(std::uint8_t node, const std::vector<std::uint8_t>& frame, std::uint8_t label)
{
    return write_request(node, kFcpCommandAddress, frame, label);
}

std::optional<std::vector<std::uint8_t>> LinkDriver::receive(std::size_t n)
{
    auto wait_word = [&] {
        for (int i = 0; i < 10; ++i)
            if (read(kStatus) & kWordReady)
                return true;
        return false;
    };
    write(0x104, 0x5000);
    std::vector<std::uint8_t> data;
    for (std::size_t taken = 0; taken < n; taken += 4) {
        if (!wait_word()) {
            write(0x104, 0x0400);
            return std::nullopt;
        }
        std::uint16_t high = read(0x10A);
        // A remainder of 1 to 3 bytes takes one more word only.
        std::uint16_t low = n - taken >= 4 ? read(0x10A) : 0;
        for (std::uint16_t word : {high, low}) {
            data.push_back(static_cast<std::uint8_t>(word >> 8));
            data.push_back(static_cast<std::uint8_t>(word));
        }
    }
    write(0x104, 0x5000);
    write(0x104, 0x0400);
    // Whole quadlets were appended, so n = 6 left 8 bytes here and the last two go.
    data.resize(n);
    return data;
}

void LinkDriver::receive_flush()
{
    write(0x104, 0x5000);
    for (;;) {
        bool ready = false;
        for (int i = 0; i < 10 && !ready; ++i)
            ready = read(kStatus) & kWordReady;
        if (!ready)
            break;
        read(0x10A);
    }
    write(0x104, 0x5000);
    write(0x104, 0x0400);
    read(0x106);
}

void LinkDriver::receive_path(bool on)
{
    write(0x13E, 1);
    write(0x130, on ? 0x403F : 0);
    // The enable register is written whole, and transmit_path writes it too, so the later of the
    // two calls decides which direction is on.
    write(0x13C, on ? 1 : 0);
    write(0x13E, 0);
}

void LinkDriver::transmit_path(bool on)
{
    write(0x13E, 1);
    write(0x120, on ? 0x403F : 0);
    if (on)
        write(0x122, 0);
    write(0x13C, on ? 8 : 0);
    write(0x13E, 0);
}

LinkDriver::BusState LinkDriver::bus_state()
{
    BusState state;
    state.own = read(0x128) & 0x3F;
    state.highest = (read(0x130) >> 8) & 0x3F;
    state.attached = read(0x132) & 0x3F;
    state.port1 = read(0x12C) & 0x100;
    state.port2 = read(0x12E) & 0x100;
    state.root_holdoff = read(0x12A) & 0x8000;
    return state;
}

std::vector<std::uint8_t> control(std::uint8_t opcode, std::uint8_t operand) { return {0x00, 0x20, opcode, operand}; }

std::vector<std::uint8_t> status(std::uint8_t opcode, std::vector<std::uint8_t> operands, std::uint8_t subunit)
{
    operands.insert(operands.begin(), {0x01, subunit, opcode});
    return operands;
}

BoardFixture::BoardFixture(DeckOptions options, bool with_deck) : bus(clock, faults), chip(clock, bus), driver(chip)
{
    if (with_deck)
        deck = std::make_unique<DvDeck>(bus, std::move(options));
}

// Moves to a period's start rather than by a fixed time: from the middle of period 7, one period
// ends at the start of 8. Without a deck the NTSC rate applies.
void BoardFixture::advance_frames(int periods)
{
    VideoStandard standard = deck ? deck->standard() : VideoStandard::NTSC;
    SimTime now = clock.now();
    clock.advance_to(frame_period_start(standard, frame_period_at(standard, now) + periods));
}

bool BoardFixture::bring_up()
{
    std::uint32_t guid_hi = DeckOptions{}.guid_hi;
    for (int attempt = 0; attempt < 4; ++attempt) {
        advance(Bus::kResetTime + 1'000'000);
        driver.take_gate();
        auto seen = driver.drain_events();
        events.insert(events.end(), seen.begin(), seen.end());
        auto state = driver.bus_state();
        driver.give_gate();
        if (state.attached == kNoNode)
            return false;
        if (state.root_holdoff) {
            // The board holds the root: make the device the root and reset.
            driver.write(0x104, static_cast<std::uint16_t>(0x2100 + state.attached));
            driver.write(0x104, 0x6500);
            driver.write(0x104, 0x1100);
            // A reset can renumber the nodes, so what was read so far is stale; the next attempt
            // waits out the reset and reads it again.
            continue;
        }
        for (std::uint8_t node = 0; node <= state.highest; ++node) {
            if (node == state.own)
                continue;
            auto header = driver.read_quadlet(node, 0xF0000400);
            if (!header || (*header >> 16) != 0x0404)
                continue;
            // A failed read is an empty optional, which compares unequal to a value, so it skips
            // the node as a wrong answer does. The identity expected is the one that default
            // DeckOptions carry.
            if (driver.read_quadlet(node, 0xF000040C) != guid_hi)
                continue;
            if (driver.read_quadlet(node, 0xF0000404) != 0x31333934u)
                continue;
            auto model_word = driver.read_quadlet(node, 0xF0000410);
            std::uint32_t code = model_word ? *model_word >> 24 : 0;
            if (code == 1 || code == 2 || code == 5 || code == 6) {
                target = node;
                model = code;
                return true;
            }
        }
        return false;
    }
    return false;
}

// Needs the target set by bring_up. The answer is the oldest packet not yet taken, so a response
// left unread would be returned for the next command.
std::optional<std::vector<std::uint8_t>> BoardFixture::avc(const std::vector<std::uint8_t>& frame, SimTime patience)
{
    driver.take_gate();
    bool sent = driver.send_fcp(target, frame);
    driver.give_gate();
    if (!sent)
        return std::nullopt;
    return next_response(patience);
}

std::optional<std::vector<std::uint8_t>> BoardFixture::next_response(SimTime patience)
{
    const SimTime step = 1'000'000;
    // Looks before it waits, so a patience of 0 still checks once. The gate is given back before
    // the clock moves.
    for (SimTime waited = 0; waited <= patience; waited += step) {
        driver.take_gate();
        auto seen = driver.drain_events();
        driver.give_gate();
        events.insert(events.end(), seen.begin(), seen.end());
        for (const auto& record : seen)
            if (record[0] == 161)
                packets_.push_back(record);
        if (!packets_.empty()) {
            Record record = packets_.front();
            packets_.pop_front();
            unsigned tcode = (record[2] & 0xFF) >> 4;
            // Transaction code 0 is a quadlet write, so 4 bytes; otherwise the record's fourth
            // word is the length. A low byte of 0x10 gives code 1.
            std::size_t n = tcode == 0 ? 4 : record[3];
            driver.take_gate();
            auto data = driver.receive(n);
            driver.give_gate();
            return data;
        }
        advance(step);
    }
    return std::nullopt;
}

} // namespace sim::test
