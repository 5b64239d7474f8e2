#include "media/nobufferingfile.h"

#include "media/enginemessages.h"
#include "platform/dialogs.h"
#include "platform/lasterror.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWriteAttempts = 101;
constexpr DWORD kBlockMask = CNoBufferingFile::kWindowSize - 1;

// O_DIRECT where the file system takes it; the aligned block transfers are
// the same either way. Names come from files too (reference AVIs): only a
// regular file is opened, and never by waiting on a pipe or device.
int open_uncached(const char* name, int flags)
{
    flags |= O_CLOEXEC | O_NONBLOCK;
    int fd = open(name, flags | O_DIRECT, 0666);
    if (fd < 0 && errno == EINVAL)
        fd = open(name, flags, 0666);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

std::atomic<LONGLONG> g_simulatedSpace{-1};

// Takes count bytes of the simulated disk; false when they do not fit.
bool TakeSimulatedSpace(DWORD count)
{
    LONGLONG space = g_simulatedSpace.load();
    do {
        if (space < 0)
            return true;
        if (space < static_cast<LONGLONG>(count))
            return false;
    } while (!g_simulatedSpace.compare_exchange_weak(space, space - count));
    return true;
}

// The cause code of a failed operation on name, also left as the thread's
// last error.
EngineResult Failure(DWORD code, const std::string& name)
{
    SetLastError(code);
    return EngineResult{code, name, {}};
}

EngineResult ErrnoFailure(const std::string& name) { return Failure(Win32ErrorFromErrno(errno), name); }

EngineResult OpenFailure(const std::string& name) { return Failure(Win32ErrorFromOpen(errno, name), name); }

} // namespace

void SimulateDiskSpace(LONGLONG bytes) { g_simulatedSpace = bytes; }

CNoBufferingFile::~CNoBufferingFile() { CloseAndRelease(true); }

EngineResult CNoBufferingFile::Open(const std::string& name, UINT mode)
{
    // A writer closes its file itself, to learn whether the last block went.
    if (IsOpen())
        (void)Close();
    if (!window_) {
        // Page-aligned, as unbuffered transfers require.
        window_ = static_cast<BYTE*>(std::aligned_alloc(4096, kWindowSize));
        if (!window_) {
            windowSize_ = 0;
            return Failure(ERROR_NOT_ENOUGH_MEMORY, name);
        }
        windowSize_ = kWindowSize;
    }

    int flags;
    DWORD access;
    int lock;
    if (mode == modeWrite) {
        // Truncated only once the file is ours: a reader elsewhere keeps its data.
        flags = O_WRONLY | O_CREAT;
        access = GENERIC_WRITE;
        lock = LOCK_EX;
    } else if (mode == modeUpdate) {
        flags = O_RDWR;
        access = GENERIC_READ | GENERIC_WRITE;
        lock = LOCK_EX;
    } else {
        flags = O_RDONLY;
        access = GENERIC_READ;
        lock = LOCK_SH;
    }
    const int fd = open_uncached(name.c_str(), flags);
    if (fd < 0)
        return OpenFailure(name);
    if (flock(fd, lock | LOCK_NB) != 0 || (mode == modeWrite && ftruncate(fd, 0) != 0)) {
        const EngineResult cause = ErrnoFailure(name);
        close(fd);
        return cause;
    }

    handle_ = fd;
    access_ = access;
    name_ = name;
    position_ = 0;
    filePointer_ = 0;
    windowBase_ = 0;
    windowFill_ = 0;
    windowIndex_ = access == GENERIC_READ ? windowSize_ : 0;
    return {};
}

bool CNoBufferingFile::Refill(DWORD fileOffset)
{
    ssize_t got;
    do
        got = pread(handle_, window_, windowSize_, fileOffset);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            SetLastErrorFromErrno();
        return false;
    }
    windowBase_ = fileOffset;
    windowFill_ = static_cast<DWORD>(got);
    filePointer_ = fileOffset + windowFill_;
    return true;
}

DWORD CNoBufferingFile::Read(void* buffer, DWORD count)
{
    if (!IsOpen() || !window_)
        return 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    DWORD delivered = 0;
    while (count > 0) {
        DWORD available = windowIndex_ < windowFill_ ? windowFill_ - windowIndex_ : 0;
        if (available == 0) {
            // A short window was the end of the file: nothing follows it, and
            // its stale tail must never be handed out.
            if (windowFill_ != 0 && windowFill_ < windowSize_)
                break;
            if (!Refill(filePointer_))
                break;
            windowIndex_ = 0;
            available = windowFill_;
        }
        const DWORD n = count < available ? count : available;
        CopyBytes(out + delivered, window_ + windowIndex_, n);
        windowIndex_ += n;
        position_ += n;
        delivered += n;
        count -= n;
    }
    return delivered;
}

EngineResult CNoBufferingFile::ReadExactly(void* buffer, DWORD count, DWORD* delivered)
{
    // Read leaves the last error alone at the end of the file.
    SetLastError(ERROR_SUCCESS);
    const DWORD got = Read(buffer, count);
    if (delivered)
        *delivered = got;
    if (got == count)
        return {};
    const DWORD code = GetLastError();
    return {code != ERROR_SUCCESS ? code : ERROR_HANDLE_EOF, name_, {}};
}

EngineResult CNoBufferingFile::Write(const void* buffer, DWORD count)
{
    if (!IsOpen() || !window_)
        return Failure(ERROR_INVALID_HANDLE, name_);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count > 0 && windowSize_ - windowIndex_ <= count) {
        const DWORD room = windowSize_ - windowIndex_;
        CopyBytes(window_ + windowIndex_, in, room);
        if (EngineResult cause = WriteDirect(window_, windowSize_); !cause)
            return cause;
        windowIndex_ = 0;
        position_ += room;
        in += room;
        count -= room;
    }
    if (count > 0) {
        CopyBytes(window_ + windowIndex_, in, count);
        windowIndex_ += count;
        position_ += count;
    }
    return {};
}

EngineResult CNoBufferingFile::WriteDirect(const void* buffer, DWORD count)
{
    if (!TakeSimulatedSpace(count))
        return Failure(ERROR_DISK_FULL, name_);
    int failures = 0;
    for (;;) {
        const ssize_t put = pwrite(handle_, buffer, count, filePointer_);
        if (put == static_cast<ssize_t>(count)) {
            filePointer_ += count;
            return {};
        }
        // A block only partly written means the disk filled up.
        if (put >= 0 || errno == ENOSPC || errno == EDQUOT)
            return Failure(ERROR_DISK_FULL, name_);
        if (errno == EINTR)
            continue;
        const EngineResult cause = ErrnoFailure(name_);
        if (++failures == kWriteAttempts) {
            ReportFailure(0, cause);
            return cause;
        }
    }
}

DWORD CNoBufferingFile::Seek(LONGLONG offset, UINT origin)
{
    if (!IsOpen() || !window_ || origin > 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kSeekFailed;
    }
    const LONGLONG target = (origin == 0 ? 0 : static_cast<LONGLONG>(position_)) + offset;
    if (target < 0 || target >= kSeekFailed) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return kSeekFailed;
    }
    const DWORD to = static_cast<DWORD>(target);
    if (windowFill_ != 0 && to >= windowBase_ && to - windowBase_ < windowSize_) {
        windowIndex_ = to - windowBase_;
        position_ = to;
        return to;
    }
    SetLastError(ERROR_SUCCESS);
    if (!Refill(to & ~kBlockMask)) {
        // Nothing to read there: the file ends before the position.
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_HANDLE_EOF);
        return kSeekFailed;
    }
    windowIndex_ = to & kBlockMask;
    position_ = to;
    return to;
}

EngineResult CNoBufferingFile::Close()
{
    EngineResult written;
    if (IsOpen() && access_ != 0) {
        if (access_ == GENERIC_WRITE && windowIndex_ != 0 && windowIndex_ != windowSize_) {
            // Unbuffered writes are whole blocks; the tail past the data is
            // zeros and the caller cuts the file back to its data.
            std::memset(window_ + windowIndex_, 0, windowSize_ - windowIndex_);
            written = WriteDirect(window_, windowSize_);
        }
        close(handle_);
    }
    windowIndex_ = 0;
    windowFill_ = 0;
    access_ = 0;
    handle_ = -1;
    name_.clear();
    return written;
}

void CNoBufferingFile::CloseAndRelease(bool releaseWindow)
{
    (void)Close(); // as in Open: a writer closed its file before
    if (releaseWindow) {
        std::free(window_);
        window_ = nullptr;
        windowSize_ = 0;
    }
}

void CNoBufferingFile::CopyBytes(void* destination, const void* source, DWORD count)
{
    std::memcpy(destination, source, count);
}

LONGLONG GetFileLength(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<LONGLONG>(st.st_size) : -1;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
