// The property sheet's times: frame counts as time codes ("HH:MM:SS;FF",
// drop-frame unless the project has 576 lines) and back, and the in, hold
// and out times of a title whose total length is fixed.
#pragma once

#include <cstdint>
#include <string>

std::string FramesToTimecode(std::int32_t frames, bool pal);
// Up to four groups of digits, the last the frames; 0 for text without
// digits or a value past 31 bits.
std::int32_t TimecodeToFrames(const std::string& text, bool pal);

// in + hold + out = total whenever the times are shown.
class TitleTimes {
public:
    // From the block: a block made by this setup splits the title in thirds
    // (at most the in duration each); a stored one keeps its times as far as
    // the total allows.
    void Start(std::int32_t total, std::int32_t inDuration, std::int32_t outDuration, bool created, bool pal);

    // A typed time (limited to the limit), the hold following.
    void TypeIn(std::int64_t value) { Set(in_, out_, value); }
    void TypeOut(std::int64_t value) { Set(out_, in_, value); }
    // A spin moved by position steps from the time now: steps of a frame, a
    // second (shift) or a minute (control).
    void SpinIn(int position, bool shift, bool control) { TypeIn(in_ + Step(position, shift, control)); }
    void SpinOut(int position, bool shift, bool control) { TypeOut(out_ + Step(position, shift, control)); }

    std::int32_t In() const { return in_; }
    std::int32_t Out() const { return out_; }
    std::int32_t Hold() const { return total_ - in_ - out_; }
    std::int32_t Total() const { return total_; }
    bool Pal() const { return pal_; }

    std::uint32_t limit = UINT32_MAX; // the largest typed or spun value

private:
    void Set(std::int32_t& changed, std::int32_t other, std::int64_t value);
    std::int64_t Step(int position, bool shift, bool control) const;

    std::int32_t total_ = 0, in_ = 0, out_ = 0;
    bool pal_ = false;
};
