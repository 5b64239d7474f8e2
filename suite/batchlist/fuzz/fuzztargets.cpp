/*
 * Runs arbitrary bytes through the capture list readers and writers. The readers take paths, so
 * each target first puts its input into a temporary file, then reads it under NTSC drop-frame and
 * PAL flags, saves what was read, and removes its files. Results are not compared: a failure shows
 * as a crash or a sanitizer report. The index target also needs a board, which is imitated by a
 * table of adjustments.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "media/devicelink.h"
#include "suite/batchlist.h"
#include "suite/tapeindex.h"
#include "suite/thumbcodec.h"

#include <map>
#include <unistd.h>

using namespace koedit;

namespace {

std::map<DWORD, DWORD> g_adjustments;

// Stands in for the device library's call; an id that was not set reads as 0.
DWORD Adjustment(DWORD id)
{
    const auto it = g_adjustments.find(id);
    return it == g_adjustments.end() ? 0 : it->second;
}

// The link takes a plain function, which can carry no state, so the settings go through the global
// map.
void UseBoard(bool pal, bool dropFrame)
{
    EngineDeviceLink link;
    link.KdvGetAdjustment = &Adjustment;
    SetEngineDeviceLink(link);
    g_adjustments[kAdjustVideoStandard] = pal ? 1 : 0;
    g_adjustments[kAdjustDropFrame] = dropFrame ? 1 : 0;
}

} // namespace

int FuzzBatchList(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-cbl-", data, size);
    if (path.empty())
        return 0;
    for (const VideoFlags flags : {VideoFlags{false, true}, VideoFlags{true, false}}) {
        const auto contents = LoadBatchList(path, flags);
        if (!contents)
            continue;
        const std::string again = path + ".again";
        if (SaveBatchList(again, contents->mode, contents->rows, flags))
            LoadBatchList(again, flags);
        unlink(again.c_str());
    }
    unlink(path.c_str());
    return 0;
}

int FuzzIndexList(const std::uint8_t* data, std::size_t size)
{
    // A static initializer runs once per process, so the codec library is not loaded and unloaded
    // again for every input.
    static const bool kept = (kova::KeepLoaded(tapeindex::kStillCodecLibrary), true);
    (void)kept;
    const std::string path = kova::WriteFuzzInput("fuzz-rnl-", data, size);
    if (path.empty())
        return 0;
    for (const VideoFlags flags : {VideoFlags{false, true}, VideoFlags{true, false}}) {
        UseBoard(flags.pal, flags.dropFrame);
        {
            // This scope ends the list before the same file is read again by the import.
            tapeindex::TapeIndex list(tapeindex::kStillCodecLibrary);
            list.Read(path);
            for (const tapeindex::IndexEntry& entry : list.Entries()) {
                tapeindex::BottomUpPicture picture;
                tapeindex::DecodeThumbnail(entry.data->m_thumbnail, picture);
            }
            const std::string saved = path + ".saved";
            list.Write(saved);
            unlink(saved.c_str());
        }
        ReadIndexListRanges(path, flags);
    }
    unlink(path.c_str());
    return 0;
}
