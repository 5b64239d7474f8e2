/*
 * Moves a timeline between the engine and the plain records that are stored in projects and
 * snapshots. Capturing walks the engine's rows and serializes its effects; applying appends the
 * entries track by track, sets their audio levels and then loads the effects. Restoring a snapshot
 * decodes it, clears the engine and applies the records. Missing media is settled on the records,
 * apart from the engine.
 */
#include "suite/timelinerecords.h"

#include "platform/archivestream.h"
#include "suite/clipkind.h"

#include <filesystem>
#include <stdexcept>

namespace koedit {

namespace {

// Indexed by track number, so the order must follow the kTrack constants.
constexpr LONG kRowOfTrack[kProjectTrackCount] = {CMltAvi::kRowMainAV, CMltAvi::kRowInsertAV, CMltAvi::kRowExAudio1,
                                                  CMltAvi::kRowExAudio2};

// Turns level points from the clip's own frames into timeline frames. With in 100 and base 500, a
// point at 130 is stored as 530. The subtraction is unsigned, but the cast to LONG restores the
// sign: a point at 90 gives -10 and is stored as 490.
LevelRecord CaptureLevels(const CAviAudioLevel& levels, DWORD in, LONG base)
{
    LevelRecord record;
    record.startLevel = levels.startLevel;
    record.endLevel = levels.endLevel;
    for (DWORD j = 0; j < levels.pointCount; ++j)
        record.points.push_back(
            {static_cast<DWORD>(base + static_cast<LONG>(levels.pointFrames[j] - in)), levels.pointLevels[j]});
    return record;
}

// The levels of the entry just added as index of its row.
void ApplyLevels(CMltAvi& engine, int track, LONG index, const LevelRecord& levels)
{
    // Edge levels are set by entry index, but points by timeline frame, the form CaptureLevels
    // stores. The entry must therefore already be in its place when this runs.
    switch (track) {
    case kTrackMainAV:
        (void)engine.SetMainEdgeLevels(index, levels.startLevel, levels.endLevel); // the entry just added
        for (const LevelPointRecord& p : levels.points)
            engine.SetMainLevelAtFrame(static_cast<LONG>(p.frame), p.level);
        break;
    case kTrackInsertAV:
        (void)engine.SetInsertEdgeLevels(index, levels.startLevel, levels.endLevel); // the entry just added
        for (const LevelPointRecord& p : levels.points)
            engine.SetInsertLevelAtFrame(static_cast<LONG>(p.frame), p.level);
        break;
    default: {
        // Extra audio rows are counted from 0 in these calls, unlike the row numbers in
        // kRowOfTrack.
        const LONG row = track - kTrackExAudio1;
        (void)engine.SetExAudioEdgeLevels(row, index, levels.startLevel, levels.endLevel); // the entry just added
        for (const LevelPointRecord& p : levels.points)
            engine.SetExAudioLevelAtFrame(row, static_cast<LONG>(p.frame), p.level);
    }
    }
}

EngineResult AppendEntry(CMltAvi& engine, ClipPlacement& placement, int track, const TrackEntryRecord& e)
{
    // An empty generated path becomes a null pointer, which makes FilePlacement load the clip from
    // its own path.
    const std::string* generated = e.generatedPath.empty() ? nullptr : &e.generatedPath;
    switch (track) {
    case kTrackMainAV: return placement.AppendMainClipByKind(e.path, e.in, e.out, generated);
    case kTrackInsertAV: return placement.AppendInsertClipByKind(e.path, e.in, e.out, e.start, generated);
    default: return engine.LoadExAudioEntry(track - kTrackExAudio1, e.path, e.in, e.out, e.start);
    }
}

// A generated clip the placement wanted and did not find on disk.
bool GeneratedClipMissing(const std::string& generated)
{
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return !std::filesystem::exists(generated, ec);
}

} // namespace

EngineResult FilePlacement::AppendMainClipByKind(const std::string& path, DWORD in, DWORD out,
                                                 const std::string* generated)
{
    if (!generated)
        return engine_.LoadMainEntry(path, in, out, FALSE);
    // Tested before the engine is called, so the result names the generated file and not the
    // clip's path.
    if (GeneratedClipMissing(*generated))
        return {ERROR_FILE_NOT_FOUND, *generated, {}};
    // Both in and out belong to the clip, hence the 1: frames 0 to 74 make 75.
    return engine_.LoadGeneratedMainEntry(path, nullptr, 0, out - in + 1, *generated);
}

EngineResult FilePlacement::AppendInsertClipByKind(const std::string& path, DWORD in, DWORD out, DWORD start,
                                                   const std::string* generated)
{
    if (!generated)
        return engine_.LoadInsertEntry(path, in, out, start);
    if (GeneratedClipMissing(*generated))
        return {ERROR_FILE_NOT_FOUND, *generated, {}};
    return engine_.LoadGeneratedInsertEntry(path, nullptr, 0, out - in + 1, start, *generated);
}

TimelineSection CaptureTimeline(const CMltAvi& engine)
{
    TimelineSection timeline;
    for (int track = 0; track < kProjectTrackCount; ++track) {
        const LONG row = kRowOfTrack[track];
        for (LONG i = 0; i < static_cast<LONG>(engine.GetRowEntryCount(row)); ++i) {
            const auto view = engine.GetRowEntry(row, i);
            TrackEntryRecord e;
            e.path = view->path;
            e.in = view->in;
            e.out = view->out;
            // The main track's start is recorded as 0, in line with WriteEntry, which does not
            // store it.
            e.start = track == kTrackMainAV ? 0 : static_cast<DWORD>(view->start);
            if (view->generated)
                e.generatedPath =
                    track == kTrackMainAV ? engine.GetMainEntrySourceName(i) : engine.GetInsertEntrySourceName(i);
            LONG base = view->start;
            // A main clip that begins under a transition has its level points counted from the end
            // of the overlap. With a start of 200 and an overlap of 15, the clip's in point maps
            // to frame 215.
            if (track == kTrackMainAV)
                base += static_cast<LONG>(engine.GetTransitionOverlapBefore(i));
            if (view->levels)
                e.levels = CaptureLevels(*view->levels, view->in, base);
            timeline.tracks[track].push_back(std::move(e));
        }
    }
    return timeline;
}

EffectSection CaptureEffects(CMltAvi& engine)
{
    EffectSection section;
    section.bytes = StoreInMemory([&engine](CArchive& ar) {
        // Transitions come before titles, the order in which ReadEffectSection walks these bytes
        // and ApplyTimeline loads them.
        engine.SerializeTransitions(ar);
        engine.SerializeTitles(ar);
    });
    section.transitionCount = static_cast<DWORD>(engine.GetTransitionCount());
    section.titleCount = engine.GetTitleCount();
    return section;
}

void ApplyTimeline(CMltAvi& engine, ClipPlacement& placement, const TimelineSection& timeline,
                   const EffectSection& effects)
{
    for (int track = 0; track < kProjectTrackCount; ++track) {
        const LONG row = kRowOfTrack[track];
        for (const TrackEntryRecord& e : timeline.tracks[track]) {
            // The row's length before the append is the index the new entry will have. Levels are
            // set only if the append succeeded and the row grew; otherwise they could land on
            // another clip. An entry that fails is passed over and the rest still load.
            const LONG before = static_cast<LONG>(engine.GetRowEntryCount(row));
            if (AppendEntry(engine, placement, track, e) && static_cast<LONG>(engine.GetRowEntryCount(row)) > before)
                ApplyLevels(engine, track, before, e.levels);
        }
    }
    // No bytes means a project without an effect section, so there is nothing to load. An effect
    // section that was read holds at least its two counts.
    if (effects.bytes.empty())
        return;
    MemoryArchiveStream stream(effects.bytes);
    CArchive ar(stream, CArchive::load);
    engine.SerializeTransitions(ar);
    engine.SerializeTitles(ar);
}

std::vector<BYTE> TakeTimelineSnapshot(CMltAvi& engine, DWORD scrollPosition, DWORD scaleStep)
{
    TimelineSnapshot snapshot;
    snapshot.timeline = CaptureTimeline(engine);
    snapshot.effects = CaptureEffects(engine);
    snapshot.view = {scrollPosition, scaleStep, engine.IsOpen() ? static_cast<DWORD>(engine.GetCurrentFrame()) : 0};
    return EncodeSnapshot(snapshot);
}

ViewState RestoreTimelineSnapshot(CMltAvi& engine, ClipPlacement& placement, const std::vector<BYTE>& bytes)
{
    // Decoded before the engine is touched, so damaged bytes raise an exception while the present
    // timeline is still whole.
    const TimelineSnapshot snapshot = DecodeSnapshot(bytes);
    // A capture job cannot be stopped: the timeline stays as it is.
    if (!engine.WaitJobIdle())
        throw std::runtime_error("the timeline is capturing");
    // The clear resets the engine's run settings, which belong to the view
    // rather than to the timeline being replaced.
    const CMltAvi::RunValues run = engine.GetRunValues();
    // The clips go to the pool before the clear, and the pool is freed only after ApplyTimeline
    // has rebuilt the rows. Freeing it sooner would take the old clips away before the rebuild.
    engine.MoveClipsToRecyclePool();
    (void)engine.ClearTimeline(); // a capturing timeline was refused above
    engine.SetRunValues(run);
    ApplyTimeline(engine, placement, snapshot.timeline, snapshot.effects);
    engine.FreeRecyclePool();
    engine.SetCurrentFrame(static_cast<LONG>(snapshot.view.currentFrame));
    return snapshot.view;
}

std::string MissingMediaResolver::Resolve(const std::string& path)
{
    std::error_code ec;
    // The path of a colour clip is a description and not a file on disk, so it is never asked
    // about.
    if (ClipKindOfPath(path) == kClipKindColor || std::filesystem::exists(path, ec))
        return path;
    // An earlier answer is used again, so a file shared by several clips is asked about once when
    // a replacement was chosen. A refusal is not remembered, and the next clip with that path asks
    // again.
    for (const auto& [stored, chosen] : replacements_)
        if (stored == path)
            return chosen;
    const std::optional<std::string> chosen = ask_ ? ask_(path) : std::nullopt;
    if (!chosen)
        return path;
    replacements_.emplace_back(path, *chosen);
    return *chosen;
}

// Changes the clip paths in place on all tracks; generated paths are left alone.
void MissingMediaResolver::ResolveAll(TimelineSection& timeline)
{
    for (auto& track : timeline.tracks)
        for (TrackEntryRecord& e : track)
            e.path = Resolve(e.path);
}

std::string MissingMediaQuestion(const std::string& path, bool japanese)
{
    return japanese ? path + " がみつかりません。\n他のファイルを指定しますか？"
                    : path + " File not found.\nDo you choose another file?";
}

} // namespace koedit
