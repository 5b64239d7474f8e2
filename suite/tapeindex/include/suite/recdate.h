// Recording dates of index entries: the date and time a tape carries, kept
// as seconds since 1970-01-01 00:00 UTC counted in the fixed zone UTC+9
// without daylight saving, so that a list shows and stores the same dates on
// a machine set to any zone.
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace tapeindex {

struct RecordingDate {
    int year, month, day, hour, minute, second;

    friend bool operator==(const RecordingDate&, const RecordingDate&) = default;
};

LONG RecordingDateToTime(const RecordingDate& date);
RecordingDate TimeToRecordingDate(LONG time);
// "%Y/%m/%d" and "%H:%M:%S" of the stored time.
std::string DateText(LONG time);
std::string TimeText(LONG time);

} // namespace tapeindex
