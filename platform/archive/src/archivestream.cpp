/*
 * Supplies the two ends an archive can work on: a block of memory with one position for reading
 * and writing, and a file behind a buffer. The file stream uses the same buffer for reading ahead
 * or for collecting output, depending on the mode given to Open, so one opening serves one
 * direction. Output reaches the file when a block has filled, on Flush, or on closing.
 */
#include "platform/archivestream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 4096;

} // namespace

std::size_t MemoryArchiveStream::Read(void* buf, std::size_t n)
{
    // The inner minimum keeps the subtraction from going below zero. With 100 bytes, position 90
    // and n = 20, this gives 10.
    std::size_t got = std::min(n, bytes_.size() - std::min(pos_, bytes_.size()));
    if (got)
        std::memcpy(buf, bytes_.data() + pos_, got);
    pos_ += got;
    return got;
}

void MemoryArchiveStream::Write(const void* buf, std::size_t n)
{
    // Grows only past the end; earlier bytes are overwritten in place. Writing 5 bytes at position
    // 8 of 10 makes the block 13 long.
    if (pos_ + n > bytes_.size())
        bytes_.resize(pos_ + n);
    if (n)
        std::memcpy(bytes_.data() + pos_, buf, n);
    pos_ += n;
}

std::vector<BYTE> StoreInMemory(const std::function<void(CArchive&)>& write)
{
    MemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    write(ar);
    ar.Close();
    return stream.Bytes();
}

FileArchiveStream::~FileArchiveStream()
{
    if (fd_ < 0)
        return;
    try {
        Close();
    } catch (const CArchiveException& e) {
        std::fprintf(stderr, "kova: %s: %s\n", path_.c_str(), e.what());
    }
}

bool FileArchiveStream::Open(const std::string& path, OpenMode mode)
{
    // A stream already open keeps its file and its buffered data.
    if (fd_ >= 0) {
        errno = EBUSY;
        return false;
    }
    int flags = mode == OpenMode::read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return false;
    writing_ = mode == OpenMode::create;
    path_ = path;
    buffer_.clear();
    readPos_ = 0;
    return true;
}

void FileArchiveStream::Fail(const char* what) const
{
    // Uses errno, so nothing that may change it should run between the failed call and this one.
    throw CArchiveException(CArchiveException::genericException,
                            path_ + ": " + what + ": " + std::strerror(errno));
}

void FileArchiveStream::Close()
{
    if (fd_ < 0)
        return;
    int fd = fd_;
    try {
        Flush();
    } catch (...) {
        ::close(fd);
        fd_ = -1;
        throw;
    }
    // Cleared before closing, so that a failure below cannot lead to a second close of the same
    // descriptor.
    fd_ = -1;
    if (::close(fd) != 0 && writing_)
        Fail("close failed");
}

std::size_t FileArchiveStream::Read(void* buf, std::size_t n)
{
    if (fd_ < 0 || writing_) {
        errno = EBADF;
        Fail("not open for reading");
    }
    auto* out = static_cast<BYTE*>(buf);
    std::size_t done = 0;
    while (done < n) {
        if (readPos_ < buffer_.size()) {
            std::size_t take = std::min(n - done, buffer_.size() - readPos_);
            std::memcpy(out + done, buffer_.data() + readPos_, take);
            readPos_ += take;
            done += take;
            continue;
        }
        buffer_.resize(kBlock);
        readPos_ = 0;
        ssize_t got = ::read(fd_, buffer_.data(), kBlock);
        if (got < 0) {
            // The buffer was sized for a full block; left so, a retry would hand out bytes that
            // were never read.
            buffer_.clear();
            if (errno == EINTR)
                continue;
            Fail("read failed");
        }
        buffer_.resize(static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    return done;
}

void FileArchiveStream::Write(const void* buf, std::size_t n)
{
    if (fd_ < 0 || !writing_) {
        errno = EBADF;
        Fail("not open for writing");
    }
    const auto* in = static_cast<const BYTE*>(buf);
    // The whole input is appended first, so a flush can exceed one block: two writes of 3000 bytes
    // go out as 6000.
    buffer_.insert(buffer_.end(), in, in + n);
    if (buffer_.size() >= kBlock)
        Flush();
}

void FileArchiveStream::Flush()
{
    if (fd_ < 0 || !writing_)
        return;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Drops what the file already took, so that a later flush does not write it twice.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(done));
            Fail("write failed");
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}
