// Writing a project file so that a failed save never loses the project on
// disk: the bytes go to a temporary file beside it, are made durable and
// only then renamed over the old file. A failure is reported by its cause,
// in the codes the editor's file messages use.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace koedit {

// Causes of a failed file transfer.
enum FileErrorCause : int {
    kFileNone = 0,
    kFileGeneric = 1,
    kFileNotFound = 2,
    kFileTooManyOpen = 4,
    kFileAccessDenied = 5,
    kFileSharing = 11,
    kFileLock = 12,
    kFileDiskFull = 13,
    kFileOther = 14,
};

FileErrorCause FileErrorOfErrno(int err);
// The editor's message for a cause.
std::string FileErrorText(FileErrorCause cause);

// Where the file's bytes go; a stand-in replaces it to fail a write.
class FileSink {
public:
    virtual ~FileSink() = default;
    // write(2)'s contract: the bytes written, or -1 with errno set.
    virtual long Write(int fd, const void* buf, std::size_t n);
};

// The whole file, or the cause of the failure (the old file untouched, no
// temporary file left).
FileErrorCause SaveFileDurably(const std::string& path, const std::vector<BYTE>& bytes, FileSink* sink = nullptr);

// The whole file into bytes; the cause when it cannot be read.
FileErrorCause ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes);

} // namespace koedit
