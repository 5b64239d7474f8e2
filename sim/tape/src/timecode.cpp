// Frame numbers and time codes of a tape.
#include "dv/dvformat.h"
#include "sim/tape.h"

namespace sim {

TapeTimecode timecode_from_frame(std::int64_t n, VideoStandard std, bool drop_frame)
{
    const dvformat::Timecode tc =
        dvformat::FrameToTimecode(n < 0 ? 0 : n, dv_frames_per_second(std), drop_frame && std == VideoStandard::NTSC);
    // Time code wraps at 24 hours.
    return TapeTimecode{static_cast<int>(tc.hours % 24), tc.minutes, tc.seconds, tc.frames, tc.dropFrame};
}

std::int64_t frame_from_timecode(const TapeTimecode& tc, VideoStandard std)
{
    return dvformat::TimecodeToFrame(tc.hours, tc.minutes, tc.seconds, tc.frames, dv_frames_per_second(std),
                                     tc.drop_frame);
}

} // namespace sim
