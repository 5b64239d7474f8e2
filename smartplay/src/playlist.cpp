/*
 * Turns the clip rows into one byte string and puts that string on disk whole. The encoder only
 * appends, so the order of its calls is the file layout. A path that does not fit discards all
 * that was built, and the writer refuses the resulting empty string, so a failed encoding leaves
 * the old list in place.
 */
#include "kovasp/playlist.h"

#include "platform/durablefile.h"

namespace kovasp {

namespace {

void Put32(std::string& out, DWORD v)
{
    // Lowest byte first: 256 becomes 00 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put16(std::string& out, WORD v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

bool PutPath(std::string& out, const std::string& path)
{
    if (path.size() > kMaxPathBytes)
        return false;
    out.push_back(static_cast<char>(path.size()));
    out += path;
    return true;
}

} // namespace

std::string EncodePlayList(const std::vector<MainAvEntry>& video, const std::vector<ExAudioEntry>& audio)
{
    std::string out;
    Put32(out, 256); // version
    Put32(out, 0);   // clip bin
    Put32(out, static_cast<DWORD>(video.size()));
    // The count is already written, so a row can't be skipped: one bad path gives up the whole
    // list.
    for (const MainAvEntry& e : video) {
        if (!PutPath(out, e.path))
            return {};
        Put32(out, e.in);
        Put32(out, e.out);
        Put32(out, 0); // level points
        Put16(out, e.startLevel);
        Put16(out, e.endLevel);
    }
    Put32(out, 0); // Insert AV
    Put32(out, static_cast<DWORD>(audio.size()));
    for (const ExAudioEntry& e : audio) {
        if (!PutPath(out, e.path))
            return {};
        Put32(out, e.in);
        Put32(out, e.out);
        Put32(out, e.start);
        Put32(out, 0);
        Put16(out, 100);
        Put16(out, 100);
    }
    Put32(out, 0); // Ex Audio 2
    for (DWORD v : {0u, 1u, 0u})
        Put32(out, v);
    return out;
}

bool WritePlayList(const std::string& folder, const std::string& bytes)
{
    if (folder.empty() || bytes.empty())
        return false;
    // ReplaceFileDurably reports success as 0.
    return ReplaceFileDurably(folder + kPlayListName, bytes.data(), bytes.size()) == 0;
}

} // namespace kovasp
