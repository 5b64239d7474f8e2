// What the fuzz targets share: an input handed to a reader that takes a path
// is written to a file of this process's own in the temporary folder, and the
// libraries a reader loads by name stay loaded.
#pragma once

#include "platform/fs.h"
#include "platform/module.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kova {

// The file's path, or empty when it could not be written whole.
inline std::string WriteFuzzInput(const std::string& prefix, const std::uint8_t* data, std::size_t size)
{
    const std::string path = GetTempPath() + prefix + std::to_string(getpid());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return ok ? path : std::string();
}

// Loads the library once more and never frees it, so that the reader's own
// load and free leave it in place: libFuzzer reads the coverage counters of
// every library that was loaded after each input.
inline void KeepLoaded(const char* library) { LoadLibrary(library); }

} // namespace kova
