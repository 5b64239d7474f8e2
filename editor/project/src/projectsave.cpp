/*
 * Saves a file so that its name refers to either the old content or the complete new one, and
 * reads whole files back. The bytes go to a temporary file in the same folder, which is synced and
 * then renamed over the target. Failures travel as errno values, which must be copied before a
 * later call changes them, and are then mapped to a cause.
 */
#include "koedit/projectsave.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koedit {

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(FileSink& sink, int fd, const std::vector<BYTE>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = sink.Write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write stored nothing, so the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

long FileSink::Write(int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); }

FileErrorCause FileErrorOfErrno(int err)
{
    switch (err) {
    case 0:
        return kFileNone;
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EMFILE:
    case ENFILE:
        return kFileTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
        return kFileAccessDenied;
    case ETXTBSY:
        return kFileSharing;
    case EWOULDBLOCK:
        return kFileLock;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kFileDiskFull;
    default:
        return kFileOther;
    }
}

std::string FileErrorText(FileErrorCause cause)
{
    switch (cause) {
    case kFileGeneric:
        return "未知のエラーが発生しました。";
    case kFileNotFound:
        return "ファイルがみつかりません。";
    case kFileTooManyOpen:
        return "これ以上ファイルをオープンすることができません。";
    case kFileAccessDenied:
        return "ファイルの参照が拒否されました。";
    case kFileSharing:
    case kFileLock:
        return "共有違反です。";
    case kFileDiskFull:
        return "ディスクの空き容量が足りません。";
    // kFileNone and kFileOther have no text of their own and end here.
    default:
        return "ファイルエラーが発生しました。";
    }
}

FileErrorCause SaveFileDurably(const std::string& path, const std::vector<BYTE>& bytes, FileSink* sink)
{
    FileSink plain;
    FileSink& out = sink ? *sink : plain;
    const std::string folder = FolderOf(path);
    // It must be in the target's folder, as rename cannot cross file systems. Without a slash,
    // npos + 1 is 0 and the whole path is the name.
    std::string temp = folder + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FileErrorOfErrno(errno);
    struct stat st {};
    // Synced before the rename, or a crash could leave the name on data that never reached the
    // disk.
    bool ok = WriteAll(out, fd, bytes) && ::fsync(fd) == 0;
    // The new file keeps the old one's permissions.
    if (ok && ::stat(path.c_str(), &st) == 0)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // Kept before close can change it. For a new file the failed stat may leave ENOENT here, which
    // does no harm because err is read only on failure.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // EIO stands in for a missing errno, so that a failure is not returned as kFileNone.
        return FileErrorOfErrno(err ? err : EIO);
    }
    // Syncing the folder makes the rename itself last. An error here is ignored, as the new file
    // is already in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return kFileNone;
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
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
