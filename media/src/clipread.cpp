// Opening a clip (a DV AVI, plain or reference, or a one-frame still) and
// reading its frames with their audio adapted to the job.
#include "media/avithread.h"

#include "media/dvaudio.h"
#include "media/enginemessages.h"
#include "media/packedit.h"
#include "media/riff.h"
#include "media/tempfile.h"

#include <cstdio>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace {

// The last frame read from a still or served for a repeated frame, keyed by
// file and chunk offset so that no object ever gets another file's frame.
struct FrameCache {
    // Held for a whole lookup or replacement, because the cache is shared by every CAVIThread
    // object and a job may read frames on its own thread.
    std::mutex lock;
    std::vector<BYTE> frame;
    std::string path;
    // Stills are kept under offset 0, so this starting value cannot pass for a still's entry.
    DWORD offset = 0xFFFFFFFFu;
};

FrameCache& Cache()
{
    static FrameCache cache;
    return cache;
}

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    // The length test comes first so that the pointer below stays inside the string: "a.AVI" with
    // the tail "avi" compares from index 2, while "vi" is refused outright.
    const std::size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool IsDvFourCC(DWORD c)
{
    return c == MakeFourCC("TDVC") || c == MakeFourCC("DVSD") || c == MakeFourCC("tdvc") || c == MakeFourCC("dvsd");
}

} // namespace

// The answer decides whether DropStillFile deletes a file, so a name needs at least five
// characters: "a.tmp" passes, a bare ".tmp" does not.
BOOL CAVIThread::IsTmpFileName(const std::string& name) { return name.size() > 4 && EndsWithNoCase(name, "tmp"); }

// Closes whatever was open, resets the per-clip state, then checks the new name. An empty path is
// therefore a plain close and succeeds. A missing file is returned without a message, while a
// wrong extension or an unusable format is reported to the owner here as well as returned.
EngineResult CAVIThread::Open(const std::string& path, BOOL measure)
{
    // A capture or copy finished its files before: here they are only let go.
    // A name refused below lets the clip before go too, as any failed open
    // does, so that nothing plays or answers for a clip no longer named.
    (void)clipFile.Close();
    (void)waveFile.Close();
    waveOpen = FALSE;
    dataFile.CloseAndRelease(TRUE);
    CloseReferenceSources();
    clipPath = path;
    currentFrame = 0;
    frameCount = 0;
    still = FALSE;
    repeatedFrames = FALSE;
    ResetAudioReadPositions();
    if (path.empty())
        return {};
    if (path.size() < 5 || !EndsWithNoCase(path, "avi")) {
        const EngineResult cause = UnusableFile(path, kTextNotAvi);
        ReportFileFailure(owner, cause);
        return cause;
    }
    // A missing file is the caller's to tell: a project load words it its own way.
    if (!FileExists(path))
        return EngineResult{ERROR_FILE_NOT_FOUND, path, {}};

    EngineResult cause = ParseAviFile();
    if (cause) {
        const DvFrameGeometry& g = g_dvEngine.geometry;
        // A readable AVI is not enough: its height must match the engine's current geometry, and
        // one of the two codec fields must hold a DV code.
        if (headerHeight == g.lines && (IsDvFourCC(videoHandler) || IsDvFourCC(videoCompression))) {
            // The header's width tells the aspect: 1024 for PAL or 856 otherwise means wide, and
            // any other width counts as normal.
            wide = headerWidth == (g.pal ? 1024 : 856) ? 1 : 0;
            measuredAudio = FALSE;
            if (measure && !g.pal && hasAudio)
                MeasureAudioRate();
            return cause;
        }
        cause = UnusableFile(path, kTextUnusableAvi);
        ReportFileFailure(owner, cause);
    }
    (void)clipFile.Close(); // read only
    CloseReferenceSources();
    return cause;
}

namespace {
// The part of opening a still that both kinds share.
void DropStillFile(CNoBufferingFile& clipFile, BOOL still, const std::string& name)
{
    (void)clipFile.Close(); // read only
    // Runs after the close and only for a still, so a temporary picture goes once the next still
    // replaces it. A file handed to OpenStillFile under a tmp name is removed in the same way.
    if (still && CAVIThread::IsTmpFileName(name) && FileExists(name))
        unlink(name.c_str());
}
} // namespace

void CAVIThread::ResetForStill()
{
    // Must come first: it needs the previous clip's still flag and stillFile, which this function
    // and its callers then overwrite.
    DropStillFile(clipFile, still, stillFile);
    (void)waveFile.Close(); // read only
    waveOpen = FALSE;
    dataFile.CloseAndRelease(TRUE);
    CloseReferenceSources();
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
    workingAudioRate = sourceAudioRate = 48000;
    currentFrame = 0;
    // Every frame number shows the still.
    frameCount = 0x3FFFFFFF;
    audioChunkCount = 0;
    hasAudio = FALSE;
    wasCaptureFile = TRUE;
    still = TRUE;
}

// Writes the frame to a temporary file and opens that for reading, so that stills from memory and
// from disk share ReadStillFrame. clipPath keeps the caller's name, while stillFile names the file
// actually read.
EngineResult CAVIThread::OpenStillFromMemory(const std::string& path, const BYTE* frame, DWORD bytes)
{
    ResetForStill();

    std::string name;
    if (EngineResult made = MakeTempFileName(name, 1); !made)
        return made;
    clipPath = path;
    // Set before the file is written, so that after a failed write the next ResetForStill still
    // knows which temporary file to remove.
    stillFile = name;
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) {
        SetLastErrorFromErrno();
        return LastErrorResult(name);
    }
    const bool written = std::fwrite(frame, 1, bytes, out) == bytes;
    // fclose is called first in the test: it must run even after a short write, and buffered data
    // may fail to reach the disk only at that point.
    if (std::fclose(out) != 0 || !written) {
        SetLastErrorFromErrno();
        return LastErrorResult(name);
    }
    if (EngineResult opened = clipFile.Open(name, CNoBufferingFile::modeRead); !opened)
        return opened;
    wide = IsFrameWide(frame) ? 1 : 0;
    return {};
}

EngineResult CAVIThread::OpenStillFile(const std::string& path, const std::string& file)
{
    ResetForStill();
    clipPath = path;
    stillFile = file;
    if (EngineResult opened = clipFile.Open(file, CNoBufferingFile::modeRead); !opened)
        return opened;
    BYTE pack[5] = {};
    // A pack that cannot be reached or read makes the picture normal width; it does not fail the
    // open.
    wide = clipFile.Seek(VauxControlOffset(0), 0) != CNoBufferingFile::kSeekFailed && clipFile.Read(pack, 5) == 5 &&
                   IsWideControlPack(pack)
               ? 1
               : 0;
    return {};
}

EngineResult CAVIThread::ReadStillFrame(BYTE* buffer)
{
    const DWORD frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    FrameCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.path != stillFile || cache.offset != 0) {
        cache.frame.assign(frameSize, 0);
        // The key is cleared before the read, so a failed read cannot leave a partial frame that a
        // later call takes for a hit.
        cache.path.clear();
        if (clipFile.Seek(0, 0) == CNoBufferingFile::kSeekFailed)
            return LastErrorResult(clipFile.GetFileName());
        if (EngineResult read = clipFile.ReadExactly(cache.frame.data(), frameSize); !read)
            return read;
        cache.path = stillFile;
        cache.offset = 0;
    }
    std::copy(cache.frame.begin(), cache.frame.end(), buffer);
    return {};
}

EngineResult CAVIThread::ReadFrameStart(LONG n, BYTE* buffer, DWORD length)
{
    // A still ignores n and length and copies a whole frame, so the buffer needs room for
    // frameSize bytes.
    return still ? ReadStillFrame(buffer) : ReadFramePart(n, 0, length, buffer);
}

EngineResult CAVIThread::ReadFrame(LONG n, BYTE* buffer)
{
    const DWORD frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    FrameCache& cache = Cache();
    if (still)
        return ReadStillFrame(buffer);
    if (n < 0 || n >= frameCount)
        return {ERROR_INVALID_PARAMETER, clipPath, {}};

    bool served = false;
    // Frame numbers that share one chunk are served from memory: if frames 10 and 11 both have
    // offset 5000, the second needs no read. The size test rejects an entry made under another
    // geometry.
    if (repeatedFrames) {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (cache.path == clipPath && cache.offset == frameOffsets[n] && cache.frame.size() == frameSize) {
            std::copy(cache.frame.begin(), cache.frame.end(), buffer);
            served = true;
        }
    }
    if (!served) {
        if (EngineResult read = ReadRawFrame(n, buffer); !read)
            return read;
        if (repeatedFrames) {
            std::lock_guard<std::mutex> hold(cache.lock);
            // Stored before any audio work below, so the cache holds the frame as read and each
            // repeat gets its own audio.
            cache.frame.assign(buffer, buffer + frameSize);
            cache.path = clipPath;
            cache.offset = frameOffsets[n];
        }
    }

    if (hasAudio) {
        // Output at normal speed (and every frame under forced re-pack)
        // carries the clip's own PCM audio at the working rate; other
        // reads keep the frame's audio.
        if (jobState == kStatePlaying || (jobState == kStateScrubbing && shuttleSpeed == 3) ||
            g_dvEngine.forcedRepack) {
            // The picture decides whether the frame is read.
            LONG samples = 0;
            HeardAsSilence(ReadFrameAudio(n, SamplesInFrame(n), frameSamples, samples));
            PackFrameAudio(n, buffer, TRUE, samples, workingAudioRate);
        } else {
            PackFrameAudio(n, buffer, FALSE, 0, workingAudioRate);
        }
        // Mute wins over the level, and a level of 100 leaves the samples untouched.
        if (mute)
            ScaleFrameAudio(buffer, 0, OutputAudioRate());
        else if (levelPercent != 100)
            ScaleFrameAudio(buffer, levelPercent, OutputAudioRate());
    } else {
        WriteSilentAudio(n, buffer, workingAudioRate, !GetEngineSettings().thirtyTwoAs16);
    }
    // Applies to any read that is not normal-speed play, which here includes scrubbing at
    // shuttleSpeed 3.
    if (g_dvEngine.pauseFieldMode != 0 && jobState != kStatePlaying &&
        !(jobState == kStateScrubbing && shuttleSpeed == 3))
        ApplyPauseFieldMode(buffer);
    return {};
}

// Finds video frame n through the idx1 index and reads the reference record stored as its chunk.
// Returns the record's frame number and sets pathOut, or returns -1 with pathOut unchanged.
LONG CAVIThread::GetFrameReference(LONG n, std::string& pathOut)
{
    if (!clipFile.IsOpen() || n < 0)
        return -1;
    const auto readAt = [this](LONGLONG at, BYTE* out, DWORD bytes) {
        return at < CNoBufferingFile::kSeekFailed && clipFile.Seek(at, 0) != CNoBufferingFile::kSeekFailed &&
               clipFile.Read(out, bytes) == bytes;
    };
    // The top-level chunks inside RIFF, up to the index.
    BYTE head[12];
    // The first chunk follows the 12-byte RIFF header: tag, size and form type.
    LONGLONG at = 12;
    LONGLONG moviBase = -1;
    for (;;) {
        if (!readAt(at, head, sizeof head))
            return -1;
        const DWORD tag = GetDword(head);
        const DWORD size = GetDword(head + 4);
        if (tag == MakeFourCC("idx1"))
            break;
        if (tag == MakeFourCC("LIST") && GetDword(head + 8) == MakeFourCC("movi"))
            moviBase = at + 8;
        // RIFF pads chunks to an even length: a size of 7 advances by 8 + 7 + 1 = 16. The 64-bit
        // sum keeps a large size from wrapping.
        at += 8 + LONGLONG(size) + (size & 1);
    }
    const DWORD entries = GetDword(head + 4) / 16;
    LONGLONG base = -1;
    LONG video = -1;
    for (DWORD i = 0; i < entries; ++i) {
        BYTE e[16];
        if (!readAt(at + 8 + 16 * LONGLONG(i), e, sizeof e))
            return -1;
        const DWORD offset = GetDword(e + 8);
        // Index offsets count either from the "movi" tag or from the start of the file, and the
        // first entry decides for all. With moviBase 2000, a first offset of 4 is relative,
        // whereas 2004 is absolute and gives base 0.
        if (base < 0)
            base = moviBase >= 0 && offset < moviBase ? moviBase : 0;
        if (StreamKind(GetDword(e)) != 'd' || ++video != n)
            continue;
        if (GetDword(e + 12) > kMaxReferenceRecord)
            return -1;
        BYTE record[kMaxReferenceRecord];
        const LONGLONG chunk = base + offset;
        // Reading the size field leaves the file position at the chunk's data, which the Read
        // below relies on.
        if (!readAt(chunk + 4, head, 4))
            return -1;
        const DWORD size = GetDword(head);
        if (size <= 16 || size > kMaxReferenceRecord || clipFile.Read(record, size) != size ||
            GetDword(record) != MakeFourCC("REF "))
            return -1;
        // The path must end in a zero byte inside the record, so a record without one is refused
        // and nothing beyond it is read.
        const void* end = std::memchr(record + 16, 0, size - 16);
        if (!end)
            return -1;
        pathOut.assign(reinterpret_cast<const char*>(record + 16), static_cast<const BYTE*>(end) - (record + 16));
        return static_cast<LONG>(GetDword(record + 8));
    }
    return -1;
}
