/*
 * Reads two binary clip list formats into paths with in and out points. Both parsers draw on a
 * reader that checks the bytes left before each step, and give up the whole list at the first
 * failure, so a caller gets a complete list or none. A smart play list holds one section of
 * records without a start field and three with it; a play list is one plain run of records.
 */
#include "koedit/listimport.h"

#include "platform/fs.h"

#include <strings.h>

namespace koedit {

namespace {

// Reads the little-endian fields of a list; once a read runs past the end
// every later read fails too.
class ListReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit ListReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}

    bool Dword(DWORD& v)
    {
        if (!Have(4))
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<DWORD>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool Skip(std::size_t n)
    {
        if (!Have(n))
            return false;
        pos_ += n;
        return true;
    }
    bool Name(std::string& name)
    {
        if (!Have(1))
            return false;
        // The length byte comes first and no terminator follows; a length of 0 gives an empty
        // name.
        const std::size_t length = bytes_[pos_];
        if (!Have(1 + length))
            return false;
        name.assign(reinterpret_cast<const char*>(bytes_.data()) + pos_ + 1, length);
        pos_ += 1 + length;
        return true;
    }
    // A count of records of at least minSize bytes each that the rest holds.
    bool Count(DWORD& count, std::size_t minSize) { return Dword(count) && count <= (bytes_.size() - pos_) / minSize; }

private:
    // The position moves only after this check, so it never passes the size and the subtraction
    // cannot wrap, as adding a huge n to the position could.
    bool Have(std::size_t n) const { return n <= bytes_.size() - pos_; }
    const std::vector<BYTE>& bytes_;
    std::size_t pos_ = 0;
};

// Name, in, out, [start], level count, two levels: the smallest record.
constexpr std::size_t kVideoRecordMin = 1 + 4 + 4 + 4 + 2 + 2;
constexpr std::size_t kTrackRecordMin = kVideoRecordMin + 4;
constexpr std::size_t kLevelPointSize = 6;
constexpr std::size_t kPlayListRecordMin = 1 + 4 + 4;

bool ReadListRecord(ListReader& r, bool hasStart, std::vector<ListClip>& clips)
{
    ListClip clip;
    DWORD points = 0;
    if (!r.Name(clip.path) || !r.Dword(clip.in) || !r.Dword(clip.out))
        return false;
    if (hasStart && !r.Skip(4))
        return false;
    // The point count is checked against the bytes left before it is multiplied, so the product
    // stays small.
    if (!r.Count(points, kLevelPointSize) || !r.Skip(4) || !r.Skip(points * kLevelPointSize))
        return false;
    clips.push_back(std::move(clip));
    return true;
}

} // namespace

std::string SmartPlayListPath()
{
    const std::string folder = GetTempPath();
    return folder.empty() ? std::string() : folder + kSmartPlayListName;
}

std::optional<std::vector<ListClip>> ParseSmartPlayList(const std::vector<BYTE>& bytes)
{
    ListReader r(bytes);
    std::vector<ListClip> clips;
    DWORD count = 0;
    // Bounding the count first stops a damaged one early: 3 records need at least 3 x 17 = 51
    // bytes.
    if (!r.Skip(8) || !r.Count(count, kVideoRecordMin))
        return std::nullopt;
    for (DWORD i = 0; i < count; ++i)
        if (!ReadListRecord(r, false, clips))
            return std::nullopt;
    // These clips are appended to the first section's, so the result keeps file order but not
    // which section a clip came from.
    for (int section = 0; section < 3; ++section) {
        if (!r.Count(count, kTrackRecordMin))
            return std::nullopt;
        for (DWORD i = 0; i < count; ++i)
            if (!ReadListRecord(r, true, clips))
                return std::nullopt;
    }
    return clips;
}

std::optional<PlayList> ParsePlayList(const std::vector<BYTE>& bytes)
{
    ListReader r(bytes);
    PlayList list;
    DWORD count = 0;
    if (!r.Dword(list.version) || !r.Dword(count) || !r.Dword(list.audioMode))
        return std::nullopt;
    // A rough limit from the whole size, 10 records for 90 bytes; the reads in the loop catch a
    // list that ends sooner.
    if (count > bytes.size() / kPlayListRecordMin)
        return std::nullopt;
    for (DWORD i = 0; i < count; ++i) {
        ListClip clip;
        if (!r.Name(clip.path) || !r.Dword(clip.in) || !r.Dword(clip.out))
            return std::nullopt;
        list.clips.push_back(std::move(clip));
    }
    return list;
}

bool IsPlayListAvi(const std::string& path)
{
    // The length is checked first, so that stepping back three characters stays inside the name.
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 3, "avi") == 0;
}

} // namespace koedit
