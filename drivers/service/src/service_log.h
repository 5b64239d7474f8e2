// The service's log: one time-stamped line per event, appended to a file in
// the runtime folder.
#pragma once

#include <mutex>
#include <string>

namespace kovasvc {

class ServiceLog {
public:
    // Opens (creating, mode 0600) the file for appending; false with the reason.
    bool open(const std::string& path, std::string* error);
    ~ServiceLog();

    void write(const std::string& line);

private:
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace kovasvc
