// The type-2 DV AVI header: the template the writers start a file with and
// the patch that fills in what is known once the file is finished.
#include "media/dvclip.h"
#include "media/riff.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr DWORD kHeaderSize = 2048;
constexpr LONG kWideWidthPal = 1024;
constexpr LONG kWideWidthNtsc = 856;

// Field offsets of the header that the patch writes.
enum : DWORD {
    kRiffSize = 4,
    kHdrlSize = 16,
    kMaxBytesPerSec = 36,
    kTotalFrames = 48,
    kStreams = 56,
    kAvihWidth = 64,
    kAvihHeight = 68,
    kVideoLength = 140,
    kBitmapWidth = 184,
    kBitmapHeight = 188,
    kBitmapImageSize = 200,
    kAudioList = 220,
    kAudioRate = 264,
    kAudioLength = 272,
    kWaveRate = 316,
    kWaveAvgBytes = 320,
    kMoviSize = 2040,
};

} // namespace

// Fills the engine's shared template for the current geometry, so it has to run again when the
// geometry changes and before WriteAviHeader. Sizes and counts known only at the end stay 0 until
// PatchAviHeader sets them.
void BuildAviHeader()
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    BYTE* h = g_dvEngine.aviHeader;
    std::memset(h, 0, kHeaderSize);

    PutChunkHeader(h, MakeFourCC("RIFF"), 0);
    PutDword(h + 8, MakeFourCC("AVI "));
    // Counts from the hdrl tag at 20 to the end of the audio list: 20 + 310 = 330, where the
    // padding starts.
    PutChunkHeader(h + 12, MakeFourCC("LIST"), 310);
    PutDword(h + 20, MakeFourCC("hdrl"));

    PutChunkHeader(h + 24, MakeFourCC("avih"), 56);
    PutDword(h + 32, g.pal ? 40000 : 33367);
    // ParseAviFile reads the capture flag back, and OpenReferenceSources relies on it to skip
    // reading records of frames that lie back to back.
    PutDword(h + 44, kAvifHasIndex | kAvifWasCaptureFile);
    PutDword(h + kStreams, 2);
    PutDword(h + 60, g.frameSize);
    PutDword(h + kAvihWidth, 720);
    PutDword(h + kAvihHeight, g.lines);

    // Video stream list; the stream headers are the standard 56 bytes and
    // 8 zero bytes more.
    PutChunkHeader(h + 88, MakeFourCC("LIST"), 124);
    PutDword(h + 96, MakeFourCC("strl"));
    PutChunkHeader(h + 100, MakeFourCC("strh"), 64);
    PutDword(h + 108, MakeFourCC("vids"));
    PutDword(h + 112, MakeFourCC("TDVC"));
    PutDword(h + 128, 100);
    // Rate over the scale of 100 gives 25 or 29.97 frames a second, matching the 40000 and 33367
    // microseconds above.
    PutDword(h + 132, g.pal ? 2500 : 2997);
    PutDword(h + 144, g.frameSize);
    PutChunkHeader(h + 172, MakeFourCC("strf"), 40);
    PutDword(h + 180, 40);
    PutDword(h + kBitmapWidth, 720);
    PutDword(h + kBitmapHeight, g.lines);
    PutWord(h + 192, 1);
    PutWord(h + 194, 24);
    PutDword(h + 196, MakeFourCC("TDVC"));
    PutDword(h + kBitmapImageSize, g.frameSize);

    // Audio stream list.
    PutChunkHeader(h + kAudioList, MakeFourCC("LIST"), 102);
    PutDword(h + 228, MakeFourCC("strl"));
    PutChunkHeader(h + 232, MakeFourCC("strh"), 64);
    PutDword(h + 240, MakeFourCC("auds"));
    PutDword(h + 260, 1);
    PutDword(h + kAudioRate, 44100);
    PutChunkHeader(h + 304, MakeFourCC("strf"), 18);
    PutWord(h + 312, 1);
    PutWord(h + 314, 2);
    PutDword(h + kWaveRate, 44100);
    PutDword(h + kWaveAvgBytes, 44100 * 4);
    PutWord(h + 324, 4);
    PutWord(h + 326, 16);

    // Padding that puts the data at 2048.
    PutChunkHeader(h + 330, MakeFourCC("JUNK"), 1698);
    PutChunkHeader(h + 2036, MakeFourCC("LIST"), 0);
    PutDword(h + 2044, MakeFourCC("movi"));

    PutWaveHeader(g_dvEngine.waveHeader, 32000);
}

DvClip::DvClip() = default;

// The results of closing are dropped here, so a caller that must know its last blocks reached the
// disk has to close the files itself.
DvClip::~DvClip()
{
    // A capture or copy finishes its files before: here they are only let go.
    (void)clipFile.Close();
    (void)waveFile.Close();
    dataFile.CloseAndRelease(TRUE);
    CloseReferenceSources();
}

// Must be the first write to the clip file: its 2048 bytes put the first chunk right behind the
// movi tag.
EngineResult DvClip::WriteAviHeader() { return clipFile.Write(g_dvEngine.aviHeader, kHeaderSize); }

// Works on a header held in memory; end is the file's exact length, index included. The RIFF size
// leaves out its own tag and size field, hence end - 8.
void DvClip::PatchAviHeader(BYTE* h, DWORD end) const
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    PutDword(h + kRiffSize, end - 8);
    PutDword(h + kMaxBytesPerSec, largestChunkPair * g.framesPerSecond);
    PutDword(h + kTotalFrames, frameCount);
    PutDword(h + kVideoLength, frameCount);

    // Only the value 1 widens the picture; the -1 that PrepareAviWrite sets gives 720. The stored
    // frames are the same either way.
    const LONG width = wide == 1 ? (g.pal ? kWideWidthPal : kWideWidthNtsc) : 720;
    PutDword(h + kAvihWidth, width);
    PutDword(h + kBitmapWidth, width);
    PutDword(h + kAvihHeight, g.lines);
    PutDword(h + kBitmapHeight, g.lines);
    // The video chunks of a separate capture are reference records, not frames.
    if (separateActive)
        PutDword(h + kBitmapImageSize, kMaxReferenceRecord);

    PutDword(h + kAudioRate, workingAudioRate);
    PutDword(h + kWaveRate, workingAudioRate);
    // Length in stereo 16-bit samples of four bytes: 192000 bytes are 48000 samples.
    PutDword(h + kAudioLength, totalAudioBytes / 4);
    PutDword(h + kWaveAvgBytes, workingAudioRate * 4u);
    PutDword(h + kMoviSize, moviSize);

    if (JobSettings().videoOnly) {
        // The audio stream list becomes padding that readers skip.
        PutDword(h + kHdrlSize, 200);
        // With the header list cut to 200 bytes it ends at 20 + 200 = 220, just where the audio
        // list starts. That list keeps its size of 102 under the new tag, so a reader stepping
        // over it still lands on the padding at 330.
        PutDword(h + kStreams, 1);
        PutDword(h + kAudioList, MakeFourCC("JUNK"));
    }
}

// Opens the file by path with a descriptor of its own, so clipFile should have written its last
// block before. Pass an end only from a successful WriteAviIndex or RecoverAviIndex: both leave 0
// on failure, which would cut the file to nothing. The cut is tried even if patching failed, but
// the first error is the one returned.
EngineResult DvClip::FinishAviFile(DWORD end)
{
    const int fd = open(clipPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {Win32ErrorFromErrno(errno), clipPath, {}};
    BYTE header[kHeaderSize];
    EngineResult result;
    const ssize_t got = pread(fd, header, kHeaderSize, 0);
    if (got != static_cast<ssize_t>(kHeaderSize)) {
        result = {got < 0 ? Win32ErrorFromErrno(errno) : ERROR_READ_FAULT, clipPath, {}};
    } else {
        PatchAviHeader(header, end);
        const ssize_t put = pwrite(fd, header, kHeaderSize, 0);
        if (put != static_cast<ssize_t>(kHeaderSize))
            result = {put < 0 ? Win32ErrorFromErrno(errno) : ERROR_DISK_FULL, clipPath, {}};
    }
    // The unbuffered writer padded the file to whole blocks.
    if (ftruncate(fd, end) != 0 && result)
        result = {Win32ErrorFromErrno(errno), clipPath, {}};
    close(fd);
    return result;
}
