// Moving a whole run of bytes through a call that may move only part of it
// (read, write, send, recv and their positioned forms), as every reader and
// writer of descriptors here needs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

// Calls step(done) until `size` bytes are done: step moves what it can of the
// bytes from `done` on and returns its count, or -1 with errno. A call broken
// by a signal (EINTR) is made again; false at any other error or at an end
// (a count of 0) before the last byte.
template <class Step> bool TransferAll(std::size_t size, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
