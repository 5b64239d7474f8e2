// The editor's project file (.dvc) as plain records: the header, the
// timeline section (Main AV, Insert AV and the two Ex Audio rows with their
// level points), the engine's effect section kept in its stored form, the
// clip bin's items, the view state and the timeline file name. A plain
// serialization stream without a signature, little-endian, strings in the
// archive's length-prefixed form; which parts are present depends on the
// version (258 to 517). Reading needs no window and no engine, so that any
// program of the suite can read a project's entries.
#pragma once

#include "platform/archive.h"
#include "platform/archivestream.h"
#include "platform/wintypes.h"
#include "suite/binitemrecord.h"
#include "suite/timelinetrack.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace koedit {

inline constexpr DWORD kProjectVersion = 517;
// The first versions with the audio mode and timeline file name, with the
// effect section, and with the 16:9 flag.
inline constexpr DWORD kProjectVersionAudioMode = 259;
inline constexpr DWORD kProjectVersionEffects = 512;
inline constexpr DWORD kProjectVersionWide = 517;

inline constexpr DWORD kDefaultAudioMode = 48000;

struct LevelPointRecord {
    DWORD frame = 0; // a timeline frame (Main AV: counted without transitions)
    WORD level = 100;
    bool operator==(const LevelPointRecord&) const = default;
};

struct LevelRecord {
    WORD startLevel = 100;
    WORD endLevel = 100;
    std::vector<LevelPointRecord> points;
    bool operator==(const LevelRecord&) const = default;
};

// One entry of a track. start is not stored for Main AV; generatedPath
// only for a still image or colour clip of Main AV and Insert AV.
struct TrackEntryRecord {
    std::string path;
    DWORD in = 0, out = 0;
    DWORD start = 0;
    std::string generatedPath;
    LevelRecord levels;
    bool operator==(const TrackEntryRecord&) const = default;
};

// The tracks the file stores: Main AV, Insert AV and the two Ex Audio rows.
inline constexpr int kProjectTrackCount = kTrackExAudio2 + 1;

struct TimelineSection {
    std::vector<TrackEntryRecord> tracks[kProjectTrackCount];
    bool operator==(const TimelineSection&) const = default;
};

// The transitions and titles as the engine stores them; the counts are
// those the bytes hold.
struct EffectSection {
    std::vector<BYTE> bytes;
    DWORD transitionCount = 0;
    DWORD titleCount = 0;
    bool operator==(const EffectSection&) const = default;
};

struct ViewState {
    DWORD scrollPosition = 0; // the first frame the timeline shows
    DWORD scaleStep = 0;      // frames per timeline cell
    DWORD currentFrame = 0;
    bool operator==(const ViewState&) const = default;
};

struct ProjectFile {
    DWORD version = kProjectVersion;
    DWORD binCount = 0; // as the header holds it
    DWORD audioMode = kDefaultAudioMode;
    DWORD wide = 0;
    TimelineSection timeline;
    EffectSection effects;
    // The clip bin's items; reading keeps those the bin's reader keeps and
    // gives the messages of the others.
    BinSectionLoad bin;
    ViewState view;
    std::string timelineFileName;
};

// A file this build cannot read (a version newer than it writes).
class ProjectVersionError : public std::runtime_error {
public:
    explicit ProjectVersionError(DWORD version);
    DWORD version;
};

// Reads a stream of bytes in memory, knowing its position.
class SpanStream : public ArchiveStream {
public:
    explicit SpanStream(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
    std::size_t Read(void* buf, std::size_t n) override;
    void Write(const void* buf, std::size_t n) override;
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    const std::vector<BYTE>& Bytes() const { return bytes_; }

private:
    const std::vector<BYTE>& bytes_;
    std::size_t pos_ = 0;
};

// The timeline section for mainCount Main AV entries, and the effect
// section: also the body of an undo snapshot.
void WriteTimelineSection(CArchive& ar, const TimelineSection& timeline);
TimelineSection ReadTimelineSection(CArchive& ar, DWORD mainCount);
// Reads one effect section and gives it back in its stored form; stream
// must be the stream under ar (the section's bytes are taken from it).
EffectSection ReadEffectSection(CArchive& ar, SpanStream& stream);

// The whole file. Writing always writes version 517 and the count of the
// bin's items (the version and bin count fields are not used). Reading
// throws CArchiveException for short or damaged data and ProjectVersionError
// for a newer version.
std::vector<BYTE> EncodeProject(const ProjectFile& project);
ProjectFile DecodeProject(const std::vector<BYTE>& bytes);

// The entries of a project file in order, for programs that play a
// project's Main AV clips: only the header and timeline section are read.
// Throws as DecodeProject; a file that cannot be opened gives errno's text.
ProjectFile ReadProjectTimeline(const std::string& path);

// An undo snapshot: the Main AV entry count, the timeline and effect
// sections as the project file has them, and the view state.
struct TimelineSnapshot {
    TimelineSection timeline;
    EffectSection effects;
    ViewState view;
};
std::vector<BYTE> EncodeSnapshot(const TimelineSnapshot& snapshot);
// Throws CArchiveException for short or damaged data.
TimelineSnapshot DecodeSnapshot(const std::vector<BYTE>& bytes);

// Whether the open command takes a path as a project: at least five
// characters ending in ".dvc", either case.
bool IsProjectPath(const std::string& path);

} // namespace koedit
