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
constexpr DWORD kAvifWasCaptureFile = 0x10000;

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
        DWORD tag;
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

} // namespace

void DvClip::ShowUnusableFile() const { ShowFileMessage(owner, "このＡＶＩファイルは扱えません。", clipPath); }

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

BOOL DvClip::ParseAviFile()
{
    ClearIndex();
    if (!clipFile.Open(clipPath, CNoBufferingFile::modeRead)) {
        ShowLastError(owner);
        return FALSE;
    }
    // No partial index is kept.
    const auto fail = [this] {
        clipFile.Close();
        ClearIndex();
        ShowUnusableFile();
        return FALSE;
    };
    AviReader in(clipFile);
    const LONG frameSize = g_dvEngine.geometry.frameSize;

    // The header list.
    DWORD size;
    if (!in.Tag(MakeFourCC("RIFF")) || !in.Dword(size) || !in.Tag(MakeFourCC("AVI ")) || !in.Dword(size) ||
        !in.Dword(size))
        return fail();
    const LONGLONG hdrlEnd = LONGLONG(in.Position()) + size;
    BYTE avih[kAvihBodySize];
    if (!in.Tag(MakeFourCC("hdrl")) || !in.Tag(MakeFourCC("avih")) || !in.Dword(size) ||
        !in.Body(size, avih, sizeof avih, kAvihBodySize))
        return fail();
    wasCaptureFile = (GetDword(avih + 12) & kAvifWasCaptureFile) != 0;
    const DWORD streams = GetDword(avih + 24);
    headerHeight = static_cast<LONG>(GetDword(avih + 36));

    // The video stream.
    DWORD tag;
    BYTE strh[kStrhBodySize];
    if (!in.Dword(tag) || !in.Dword(size))
        return fail();
    const LONGLONG strlEnd = LONGLONG(in.Position()) + size;
    if (!in.Dword(tag) || !in.Tag(MakeFourCC("strh")) || !in.Dword(size) || !in.Body(size, strh, sizeof strh, 8))
        return fail();
    videoHandler = GetDword(strh + 4);
    videoCompression = 0;
    headerWidth = 0;
    if (in.Dword(tag) && tag == MakeFourCC("strf")) {
        BYTE bitmap[kBitmapHeaderSize];
        if (!in.Dword(size) || !in.Body(size, bitmap, sizeof bitmap, kBitmapHeaderSize))
            return fail();
        headerWidth = static_cast<LONG>(GetDword(bitmap + 4));
        videoCompression = GetDword(bitmap + 16);
    }

    // The audio stream.
    WaveFormat wave;
    if (streams == 2) {
        BYTE format[kWaveFormatSize];
        if (!in.SeekTo(strlEnd + 12) || !in.Tag(MakeFourCC("strh")) || !in.Dword(size) ||
            !in.Body(size, strh, sizeof strh, 36) || !in.Tag(MakeFourCC("strf")) || !in.Dword(size) ||
            !in.Body(size, format, sizeof format, kWaveFormatSize))
            return fail();
        totalAudioBytes = GetDword(strh + 32) * 4;
        wave = ReadWaveFormat(format);
    }

    // The movi list.
    LONGLONG position = hdrlEnd;
    LONGLONG moviBase = -1;
    DWORD moviSizeRead = 0;
    while (moviBase < 0) {
        if (!in.SeekTo(position) || !in.Dword(tag) || !in.Dword(size))
            return fail();
        DWORD type;
        if (tag == MakeFourCC("LIST") && in.Dword(type) && type == MakeFourCC("movi")) {
            moviBase = position + 8;
            moviSizeRead = size;
        }
        position += 8 + LONGLONG(size) + (size & 1);
    }
    moviSize = moviSizeRead;

    // The index.
    if (!in.SeekTo(moviBase + moviSizeRead) || !in.Dword(tag) || !in.Dword(size) || tag != MakeFourCC("idx1"))
        return fail();
    const DWORD entries = size / 16;
    LONGLONG base = -1;
    for (DWORD i = 0; i < entries; ++i) {
        BYTE e[16];
        if (!in.Bytes(e, sizeof e))
            return fail();
        const DWORD fourcc = GetDword(e);
        const DWORD offset = GetDword(e + 8);
        const DWORD chunk = GetDword(e + 12);
        if (base < 0)
            base = offset < moviBase ? moviBase : 0;
        const LONGLONG at = base + offset;
        if (at >= CNoBufferingFile::kSeekFailed)
            return fail();
        if (streams == 1 || StreamKind(fourcc) == 'd') {
            if (chunk == 0) {
                // Shows the frame before again.
                if (frameOffsets.empty())
                    return fail();
                frameOffsets.push_back(frameOffsets.back());
                referenceFlags.push_back(referenceFlags.back());
                repeatedFrames = TRUE;
                continue;
            }
            const bool reference = chunk <= kMaxReferenceRecord;
            if (!reference && chunk != static_cast<DWORD>(frameSize))
                return fail();
            referenceClip = referenceClip || reference;
            frameOffsets.push_back(static_cast<DWORD>(at));
            referenceFlags.push_back(reference ? 1 : 0);
        } else if (StreamKind(fourcc) == 'w') {
            audioChunkOffsets.push_back(static_cast<DWORD>(at));
            audioChunkSizes.push_back(chunk);
        }
    }
    frameCount = static_cast<LONG>(frameOffsets.size());
    if (frameCount == 0)
        return fail();
    audioChunkCount = static_cast<LONG>(std::min(audioChunkOffsets.size(), audioChunkSizes.size()));

    // Where reference frames lie.
    if (referenceClip) {
        BYTE head[12];
        const DWORD listStart = in.Position();
        if (in.Bytes(head, sizeof head) && GetDword(head) == MakeFourCC("JUNK") &&
            GetDword(head + 8) == MakeFourCC("REFI")) {
            sourceIndex.clear();
            LONG listIndex = 0;
            LONG frameCounter = 0;
            LONGLONG at = listStart;
            do {
                const DWORD chunkSize = GetDword(head + 4);
                if (!ReadReferenceList(listIndex, frameCounter, chunkSize))
                    return fail();
                at += 8 + LONGLONG(chunkSize);
            } while (in.SeekTo(at) && in.Bytes(head, sizeof head) && GetDword(head) == MakeFourCC("JUNK") &&
                     GetDword(head + 8) == MakeFourCC("REFI"));
            // Every frame must have come from a list.
            if (frameCounter != frameCount)
                return fail();
            sourcesOpen = TRUE;
        } else if (!OpenReferenceSources()) {
            return fail();
        }
    }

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
    return TRUE;
}
