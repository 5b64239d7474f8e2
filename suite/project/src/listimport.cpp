/*
 * Decodes playlist bytes into the editor's own clip lists and builds the path of the smart
 * playlist in the temporary folder. The caller supplies bytes already read; the kovideo decoders
 * interpret them, and the clips are then copied one by one into plain structures.
 */
#include "suite/listimport.h"

#include "platform/fs.h"
#include "suite/playlistfile.h"
#include "suite/sequencefile.h"

#include <strings.h>

namespace koedit {

namespace {

std::string Bytes(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

std::string SmartPlayListPath()
{
    // Without a temporary folder the result is empty, not a bare name that would resolve against
    // the current directory.
    const std::string folder = GetTempPath();
    return folder.empty() ? std::string() : folder + kSmartPlayListName;
}

// The editor takes a list whole or not at all: a cut list is refused.
std::optional<std::vector<ListClip>> ParseSmartPlayList(const std::vector<BYTE>& bytes)
{
    const std::optional<kovideo::SequenceFile> file = kovideo::DecodeSequenceFile(Bytes(bytes));
    if (!file || file->cut)
        return std::nullopt;
    std::vector<ListClip> clips;
    // The four sections are joined in this order, and the flat result no longer tells which
    // section a clip came from.
    for (const auto* section : {&file->main, &file->insert, &file->exAudio[0], &file->exAudio[1]})
        for (const kovideo::SequenceClip& c : *section)
            clips.push_back({c.path, c.in, c.out});
    return clips;
}

std::optional<PlayList> ParsePlayList(const std::vector<BYTE>& bytes)
{
    const std::optional<kovideo::PlayListContents> file = kovideo::DecodePlayListFile(Bytes(bytes));
    if (!file || file->cut)
        return std::nullopt;
    PlayList list{file->version, file->rateCode, {}};
    for (const kovideo::PlayListRecord& r : file->records)
        list.clips.push_back({r.path, r.in, r.out});
    return list;
}

bool IsPlayListAvi(const std::string& path)
{
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 3, "avi") == 0;
}

} // namespace koedit
