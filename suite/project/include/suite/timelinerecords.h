// Between the timeline engine and the project's records: the engine's
// tracks, levels, transitions and titles taken as records, and records
// handed to an engine, through the placement by clip kind for the video
// tracks. A project or snapshot is read whole into records before anything
// of the engine changes.
#pragma once

#include "media/mltavi.h"
#include "suite/projectfile.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace koedit {

// How the timeline window turns files into video entries by their kind;
// each answers what the engine's placement came to. generated is the
// stored DV clip of a still image or colour clip, or null.
class ClipPlacement {
public:
    virtual ~ClipPlacement() = default;
    virtual EngineResult AppendMainClipByKind(const std::string& path, DWORD in, DWORD out,
                                              const std::string* generated) = 0;
    virtual EngineResult AppendInsertClipByKind(const std::string& path, DWORD in, DWORD out, DWORD start,
                                                const std::string* generated) = 0;
};

// The placement a program without the clip bin's frame makers has: AVI
// clips, and stills and colour clips whose generated DV clip is on disk
// (ERROR_FILE_NOT_FOUND for the generated clip when it is not).
class FilePlacement : public ClipPlacement {
public:
    explicit FilePlacement(CMltAvi& engine) : engine_(engine) {}
    EngineResult AppendMainClipByKind(const std::string& path, DWORD in, DWORD out,
                                      const std::string* generated) override;
    EngineResult AppendInsertClipByKind(const std::string& path, DWORD in, DWORD out, DWORD start,
                                        const std::string* generated) override;

private:
    CMltAvi& engine_;
};

// The engine's tracks as records: Main AV level points counted without the
// transitions before their entry.
TimelineSection CaptureTimeline(const CMltAvi& engine);
// The transitions and titles in their stored form.
EffectSection CaptureEffects(CMltAvi& engine);

// Hands the entries to an empty engine in order: refused entries are
// skipped, the others get their levels; then the effect section (a
// transition naming entries the engine does not hold is dropped).
void ApplyTimeline(CMltAvi& engine, ClipPlacement& placement, const TimelineSection& timeline,
                   const EffectSection& effects);

// An undo snapshot of the engine with the view's scroll position and scale
// (the current frame is the engine's).
std::vector<BYTE> TakeTimelineSnapshot(CMltAvi& engine, DWORD scrollPosition, DWORD scaleStep);
// Reads the whole snapshot first (a damaged one throws with the engine
// untouched), then replaces the engine's timeline with it, reusing the open
// clips; the snapshot's view state.
ViewState RestoreTimelineSnapshot(CMltAvi& engine, ClipPlacement& placement, const std::vector<BYTE>& snapshot);

// The missing-media resolver of a project load: a path whose file is gone
// (colour clips aside) is replaced by the choice made for it before in this
// session, else by what ask gives (nothing keeps the path).
class MissingMediaResolver {
public:
    using Ask = std::function<std::optional<std::string>(const std::string& path)>;
    explicit MissingMediaResolver(Ask ask) : ask_(std::move(ask)) {}
    std::string Resolve(const std::string& path);
    void ResolveAll(TimelineSection& timeline);

private:
    Ask ask_;
    std::vector<std::pair<std::string, std::string>> replacements_;
};

// The question the resolver asks, in the system's language.
std::string MissingMediaQuestion(const std::string& path, bool japanese);

} // namespace koedit
