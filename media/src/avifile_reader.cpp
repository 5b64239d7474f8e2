// Reading a type-2 DV AVI file into the clip's index. Every size and count
// in the file is checked against what the file and the engine can hold.
#include "media/dvclip.h"

#include "media/enginemessages.h"
#include "media/riff.h"

#include <algorithm>

namespace {

constexpr DWORD kAvihBodySize = 56;
constexpr DWORD kStrhBodySize = 56;
constexpr DWORD kBitmapHeaderSize = 40;
constexpr DWORD kWaveFormatSize = 16;

// Reads from the clip file with the checks every step needs.
class AviReader {
public:
    explicit AviReader(CNoBufferingFile& file) : file_(file) {}

    bool Bytes(void* buffer, DWORD count) { return file_.Read(buffer, count) == count; }
    bool Dword(DWORD& value)
    {
        BYTE b[4];
        if (!Bytes(b, 4))
            return false;
        value = GetDword(b);
        return true;
    }
    bool Tag(DWORD expected)
    {
        DWORD tag = 0;
        return Dword(tag) && tag == expected;
    }
    bool SeekTo(LONGLONG position)
    {
        return file_.Seek(position, 0) != CNoBufferingFile::kSeekFailed;
    }
    // Reads up to size bytes of a chunk body into buffer (room for room
    // bytes, zero-filled) and skips the rest; false when shorter than need.
    bool Body(DWORD size, BYTE* buffer, DWORD room, DWORD need)
    {
        if (size < need)
            return false;
        std::memset(buffer, 0, room);
        const DWORD take = size < room ? size : room;
        const LONGLONG end = LONGLONG(file_.GetPosition()) + size;
        return Bytes(buffer, take) && (take == size || SeekTo(end));
    }
    DWORD Position() const { return file_.GetPosition(); }

private:
    CNoBufferingFile& file_;
};

bool IsStandardRate(DWORD rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// What the header list says about the file's layout.
struct AviLayout {
    DWORD streams = 0;
    LONGLONG hdrlEnd = 0;
    WaveFormat wave;
};

// The header list: the main header, the video stream and (with two streams)
// the audio stream.
bool ReadHeaderList(AviReader& in, DvClip& clip, AviLayout& layout)
{
    DWORD size;
    if (!in.Tag(MakeFourCC("RIFF")) || !in.Dword(size) || !in.Tag(MakeFourCC("AVI ")) || !in.Dword(size) ||
        !in.Dword(size))
        return false;
    layout.hdrlEnd = LONGLONG(in.Position()) + size;
    BYTE avih[kAvihBodySize];
    if (!in.Tag(MakeFourCC("hdrl")) || !in.Tag(MakeFourCC("avih")) || !in.Dword(size) ||
        !in.Body(size, avih, sizeof avih, kAvihBodySize))
        return false;
    clip.wasCaptureFile = (GetDword(avih + 12) & kAvifWasCaptureFile) != 0;
    layout.streams = GetDword(avih + 24);
    clip.headerHeight = static_cast<LONG>(GetDword(avih + 36));

    // The video stream.
    DWORD tag;
    BYTE strh[kStrhBodySize];
    if (!in.Dword(tag) || !in.Dword(size))
        return false;
    const LONGLONG strlEnd = LONGLONG(in.Position()) + size;
    if (!in.Dword(tag) || !in.Tag(MakeFourCC("strh")) || !in.Dword(size) || !in.Body(size, strh, sizeof strh, 8))
        return false;
    clip.videoHandler = GetDword(strh + 4);
    clip.videoCompression = 0;
    clip.headerWidth = 0;
    if (in.Dword(tag) && tag == MakeFourCC("strf")) {
        BYTE bitmap[kBitmapHeaderSize];
        if (!in.Dword(size) || !in.Body(size, bitmap, sizeof bitmap, kBitmapHeaderSize))
            return false;
        clip.headerWidth = static_cast<LONG>(GetDword(bitmap + 4));
        clip.videoCompression = GetDword(bitmap + 16);
    }

    // The audio stream.
    if (layout.streams == 2) {
        BYTE format[kWaveFormatSize];
        if (!in.SeekTo(strlEnd + 12) || !in.Tag(MakeFourCC("strh")) || !in.Dword(size) ||
            !in.Body(size, strh, sizeof strh, 36) || !in.Tag(MakeFourCC("strf")) || !in.Dword(size) ||
            !in.Body(size, format, sizeof format, kWaveFormatSize))
            return false;
        clip.totalAudioBytes = GetDword(strh + 32) * 4;
        layout.wave = ReadWaveFormat(format);
    }
    return true;
}

// The movi list after the header list: where its data begins; its size
// into the clip.
bool FindMoviList(AviReader& in, DvClip& clip, LONGLONG hdrlEnd, LONGLONG& moviBase)
{
    LONGLONG position = hdrlEnd;
    moviBase = -1;
    DWORD moviSizeRead = 0;
    while (moviBase < 0) {
        DWORD tag, size, type;
        if (!in.SeekTo(position) || !in.Dword(tag) || !in.Dword(size))
            return false;
        if (tag == MakeFourCC("LIST") && in.Dword(type) && type == MakeFourCC("movi")) {
            moviBase = position + 8;
            moviSizeRead = size;
        }
        position += 8 + LONGLONG(size) + (size & 1);
    }
    clip.moviSize = moviSizeRead;
    return true;
}

// The idx1 index after the movi list: the frames (a repeat of the frame
// before, a reference record or a whole frame) and the audio chunks.
bool ReadIndex(AviReader& in, DvClip& clip, LONGLONG moviBase, DWORD streams)
{
    const LONG frameSize = g_dvEngine.geometry.frameSize;
    DWORD tag, size;
    if (!in.SeekTo(moviBase + clip.moviSize) || !in.Dword(tag) || !in.Dword(size) || tag != MakeFourCC("idx1"))
        return false;
    const DWORD entries = size / 16;
    LONGLONG base = -1;
    for (DWORD i = 0; i < entries; ++i) {
        BYTE e[16];
        if (!in.Bytes(e, sizeof e))
            return false;
        const DWORD fourcc = GetDword(e);
        const DWORD offset = GetDword(e + 8);
        const DWORD chunk = GetDword(e + 12);
        if (base < 0)
            base = offset < moviBase ? moviBase : 0;
        const LONGLONG at = base + offset;
        if (at >= CNoBufferingFile::kSeekFailed)
            return false;
        if (streams == 1 || StreamKind(fourcc) == 'd') {
            if (chunk == 0) {
                // Shows the frame before again.
                if (clip.frameOffsets.empty())
                    return false;
                clip.frameOffsets.push_back(clip.frameOffsets.back());
                clip.referenceFlags.push_back(clip.referenceFlags.back());
                clip.repeatedFrames = TRUE;
                continue;
            }
            const bool reference = chunk <= kMaxReferenceRecord;
            if (!reference && chunk != static_cast<DWORD>(frameSize))
                return false;
            clip.referenceClip = clip.referenceClip || reference;
            clip.frameOffsets.push_back(static_cast<DWORD>(at));
            clip.referenceFlags.push_back(reference ? 1 : 0);
        } else if (StreamKind(fourcc) == 'w') {
            clip.audioChunkOffsets.push_back(static_cast<DWORD>(at));
            clip.audioChunkSizes.push_back(chunk);
        }
    }
    clip.frameCount = static_cast<LONG>(clip.frameOffsets.size());
    clip.audioChunkCount = static_cast<LONG>(std::min(clip.audioChunkOffsets.size(), clip.audioChunkSizes.size()));
    return clip.frameCount != 0;
}

// Where a reference clip's frames lie: the reference lists that follow the
// index, else the records of the frames themselves.
EngineResult ReadReferences(AviReader& in, DvClip& clip)
{
    BYTE head[12];
    const DWORD listStart = in.Position();
    const auto isList = [&] {
        return in.Bytes(head, sizeof head) && GetDword(head) == MakeFourCC("JUNK") &&
               GetDword(head + 8) == MakeFourCC("REFI");
    };
    if (!isList())
        return clip.OpenReferenceSources();
    clip.sourceIndex.clear();
    LONG listIndex = 0;
    LONG frameCounter = 0;
    LONGLONG at = listStart;
    do {
        const DWORD chunkSize = GetDword(head + 4);
        if (EngineResult read = clip.ReadReferenceList(listIndex, frameCounter, chunkSize); !read)
            return read;
        at += 8 + LONGLONG(chunkSize);
    } while (in.SeekTo(at) && isList());
    // Every frame must have come from a list.
    if (frameCounter != clip.frameCount)
        return UnusableFile(clip.clipPath, kTextUnusableAvi);
    clip.sourcesOpen = TRUE;
    return {};
}

} // namespace

void DvClip::ClearIndex()
{
    CloseReferenceSources();
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
    frameCount = 0;
    audioChunkCount = 0;
    referenceClip = FALSE;
    repeatedFrames = FALSE;
    hasAudio = FALSE;
}

EngineResult DvClip::ParseAviFile()
{
    ClearIndex();
    if (!clipFile.Open(clipPath, CNoBufferingFile::modeRead)) {
        const EngineResult cause = LastErrorResult(clipPath);
        ReportFailure(owner, cause);
        return cause;
    }
    AviReader in(clipFile);
    AviLayout layout;
    LONGLONG moviBase = 0;
    EngineResult references;
    if (!ReadHeaderList(in, *this, layout) || !FindMoviList(in, *this, layout.hdrlEnd, moviBase) ||
        !ReadIndex(in, *this, moviBase, layout.streams) || (referenceClip && !(references = ReadReferences(in, *this)))) {
        // No partial index is kept.
        (void)clipFile.Close(); // read only
        ClearIndex();
        const EngineResult unusable = UnusableFile(clipPath, kTextUnusableAvi);
        ReportFileFailure(owner, unusable);
        // A source the clip's frames lie in, reported already, is the cause.
        return references ? unusable : references;
    }
    const DWORD streams = layout.streams;
    const WaveFormat& wave = layout.wave;
    if (streams == 2) {
        workingAudioRate = sourceAudioRate = static_cast<WORD>(wave.samplesPerSec);
        channels = wave.channels;
        // Stereo 16-bit PCM at a DV rate is the only audio a clip carries.
        hasAudio = IsPcm16(wave) && wave.channels == 2 && IsStandardRate(wave.samplesPerSec);
        audioRefillSize = hasAudio ? channels * NominalRate(static_cast<LONG>(wave.samplesPerSec)) * 2u : 0;
    } else {
        workingAudioRate = sourceAudioRate = 0;
        channels = 0;
        audioRefillSize = 0;
        totalAudioBytes = 0;
    }
    if (currentFrame >= frameCount - 1)
        currentFrame = 0;
    return {};
}
