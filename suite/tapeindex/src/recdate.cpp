/*
 * Turns calendar fields into a seconds count and back by shifting nine hours and doing pure
 * calendar arithmetic, so the process's time zone is never consulted. Both text functions go
 * through TimeToRecordingDate.
 */
#include "suite/recdate.h"

#include <chrono>
#include <cstdio>

namespace tapeindex {

namespace {

constexpr long long kZoneSeconds = 9 * 3600;

} // namespace

LONG RecordingDateToTime(const RecordingDate& d)
{
    using namespace std::chrono;
    const sys_days date = year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)};
    // Widened to long long before the zone is taken off. 1970-01-01 09:00:00 is day 0 plus 32400
    // seconds, and less 32400 it is stored as 0.
    const long long local = date.time_since_epoch().count() * 86400LL + d.hour * 3600LL + d.minute * 60LL + d.second;
    return static_cast<LONG>(local - kZoneSeconds);
}

RecordingDate TimeToRecordingDate(LONG time)
{
    using namespace std::chrono;
    const sys_seconds local{seconds{static_cast<long long>(time) + kZoneSeconds}};
    // floor, not a truncating cast, keeps the rest within 0 to 86399 below zero too: local second
    // -1 is day -1 with rest 86399, 23:59:59.
    const sys_days day = floor<days>(local);
    const year_month_day ymd{day};
    const long long rest = (local - day).count();
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

std::string DateText(LONG time)
{
    const RecordingDate d = TimeToRecordingDate(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", d.year, d.month, d.day);
    return text;
}

std::string TimeText(LONG time)
{
    const RecordingDate d = TimeToRecordingDate(time);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    return text;
}

} // namespace tapeindex
