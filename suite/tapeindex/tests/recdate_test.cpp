// Recording dates are counted in UTC+9 whatever zone the machine is set to.
#include "suite/recdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using tapeindex::RecordingDate;

// Runs both conversions and both texts over the same table under five zones, some with daylight
// saving, so a conversion that used the machine's local time would fail in some of them.
TEST(RecordingDate, TheSameSecondsAndTextsInEveryZone)
{
    // The times are UTC seconds: 0x7FFFFFFF is 03:14:07 UTC, nine hours later 12:14:07, and the
    // largest 32-bit value.
    const struct {
        RecordingDate date;
        LONG time;
        const char *dateText, *timeText;
    } cases[] = {
        {{1970, 1, 1, 9, 0, 0}, 0, "1970/01/01", "09:00:00"},
        {{2005, 6, 30, 23, 59, 59}, 1120143599, "2005/06/30", "23:59:59"},
        {{1999, 12, 31, 0, 0, 1}, 946566001, "1999/12/31", "00:00:01"},
        {{2038, 1, 19, 12, 14, 7}, 0x7FFFFFFF, "2038/01/19", "12:14:07"},
    };
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo", "Australia/Lord_Howe", "Europe/London"}) {
        setenv("TZ", zone, 1);
        // tzset makes the C library take up the changed TZ.
        tzset();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.dateText);
            EXPECT_EQ(tapeindex::RecordingDateToTime(c.date), c.time);
            EXPECT_EQ(tapeindex::TimeToRecordingDate(c.time), c.date);
            EXPECT_EQ(tapeindex::DateText(c.time), c.dateText);
            EXPECT_EQ(tapeindex::TimeText(c.time), c.timeText);
        }
    }
    // Later tests in this process should not run in the last zone of the loop.
    unsetenv("TZ");
    tzset();
}

} // namespace
