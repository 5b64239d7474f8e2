#include "renderedfile.h"

#include "effectrender.h"
#include "media/dvglobals.h"

#include <cstring>

namespace effectrender {

std::unique_ptr<CNoBufferingFile> OpenRenderedFile(const std::string& name, DWORD records)
{
    const auto frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    const ULONGLONG record = ULONGLONG{frameSize} + kRecordHeaderSize;
    if (name.empty() || records == 0 || !FileExists(name))
        return nullptr;
    const LONGLONG length = GetFileLength(name);
    if (length < 0 || static_cast<ULONGLONG>(length) < record * records)
        return nullptr;
    auto file = std::make_unique<CNoBufferingFile>();
    if (!file->Open(name, CNoBufferingFile::modeRead))
        return nullptr;
    for (DWORD n : {DWORD{0}, records - 1}) {
        BYTE header[kRecordHeaderSize] = {};
        if (file->Seek(static_cast<LONGLONG>(record * n), 0) == CNoBufferingFile::kSeekFailed
            || file->Read(header, sizeof header) != sizeof header || std::memcmp(header, "00db", 4) != 0)
            return nullptr;
        const DWORD size = header[4] | header[5] << 8 | header[6] << 16 | static_cast<DWORD>(header[7]) << 24;
        if (size != frameSize)
            return nullptr;
    }
    return file->Seek(0, 0) == 0 ? std::move(file) : nullptr;
}

} // namespace effectrender
