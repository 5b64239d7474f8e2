/*
 * Models what a deck does with its tape. check() judges a command, apply() carries out one that
 * was accepted and sets the state, and period() then moves the heads once per frame period as that
 * state demands; while recording, record() moves them instead, one frame for each that comes in.
 * position_ may be a fraction so that slow speeds add up, and head() turns it into a whole frame
 * index. Frames read from the tape pass through the single buffer_, so what period() hands out
 * holds only until another frame is read.
 */
#include "tape_transport.h"

#include <algorithm>
#include <cmath>

namespace sim::deck {

namespace {

// Speeds of the PLAY modes in frames per period, those of a common DV deck's
// shuttle: 0x31 slowest and 0x32-0x37 slow 6 to 1, 0x38 normal, 0x39-0x3E
// fast 1 to 6 and 0x3F fastest; 0x41-0x4F the same in reverse.
constexpr double kSlowSpeeds[] = {1.0 / 30, 1.0 / 20, 1.0 / 15, 1.0 / 10, 1.0 / 5, 1.0 / 3, 1.0 / 2};
constexpr double kFastSpeeds[] = {2, 3, 5, 7, 10, 14, 20};

// An empty result marks an operand that is no PLAY mode, which is how check() tells them apart.
// Frame steps count as speed 0 because apply() moves the heads for them.
std::optional<double> play_speed(std::uint8_t operand)
{
    switch (operand) {
    case kForward:
        return 1.0;
    case kRewind:
        return -1.0;
    case kForwardPause:
    case kReversePause:
    case kNextFrame:
    case kPreviousFrame:
        return 0.0;
    default:
        break;
    }
    // Reverse codes lie 0x10 above their forward twins: 0x4E becomes 0x3E, picks entry 5 of the
    // fast table, 14, and returns -14.
    bool reverse = operand >= 0x41 && operand <= 0x4F;
    unsigned forward = reverse ? operand - 0x10u : operand;
    if (forward < 0x31 || forward > 0x3F)
        return std::nullopt;
    double speed = forward < 0x38 ? kSlowSpeeds[forward - 0x31] : forward == 0x38 ? 1.0 : kFastSpeeds[forward - 0x39];
    return reverse ? -speed : speed;
}

bool wind_operand(std::uint8_t operand)
{
    return operand == kStop || operand == kForward || operand == kRewind || operand == kHighSpeedRewind;
}

bool record_operand(std::uint8_t operand) { return operand == kForward || operand == kForwardPause; }

} // namespace

// tape_ is declared before loaded_ and standard_, so their initializers can read it after the
// move. A tape's own standard wins over the argument, and a camera counts as loaded even without a
// picture file.
TapeTransport::TapeTransport(DeckKind kind, std::unique_ptr<TapeFile> tape, VideoStandard standard,
                             std::int64_t tape_length, int wind_speed, FaultLog& faults)
    : faults_(faults),
      camera_(kind == DeckKind::Camera),
      tape_(std::move(tape)),
      loaded_(camera_ || tape_ != nullptr),
      standard_(tape_ ? tape_->standard() : standard),
      tape_length_(tape_length),
      wind_speed_(wind_speed)
{
    // A camcorder in camera mode stands by in record pause; a deck stops
    // with its tape at the beginning.
    if (camera_)
        state_ = {kRecord, kForwardPause};
    else if (!loaded_)
        state_ = {kLoadMedium, kEject};
    else
        state_ = {kWind, kStop};
    buffer_.resize(dv_frame_size(standard_));
}

std::int64_t TapeTransport::length() const
{
    if (!tape_ || camera_)
        return 0;
    // A recording of 5 frames on a tape of 100 leaves 95 blank ones to play; with a tape length of
    // 0 the tape ends where the recording does.
    return std::max(tape_->frame_count(), tape_length_);
}

std::int64_t TapeTransport::head() const
{
    // Half speed from 304 gives 304, 304.5, 305, read as frames 304, 304, 305. The result may
    // equal length(), one past the last frame, when the tape is at its end.
    return std::clamp(static_cast<std::int64_t>(std::floor(position_)), std::int64_t{0}, length());
}

std::int64_t TapeTransport::position() const { return loaded_ && !camera_ ? head() : 0; }

TapeTransport::Verdict TapeTransport::check(std::uint8_t opcode, std::uint8_t operand) const
{
    bool known = (opcode == kPlay && play_speed(operand)) || (opcode == kWind && wind_operand(operand)) ||
                 (opcode == kRecord && record_operand(operand)) || (opcode == kLoadMedium && operand == kEject);
    // Unknown commands are sorted out before the bay is looked at, so they get the same verdict
    // with or without a cassette.
    if (!known)
        return Verdict::NotImplemented;
    if (camera_)
        return opcode == kRecord || (opcode == kWind && operand == kStop) ? Verdict::Accepted : Verdict::Rejected;
    return loaded_ ? Verdict::Accepted : Verdict::Rejected;
}

TransportState TapeTransport::target(std::uint8_t opcode, std::uint8_t operand) const
{
    if (opcode == kPlay && operand == kNextFrame)
        return {kPlay, kForwardPause};
    if (opcode == kPlay && operand == kPreviousFrame)
        return {kPlay, kReversePause};
    return {opcode, operand};
}

void TapeTransport::apply(std::uint8_t opcode, std::uint8_t operand)
{
    switch (opcode) {
    case kLoadMedium:
        // tape_ stays open after an eject, so loaded_ and not tape_ tells whether there is a
        // cassette.
        loaded_ = false;
        state_ = {kLoadMedium, kEject};
        return;
    case kPlay:
        // Steps and pauses settle on a whole frame: from 300.5 the next frame is 301. A step
        // forward stops at the last frame, or at 0 on a tape of no length.
        if (operand == kNextFrame)
            position_ = static_cast<double>(std::min(head() + 1, std::max<std::int64_t>(length() - 1, 0)));
        else if (operand == kPreviousFrame)
            position_ = static_cast<double>(std::max<std::int64_t>(head() - 1, 0));
        else if (*play_speed(operand) == 0)
            position_ = static_cast<double>(head());
        state_ = target(opcode, operand);
        return;
    case kRecord:
        state_ = {opcode, operand};
        if (operand == kForward && !camera_)
            start_recording();
        return;
    default:
        state_ = {opcode, operand};
        return;
    }
}

void TapeTransport::stop() { state_ = {kWind, kStop}; }

const std::vector<std::uint8_t>& TapeTransport::frame_at(std::int64_t index)
{
    // A pause finds its frame here each period without reading again. A failed read is kept as a
    // blank frame too, so it is not retried while the heads stay on it.
    if (index != buffered_) {
        const bool recorded = index < tape_->frame_count();
        const bool read = recorded && tape_->read_frame(index, buffer_.data());
        if (!read)
            format_blank_frame(buffer_.data(), standard_);
        check_file(recorded && !read);
        buffered_ = index;
    }
    return buffer_;
}

void TapeTransport::check_file(bool read_failed)
{
    // About once a second of play, and at once when a read fails.
    constexpr unsigned kReadsPerCheck = 25;
    // Only frames newly fetched are counted, so a paused tape does not advance the count.
    if (!read_failed && ++reads_since_check_ < kReadsPerCheck)
        return;
    reads_since_check_ = 0;
    std::string problem = tape_->problem();
    if (problem.empty() && read_failed)
        problem = "a frame of the tape could not be read";
    if (!problem.empty() && problem != reported_problem_)
        faults_.report("deck: %s; what cannot be read plays as blank tape", problem.c_str());
    // Storing an empty text as well means that a problem which went away and came back is reported
    // again.
    reported_problem_ = std::move(problem);
}

const std::vector<std::uint8_t>* TapeTransport::period()
{
    if (camera_) {
        if (!tape_ || tape_->frame_count() == 0)
            return nullptr;
        const auto& frame = frame_at(camera_frame_ % tape_->frame_count());
        ++camera_frame_;
        return &frame;
    }
    if (!loaded_)
        return nullptr;
    double end = static_cast<double>(length());
    if (state_.opcode == kPlay) {
        // The operand passed check(), and steps were stored as pauses, so there is a speed to
        // read.
        const double speed = *play_speed(state_.operand);
        // A tape wound to its end plays in reverse from its last frame.
        if (speed < 0 && position_ >= end && end > 0)
            position_ = end - 1;
        std::int64_t index = head();
        if (index >= length()) {
            stop();
            return nullptr;
        }
        // The frame is taken before the heads move, so the last one still goes out in the period
        // that stops the transport: at 4 of 5 frames, frame 4 is sent and the position becomes 5.
        const auto& frame = frame_at(index);
        position_ += speed;
        if (position_ >= end || position_ < 0) {
            position_ = std::clamp(position_, 0.0, end);
            stop();
        }
        return &frame;
    }
    if (state_.opcode == kWind && state_.operand != kStop) {
        double step = state_.operand == kForward ? wind_speed_ : state_.operand == kRewind ? -wind_speed_ : -2.0 * wind_speed_;
        position_ += step;
        // Reaching 0 exactly ends a wind, whereas PLAY in reverse goes on there, since frame 0 has
        // yet to be sent.
        if (position_ >= end || position_ <= 0) {
            position_ = std::clamp(position_, 0.0, end);
            stop();
        }
    }
    return nullptr;
}

void TapeTransport::start_recording()
{
    // The time code runs on from the frame before; on blank tape it starts at zero.
    record_start_ = head();
    record_base_ = 0;
    record_drop_frame_ = standard_ == VideoStandard::NTSC;
    // If frame 5 carries time code number 505, a recording from frame 6 starts at 506 and keeps
    // its drop-frame flag. Heads beyond the recording have no such frame, and the defaults stand.
    if (record_start_ > 0 && record_start_ - 1 < tape_->frame_count()) {
        if (auto tc = read_subcode_timecode(frame_at(record_start_ - 1).data(), standard_)) {
            record_base_ = frame_from_timecode(*tc, standard_) + 1;
            record_drop_frame_ = tc->drop_frame;
        }
    }
}

void TapeTransport::record(const std::uint8_t* data, std::size_t size)
{
    if (camera_ || !loaded_ || !(state_ == TransportState{kRecord, kForward}))
        return;
    if (size != dv_frame_size(standard_)) {
        faults_.report("deck: a %zu-byte frame came in to be recorded on a %zu-byte tape", size,
                       dv_frame_size(standard_));
        return;
    }
    std::int64_t index = head();
    if (tape_length_ > 0 && index >= tape_length_) {
        stop();
        return;
    }
    // The stamps below change the frame, and the caller's data is const.
    std::vector<std::uint8_t> frame(data, data + size);
    write_subcode_timecode(frame.data(), standard_,
                           timecode_from_frame(record_base_ + (index - record_start_), standard_, record_drop_frame_));
    // With ten tracks per NTSC frame, frame 6 starts at track 60; the mask keeps the number to 23
    // bits.
    write_track_number(frame.data(), standard_,
                       static_cast<std::uint32_t>(index * dv_tracks_per_frame(standard_)) & 0x7FFFFF);
    if (!tape_->write_frame(index, frame.data())) {
        faults_.report("deck: the tape could not be written at frame %lld", static_cast<long long>(index));
        stop();
        return;
    }
    // The buffer may hold the old contents of the frame just written over.
    buffered_ = -1;
    position_ = static_cast<double>(index + 1);
    ++recorded_;
}

std::optional<TapeTimecode> TapeTransport::timecode()
{
    if (!tape_ || !loaded_ || tape_->frame_count() == 0)
        return std::nullopt;
    // camera_frame_ has already moved on after a send, so this is the picture frame due next.
    std::int64_t index = camera_ ? camera_frame_ % tape_->frame_count() : head();
    if (index >= tape_->frame_count())
        return std::nullopt;
    return read_subcode_timecode(frame_at(index).data(), standard_);
}

std::pair<std::uint8_t, std::uint8_t> TapeTransport::medium() const
{
    // A recordable DV cassette; "no cassette" and no grade for an empty bay.
    if (loaded_)
        return {0x31, 0x30};
    return {0x60, 0x7F};
}

} // namespace sim::deck
