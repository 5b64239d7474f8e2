// What an archive reads from and writes to: a file or a block of memory.
#pragma once

#include "platform/archive.h"

#include <functional>
#include <string>
#include <vector>

class ArchiveStream {
public:
    virtual ~ArchiveStream() = default;
    // Reads up to n bytes; fewer only where the data ends. Throws
    // CArchiveException when the source fails.
    virtual std::size_t Read(void* buf, std::size_t n) = 0;
    // Takes all n bytes or throws CArchiveException.
    virtual void Write(const void* buf, std::size_t n) = 0;
    // Passes buffered output on; throws CArchiveException when that fails.
    virtual void Flush() {}
};

// A growable block of memory with a position (like a memory file): writes
// go at the position and extend the block, reads take from the position.
class MemoryArchiveStream : public ArchiveStream {
public:
    MemoryArchiveStream() = default;
    explicit MemoryArchiveStream(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(void* buf, std::size_t n) override;
    void Write(const void* buf, std::size_t n) override;

    const std::vector<BYTE>& Bytes() const { return bytes_; }
    void SeekToBegin() { pos_ = 0; }

private:
    std::vector<BYTE> bytes_;
    std::size_t pos_ = 0;
};

// What write stores into an archive over memory, as bytes.
std::vector<BYTE> StoreInMemory(const std::function<void(CArchive&)>& write);

// A file read or written in 4096-byte blocks.
class FileArchiveStream : public ArchiveStream {
public:
    enum class OpenMode {
        read,   // an existing file
        create, // created, or emptied when it exists; write only
    };

    FileArchiveStream() = default;
    // Closes the file; output not yet flushed is written, and a failure to
    // do so is reported on stderr (call Close to learn of it instead).
    ~FileArchiveStream() override;
    FileArchiveStream(const FileArchiveStream&) = delete;
    FileArchiveStream& operator=(const FileArchiveStream&) = delete;

    // false (errno set) when the file cannot be opened.
    bool Open(const std::string& path, OpenMode mode);
    bool IsOpen() const { return fd_ >= 0; }
    // Flushes and closes; throws CArchiveException when the data could not
    // be written (the file is closed either way).
    void Close();

    std::size_t Read(void* buf, std::size_t n) override;
    void Write(const void* buf, std::size_t n) override;
    void Flush() override;

private:
    void Fail(const char* what) const;

    int fd_ = -1;
    bool writing_ = false;
    std::string path_;
    std::vector<BYTE> buffer_;
    std::size_t readPos_ = 0; // reading: next byte in buffer_
};
