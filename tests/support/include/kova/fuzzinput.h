// A fuzz input handed to a reader that takes a path: written to a file of
// this process's own in the temporary folder.
#pragma once

#include "platform/fs.h"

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

} // namespace kova
