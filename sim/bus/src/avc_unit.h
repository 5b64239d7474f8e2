// The deck's AV/C unit (IEC 61883 FCP frames): UNIT INFO for the unit, and
// for the tape recorder subunit 0 the transport commands (LOAD MEDIUM eject,
// RECORD, PLAY at every speed, WIND) and the TRANSPORT STATE, TIME CODE and
// MEDIUM INFO status commands. Everything else is answered NOT IMPLEMENTED.
//
// An accepted transport command that changes the transport's mode leaves
// the mode change pending; the deck completes it after its mode-change delay,
// and until then TRANSPORT STATE answers IN TRANSITION with the mode to come.
#pragma once

#include <cstdint>
#include <vector>

#include "tape_transport.h"

namespace sim::deck {

// Command types and response codes (first byte of a frame).
constexpr std::uint8_t kControl = 0x00;
constexpr std::uint8_t kStatus = 0x01;
constexpr std::uint8_t kNotImplemented = 0x08;
constexpr std::uint8_t kAccepted = 0x09;
constexpr std::uint8_t kRejected = 0x0A;
constexpr std::uint8_t kInTransition = 0x0B;
constexpr std::uint8_t kStable = 0x0C;
constexpr std::uint8_t kInterim = 0x0F;

constexpr std::uint8_t kUnit = 0xFF;
constexpr std::uint8_t kTapeSubunit = 0x20; // subunit type 4 (tape recorder), id 0

class AvcUnit {
public:
    struct Reply {
        std::vector<std::uint8_t> response; // empty: no answer
        bool starts_change = false;         // a mode change is now pending
    };

    AvcUnit(TapeTransport& transport, std::uint32_t company_id);

    // interim: a transport command that starts a mode change is answered
    // INTERIM now and ACCEPTED when complete_change() runs.
    Reply command(const std::vector<std::uint8_t>& frame, bool interim);
    bool changing() const { return changing_; }
    // The pending change takes effect; returns its final response, if one is owed.
    std::vector<std::uint8_t> complete_change();

private:
    std::vector<std::uint8_t> status(const std::vector<std::uint8_t>& frame);
    Reply control(const std::vector<std::uint8_t>& frame, bool interim);

    TapeTransport& transport_;
    std::uint32_t company_id_;
    bool changing_ = false;
    std::uint8_t change_opcode_ = 0, change_operand_ = 0;
    std::vector<std::uint8_t> final_response_;
};

} // namespace sim::deck
