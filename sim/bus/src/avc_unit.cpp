/*
 * Turns one AV/C command frame into its response frame. command() passes status queries to
 * status(), which reads the transport, and transport opcodes to control(), which has the transport
 * check them first. A command that leads to another mode is only stored, and the transport moves
 * when complete_change() runs; until then status() reports the stored command's target. The class
 * has no lock of its own, so its callers must serialize their calls.
 */
#include "avc_unit.h"

#include "dv/bcd.h"

namespace sim::deck {

namespace {

constexpr std::uint8_t kUnitInfo = 0x30;
constexpr std::uint8_t kTransportState = 0xD0;
constexpr std::uint8_t kTimeCode = 0x51;
constexpr std::uint8_t kMediumInfo = 0xDA;
constexpr std::uint8_t kCurrentTimeCode = 0x71;
constexpr std::uint8_t kUnitTypeTape = 4 << 3; // unit type 4 (tape recorder), unit 0

std::vector<std::uint8_t> echo(const std::vector<std::uint8_t>& frame, std::uint8_t code)
{
    auto response = frame;
    response[0] = code;
    return response;
}

} // namespace

AvcUnit::AvcUnit(TapeTransport& transport, std::uint32_t company_id) : transport_(transport), company_id_(company_id) {}

AvcUnit::Reply AvcUnit::command(const std::vector<std::uint8_t>& frame, bool interim)
{
    // Bytes 0 to 2 are read without a length test, so the caller must pass at least three; the
    // deck's async_write() drops shorter frames.
    std::uint8_t ctype = frame[0] & 0x0F;
    std::uint8_t opcode = frame[2];
    if (ctype == kStatus)
        return {status(frame), false};
    // The size test guards the operand, frame[3], which control() reads unconditionally.
    if (ctype == kControl && frame[1] == kTapeSubunit && frame.size() >= 4 && opcode >= 0xC1 && opcode <= 0xC4)
        return control(frame, interim);
    return {echo(frame, kNotImplemented), false};
}

std::vector<std::uint8_t> AvcUnit::status(const std::vector<std::uint8_t>& frame)
{
    std::uint8_t subunit = frame[1];
    std::uint8_t opcode = frame[2];
    if (subunit == kUnit && opcode == kUnitInfo && frame.size() >= 8) {
        return {kStable,
                kUnit,
                kUnitInfo,
                0x07,
                kUnitTypeTape,
                static_cast<std::uint8_t>(company_id_ >> 16),
                static_cast<std::uint8_t>(company_id_ >> 8),
                static_cast<std::uint8_t>(company_id_)};
    }
    if (subunit != kTapeSubunit || frame.size() < 4)
        return echo(frame, kNotImplemented);
    if (opcode == kTransportState && frame[3] == 0x7F) {
        TransportState state =
            changing_ ? transport_.target(change_opcode_, change_operand_) : transport_.state();
        return {changing_ ? kInTransition : kStable, kTapeSubunit, state.opcode, state.operand};
    }
    if (opcode == kTimeCode && frame[3] == kCurrentTimeCode && frame.size() >= 8) {
        if (!transport_.has_tape())
            return echo(frame, kRejected);
        // The time bytes stay 0xFF when the transport has no time code. Otherwise they run from
        // frames up to hours, so 01:02:03:04 goes out as 04 03 02 01.
        std::vector<std::uint8_t> response = {kStable, kTapeSubunit, kTimeCode, kCurrentTimeCode, 0xFF, 0xFF, 0xFF, 0xFF};
        if (auto tc = transport_.timecode()) {
            response[4] = dvformat::ToBcd(tc->frames);
            response[5] = dvformat::ToBcd(tc->seconds);
            response[6] = dvformat::ToBcd(tc->minutes);
            response[7] = dvformat::ToBcd(tc->hours);
        }
        return response;
    }
    if (opcode == kMediumInfo && frame.size() >= 5) {
        auto [type, grade] = transport_.medium();
        return {kStable, kTapeSubunit, kMediumInfo, type, grade};
    }
    return echo(frame, kNotImplemented);
}

AvcUnit::Reply AvcUnit::control(const std::vector<std::uint8_t>& frame, bool interim)
{
    std::uint8_t opcode = frame[2];
    std::uint8_t operand = frame[3];
    switch (transport_.check(opcode, operand)) {
    case TapeTransport::Verdict::NotImplemented:
        return {echo(frame, kNotImplemented), false};
    case TapeTransport::Verdict::Rejected:
        return {echo(frame, kRejected), false};
    case TapeTransport::Verdict::Accepted:
        break;
    }
    // The shortcut needs no change pending: during one, state() is still the old mode, and a
    // command for that mode must replace the pending change instead of being taken as already
    // done.
    if (!changing_ && transport_.target(opcode, operand) == transport_.state()) {
        // Already in that mode (a repeated command, a frame step in pause): no mechanism to move.
        transport_.apply(opcode, operand);
        return {echo(frame, kAccepted), false};
    }
    // A newer command takes the place of a change still under way.
    changing_ = true;
    change_opcode_ = opcode;
    change_operand_ = operand;
    // An ACCEPTED still owed to the replaced command is dropped here, so only the newest command
    // gets a final response.
    final_response_.clear();
    if (!interim)
        return {echo(frame, kAccepted), true};
    final_response_ = echo(frame, kAccepted);
    return {echo(frame, kInterim), true};
}

std::vector<std::uint8_t> AvcUnit::complete_change()
{
    if (!changing_)
        return {};
    changing_ = false;
    transport_.apply(change_opcode_, change_operand_);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly below.
    auto response = std::move(final_response_);
    final_response_.clear();
    return response;
}

} // namespace sim::deck
