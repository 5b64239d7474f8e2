// CNoBufferingFile: the file through which the engine reads and writes every
// AVI, raw DV data file and parallel WAVE file. The system's file cache is
// bypassed (O_DIRECT where the file system allows it) and every transfer is
// one whole 64 KB block at a 64 KB boundary through one aligned window, so a
// 3.6 MB/s DV stream does not flood the machine's cache; callers still see a
// plain byte stream. File offsets are 32-bit: files stay below 4 GB.
//
// Sharing follows the modes' Windows counterparts: a file open for writing
// or update is the opener's alone, one open for reading may be read by
// others but not written (advisory locks, so that the engine's clean-up of
// temporary files leaves files that a running program uses alone).
#pragma once

#include "media/enginemessages.h"
#include "platform/wintypes.h"

#include <string>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

class CNoBufferingFile {
public:
    static constexpr UINT modeWrite = 1;  // create or truncate, write only
    static constexpr UINT modeUpdate = 2; // existing file, read and write
    // Any other mode reads an existing file.
    static constexpr UINT modeRead = 0;

    static constexpr DWORD kWindowSize = 65536;
    // What Seek returns on failure; never a valid position of a file below 4 GB.
    static constexpr DWORD kSeekFailed = 0xFFFFFFFFu;

    CNoBufferingFile() = default;
    ~CNoBufferingFile();
    CNoBufferingFile(const CNoBufferingFile&) = delete;
    CNoBufferingFile& operator=(const CNoBufferingFile&) = delete;

    // The cause, concerning name, when the window cannot be allocated or the
    // file cannot be opened (or another opener holds it); the thread's last
    // error is set to it too, for callers that report it later.
    EngineResult Open(const std::string& name, UINT mode);
    // Bytes delivered, fewer than asked only at the end of the file.
    DWORD Read(void* buffer, DWORD count);
    // count bytes, or why not: the read's error, else the file ended first
    // (ERROR_HANDLE_EOF); delivered, when given, gets the bytes that came.
    EngineResult ReadExactly(void* buffer, DWORD count, DWORD* delivered = nullptr);
    // The cause of a failed block write (the last error set to it too).
    EngineResult Write(const void* buffer, DWORD count);
    // One system write of the whole buffer, retried on errors other than a
    // full disk; after 101 failed attempts the error is shown.
    EngineResult WriteDirect(const void* buffer, DWORD count);
    // origin 0 from the start, 1 from the position; 2 (the end) is not
    // supported. The new position, or kSeekFailed with the last error set
    // (ERROR_HANDLE_EOF for a position the file does not reach).
    DWORD Seek(LONGLONG offset, UINT origin);
    DWORD GetPosition() const { return position_; }
    // A write-mode file's partly filled window is written out, rounded up to
    // a whole block: the caller truncates the file to its data afterwards.
    // The cause when that last block could not be written.
    EngineResult Close();
    void CloseAndRelease(bool releaseWindow);

    bool IsOpen() const { return handle_ >= 0; }
    DWORD GetAccess() const { return access_; }
    const std::string& GetFileName() const { return name_; }

    static void CopyBytes(void* destination, const void* source, DWORD count);

private:
    // False at the end of the file, or with the last error set on a read error.
    bool Refill(DWORD fileOffset);

    int handle_ = -1;
    BYTE* window_ = nullptr;
    DWORD windowSize_ = 0;
    DWORD windowIndex_ = 0; // bytes consumed (reading) or filled (writing)
    DWORD windowFill_ = 0;  // reading: bytes the last refill delivered
    DWORD windowBase_ = 0;  // reading: file offset of the window's first byte
    DWORD filePointer_ = 0; // where the next system transfer goes
    DWORD access_ = 0;
    DWORD position_ = 0;
    std::string name_;
};

// For tests: the disk holds only `bytes` more bytes written through this
// class; a block write that does not fit fails as on a full disk. -1 lifts
// the limit.
void SimulateDiskSpace(LONGLONG bytes);

// Length of a file in bytes, -1 when it does not exist.
LONGLONG GetFileLength(const std::string& path);
bool FileExists(const std::string& path);
