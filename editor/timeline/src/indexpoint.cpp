#include "koedit/indexpoint.h"

#include "dv/dvformat.h"

#include <cstdlib>

namespace koedit {

namespace {

int Bcd(BYTE b, BYTE tensMask) { return (b & 0x0F) + ((b >> 4) & tensMask) * 10; }

} // namespace

bool IndexPointDetector::Check(const BYTE* frame)
{
    const BYTE* date = frame + dvformat::VauxMainPackOffset(0, 2);
    const BYTE* time = frame + dvformat::VauxMainPackOffset(0, 3);
    if (date[0] == 0x62 && time[0] == 0x63) {
        const int day = Bcd(date[2], 3), month = Bcd(date[3], 1), year = Bcd(date[4], 0x0F);
        const long seconds = (Bcd(time[4], 3) * 60L + Bcd(time[3], 7)) * 60 + Bcd(time[2], 7);
        if (seconds_ >= 0 && (std::labs(seconds - seconds_) > 1 || year != year_ || month != month_ || day != day_))
            return true;
        seconds_ = seconds;
        year_ = year;
        month_ = month;
        day_ = day;
    }
    const BYTE* tc = frame + dvformat::SyncPackOffset(3);
    if (tc[0] == 0x13 && !(tc[1] == 0xFF && tc[2] == 0xFF && tc[3] == 0xFF && tc[4] == 0xFF)) {
        const LONG n = TimecodeToFrame(Bcd(tc[4], 3), Bcd(tc[3], 7), Bcd(tc[2], 7), Bcd(tc[1], 3), flags_);
        if (timecodeFrame_ >= 0 && (n > timecodeFrame_ + 2 || n < timecodeFrame_ - 2))
            return true;
        timecodeFrame_ = n;
    }
    return false;
}

} // namespace koedit
