/*
 * Finds breaks in a recording by comparing a DV frame's recording date and time, then its
 * timecode, with the last ones kept; a frame without a valid pack skips that test.
 */
#include "koedit/indexpoint.h"

#include "dv/bcd.h"
#include "dv/dvformat.h"

#include <cstdlib>

namespace koedit {

bool IndexPointDetector::Check(const BYTE* frame)
{
    const BYTE* date = frame + dvformat::VauxMainPackOffset(0, 2);
    const BYTE* time = frame + dvformat::VauxMainPackOffset(0, 3);
    if (date[0] == 0x62 && time[0] == 0x63) {
        const int day = dvformat::FromBcd(date[2], 3), month = dvformat::FromBcd(date[3], 1),
                  year = dvformat::FromBcd(date[4]);
        const long seconds =
            (dvformat::FromBcd(time[4], 3) * 60L + dvformat::FromBcd(time[3], 7)) * 60 + dvformat::FromBcd(time[2], 7);
        // A negative seconds_ means nothing is kept yet. After 10:00:05, 10:00:06 passes and
        // 10:00:07 is a break.
        if (seconds_ >= 0 && (std::labs(seconds - seconds_) > 1 || year != year_ || month != month_ || day != day_))
            return true;
        seconds_ = seconds;
        year_ = year;
        month_ = month;
        day_ = day;
    }
    const BYTE* tc = frame + dvformat::SyncPackOffset(3);
    if (tc[0] == 0x13 && !(tc[1] == 0xFF && tc[2] == 0xFF && tc[3] == 0xFF && tc[4] == 0xFF)) {
        const dvformat::Timecode t = dvformat::DecodeTimecodePack(tc);
        const LONG n = TimecodeToFrame(t.hours, t.minutes, t.seconds, t.frames, flags_);
        // Two frames either way are tolerated: after 100, 102 passes and 103 is a break.
        if (timecodeFrame_ >= 0 && (n > timecodeFrame_ + 2 || n < timecodeFrame_ - 2))
            return true;
        timecodeFrame_ = n;
    }
    return false;
}

} // namespace koedit
