// The drivers' debug output (DbgPrint, Out_Debug_String): one line per call,
// handed to whatever sink the system set (the service writes it to its log).
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace kovakernel {

class DebugLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    void set_sink(Sink sink);
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::mutex mutex_;
    Sink sink_;
};

} // namespace kovakernel
