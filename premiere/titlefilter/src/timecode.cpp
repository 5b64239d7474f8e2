/*
 * Converts between frame counts and time code text, and keeps a title's in and out times within
 * its fixed total. Both conversions count 25 frames a second for pal and otherwise use drop-frame
 * numbering, so each undoes the other for codes that exist. Start must set the total before a
 * typed or spun value arrives, because Set limits one time by the total less the other.
 */
#include "timecode.h"

#include "dv/dvformat.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr std::int64_t kLargest = INT32_MAX;
// Ten drop-frame minutes: 10 * 1800 frames less 2 in nine of the minutes, 18000 - 18 = 17982.
constexpr std::int32_t kDropTenMinutes = 17982;

} // namespace

std::string FramesToTimecode(std::int32_t n, bool pal)
{
    int hours, minutes, seconds, frames;
    if (pal) {
        frames = n % 25;
        seconds = n / 25 % 60;
        minutes = n / 1500 % 60;
        hours = n / 90000 % 24;
    } else {
        const int d = n / kDropTenMinutes;
        const int m = n % kDropTenMinutes;
        hours = d / 6 % 24;
        minutes = d % 6 * 10;
        if (m < 1800) {
            frames = m % 30;
            seconds = m / 30 % 60;
        } else {
            // The first minute of ten has all 1800 numbers, the others 1798, starting at ;02.
            // Frame 1800 gives r = 1798, so minute 1, second 0, frame 2: 00:01:00;02.
            const int r = m - 2;
            frames = (r % 1798 + 2) % 30;
            seconds = (r % 1798 + 2) / 30;
            minutes += r / 1798 % 60;
        }
    }
    return dvformat::FormatTimecode(hours, minutes, seconds, frames, ';');
}

std::int32_t TimecodeToFrames(const std::string& text, bool pal)
{
    std::int64_t group[4] = {}; // frames, seconds, minutes, hours
    int found = 0;
    // Reads from the right, so short text fills the small units first: "1:30" is 1 second 30
    // frames. Groups beyond the fourth are ignored.
    for (std::size_t end = text.size(); end > 0 && found < 4;) {
        if (!std::isdigit(static_cast<unsigned char>(text[end - 1]))) {
            --end;
            continue;
        }
        std::size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        std::int64_t value = 0;
        // Stops once the value passes 31 bits, so a long run of digits can't overflow.
        for (std::size_t i = begin; i < end && value <= kLargest; ++i)
            value = value * 10 + (text[i] - '0');
        if (value > kLargest)
            return 0;
        group[found++] = value;
        end = begin;
    }
    auto [frames, seconds, minutes, hours] = group;
    std::int64_t result;
    if (pal) {
        result = ((hours * 60 + minutes) * 60 + seconds) * 25 + frames;
    } else {
        minutes += seconds / 60;
        seconds %= 60;
        hours += minutes / 60;
        minutes %= 60;
        const std::int64_t units = minutes % 10, tens = minutes / 10;
        // ;00 and ;01 don't exist at the start of a dropped minute; both count as its ;02, so
        // 00:01:00;00 gives 1800.
        const std::int64_t frameTerm = units != 0 && seconds == 0 && frames <= 1 ? 2 - 2 * units : frames - 2 * units;
        result = (hours * 6 + tens) * kDropTenMinutes + units * 1800 + seconds * 30 + frameTerm;
    }
    return result < 0 || result > kLargest ? 0 : static_cast<std::int32_t>(result);
}

void TitleTimes::Start(std::int32_t total, std::int32_t inDuration, std::int32_t outDuration, bool created, bool pal)
{
    total_ = std::max(total, 0);
    pal_ = pal;
    if (created) {
        in_ = out_ = std::clamp(inDuration, 0, total_ / 3);
        return;
    }
    in_ = std::max(inDuration, 0);
    out_ = std::max(outDuration, 0);
    if (std::int64_t{in_} + out_ <= total_)
        return;
    // The in time has precedence: with a total of 60, stored times 20 and 50 become 20 and 40.
    if (in_ > total_) {
        in_ = total_;
        out_ = 0;
    } else {
        out_ = total_ - in_;
    }
}

void TitleTimes::Set(std::int32_t& changed, std::int32_t other, std::int64_t value)
{
    value = std::clamp<std::int64_t>(value, 0, std::min<std::int64_t>(kLargest, limit));
    changed = static_cast<std::int32_t>(std::min<std::int64_t>(value, total_ - other));
}

std::int64_t TitleTimes::Step(int position, bool shift, bool control) const
{
    // Control wins when shift is held too.
    if (control)
        return std::int64_t{position} * (pal_ ? 1500 : 1800);
    if (shift)
        return std::int64_t{position} * (pal_ ? 25 : 30);
    return position;
}
