// The driver's link-chip sequences, done through the chip's DEBI registers
// the way the board's driver does them: register access, the access gate,
// the event queue, the asynchronous request and receive primitives, the
// isochronous path switches, and the bus-reset handling that finds the DV
// device. Time moves only when the fixture advances its stepped clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/fault_log.h"
#include "sim/link_chip.h"

namespace sim::test {

using Record = std::vector<std::uint16_t>; // five words, the event code first

class LinkDriver {
public:
    explicit LinkDriver(LinkChip& chip) : chip_(chip) {}

    std::uint16_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint16_t value);
    void write_page1(std::uint32_t address, std::uint16_t value);
    std::uint16_t read_page1(std::uint32_t address);

    void take_gate();
    void give_gate() { write(0x22, 1); }

    // Up to eight records from the chip's queue (gate taken by the caller),
    // then one advance per word read.
    std::vector<Record> collect_events();
    // Collects until the queue is empty.
    std::vector<Record> drain_events();

    // Read quadlet request to node at offset 0xFFFF'0000'0000 + offset_low, label 1.
    std::optional<std::uint32_t> read_quadlet(std::uint8_t node, std::uint32_t offset_low);
    // FCP command to a node: a quadlet write for 4 bytes or less, else a block write.
    bool send_fcp(std::uint8_t node, const std::vector<std::uint8_t>& frame, std::uint8_t label = 0);
    // Receives n bytes of the oldest packet; empty when a word did not come.
    std::optional<std::vector<std::uint8_t>> receive(std::size_t n);
    void receive_flush();
    // Waits for transmit tokens: true once a token reading want came.
    bool wait_token(std::uint8_t want, int polls = 50);

    void receive_path(bool on);
    void transmit_path(bool on);

    struct BusState {
        std::uint8_t own = 63, highest = 0, attached = 63;
        bool port1 = false, port2 = false, root_holdoff = false;
    };
    BusState bus_state();

private:
    bool write_request(std::uint8_t node, std::uint64_t offset, const std::vector<std::uint8_t>& data,
                       std::uint8_t label);

    LinkChip& chip_;
};

// AV/C frame helpers: bytes as on the wire.
std::vector<std::uint8_t> control(std::uint8_t opcode, std::uint8_t operand);
std::vector<std::uint8_t> status(std::uint8_t opcode, std::vector<std::uint8_t> operands, std::uint8_t subunit = 0x20);

// A board's link chip with a DV deck on its cable, driven by a stepped clock.
class BoardFixture {
public:
    explicit BoardFixture(DeckOptions options, bool with_deck = true);

    void advance(SimTime delta) { clock.advance(delta); }
    void advance_frames(int periods);
    // Handles bus events the way the driver does: a reset-done event makes
    // the device the root when the board holds it (and resets again); once
    // the board is not the root the device is found by discovery. True when
    // a device was identified.
    bool bring_up();
    // Sends a command to the deck and returns its response, waiting (in
    // model time) up to `patience` for it.
    std::optional<std::vector<std::uint8_t>> avc(const std::vector<std::uint8_t>& frame,
                                                 SimTime patience = 1'000'000'000);
    // The response of the next received packet, waiting up to `patience`.
    std::optional<std::vector<std::uint8_t>> next_response(SimTime patience);

    SteppedClock clock;
    FaultLog faults;
    Bus bus;
    LinkChip chip;
    LinkDriver driver;
    std::unique_ptr<DvDeck> deck;
    std::uint8_t target = 63; // the deck's node number once found
    std::uint32_t model = 0;  // the model code discovery found
    std::vector<Record> events; // every event record seen, in order

private:
    std::deque<Record> packets_; // packet events whose packet is still to be received
};

} // namespace sim::test
