/*
 * Keeps the newest formatted messages and a running total, both guarded by one mutex so that
 * threads can report and read at once.
 */
#include "sim/fault_log.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

void FaultLog::report(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // A message longer than 255 characters is cut to fit.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    std::lock_guard lock(mutex_);
    ++count_;
    entries_.emplace_back(text);
    if (entries_.size() > kKept)
        entries_.pop_front();
}

std::vector<std::string> FaultLog::entries() const
{
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

// Includes messages already dropped from entries_, so it can exceed entries().size().
std::size_t FaultLog::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

bool FaultLog::contains(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.find(text) != std::string::npos)
            return true;
    return false;
}

void FaultLog::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    count_ = 0;
}

} // namespace sim
