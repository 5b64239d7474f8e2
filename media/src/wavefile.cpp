// WAVE files: reading a file's format and data, and the clip's parallel
// WAVE file that a four-channel capture writes its second stereo pair into.
#include "media/dvclip.h"
#include "media/riff.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr DWORD kWaveHeaderSize = 44;

// Cuts a captured WAVE file to the whole sample frames of dataSize that
// reached the disk (the writer padded it to whole blocks) and patches the
// header's sizes and rate; dataSize becomes what the header claims.
EngineResult FinishWaveFile(const std::string& path, DWORD& dataSize, DWORD rate)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {Win32ErrorFromErrno(errno), path, {}};
    const LONGLONG length = GetFileLength(path);
    // Without its whole header the file holds no sound: it goes, as one
    // without data does.
    if (length < kWaveHeaderSize) {
        close(fd);
        unlink(path.c_str());
        dataSize = 0;
        return {ERROR_HANDLE_EOF, path, {}};
    }
    // What did not reach the disk is not claimed as data.
    if (length < kWaveHeaderSize + LONGLONG(dataSize))
        dataSize = static_cast<DWORD>(std::max<LONGLONG>(0, length - kWaveHeaderSize)) & ~3u;
    BYTE header[kWaveHeaderSize];
    EngineResult result;
    const ssize_t got = pread(fd, header, sizeof header, 0);
    if (got != static_cast<ssize_t>(sizeof header)) {
        result = {got < 0 ? Win32ErrorFromErrno(errno) : ERROR_HANDLE_EOF, path, {}};
    } else {
        PutDword(header + 4, dataSize + 36);
        PutDword(header + 24, rate);
        PutDword(header + 28, rate * 4u);
        PutDword(header + 40, dataSize);
        const ssize_t put = pwrite(fd, header, sizeof header, 0);
        if (put != static_cast<ssize_t>(sizeof header)) {
            // The header on the disk still claims no data.
            result = {put < 0 ? Win32ErrorFromErrno(errno) : ERROR_DISK_FULL, path, {}};
            dataSize = 0;
        } else if (ftruncate(fd, kWaveHeaderSize + dataSize) != 0) {
            result = {Win32ErrorFromErrno(errno), path, {}};
        }
    }
    if (close(fd) != 0 && result)
        result = {Win32ErrorFromErrno(errno), path, {}};
    return result;
}

} // namespace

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
        (void)waveFile.Close(); // the file is made anew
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

EngineResult DvClip::FinishCaptureWave()
{
    if (!waveOpen)
        return {};
    // Closing writes the last block, which a full disk may refuse: the file
    // is still made whole from what reached the disk, and the close says why.
    const EngineResult closed = waveFile.Close();
    waveOpen = FALSE;
    if (waveDataSize == 0) {
        unlink(wavePath.c_str());
        return closed;
    }
    const EngineResult finished = FinishWaveFile(wavePath, waveDataSize, workingAudioRate);
    return closed ? finished : closed;
}
