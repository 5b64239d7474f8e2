/*
 * Moves a tape's entries between memory and an archive, each row owning its CIndexData. Read
 * empties the list, runs Load and then decides by its result whether the entries read so far stay.
 * An early end leaves a usable part of the list and marks the path, and Write consults that mark
 * before it touches the disk.
 */
#include "suite/tapeindex.h"

#include "media/devicelink.h"
#include "platform/archivestream.h"
#include "suite/thumbcodec.h"

#include <cstdio>
#include <new>
#include <unordered_set>

namespace tapeindex {

namespace {

// Only the low 16 bits count, and a value other than 1 is taken as 0, so the result can be
// compared with the file's word directly.
LONG BoardStandard() { return static_cast<std::int16_t>(EngineGetAdjustment(kAdjustVideoStandard)) == 1 ? 1 : 0; }

} // namespace

std::unique_ptr<CIndexData> NewIndexData(const char* codecLibrary)
{
    if (codecLibrary)
        BindStillCodec(codecLibrary);
    return std::make_unique<CIndexData>();
}

void CopyIndexData(const CIndexData& from, CIndexData& to)
{
    to.m_in = from.m_in;
    to.m_out = from.m_out;
    to.m_recordingTime = from.m_recordingTime;
    to.m_navigatorMode = from.m_navigatorMode;
    to.m_thumbnail.m_bytes = from.m_thumbnail.m_bytes;
    to.m_comment = from.m_comment;
    to.m_dropFrame = from.m_dropFrame;
}

void TapeIndex::Clear()
{
    entries_.clear();
    undo_.clear();
    version_ = kFileVersion;
    standard_ = -1;
}

void TapeIndex::Store(CArchive& ar)
{
    // The board decides the standard written, not the word last read; a new list's -1 is replaced
    // here.
    standard_ = BoardStandard();
    ar << version_ << standard_;
    ar.WriteCount(static_cast<DWORD>(entries_.size()));
    for (const IndexEntry& entry : entries_)
        ar.WriteObject(entry.data.get());
}

ReadResult TapeIndex::Load(CArchive& ar)
{
    ar >> version_;
    if (header_ == HeaderWords::checked && version_ > kFileVersion)
        return ReadResult::wrongVersion;
    ar >> standard_;
    if (header_ == HeaderWords::checked && standard_ != BoardStandard())
        return ReadResult::wrongFormat;
    const DWORD count = ar.ReadCount();
    // Holds the pointers already owned by entries_. The archive hands back the same pointer for a
    // repeated reference, which the failed insert reveals.
    std::unordered_set<const CIndexData*> read;
    for (DWORD i = 0; i < count; ++i) {
        try {
            if (codecLibrary_)
                bind_(codecLibrary_);
            CIndexData* data = nullptr;
            ar >> data;
            // Only an entry the archive has just made is new: a null one or
            // one read before is a damaged list, and a second owner would
            // delete it twice.
            if (!data || !read.insert(data).second)
                return ReadResult::wrongFormat;
            entries_.push_back({std::unique_ptr<CIndexData>(data), {}});
        } catch (const CFileException&) {
            // The binding comes before the entry's object is read, so the archive stops at an
            // entry boundary and the rows already pushed are whole.
            return ReadResult::codecMissing;
        } catch (const std::bad_alloc&) {
            return ReadResult::outOfMemory;
        }
    }
    return ReadResult::ok;
}

ReadResult TapeIndex::Read(const std::string& path)
{
    Clear();
    incompletePath_.clear();
    FileArchiveStream file;
    if (!file.Open(path, FileArchiveStream::OpenMode::read))
        return ReadResult::cannotOpen;
    ReadResult result;
    try {
        CArchive ar(file, CArchive::load);
        result = Load(ar);
    } catch (const CArchiveException&) {
        Clear();
        return ReadResult::malformed;
    }
    // Load returns a refusal with earlier rows still in entries_; they are dropped here, while
    // codecMissing and outOfMemory keep theirs.
    if (result == ReadResult::wrongVersion || result == ReadResult::wrongFormat)
        Clear();
    if (result == ReadResult::codecMissing || result == ReadResult::outOfMemory)
        incompletePath_ = path;
    return result;
}

bool TapeIndex::Write(const std::string& path)
{
    // Compared as plain text, so it holds for the same spelling of the path that Read was given.
    if (!incompletePath_.empty() && path == incompletePath_)
        return false;
    // Written beside the file first, so that a failed save leaves the old
    // list as it was.
    const std::string temporary = path + ".saving";
    try {
        FileArchiveStream file;
        if (!file.Open(temporary, FileArchiveStream::OpenMode::create))
            return false;
        CArchive ar(file, CArchive::store);
        Store(ar);
        // Closed inside the try, archive before file, so that a CArchiveException raised on
        // closing also removes the temporary and leaves the old list in place.
        ar.Close();
        file.Close();
    } catch (const CArchiveException&) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace tapeindex
