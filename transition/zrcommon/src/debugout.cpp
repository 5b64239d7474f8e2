// Debug output: in place of the debugger's output, text goes to stderr, each
// message cut at the size of the original fixed buffer.
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "zrcommon.h"

namespace {

constexpr int kDebugBufferSize = 100;

// There is no screen to draw on; gprintf keeps its running line position over
// a screen of this many lines.
constexpr int kScreenHeight = 480;
std::atomic<int> gprintfY{0};

void WriteDebugText(const char *format, va_list args)
{
    char text[kDebugBufferSize];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n <= 0)
        return;
    const std::size_t length = n < kDebugBufferSize ? static_cast<std::size_t>(n) : sizeof text - 1;
    // One write per message so that messages of two threads do not interleave.
    ssize_t written = ::write(STDERR_FILENO, text, length);
    (void)written;
}

} // namespace

extern "C" {

void zrdprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteDebugText(format, args);
    va_end(args);
}

int gprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteDebugText(format, args);
    va_end(args);

    int y = gprintfY.load();
    int next;
    do {
        next = y + 20;
        if (next > kScreenHeight - 20)
            next = 0;
    } while (!gprintfY.compare_exchange_weak(y, next));
    return next;
}

} // extern "C"
