/*
 * Defines the byte layout of project files and timeline snapshots, each writer paired with a
 * reader that takes the same fields in the same order. No field is tagged, so a change on one side
 * must be matched on the other and, for project files, put behind a version test. Project files
 * start with a version and counts, while snapshots start with the main track's entry count alone.
 * Effects travel as raw bytes: reading walks the section to find its end, then copies that span.
 */
#include "suite/projectfile.h"

#include "media/effectparam.h"
#include "platform/archivestream.h"
#include "suite/clipkind.h"
#include "titles/titleobj.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace koedit {

namespace {

// The generated clip's path is stored for the kinds made into a DV still.
bool HasGeneratedPath(const std::string& path)
{
    const ClipKind kind = ClipKindOfPath(path);
    return kind == kClipKindStill || kind == kClipKindColor;
}

void WriteLevels(CArchive& ar, const LevelRecord& levels)
{
    ar << static_cast<DWORD>(levels.points.size()) << levels.startLevel << levels.endLevel;
    for (const LevelPointRecord& p : levels.points)
        ar << p.frame << p.level;
}

LevelRecord ReadLevels(CArchive& ar)
{
    LevelRecord levels;
    DWORD count = 0;
    ar >> count >> levels.startLevel >> levels.endLevel;
    // Grown point by point: a count beyond the data ends at its end.
    for (DWORD i = 0; i < count; ++i) {
        LevelPointRecord p;
        ar >> p.frame >> p.level;
        levels.points.push_back(p);
    }
    return levels;
}

void WriteEntry(CArchive& ar, int track, const TrackEntryRecord& e)
{
    ar << e.path << e.in << e.out;
    // Main track entries are stored without a start, and ReadEntry leaves the record's initial
    // value there. The other tracks store one for each entry.
    if (track != kTrackMainAV)
        ar << e.start;
    // No flag tells whether this string follows. ReadEntry repeats the same test on the path it
    // has just read, so the two conditions must stay identical or the fields after it would be
    // read from the wrong place.
    if (track <= kTrackInsertAV && HasGeneratedPath(e.path))
        ar << e.generatedPath;
    WriteLevels(ar, e.levels);
}

TrackEntryRecord ReadEntry(CArchive& ar, int track)
{
    TrackEntryRecord e;
    ar >> e.path >> e.in >> e.out;
    if (track != kTrackMainAV)
        ar >> e.start;
    if (track <= kTrackInsertAV && HasGeneratedPath(e.path))
        ar >> e.generatedPath;
    e.levels = ReadLevels(ar);
    return e;
}

// Reads one block stored with its size, only to pass over it.
void SkipSizedBlock(CArchive& ar)
{
    DWORD size = 0;
    ar >> size;
    // The buffer is capped so that a damaged size cannot ask for a huge allocation. A size of
    // 10000 is read as 4096, 4096 and 1808 bytes; a size of 0 gives an empty buffer and no read.
    std::vector<BYTE> piece(std::min<DWORD>(size, 4096));
    for (DWORD done = 0; done < size;) {
        const DWORD n = std::min<DWORD>(size - done, static_cast<DWORD>(piece.size()));
        ar.Read(piece.data(), n);
        done += n;
    }
}

// A file older than the effect section has none: it is written empty.
void WriteEffectSection(CArchive& ar, const EffectSection& effects)
{
    // The two zeros stand for the transition count and the title count, which ReadEffectSection
    // expects even when there is nothing to read.
    if (effects.bytes.empty())
        ar << DWORD(0) << DWORD(0);
    else
        ar.Write(effects.bytes.data(), effects.bytes.size());
}

} // namespace

ProjectVersionError::ProjectVersionError(DWORD v)
    : std::runtime_error("project version " + std::to_string(v) + " is newer than " + std::to_string(kProjectVersion)),
      version(v)
{
}

std::size_t SpanStream::Read(void* buf, std::size_t n)
{
    // Near the end this returns fewer bytes than asked for, and 0 once nothing remains; it does
    // not throw.
    const std::size_t got = std::min(n, Remaining());
    if (got)
        std::memcpy(buf, bytes_.data() + pos_, got);
    pos_ += got;
    return got;
}

void SpanStream::Write(const void*, std::size_t)
{
    throw CArchiveException(CArchiveException::readOnly, "a read-only stream");
}

void WriteTimelineSection(CArchive& ar, const TimelineSection& timeline)
{
    // The main track's count is not written here. The caller stores it earlier, EncodeProject in
    // the header and EncodeSnapshot just before this call, and the reader gets it back as
    // mainCount.
    for (const TrackEntryRecord& e : timeline.tracks[kTrackMainAV])
        WriteEntry(ar, kTrackMainAV, e);
    for (int track = kTrackInsertAV; track < kProjectTrackCount; ++track) {
        ar << static_cast<DWORD>(timeline.tracks[track].size());
        for (const TrackEntryRecord& e : timeline.tracks[track])
            WriteEntry(ar, track, e);
    }
}

TimelineSection ReadTimelineSection(CArchive& ar, DWORD mainCount)
{
    TimelineSection timeline;
    for (DWORD i = 0; i < mainCount; ++i)
        timeline.tracks[kTrackMainAV].push_back(ReadEntry(ar, kTrackMainAV));
    for (int track = kTrackInsertAV; track < kProjectTrackCount; ++track) {
        DWORD count = 0;
        ar >> count;
        for (DWORD i = 0; i < count; ++i)
            timeline.tracks[track].push_back(ReadEntry(ar, track));
    }
    return timeline;
}

// The stream must be the one that ar reads from, since its position before and after the walk
// marks the bytes to keep. The section has no overall size, so each record has to be parsed to
// find where the next begins. The parsed values are dropped; the two counts and the raw bytes
// remain.
EffectSection ReadEffectSection(CArchive& ar, SpanStream& stream)
{
    EffectSection section;
    const std::size_t begin = stream.Position();
    ar >> section.transitionCount;
    for (DWORD k = 0; k < section.transitionCount; ++k) {
        DWORD a = 0, offset = 0, b = 0;
        WORD flags = 0;
        ar >> a >> offset >> b >> flags;
        CEffectParam().Serialize(ar);
        std::string fileName;
        ar >> fileName;
    }
    ar >> section.titleCount;
    for (DWORD i = 0; i < section.titleCount; ++i) {
        DWORD start = 0, duration = 0, inDuration = 0, outDuration = 0;
        std::string inEffect, outEffect, fileName;
        // Each effect name is followed by a block stored with its size, which is passed over. The
        // title object after them has no such size, so a temporary one reads itself to move the
        // stream on.
        ar >> start >> duration >> inDuration >> inEffect;
        SkipSizedBlock(ar);
        ar >> outDuration >> outEffect;
        SkipSizedBlock(ar);
        CTitleObj().Serialize(ar);
        ar >> fileName;
    }
    const auto& all = stream.Bytes();
    section.bytes.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                         all.begin() + static_cast<std::ptrdiff_t>(stream.Position()));
    return section;
}

std::vector<BYTE> EncodeProject(const ProjectFile& project)
{
    return StoreInMemory([&project](CArchive& ar) {
        const DWORD mainCount = static_cast<DWORD>(project.timeline.tracks[kTrackMainAV].size());
        const DWORD binCount = static_cast<DWORD>(project.bin.items.size());
        // The current version is written whatever version the project was read with, so saving an
        // older project brings it to the current layout.
        ar << kProjectVersion << binCount << mainCount << project.audioMode << project.wide;
        // With an empty main track the other tracks and the effects are not stored either. The
        // reader sees the zero count in the header and goes straight on to the bin.
        if (mainCount) {
            WriteTimelineSection(ar, project.timeline);
            WriteEffectSection(ar, project.effects);
        }
        WriteBinSection(ar, project.bin.items);
        ar << project.view.scrollPosition << project.view.scaleStep << project.view.currentFrame;
        ar << project.timelineFileName;
    });
}

namespace {

// The header and, with mainCount entries, the timeline section.
ProjectFile DecodeHead(CArchive& ar)
{
    ProjectFile p;
    DWORD mainCount = 0;
    ar >> p.version;
    // Checked before another field is read, because the layout of a newer version is not known
    // here.
    if (p.version > kProjectVersion)
        throw ProjectVersionError(p.version);
    ar >> p.binCount >> mainCount;
    // Older files lack these fields, so nothing is read for them and they keep the initial values
    // of ProjectFile.
    if (p.version >= kProjectVersionAudioMode)
        ar >> p.audioMode;
    if (p.version >= kProjectVersionWide)
        ar >> p.wide;
    if (mainCount)
        p.timeline = ReadTimelineSection(ar, mainCount);
    return p;
}

} // namespace

ProjectFile DecodeProject(const std::vector<BYTE>& bytes)
{
    SpanStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    ProjectFile p = DecodeHead(ar);
    // The main track has one entry for each one counted in the header, so an empty track means a
    // count of 0, for which no effect section was written.
    if (!p.timeline.tracks[kTrackMainAV].empty() && p.version >= kProjectVersionEffects)
        p.effects = ReadEffectSection(ar, stream);
    p.bin = ReadBinSection(ar, p.binCount);
    ar >> p.view.scrollPosition >> p.view.scaleStep >> p.view.currentFrame;
    // The name was added to the layout together with the audio mode, which is why both share one
    // version test.
    if (p.version >= kProjectVersionAudioMode)
        ar >> p.timelineFileName;
    return p;
}

std::vector<BYTE> EncodeSnapshot(const TimelineSnapshot& snapshot)
{
    return StoreInMemory([&snapshot](CArchive& ar) {
        // There is no version in a snapshot, so it can be read back only by code with the same
        // layout. The timeline and effects are written even when the main track is empty, and
        // DecodeSnapshot reads them without a test.
        ar << static_cast<DWORD>(snapshot.timeline.tracks[kTrackMainAV].size());
        WriteTimelineSection(ar, snapshot.timeline);
        WriteEffectSection(ar, snapshot.effects);
        ar << snapshot.view.scrollPosition << snapshot.view.scaleStep << snapshot.view.currentFrame;
    });
}

TimelineSnapshot DecodeSnapshot(const std::vector<BYTE>& bytes)
{
    SpanStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    TimelineSnapshot snapshot;
    DWORD mainCount = 0;
    ar >> mainCount;
    snapshot.timeline = ReadTimelineSection(ar, mainCount);
    snapshot.effects = ReadEffectSection(ar, stream);
    ar >> snapshot.view.scrollPosition >> snapshot.view.scaleStep >> snapshot.view.currentFrame;
    return snapshot;
}

// Stops after the timeline, so effects, bin and view keep their initial values in the result. A
// file that does not open raises CArchiveException with the system's error text, while a newer
// version raises ProjectVersionError from DecodeHead.
ProjectFile ReadProjectTimeline(const std::string& path)
{
    FileArchiveStream file;
    if (!file.Open(path, FileArchiveStream::OpenMode::read))
        throw CArchiveException(CArchiveException::genericException, path + ": " + std::strerror(errno));
    CArchive ar(file, CArchive::load);
    return DecodeHead(ar);
}

bool IsProjectPath(const std::string& path)
{
    // The shortest name accepted is one like a.dvc; a bare .dvc has four characters and is
    // refused.
    if (path.size() < 5)
        return false;
    std::string ext = path.substr(path.size() - 4);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes of a non-ASCII name can give.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dvc";
}

} // namespace koedit
