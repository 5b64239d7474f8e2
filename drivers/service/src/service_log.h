// The service's log: one time-stamped line per event, appended to a file in
// the runtime folder. A client cannot make it grow without bound: a line
// that repeats is written a few times a second at most (the rest are
// counted, and the count written when the line comes again or the log
// closes), and past a size the file is moved aside to NAME.1 and begun anew.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kovasvc {

class ServiceLog {
public:
    static constexpr std::size_t kMaxBytes = 1 << 20;
    // The same line at most this many times in a second.
    static constexpr unsigned kRepeatsPerSecond = 5;

    explicit ServiceLog(std::size_t max_bytes = kMaxBytes) : max_bytes_(max_bytes) {}
    // Opens (creating, mode 0600) the file for appending; false with the reason.
    bool open(const std::string& path, std::string* error);
    ~ServiceLog();

    void write(const std::string& line);

private:
    struct Repeats {
        std::chrono::steady_clock::time_point since;
        unsigned written = 0;
        unsigned left_out = 0;
    };

    // Under mutex_.
    bool admit(const std::string& line);
    void append(const std::string& line);
    void rotate();

    const std::size_t max_bytes_;
    std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::map<std::string, Repeats> repeats_;
};

} // namespace kovasvc
