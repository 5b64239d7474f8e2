// The deck's tape transport: the cassette, the position of the heads on it,
// and what each transport mode does once per frame period.
//
// PLAY sends the frame under the heads each period and moves by the mode's
// speed (pauses repeat their frame, slow modes repeat frames, fast ones skip);
// WIND moves without sending; RECORD lays each frame that comes in from the
// cable at the heads, with the tape's time code and track number stamped
// into it, and moves one frame; the ends of the tape stop the transport. A
// camcorder in camera mode sends its live picture (the frames of its picture
// file, over and over) in every mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/bus.h"
#include "sim/fault_log.h"
#include "sim/tape.h"

namespace sim::deck {

// Opcodes of the tape recorder subunit's transport commands.
constexpr std::uint8_t kLoadMedium = 0xC1;
constexpr std::uint8_t kRecord = 0xC2;
constexpr std::uint8_t kPlay = 0xC3;
constexpr std::uint8_t kWind = 0xC4;

// Operands named by the transport modes.
constexpr std::uint8_t kEject = 0x60;
constexpr std::uint8_t kStop = 0x60;
constexpr std::uint8_t kForward = 0x75;        // PLAY forward, WIND fast forward, RECORD record
constexpr std::uint8_t kRewind = 0x65;         // PLAY reverse, WIND rewind
constexpr std::uint8_t kHighSpeedRewind = 0x45;
constexpr std::uint8_t kForwardPause = 0x7D;   // also RECORD record pause
constexpr std::uint8_t kReversePause = 0x6D;
constexpr std::uint8_t kNextFrame = 0x30;
constexpr std::uint8_t kPreviousFrame = 0x40;

class TapeTransport {
public:
    enum class Verdict { Accepted, Rejected, NotImplemented };

    // tape: the cassette (or a camera's picture); null for an empty bay.
    TapeTransport(DeckKind kind, std::unique_ptr<TapeFile> tape, VideoStandard standard,
                  std::int64_t tape_length, int wind_speed, FaultLog& faults);

    bool camera() const { return camera_; }
    bool has_tape() const { return loaded_; }
    VideoStandard standard() const { return standard_; }
    TransportState state() const { return state_; }
    std::int64_t position() const;

    Verdict check(std::uint8_t opcode, std::uint8_t operand) const;
    // The state an accepted command leads to: frame steps end in a pause.
    TransportState target(std::uint8_t opcode, std::uint8_t operand) const;
    // Carries out an accepted command.
    void apply(std::uint8_t opcode, std::uint8_t operand);

    // One frame period; returns the frame the deck puts on the cable now.
    const std::vector<std::uint8_t>* period();
    void record(const std::uint8_t* data, std::size_t size);

    // The time code of the frame under the heads (none on blank tape).
    std::optional<TapeTimecode> timecode();
    // MEDIUM INFO: cassette type and tape grade.
    std::pair<std::uint8_t, std::uint8_t> medium() const;

    std::int64_t frames_recorded() const { return recorded_; }

private:
    std::int64_t length() const;
    std::int64_t head() const;
    // The tape's frame at index; blank past the recording.
    const std::vector<std::uint8_t>& frame_at(std::int64_t index);
    // Reports, once, a tape file that changed under the deck.
    void check_file(bool read_failed);
    void stop();
    void start_recording();

    FaultLog& faults_;
    bool camera_;
    std::unique_ptr<TapeFile> tape_;
    bool loaded_;
    VideoStandard standard_;
    std::int64_t tape_length_;
    int wind_speed_;

    TransportState state_;
    double position_ = 0;
    std::int64_t camera_frame_ = 0;

    std::int64_t record_start_ = 0;
    std::int64_t record_base_ = 0; // time code frame number of the first recorded frame
    bool record_drop_frame_ = false;

    std::vector<std::uint8_t> buffer_;
    std::int64_t buffered_ = -1;
    std::int64_t recorded_ = 0;
    unsigned reads_since_check_ = 0;
    std::string reported_problem_;
};

} // namespace sim::deck
