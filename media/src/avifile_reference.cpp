// The sources behind a reference AVI: the numbered raw data files of a
// separate capture (each frame's reference record names its file) or the
// files of the reference lists a copy job writes; and reading frames from
// wherever they lie.
#include "media/dvclip.h"

#include "media/enginemessages.h"
#include "media/riff.h"

namespace {

constexpr WORD kNoSource = 0xFFFF;
constexpr DWORD kRecordHeader = 16;
// A clip references at most as many files as a capture makes data files.
constexpr std::size_t kMaxSources = kMaxDataFiles;

// The path in a record's or list's name field; false without its terminator.
bool NameField(const BYTE* field, DWORD size, std::string& path)
{
    const void* end = std::memchr(field, 0, size);
    if (!end)
        return false;
    path.assign(reinterpret_cast<const char*>(field), static_cast<const BYTE*>(end) - field);
    return !path.empty();
}

// A numbered data file rather than an AVI.
bool IsDataFileName(const std::string& path)
{
    return path.size() > 4 && path[path.size() - 3] != 'a' && path[path.size() - 3] != 'A';
}

} // namespace

std::vector<std::string> ReferencedFiles(const std::string& aviPath)
{
    DvClip clip;
    clip.clipPath = aviPath;
    std::vector<std::string> files;
    if (!clip.ParseAviFile())
        return files;
    for (const auto& source : clip.sources)
        files.push_back(source->GetFileName());
    return files;
}

CNoBufferingFile* DvClip::GetFrameSource(LONG n)
{
    if (!sourcesOpen || n < 0 || static_cast<std::size_t>(n) >= sourceIndex.size())
        return nullptr;
    const WORD index = sourceIndex[n];
    return index < sources.size() ? sources[index].get() : nullptr;
}

LONG DvClip::FindReferenceSource(const std::string& path) const
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i]->GetFileName() == path)
            return static_cast<LONG>(i);
    return -1;
}

void DvClip::ResolveReferencePath(std::string& path) const
{
    // A reference AVI moved with the files it points into (a capture's data
    // files, a copy's sources): they lie beside it.
    if (FileExists(path))
        return;
    const std::size_t name = path.find_last_of("/\\");
    const std::size_t folder = clipPath.find_last_of('/');
    path = (folder == std::string::npos ? std::string() : clipPath.substr(0, folder + 1)) +
           (name == std::string::npos ? path : path.substr(name + 1));
}

DWORD DvClip::CountFramesInFile(const std::string& path) const
{
    const LONGLONG length = GetFileLength(path);
    return length < 0 ? 0 : static_cast<DWORD>(length / (g_dvEngine.geometry.frameSize + 8));
}

void DvClip::CloseReferenceSources()
{
    sources.clear();
    referenceFlags.clear();
    sourceIndex.clear();
    sourcesOpen = FALSE;
}

EngineResult DvClip::OpenReferenceSource(CNoBufferingFile& file, const std::string& path) const
{
    EngineResult opened = sources.size() >= kMaxSources ? EngineResult{ERROR_TOO_MANY_OPEN_FILES, path, {}}
                                                        : file.Open(path, CNoBufferingFile::modeRead);
    if (!opened) {
        opened.text = kTextNoReferenceSource;
        ReportFileFailure(owner, opened);
    }
    return opened;
}

EngineResult DvClip::OpenReferenceSources()
{
    const DWORD frameChunk = g_dvEngine.geometry.frameSize + 8;
    const EngineResult unusable = UnusableFile(clipPath, kTextUnusableAvi);
    sourceIndex.assign(frameCount, kNoSource);
    BYTE record[kMaxReferenceRecord];
    for (LONG n = 0; n < frameCount; ++n) {
        if (!referenceFlags[n] || sourceIndex[n] != kNoSource)
            continue;
        DWORD size = 0;
        std::string path;
        if (clipFile.Seek(LONGLONG(frameOffsets[n]) + 4, 0) == CNoBufferingFile::kSeekFailed ||
            clipFile.Read(record, 4) != 4)
            return unusable;
        size = GetDword(record);
        if (size <= kRecordHeader || size > kMaxReferenceRecord || clipFile.Read(record, size) != size ||
            GetDword(record) != MakeFourCC("REF ") || !NameField(record + kRecordHeader, size - kRecordHeader, path))
            return unusable;
        ResolveReferencePath(path);
        LONG source = FindReferenceSource(path);
        const bool opened = source < 0;
        if (opened) {
            auto file = std::make_unique<CNoBufferingFile>();
            if (EngineResult found = OpenReferenceSource(*file, path); !found)
                return found;
            sources.push_back(std::move(file));
            source = static_cast<LONG>(sources.size() - 1);
        }
        sourceIndex[n] = static_cast<WORD>(source);
        frameOffsets[n] = GetDword(record + 4);

        // A capture's data file holds its frames back to back: the records
        // of the frames that follow need not be read.
        if (opened && wasCaptureFile && frameOffsets[n] == 0 && IsDataFileName(path)) {
            const DWORD inFile = CountFramesInFile(path);
            for (DWORD k = 1; k < inFile && n + 1 < frameCount; ++k) {
                ++n;
                sourceIndex[n] = static_cast<WORD>(source);
                frameOffsets[n] = frameOffsets[n - 1] + frameChunk;
            }
        }
    }
    sourcesOpen = TRUE;
    return {};
}

EngineResult DvClip::ReadReferenceList(LONG& listIndex, LONG& frameCounter, DWORD chunkSize)
{
    const EngineResult unusable = UnusableFile(clipPath, kTextUnusableAvi);
    BYTE field[kMaxReferenceRecord];
    BYTE word[4];
    std::string path;
    if (clipFile.Read(word, 4) != 4)
        return unusable;
    const DWORD nameSize = GetDword(word);
    if (nameSize == 0 || nameSize > sizeof field || chunkSize < 12 || nameSize > chunkSize - 12 ||
        clipFile.Read(field, nameSize) != nameSize || !NameField(field, nameSize, path) ||
        clipFile.Read(word, 4) != 4)
        return unusable;
    const DWORD count = GetDword(word);
    if (count > (chunkSize - 12 - nameSize) / 4 || count > static_cast<DWORD>(frameCount - frameCounter))
        return unusable;

    ResolveReferencePath(path);
    auto file = std::make_unique<CNoBufferingFile>();
    if (EngineResult opened = OpenReferenceSource(*file, path); !opened)
        return opened;
    sources.push_back(std::move(file));
    for (DWORD i = 0; i < count; ++i) {
        if (clipFile.Read(word, 4) != 4)
            return unusable;
        sourceIndex.push_back(static_cast<WORD>(listIndex));
        frameOffsets[frameCounter++] = GetDword(word);
    }
    ++listIndex;
    const bool consistent = sourceIndex.size() == static_cast<std::size_t>(frameCounter) &&
                            sources.size() == static_cast<std::size_t>(listIndex);
    return consistent ? EngineResult{} : unusable;
}

EngineResult DvClip::ReadFramePart(LONG n, DWORD offset, DWORD length, BYTE* buffer)
{
    const DWORD frameSize = g_dvEngine.geometry.frameSize;
    // A still counts every frame number as its one frame but indexes none.
    if (n < 0 || n >= frameCount || static_cast<std::size_t>(n) >= frameOffsets.size() || offset > frameSize ||
        length > frameSize - offset)
        return {ERROR_INVALID_PARAMETER, clipPath, {}};
    CNoBufferingFile* source = GetFrameSource(n);
    // A reference clip's offsets point into its sources: without the frame's
    // source open, nothing in the clip file is that frame.
    if (!source && referenceClip &&
        (!sourcesOpen || static_cast<std::size_t>(n) >= sourceIndex.size() || sourceIndex[n] != kNoSource))
        return {ERROR_FILE_NOT_FOUND, clipPath, kTextNoReferenceSource};
    CNoBufferingFile& file = source ? *source : clipFile;
    const std::string& path = file.GetFileName();
    BYTE header[8];
    if (file.Seek(frameOffsets[n], 0) == CNoBufferingFile::kSeekFailed)
        return LastErrorResult(path);
    if (EngineResult read = file.ReadExactly(header, 8); !read)
        return read;
    // Only a whole frame chunk is a frame, wherever it lies.
    if (StreamKind(GetDword(header)) != 'd' || GetDword(header + 4) != frameSize)
        return UnusableFile(path, kTextUnusableAvi);
    if (offset != 0 && file.Seek(offset, 1) == CNoBufferingFile::kSeekFailed)
        return LastErrorResult(path);
    return file.ReadExactly(buffer, length);
}

EngineResult DvClip::ReadRawFrame(LONG n, BYTE* buffer)
{
    return ReadFramePart(n, 0, g_dvEngine.geometry.frameSize, buffer);
}
