// Little-endian fields and FourCCs of RIFF files, read and written byte by byte.
#pragma once

#include "platform/fourcc.h"
#include "platform/wintypes.h"

#include <cstring>
#include <string>

inline void PutWord(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

inline void PutDword(BYTE* p, DWORD v)
{
    PutWord(p, static_cast<WORD>(v));
    PutWord(p + 2, static_cast<WORD>(v >> 16));
}

inline WORD GetWord(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

inline DWORD GetDword(const BYTE* p) { return GetWord(p) | static_cast<DWORD>(GetWord(p + 2)) << 16; }

// Flags of an AVI file's main header: an idx1 index follows the movie, and
// the file was made for capturing into.
inline constexpr DWORD kAvifHasIndex = 0x10;
inline constexpr DWORD kAvifWasCaptureFile = 0x10000;

// The third character of a chunk's FourCC: 'd' for video, 'w' for audio.
inline char StreamKind(DWORD fourcc) { return static_cast<char>((fourcc >> 16) & 0xFF); }

// A chunk header: FourCC and size.
inline void PutChunkHeader(BYTE* p, DWORD fourcc, DWORD size)
{
    PutDword(p, fourcc);
    PutDword(p + 4, size);
}

// A chunk at a file's position, its header then size bytes of data: what the
// file's Write gives for the first write that fails, else for the last.
template <class File>
auto WriteChunk(File& file, DWORD fourcc, const void* data, DWORD size)
{
    BYTE header[8];
    PutChunkHeader(header, fourcc, size);
    if (auto written = file.Write(header, sizeof header); !written)
        return written;
    return file.Write(data, size);
}

// The 44-byte header of a 16-bit stereo PCM WAVE file at rate, its RIFF and
// data sizes 0 until the file is finished.
inline void PutWaveHeader(BYTE* h, DWORD rate)
{
    PutChunkHeader(h, MakeFourCC("RIFF"), 0);
    PutDword(h + 8, MakeFourCC("WAVE"));
    PutChunkHeader(h + 12, MakeFourCC("fmt "), 16);
    PutWord(h + 20, 1);
    PutWord(h + 22, 2);
    PutDword(h + 24, rate);
    PutDword(h + 28, rate * 4);
    PutWord(h + 32, 4);
    PutWord(h + 34, 16);
    PutChunkHeader(h + 36, MakeFourCC("data"), 0);
}

// The path with its last three characters replaced.
inline std::string ReplaceExtension(const std::string& path, const std::string& ext)
{
    return path.size() < 3 ? ext : path.substr(0, path.size() - 3) + ext;
}
