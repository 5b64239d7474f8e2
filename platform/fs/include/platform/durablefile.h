// Files replaced whole: what a failed write or a crash must never lose.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Stands in for write(2): the bytes written, or -1 with errno set.
using FileWriteFn = std::function<long(int fd, const void* data, std::size_t size)>;

// Replaces the file's contents so that a reader, or the next start after a
// crash, finds the old file or the new one whole: the bytes go to a
// temporary file beside it, are made durable and renamed over it (keeping
// its permissions). On failure the old file is untouched and no temporary
// file stays. 0, or the errno of the failure; write (when given) takes the
// place of write(2).
int ReplaceFileDurably(const std::string& path, const void* data, std::size_t size, const FileWriteFn& write = {});
