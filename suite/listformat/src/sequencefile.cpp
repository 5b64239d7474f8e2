/*
 * Decodes the list's bytes front to back through one LeReader, so each field has to be read in
 * file order even when its value is dropped. The helpers report a missing field as false;
 * DecodeSequenceFile turns a shortage in the first 12 bytes into no result and a later one into
 * the cut flag. A clip is stored only once it is complete.
 */
#include "suite/sequencefile.h"

#include "suite/lebytes.h"

#include <filesystem>
#include <strings.h>

namespace kovideo {

namespace {

// The count and both levels come before the keys, which take six bytes each. On failure the clip
// is left half filled and the callers drop it.
bool ReadKeys(LeReader& in, SequenceClip& clip)
{
    DWORD count = 0;
    if (!in.Get32(count) || !in.Get16(clip.startLevel) || !in.Get16(clip.endLevel))
        return false;
    for (DWORD k = 0; k < count; ++k) {
        SequenceLevelKey key;
        if (!in.Get32(key.frame) || !in.Get16(key.level))
            return false;
        clip.keys.push_back(key);
    }
    return true;
}

// A section: its count, then per clip a path, in, out, (a start,) the keys.
bool ReadSection(LeReader& in, bool withStart, std::vector<SequenceClip>& clips)
{
    DWORD count = 0;
    if (!in.Get32(count))
        return false;
    for (DWORD i = 0; i < count; ++i) {
        SequenceClip clip;
        // The order of these tests is the order in the file; the start is read only for sections
        // that have one.
        if (!in.GetShortString(clip.path) || !in.Get32(clip.in) || !in.Get32(clip.out) ||
            (withStart && !in.Get32(clip.start)) || !ReadKeys(in, clip))
            return false;
        clips.push_back(std::move(clip));
    }
    return true;
}

} // namespace

bool IsSmartPlayListFile(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return strcasecmp(name.c_str(), "msp.dvc") == 0;
}

std::optional<SequenceFile> DecodeSequenceFile(const std::string& bytes)
{
    LeReader in(bytes);
    SequenceFile f;
    DWORD skipped = 0;
    if (!in.Get32(f.version) || !in.Get32(skipped))
        return std::nullopt;
    // The Main AV count comes before the rate, so that a list without clips
    // is known as such however short it is.
    DWORD mainCount = 0;
    if (!in.Get32(mainCount))
        return std::nullopt;
    // Up to version 258 the first clip's length byte follows the count directly, so reading a rate
    // there would shift the rest of the list.
    if (f.version > 258) {
        DWORD rate = 0;
        if (!in.Get32(rate)) {
            f.cut = true;
            return f;
        }
        f.audioRate = rate;
    }
    // ReadSection does not fit here, since the rate can stand between this count and its clips.
    for (DWORD i = 0; i < mainCount; ++i) {
        SequenceClip clip;
        if (!in.GetShortString(clip.path) || !in.Get32(clip.in) || !in.Get32(clip.out) || !ReadKeys(in, clip)) {
            f.cut = true;
            return f;
        }
        f.main.push_back(std::move(clip));
    }
    // The first section that fails ends the chain: a cut in Insert AV keeps the clips before it
    // and leaves both Ex Audio rows empty.
    f.cut = !ReadSection(in, true, f.insert) || !ReadSection(in, true, f.exAudio[0]) ||
            !ReadSection(in, true, f.exAudio[1]);
    return f;
}

std::optional<SequenceFile> ReadSequenceFile(const std::string& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return DecodeSequenceFile(*bytes);
}

} // namespace kovideo
