// Frame numbers and time codes of a tape.
#include "sim/tape.h"

namespace sim {

namespace {

constexpr std::int64_t kDropTenMinutes = 17982;  // frames in ten drop-frame minutes
constexpr std::int64_t kDropMinute = 1798;       // frames in a minute that drops two

} // namespace

TapeTimecode timecode_from_frame(std::int64_t n, VideoStandard std, bool drop_frame)
{
    TapeTimecode tc;
    tc.drop_frame = drop_frame && std == VideoStandard::NTSC;
    if (n < 0)
        n = 0;
    if (!tc.drop_frame) {
        const int fps = dv_frames_per_second(std);
        tc.frames = static_cast<int>(n % fps);
        tc.seconds = static_cast<int>(n / fps % 60);
        tc.minutes = static_cast<int>(n / fps / 60 % 60);
        tc.hours = static_cast<int>(n / fps / 3600 % 24);
        return tc;
    }
    const std::int64_t tens = n / kDropTenMinutes;
    std::int64_t t = n % kDropTenMinutes;
    int minute_in_ten = 0;
    if (t >= 1800) {
        // The first minute of ten keeps all its frames; the others start at
        // frame 2.
        t -= 1800;
        minute_in_ten = 1 + static_cast<int>(t / kDropMinute);
        t = t % kDropMinute + 2;
    }
    tc.frames = static_cast<int>(t % 30);
    tc.seconds = static_cast<int>(t / 30);
    tc.minutes = static_cast<int>(tens % 6 * 10 + minute_in_ten);
    tc.hours = static_cast<int>(tens / 6 % 24);
    return tc;
}

std::int64_t frame_from_timecode(const TapeTimecode& tc, VideoStandard std)
{
    if (!tc.drop_frame || std == VideoStandard::PAL)
        return ((static_cast<std::int64_t>(tc.hours) * 60 + tc.minutes) * 60 + tc.seconds) * dv_frames_per_second(std) +
               tc.frames;
    const int u = tc.minutes % 10;
    // Frames 0 and 1 of a minute that drops them do not exist; they stand for frame 2.
    const int f = (u != 0 && tc.seconds == 0 && tc.frames < 2) ? 2 : tc.frames;
    return (static_cast<std::int64_t>(tc.hours) * 6 + tc.minutes / 10) * kDropTenMinutes + tc.seconds * 30 +
           u * 1800 - 2 * u + f;
}

} // namespace sim
