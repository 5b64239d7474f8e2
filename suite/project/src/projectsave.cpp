/*
 * Reads and writes whole files and turns system error numbers into a small set of causes with a
 * message for the user. Both directions report a FileErrorCause, so callers need not look at
 * errno.
 */
#include "suite/projectsave.h"

#include "platform/durablefile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace koedit {

long FileSink::Write(int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); }

// Several error numbers share one cause: a full disk, an exceeded quota and a file grown too big
// are all reported as a full disk. Numbers not listed become kFileOther.
FileErrorCause FileErrorOfErrno(int err)
{
    switch (err) {
    case 0: return kFileNone;
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case EMFILE:
    case ENFILE: return kFileTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS: return kFileAccessDenied;
    case ETXTBSY: return kFileSharing;
    case EWOULDBLOCK: return kFileLock;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFileDiskFull;
    default: return kFileOther;
    }
}

std::string FileErrorText(FileErrorCause cause)
{
    switch (cause) {
    case kFileGeneric: return "未知のエラーが発生しました。";
    case kFileNotFound: return "ファイルがみつかりません。";
    case kFileTooManyOpen: return "これ以上ファイルをオープンすることができません。";
    case kFileAccessDenied: return "ファイルの参照が拒否されました。";
    case kFileSharing:
    case kFileLock: return "共有違反です。";
    case kFileDiskFull: return "ディスクの空き容量が足りません。";
    default: return "ファイルエラーが発生しました。";
    }
}

FileErrorCause SaveFileDurably(const std::string& path, const std::vector<BYTE>& bytes, FileSink* sink)
{
    FileWriteFn write;
    // The sink is held by pointer and must outlive the save. Without one, the function passed on
    // stays empty.
    if (sink)
        write = [sink](int fd, const void* data, std::size_t size) { return sink->Write(fd, data, size); };
    return FileErrorOfErrno(ReplaceFileDurably(path, bytes.data(), bytes.size(), write));
}

FileErrorCause ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileErrorOfErrno(errno);
    BYTE piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        // A signal may interrupt the read before data arrives; that is no failure, so it is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept before close, which may itself change errno.
            const int err = errno;
            ::close(fd);
            return FileErrorOfErrno(err);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), piece, piece + n);
    }
    ::close(fd);
    return kFileNone;
}

} // namespace koedit
