// NbFile: a read-only file that bypasses the system's file cache. Every disk
// read is one whole 64 KB block at a 64 KB boundary into one aligned block
// buffer, read at its own offset (no shared file pointer), so the clips of a
// playing timeline do not flood the machine's cache. Offsets are 64-bit.
#pragma once

#include "platform/wintypes.h"

#include <string>

class NbFile {
public:
    static constexpr DWORD kBlockSize = 65536;

    NbFile() = default;
    ~NbFile();
    NbFile(const NbFile&) = delete;
    NbFile& operator=(const NbFile&) = delete;

    // Opens an existing regular file for reading (never a device, pipe or
    // folder, and never by waiting on one); FALSE when it cannot.
    BOOL Open(const std::string& name);
    // Bytes delivered: fewer than asked at the end of the file or after a
    // failed disk read.
    DWORD Read(void* buffer, DWORD count);
    // origin 0 from the start, 1 from the position; 2 (from the end) is not
    // supported. The new position, or -1 (positions unchanged) on failure:
    // a target past the end of the file, or a block that cannot be read.
    LONGLONG Seek(LONGLONG offset, int origin);
    LONGLONG Tell() const { return position_; }
    LONGLONG Size() const;
    void Close();

    BOOL IsOpen() const { return handle_ >= 0; }
    const std::string& GetFileName() const { return name_; }
    // How many blocks were read from the disk since the file was opened.
    ULONGLONG BlockReads() const { return blockReads_; }

private:
    BOOL ReadBlock(LONGLONG block);

    int handle_ = -1;
    BYTE* buffer_ = nullptr;
    DWORD fill_ = 0;           // bytes the last block read delivered
    DWORD bufferPosition_ = 0; // equal to fill_ when nothing is left
    LONGLONG bufferBase_ = 0;  // file offset of the buffer's first byte
    LONGLONG position_ = 0;
    LONGLONG nextBlock_ = 0;
    ULONGLONG blockReads_ = 0;
    std::string name_;
};
