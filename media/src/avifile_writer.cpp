// Writing type-2 DV AVI files: chunks, numbered data files of a separate
// capture, the idx1 index, and its recovery after a capture that stopped on
// a write failure.
#include "media/dvclip.h"
#include "media/riff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr DWORD kIndexEntrySize = 16;
// Set on every video entry, as each DV frame decodes by itself.
constexpr DWORD kKeyFrame = 0x10;

// The writer's own 32-bit arithmetic: a position that turns negative has
// passed 2 GB.
bool PassesTwoGigabytes(DWORD position, DWORD size) { return static_cast<LONG>(position + size + 8) < 0; }

EngineResult TooLarge(const std::string& path) { return {ERROR_FILE_TOO_LARGE, path, {}}; }

} // namespace

// File 7 gets the extension 007. The digits also let IsDataFileName tell a data file from an AVI
// when the clip is read.
std::string DvClip::DataFilePath(DWORD n) const
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(n % kMaxDataFiles));
    return ReplaceExtension(clipPath, digits);
}

// Data files are numbered without gaps from 0, so the first missing one ends the search. A file
// that KeepsDataFile claims is passed over without ending it.
void DvClip::DeleteDataFiles() const
{
    for (DWORD n = 0; n < kMaxDataFiles; ++n) {
        const std::string path = DataFilePath(n);
        if (!FileExists(path))
            break;
        if (!KeepsDataFile(path))
            unlink(path.c_str());
    }
}

// Resets the clip for writing, with start as the file position of the first chunk, and deletes
// data files left under the same name. If a separate capture cannot be set up, separateActive
// stays FALSE and frames go into the AVI itself.
void DvClip::PrepareAviWrite(DWORD start)
{
    frameCount = 0;
    currentFrame = 0;
    audioChunkCount = 0;
    moviSize = 0;
    totalAudioBytes = 0;
    workingAudioRate = 0;
    sourceAudioRate = 0;
    largestChunkPair = 0;
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
    // The frames written from here on lie where their index says, whatever
    // the clip read before was.
    referenceClip = FALSE;
    dataStart = writePosition = start;
    wide = -1;
    fourChannel = FALSE;
    separateActive = FALSE;

    DeleteDataFiles();
    videoChunkSize = g_dvEngine.geometry.frameSize;
    if (!JobSettings().separateCapture)
        return;
    const std::string path = DataFilePath(0);
    // A 16-byte record header plus the path and its terminator, rounded up to a multiple of 4: a
    // path of 30 characters gives 50 & ~3 = 48, which is 16 + 32.
    const DWORD recordSize = static_cast<DWORD>(path.size() + 20) & ~3u;
    // A record holds the path with its terminator; a longer path cannot be
    // referenced, and the capture stays a plain one.
    if (recordSize > kMaxReferenceRecord || !dataFile.Open(path, CNoBufferingFile::modeWrite))
        return;
    separateActive = TRUE;
    // Keeps each frame's byte offset in a data file within 32 bits. With PAL frames of 144000
    // bytes, 4294967295 / 144008 is 29824, so a file takes 29823 frames.
    maxFramesPerDataFile = 0xFFFFFFFFu / (g_dvEngine.geometry.frameSize + 8) - 1;
    dataFilePath = path;
    videoChunkSize = recordSize;
    framesInDataFile = 0;
    dataFileNumber = 0;
}

// Writes a frame into the AVI, or into the current data file with a reference record in the AVI.
// The frame enters frameOffsets only after every write succeeded, so the index never names one
// that failed.
EngineResult DvClip::WriteVideoChunk(const BYTE* frame)
{
    const DWORD frameSize = g_dvEngine.geometry.frameSize;
    if (separateActive) {
        if (PassesTwoGigabytes(writePosition, videoChunkSize))
            return TooLarge(clipPath);
        if (framesInDataFile >= maxFramesPerDataFile) {
            if (dataFileNumber + 1 >= kMaxDataFiles)
                return TooLarge(dataFilePath);
            // The full file's last block is written as it closes.
            if (EngineResult closed = dataFile.Close(); !closed)
                return closed;
            // If the open below fails, the new number stays with 0 frames; RemoveLastDataFileFrame
            // handles that state.
            ++dataFileNumber;
            dataFilePath = DataFilePath(dataFileNumber);
            framesInDataFile = 0;
            if (EngineResult opened = dataFile.Open(dataFilePath, CNoBufferingFile::modeWrite); !opened)
                return opened;
        }
        // The zero fill supplies the path's terminator and the padding. OpenReferenceSources reads
        // the offset and the path back from these places.
        BYTE record[8 + kMaxReferenceRecord] = {};
        PutChunkHeader(record, MakeFourCC("00db"), videoChunkSize);
        PutDword(record + 8, MakeFourCC("REF "));
        PutDword(record + 12, (frameSize + 8) * framesInDataFile);
        PutDword(record + 16, framesInDataFile);
        PutDword(record + 20, static_cast<DWORD>(dataFilePath.size()));
        std::memcpy(record + 24, dataFilePath.data(), dataFilePath.size());
        if (EngineResult w = clipFile.Write(record, 8 + videoChunkSize); !w)
            return w;
        if (EngineResult w = WriteChunk(dataFile, MakeFourCC("00db"), frame, frameSize); !w)
            return w;
        ++framesInDataFile;
    } else {
        // The chunk with its 8-byte header must end at or below 0x7FFFFFFF; written as a
        // subtraction so that the sum cannot wrap.
        if (writePosition > 0x7FFFFFF7u - frameSize)
            return TooLarge(clipPath);
        if (EngineResult w = WriteChunk(clipFile, MakeFourCC("00db"), frame, frameSize); !w)
            return w;
    }
    // This is the position of the chunk in the AVI, for a reference record too; the place in the
    // data file stands in the record.
    frameOffsets.push_back(writePosition);
    writePosition += videoChunkSize + 8;
    frameCount = static_cast<LONG>(frameOffsets.size());
    return {};
}

EngineResult DvClip::WriteAudioChunk(const void* samples, DWORD bytes)
{
    const DWORD frameSize = g_dvEngine.geometry.frameSize;
    if ((separateActive && PassesTwoGigabytes(writePosition, bytes)) || writePosition > 0x7FFFFFF7u - frameSize)
        return TooLarge(clipPath);
    if (EngineResult w = WriteChunk(clipFile, MakeFourCC("01wb"), samples, bytes); !w)
        return w;
    audioChunkOffsets.push_back(writePosition);
    audioChunkSizes.push_back(bytes);
    writePosition += bytes + 8;
    totalAudioBytes += bytes;
    // PatchAviHeader multiplies this by the frame rate to get the header's highest data rate.
    largestChunkPair = std::max(largestChunkPair, frameSize + bytes);
    audioChunkCount = static_cast<LONG>(audioChunkOffsets.size());
    return {};
}

// Builds the whole idx1 chunk from the recorded offsets, which count from the start of the file.
// Both counts must be covered by the offset and size lists. At 25 frames a second the first audio
// entry follows frame 24, the 25th.
std::vector<BYTE> DvClip::BuildAviIndex(LONG frames, LONG audioChunks) const
{
    const LONG fps = g_dvEngine.geometry.framesPerSecond;
    const DWORD entries = static_cast<DWORD>(frames + audioChunks);
    std::vector<BYTE> index(8 + kIndexEntrySize * entries);
    PutChunkHeader(index.data(), MakeFourCC("idx1"), kIndexEntrySize * entries);
    BYTE* p = index.data() + 8;
    const auto entry = [&p](const char (&fourcc)[5], DWORD flags, DWORD offset, DWORD size) {
        PutDword(p, MakeFourCC(fourcc));
        PutDword(p + 4, flags);
        PutDword(p + 8, offset);
        PutDword(p + 12, size);
        p += kIndexEntrySize;
    };
    LONG audio = 0;
    for (LONG i = 0; i < frames; ++i) {
        entry("00db", kKeyFrame, frameOffsets[i], VideoChunkSizeOf(i));
        // Each audio chunk follows the frame that completed its second.
        if ((i + 1) % fps == 0 && audio < audioChunks) {
            entry("01wb", 0, audioChunkOffsets[audio], audioChunkSizes[audio]);
            ++audio;
        }
    }
    // Audio left over, such as a last incomplete second, goes behind the frames.
    for (; audio < audioChunks; ++audio)
        entry("01wb", 0, audioChunkOffsets[audio], audioChunkSizes[audio]);
    return index;
}

// Writes the index right behind the last chunk and returns the exact file length in end for
// FinishAviFile. With data from 2048 and one 144008-byte chunk, moviSize is 144012, its 4 extra
// bytes being the movi tag, and end is 146056 + 24 = 146080.
EngineResult DvClip::WriteAviIndex(DWORD& end)
{
    end = 0;
    moviSize = writePosition - dataStart + 4;
    const std::vector<BYTE> index = BuildAviIndex(frameCount, audioChunkCount);
    if (EngineResult written = clipFile.Write(index.data(), static_cast<DWORD>(index.size())); !written)
        return written;
    end = writePosition + static_cast<DWORD>(index.size());
    return {};
}

// Takes the newest frame off the data files and out of the index. Its record stays in the AVI,
// where no index entry points to it.
void DvClip::RemoveLastDataFileFrame()
{
    if (!separateActive || frameCount == 0)
        return;
    const DWORD chunk = g_dvEngine.geometry.frameSize + 8;
    // The current file may be empty just after a change of files; the newest frame then is the
    // last one of the file before.
    if (framesInDataFile == 0 && dataFileNumber != 0) {
        unlink(DataFilePath(dataFileNumber).c_str());
        --dataFileNumber;
        framesInDataFile = CountFramesInFile(DataFilePath(dataFileNumber));
    }
    if (framesInDataFile > 0)
        --framesInDataFile;
    if (truncate(DataFilePath(dataFileNumber).c_str(), static_cast<off_t>(framesInDataFile) * chunk) != 0)
        return;
    // Reached only once the file was cut, so index and data file keep the same frame count.
    frameOffsets.pop_back();
    frameCount = static_cast<LONG>(frameOffsets.size());
}

// Rebuilds an index for what a failed capture left on disk: it counts the complete chunks, gives
// up frames to make room, trims the data files, then writes the index behind the last chunk kept.
// On success end is the new file length, ready for FinishAviFile.
EngineResult DvClip::RecoverAviIndex(DWORD& end)
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    const LONG fps = g.framesPerSecond;
    const DWORD frameChunk = g.frameSize + 8;
    end = 0;
    // Without a cause this returns success, so the caller has to look at end or frameCount, both
    // 0, to see that nothing was saved.
    const auto nothingLeft = [this](EngineResult cause = {}) {
        frameCount = 0;
        return cause;
    };
    LONG frames = std::min<LONG>(frameCount, static_cast<LONG>(frameOffsets.size()));
    if (frames <= 1)
        return nothingLeft();

    // Only what reached the disk counts: the window of the failed write, and
    // anything behind it, never got there.
    const LONGLONG written = std::max<LONGLONG>(GetFileLength(clipPath), 0);
    // Drops frames from the end until the last one, header included, lies wholly within the file.
    LONG kept = frames;
    while (kept > 0 && frameOffsets[kept - 1] + LONGLONG(VideoChunkSizeOf(kept - 1)) + 8 > written)
        --kept;
    LONG audio = 0;
    while (audio < audioChunkCount && audioChunkOffsets[audio] + LONGLONG(audioChunkSizes[audio]) + 8 <= written)
        ++audio;

    DWORD onDiskInFile = 0;
    if (separateActive) {
        const LONGLONG length = GetFileLength(DataFilePath(dataFileNumber));
        onDiskInFile = static_cast<DWORD>(std::min<LONGLONG>(framesInDataFile, std::max<LONGLONG>(length, 0) / frameChunk));
        // Each data file before the current one is full, so the frames on disk are those files'
        // maximum plus what the current file holds.
        kept = static_cast<LONG>(std::min<LONGLONG>(kept, LONGLONG(dataFileNumber) * maxFramesPerDataFile + onDiskInFile));
        // The index grows the AVI; the room comes from the end of the data files.
        const LONGLONG indexSize = kIndexEntrySize * LONGLONG(frames + audioChunkCount);
        // Rounded up to whole frames: 10400 entries need 166400 bytes, which takes 2 PAL frames of
        // 144008.
        const LONG drop = static_cast<LONG>((indexSize + frameChunk - 1) / frameChunk);
        if (drop >= kept)
            return nothingLeft();
        kept -= drop;
    }

    // Whole audio seconds, and an index that fits: into the bytes already
    // written, or for a reference AVI below 2 GB.
    const LONGLONG limit = separateActive ? LONGLONG(0x7FFFFFFF) : std::min<LONGLONG>(written, 0x7FFFFFFF);
    LONGLONG position = 0;
    while (kept > 0) {
        // With audio, frames are cut to the seconds it covers: at 25 a second, 130 frames and 4
        // audio chunks keep 100 frames. If the index does not fit, --kept gives 99, which leaves 3
        // chunks and 75 frames, so a whole second goes at a time. Without audio, single frames go.
        audio = std::min(audio, kept / fps);
        if (audio > 0)
            kept = fps * audio;
        position = frameOffsets[kept - 1] + LONGLONG(VideoChunkSizeOf(kept - 1)) + 8;
        if (audio > 0)
            position = std::max(position, audioChunkOffsets[audio - 1] + LONGLONG(audioChunkSizes[audio - 1]) + 8);
        // The index needs 8 bytes for its header and 16 for each entry.
        if (position + 8 + kIndexEntrySize * LONGLONG(kept + audio) <= limit)
            break;
        --kept;
    }
    if (kept == 0)
        return nothingLeft();

    if (separateActive) {
        // Take the dropped frames off the data files, newest first.
        LONGLONG toDrop = LONGLONG(dataFileNumber) * maxFramesPerDataFile + onDiskInFile - kept;
        DWORD current = dataFileNumber;
        LONGLONG inCurrent = onDiskInFile;
        // Files made up wholly of dropped frames are deleted. With 10 frames in file 1 and 30 to
        // drop, file 1 goes and the other 20 come off the end of file 0.
        while (inCurrent < toDrop && current != 0) {
            unlink(DataFilePath(current).c_str());
            toDrop -= inCurrent;
            --current;
            inCurrent = maxFramesPerDataFile;
        }
        const LONGLONG keep = inCurrent - toDrop;
        if (keep > 0) {
            // A data file left longer than the index holds frames no index
            // names, and the room the index counts on stays taken.
            const std::string path = DataFilePath(current);
            if (truncate(path.c_str(), static_cast<off_t>(keep * frameChunk)) != 0)
                return nothingLeft({Win32ErrorFromErrno(errno), path, {}});
            framesInDataFile = static_cast<DWORD>(keep);
        } else {
            // Just as many frames to drop as the file holds. This cannot be file 0, since kept is
            // above 0 and its frames would lie there, so the number does not wrap.
            unlink(DataFilePath(current).c_str());
            --current;
            framesInDataFile = maxFramesPerDataFile;
        }
        dataFileNumber = current;
    }

    frameCount = kept;
    audioChunkCount = audio;
    // The lists must shrink before BuildAviIndex and PatchAviHeader use the clip again, and the
    // audio total is summed anew because the header's audio length comes from it.
    frameOffsets.resize(kept);
    audioChunkOffsets.resize(audio);
    audioChunkSizes.resize(audio);
    totalAudioBytes = 0;
    for (DWORD size : audioChunkSizes)
        totalAudioBytes += size;

    const DWORD at = static_cast<DWORD>(position);
    const std::vector<BYTE> index = BuildAviIndex(kept, audio);
    const int fd = open(clipPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nothingLeft({Win32ErrorFromErrno(errno), clipPath, {}});
    // Written at the end of the kept chunks, over any dropped ones. In a plain capture the loop
    // above made it fit inside the bytes already there, so a full disk has to supply no new room.
    const ssize_t put = pwrite(fd, index.data(), index.size(), at);
    const EngineResult indexed =
        put == static_cast<ssize_t>(index.size())
            ? EngineResult{}
            : EngineResult{put < 0 ? Win32ErrorFromErrno(errno) : ERROR_DISK_FULL, clipPath, {}};
    close(fd);
    if (!indexed)
        return nothingLeft(indexed);
    // Measured to the index rather than to writePosition, which still counts the dropped chunks.
    moviSize = at - dataStart + 4;
    end = at + static_cast<DWORD>(index.size());
    return {};
}
