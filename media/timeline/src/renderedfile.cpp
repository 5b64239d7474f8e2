/*
 * Checks a rendered effect file from cheap to costly: arguments, existence, length, then the
 * headers of its first and last records. Frames between those two are not read. The caller's
 * pointer is set as the last step, so a failure leaves it untouched.
 */
#include "renderedfile.h"

#include "effectrender.h"
#include "media/dvglobals.h"

#include <cstring>

namespace effectrender {

EngineResult SeekRenderRecord(CNoBufferingFile& file, DWORD n)
{
    const auto frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    // The product is 64-bit, so a record beyond 4 GB is still found. With 144000-byte frames and
    // an 8-byte header, record 2 starts at 288016.
    if (file.Seek(LONGLONG{n} * (frameSize + kRecordHeaderSize), 0) == CNoBufferingFile::kSeekFailed)
        return LastErrorResult(file.GetFileName());
    BYTE header[kRecordHeaderSize] = {};
    if (EngineResult read = file.ReadExactly(header, sizeof header); !read)
        return read;
    // The size is stored low byte first: 80 32 02 00 (hex) reads as 144000.
    const DWORD size = header[4] | header[5] << 8 | header[6] << 16 | static_cast<DWORD>(header[7]) << 24;
    if (std::memcmp(header, "00db", 4) != 0 || size != frameSize)
        return {ERROR_INVALID_DATA, file.GetFileName(), {}};
    return {};
}

EngineResult OpenRenderedFile(const std::string& name, DWORD records, std::unique_ptr<CNoBufferingFile>& opened)
{
    const ULONGLONG record = ULONGLONG{static_cast<DWORD>(g_dvEngine.geometry.frameSize)} + kRecordHeaderSize;
    if (name.empty() || records == 0)
        return {ERROR_INVALID_PARAMETER, name, {}};
    if (!FileExists(name))
        return {ERROR_FILE_NOT_FOUND, name, {}};
    const LONGLONG length = GetFileLength(name);
    if (length < 0 || static_cast<ULONGLONG>(length) < record * records)
        return {ERROR_HANDLE_EOF, name, {}};
    auto file = std::make_unique<CNoBufferingFile>();
    if (EngineResult cause = file->Open(name, CNoBufferingFile::modeRead); !cause)
        return cause;
    // A single record is checked twice. records is not zero here, so records - 1 cannot wrap.
    for (DWORD n : {DWORD{0}, records - 1})
        if (EngineResult cause = SeekRenderRecord(*file, n); !cause)
            return cause;
    if (file->Seek(0, 0) != 0)
        return LastErrorResult(name);
    opened = std::move(file);
    return {};
}

} // namespace effectrender
