// The 9x shell's services to a driver: calls run at application time, and
// message boxes. In this system the application-time calls run when the
// system lets them (run_appy_calls), and a message box is shown to the next
// application that opens the device; it also goes to the debug log.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "kovakernel/debug_log.h"

namespace kovakernel {

class Shell {
public:
    struct Message {
        std::string caption;
        std::string text;
    };

    explicit Shell(DebugLog& log) : log_(log) {}

    // _SHELL_CallAtAppyTime.
    void call_at_appy_time(std::function<void()> call);
    void run_appy_calls();
    // MESSAGEBOX of the 16-bit USER, with no owner window and an OK button.
    void message_box(const std::string& caption, const std::string& text);
    std::optional<Message> take_message();

private:
    DebugLog& log_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    std::deque<Message> messages_;
};

} // namespace kovakernel
