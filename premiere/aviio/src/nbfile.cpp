/*
 * Serves reads of any length from one aligned buffer that is filled a block at a time at block
 * offsets. Open must succeed first; then Read copies out of the buffer and calls ReadBlock when it
 * runs dry, while Seek moves within the buffer or loads another block. Both keep the buffer offset
 * and the file position in step.
 */
#include "aviio/nbfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr LONGLONG kBlockMask = NbFile::kBlockSize - 1;

// O_DIRECT where the file system takes it; the aligned block reads are the
// same either way. Names come from clip files too (reference AVIs), so only
// a regular file is kept, and a pipe or device is never waited on.
int OpenUncached(const char* name)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = open(name, flags | O_DIRECT);
    if (fd < 0 && errno == EINVAL)
        fd = open(name, flags);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

NbFile::~NbFile()
{
    Close();
    std::free(buffer_);
}

BOOL NbFile::Open(const std::string& name)
{
    Close();
    // Close leaves the buffer allocated, so a reopen uses it again; the 4096 alignment is there
    // for O_DIRECT.
    if (!buffer_)
        buffer_ = static_cast<BYTE*>(std::aligned_alloc(4096, kBlockSize));
    if (!buffer_)
        return FALSE;
    handle_ = OpenUncached(name.c_str());
    if (handle_ < 0)
        return FALSE;
    name_ = name;
    return TRUE;
}

BOOL NbFile::ReadBlock(LONGLONG block)
{
    ssize_t got;
    do
        got = pread(handle_, buffer_, kBlockSize, block);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return FALSE;
    ++blockReads_;
    fill_ = static_cast<DWORD>(got);
    bufferBase_ = block;
    bufferPosition_ = 0;
    // A failed read returns before this, so the old block's bookkeeping stays.
    nextBlock_ = block + got;
    return TRUE;
}

DWORD NbFile::Read(void* buffer, DWORD count)
{
    if (handle_ < 0)
        return 0;
    auto* out = static_cast<BYTE*>(buffer);
    DWORD done = 0;
    while (done < count) {
        // Reading 70000 bytes from the start takes 65536 from the first block and 4464 from the
        // second. An error or end of file ends the loop with a short count.
        if (bufferPosition_ >= fill_ && (!ReadBlock(nextBlock_) || fill_ == 0))
            break;
        const DWORD take = std::min(count - done, fill_ - bufferPosition_);
        std::memcpy(out + done, buffer_ + bufferPosition_, take);
        bufferPosition_ += take;
        position_ += take;
        done += take;
    }
    return done;
}

LONGLONG NbFile::Seek(LONGLONG offset, int origin)
{
    if (handle_ < 0 || (origin != 0 && origin != 1))
        return -1;
    const LONGLONG target = origin == 0 ? offset : position_ + offset;
    if (target < 0 || target > Size())
        return -1;
    const LONGLONG block = target & ~kBlockMask;
    // With 65536 bytes held from 65536, target 65546 needs no read, but 131072 masks to a new
    // block. The <= lets a seek to the end of a partly filled last block stay in the buffer.
    if (!(fill_ > 0 && block == bufferBase_ && target - block <= fill_) && !ReadBlock(block))
        return -1;
    bufferPosition_ = static_cast<DWORD>(target - block);
    position_ = target;
    return target;
}

LONGLONG NbFile::Size() const
{
    struct stat st {};
    return handle_ >= 0 && fstat(handle_, &st) == 0 ? st.st_size : 0;
}

void NbFile::Close()
{
    if (handle_ >= 0)
        close(handle_);
    handle_ = -1;
    fill_ = 0;
    bufferPosition_ = 0;
    bufferBase_ = 0;
    position_ = 0;
    nextBlock_ = 0;
    blockReads_ = 0;
    name_.clear();
}
