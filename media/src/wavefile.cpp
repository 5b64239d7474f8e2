// WAVE files: reading a file's format and data, and the clip's parallel
// WAVE file that a four-channel capture writes its second stereo pair into.
#include "media/dvclip.h"
#include "media/riff.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr DWORD kWaveHeaderSize = 44;
}

WaveFormat ReadWaveFormat(const BYTE* b)
{
    WaveFormat format;
    format.formatTag = GetWord(b);
    format.channels = GetWord(b + 2);
    format.samplesPerSec = GetDword(b + 4);
    format.avgBytesPerSec = GetDword(b + 8);
    format.blockAlign = GetWord(b + 12);
    format.bitsPerSample = GetWord(b + 14);
    return format;
}

bool IsPcm16(const WaveFormat& format)
{
    return format.formatTag == 1 && (format.channels == 1 || format.channels == 2) && format.bitsPerSample == 16;
}

EngineResult ParseWaveHeader(CNoBufferingFile& file, WaveFormat& format, DWORD& dataStart, DWORD& dataSize)
{
    const std::string& path = file.GetFileName();
    const EngineResult unusable{ERROR_INVALID_DATA, path, {}};
    BYTE b[16];
    if (file.Seek(0, 0) == CNoBufferingFile::kSeekFailed)
        return LastErrorResult(path);
    if (file.Read(b, 12) != 12 || GetDword(b) != MakeFourCC("RIFF") || GetDword(b + 8) != MakeFourCC("WAVE"))
        return unusable;
    bool haveFormat = false;
    for (LONGLONG position = 12;;) {
        // A chunk past the end of the file: the file was cut short.
        if (file.Seek(position, 0) == CNoBufferingFile::kSeekFailed || file.Read(b, 8) != 8)
            return unusable;
        const DWORD id = GetDword(b);
        const DWORD size = GetDword(b + 4);
        if (id == MakeFourCC("data")) {
            if (!haveFormat || !IsPcm16(format))
                return unusable;
            dataStart = static_cast<DWORD>(position + 8);
            // No more data than the file holds, in whole sample frames.
            const LONGLONG held = GetFileLength(path) - dataStart;
            dataSize = static_cast<DWORD>(std::max<LONGLONG>(0, std::min<LONGLONG>(size, held)));
            dataSize -= dataSize % (format.channels * 2u);
            return {};
        }
        if (id == MakeFourCC("fmt ") && size >= 16) {
            if (file.Read(b, 16) != 16)
                return unusable;
            format = ReadWaveFormat(b);
            haveFormat = true;
        }
        position += 8 + LONGLONG(size) + (size & 1);
    }
}

EngineResult DvClip::OpenCaptureWave()
{
    if (waveOpen) {
        waveFile.Close();
        waveOpen = FALSE;
    }
    waveDataSize = 0;
    wavePath = ReplaceExtension(clipPath, "wav");
    if (EngineResult opened = waveFile.Open(wavePath, CNoBufferingFile::modeWrite); !opened)
        return opened;
    waveOpen = TRUE;
    return waveFile.Write(g_dvEngine.waveHeader, kWaveHeaderSize);
}

EngineResult DvClip::AppendCaptureWave(const void* samples, DWORD bytes)
{
    if (!waveOpen)
        return {ERROR_INVALID_HANDLE, wavePath, {}};
    EngineResult written = waveFile.Write(samples, bytes);
    if (written)
        waveDataSize += bytes;
    return written;
}

void DvClip::FinishCaptureWave()
{
    if (!waveOpen)
        return;
    waveFile.Close();
    waveOpen = FALSE;
    if (waveDataSize == 0) {
        unlink(wavePath.c_str());
        return;
    }
    const int fd = open(wavePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    // What did not reach the disk is not claimed as data.
    const LONGLONG length = GetFileLength(wavePath);
    if (length < kWaveHeaderSize + LONGLONG(waveDataSize))
        waveDataSize = static_cast<DWORD>(std::max<LONGLONG>(0, length - kWaveHeaderSize)) & ~3u;
    BYTE header[kWaveHeaderSize];
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        PutDword(header + 4, waveDataSize + 36);
        PutDword(header + 24, workingAudioRate);
        PutDword(header + 28, workingAudioRate * 4u);
        PutDword(header + 40, waveDataSize);
        if (pwrite(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
            ftruncate(fd, kWaveHeaderSize + waveDataSize) != 0)
            waveDataSize = 0;
    }
    close(fd);
}
