/*
 * Converts a play list between records in memory and its file: a 12-byte head of version, record
 * count and rate code, then for each record a length byte, the path, in and out. Writing encodes
 * the whole list before the disk is touched, so a refused list leaves the old file as it was.
 * Reading loads the whole file first and then decodes it.
 */
#include "suite/playlistfile.h"

#include "platform/durablefile.h"
#include "suite/lebytes.h"

namespace kovideo {

std::optional<std::string> EncodePlayListFile(const std::vector<PlayListRecord>& records, DWORD rateCode,
                                              std::size_t* tooLong)
{
    std::string out;
    PutLe32(out, kPlayListVersion);
    PutLe32(out, static_cast<DWORD>(records.size()));
    PutLe32(out, rateCode);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PlayListRecord& r = records[i];
        // The length is stored in one byte; a longer path would be written with a wrapped length
        // and shift every field after it.
        if (r.path.size() > kMaxPlayListPath) {
            if (tooLong)
                *tooLong = i;
            return std::nullopt;
        }
        out.push_back(static_cast<char>(r.path.size()));
        out += r.path;
        PutLe32(out, r.in);
        PutLe32(out, r.out);
    }
    return out;
}

PlayListWrite WritePlayListFile(const std::string& path, const std::vector<PlayListRecord>& records, DWORD rateCode,
                                std::size_t* tooLong)
{
    const std::optional<std::string> bytes = EncodePlayListFile(records, rateCode, tooLong);
    if (!bytes)
        return PlayListWrite::PathTooLong;
    return ReplaceFileDurably(path, bytes->data(), bytes->size()) == 0 ? PlayListWrite::Written
                                                                   : PlayListWrite::CannotWrite;
}

std::optional<PlayListContents> DecodePlayListFile(const std::string& bytes)
{
    LeReader in(bytes);
    PlayListContents c;
    if (!in.Get32(c.version) || !in.Get32(c.declared) || !in.Get32(c.rateCode))
        return std::nullopt;
    // declared keeps the file's count even after a cut, so it can exceed records.size(). Nothing
    // is reserved from it, and bytes after the last record are ignored.
    for (DWORD i = 0; i < c.declared; ++i) {
        PlayListRecord r;
        if (!in.GetShortString(r.path) || !in.Get32(r.in) || !in.Get32(r.out)) {
            c.cut = true;
            break;
        }
        c.records.push_back(std::move(r));
    }
    return c;
}

std::optional<PlayListContents> ReadPlayListFile(const std::string& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return DecodePlayListFile(*bytes);
}

} // namespace kovideo
