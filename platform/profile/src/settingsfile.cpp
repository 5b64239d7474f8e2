/*
 * Reads settings files whole and edits them so that writers going through EditSettingsFile do not
 * lose each other's changes. That function locks, reads the current bytes, hands them to the
 * caller's edit and swaps the new text in, all under one lock; a failure before the swap leaves
 * the file as it was. ReadSettingsFile takes no lock itself. Failures come back as last-error
 * codes.
 */
#include "platform/settingsfile.h"

#include "platform/durablefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Values without a case of their own take the fallback, so each caller passes the code that fits
// its operation, such as ERROR_READ_FAULT for reading.
DWORD ErrorFromErrno(int err, DWORD fallback)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return fallback;
    }
}

// Holds the exclusive lock on "<path>.lock" for its lifetime. The lock file
// is never removed: removing it would let two writers lock different files.
class LockFile {
public:
    explicit LockFile(const std::string& path)
    {
        // The lock is on a file of its own because the data file is replaced by rename, and a lock
        // on it would stay with the old one. O_CLOEXEC keeps a program started meanwhile from
        // inheriting the descriptor and with it the lock.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = ErrorFromErrno(errno, ERROR_ACCESS_DENIED);
            return;
        }
        // Waits without a time limit, and a signal only restarts the wait. Every open locks
        // separately, so threads exclude each other too, and an edit that edits the same path
        // again would wait for itself.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = ErrorFromErrno(errno, ERROR_ACCESS_DENIED);
                return;
            }
        }
    }
    ~LockFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    DWORD error() const { return error_; }

private:
    int fd_ = -1;
    DWORD error_ = ERROR_SUCCESS;
};

// Writes text to a temporary file beside path and renames it over path.
DWORD ReplaceFile(const std::string& path, const std::string& text)
{
    const int err = ReplaceFileDurably(path, text.data(), text.size());
    return err ? ErrorFromErrno(err, ERROR_WRITE_FAULT) : ERROR_SUCCESS;
}

} // namespace

DWORD ReadSettingsFile(const std::string& path, SettingsFileContent& content)
{
    content = SettingsFileContent{};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a success with exists false, so an edit can create it.
        if (errno == ENOENT)
            return ERROR_SUCCESS;
        return ErrorFromErrno(errno, ERROR_READ_FAULT);
    }
    struct stat st {};
    // Opening a folder for reading succeeds, so the kind is checked here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    std::string bytes;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Translated before close, which may change errno.
            DWORD error = ErrorFromErrno(errno, ERROR_READ_FAULT);
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Filled in only after the last read, so a failed read never passes part of a file off as its
    // content.
    content.exists = true;
    content.bytes = std::move(bytes);
    return ERROR_SUCCESS;
}

DWORD EditSettingsFile(const std::string& path,
                       const std::function<void(const SettingsFileContent&, SettingsEdit&)>& edit)
{
    LockFile lock(path);
    if (lock.error() != ERROR_SUCCESS)
        return lock.error();
    SettingsFileContent content;
    DWORD error = ReadSettingsFile(path, content);
    if (error != ERROR_SUCCESS) {
        ReportSettingsFileProblem(path, "cannot be read; it is left unchanged");
        return error;
    }
    SettingsEdit change;
    edit(content, change);
    // A failure set by the edit wins over write, so its text is dropped.
    if (change.result != ERROR_SUCCESS || !change.write)
        return change.result;
    return ReplaceFile(path, change.text);
}

void ReportSettingsFileProblem(const std::string& path, const std::string& problem)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(mutex);
    // insert reports true only the first time, so each pair of path and problem is printed once
    // per process.
    if (reported.insert(path + '\n' + problem).second)
        std::fprintf(stderr, "kova: %s %s\n", path.c_str(), problem.c_str());
}

bool IsValidUtf8Text(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned c = *p++;
        if (c == 0)
            return false;
        if (c < 0x80)
            continue;
        int more;
        unsigned min;
        // C0 and C1 are left out because they could only encode values below 0x80. min is the
        // smallest value that needs this length.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            min = 0x80;
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            min = 0x800;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            min = 0x10000;
            c &= 0x07;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            unsigned t = *p++;
            if ((t & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E3 83 86 goes 0x3, 0xC3, 0x30C6.
            c = (c << 6) | (t & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, below min 0x800, and is refused as too long a form; surrogates
        // are refused as well.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}
