/*
 * Fills an engine from a decoded list or an editor's project, and later removes the effect files
 * rendered for it. Both loaders set the output audio mode before placing clips, the list only when
 * it carries a rate. The list goes in track by track, while a project's timeline and effects are
 * applied by the editor's code and then rendered where needed. The cleanup takes its file names
 * from the engine's views, so it must run while the engine still holds the effects.
 */
#include "kovideo/sequenceload.h"

#include "media/dvglobals.h"
#include "media/mltavi.h"
#include "suite/projectfile.h"
#include "suite/timelinerecords.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kovideo {

DWORD LoadSequenceIntoEngine(const SequenceFile& file, CMltAvi& engine)
{
    if (file.audioRate)
        SetOutputAudioMode(static_cast<LONG>(*file.audioRate));
    // This is the index the next successful entry gets, which is why the engine must start empty.
    // If the second of three clips fails, the third gets its levels at index 1.
    LONG loaded = 0;
    for (const SequenceClip& c : file.main) {
        if (!engine.LoadMainEntry(c.path, c.in, c.out, FALSE))
            continue;
        (void)engine.SetMainEdgeLevels(loaded, c.startLevel, c.endLevel); // the entry just loaded
        // Keys are addressed by frame alone, without the entry's index; those of a clip that did
        // not load are skipped with it.
        for (const SequenceLevelKey& k : c.keys)
            engine.SetMainLevelAtFrame(static_cast<LONG>(k.frame), k.level);
        ++loaded;
    }
    LONG inserted = 0;
    for (const SequenceClip& c : file.insert) {
        if (!engine.LoadInsertEntry(c.path, c.in, c.out, c.start))
            continue;
        (void)engine.SetInsertEdgeLevels(inserted, c.startLevel, c.endLevel); // the entry just placed
        for (const SequenceLevelKey& k : c.keys)
            engine.SetInsertLevelAtFrame(static_cast<LONG>(k.frame), k.level);
        ++inserted;
    }
    for (LONG row = 0; row < 2; ++row) {
        // Levels are addressed by row and index within it, so the count starts again for each row.
        LONG added = 0;
        for (const SequenceClip& c : file.exAudio[static_cast<std::size_t>(row)]) {
            if (!engine.LoadExAudioEntry(row, c.path, c.in, c.out, c.start))
                continue;
            (void)engine.SetExAudioEdgeLevels(row, added, c.startLevel, c.endLevel); // the entry just placed
            for (const SequenceLevelKey& k : c.keys)
                engine.SetExAudioLevelAtFrame(row, static_cast<LONG>(k.frame), k.level);
            ++added;
        }
    }
    return static_cast<DWORD>(loaded);
}

bool LoadProjectIntoEngine(const std::string& path, CMltAvi& engine, std::string& reason)
{
    // The editor's own reader: its projects hold length-prefixed names, a
    // 16:9 word and generated clips that the bridge's plain form lacks.
    try {
        std::ifstream file(path, std::ios::binary);
        // A file that does not open leaves the same way as one that does not decode: through the
        // catch below, which sets reason.
        if (!file)
            throw std::runtime_error(path);
        const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const koedit::ProjectFile project = koedit::DecodeProject(bytes);
        SetOutputAudioMode(static_cast<LONG>(project.audioMode));
        koedit::FilePlacement placement(engine);
        koedit::ApplyTimeline(engine, placement, project.timeline, project.effects);
        // The render's result is dropped, so a project whose effects fail to render still counts
        // as loaded.
        if (engine.HasUnrenderedEffects())
            (void)engine.RenderPendingEffects(); // the render tells of its failures
        return true;
    } catch (const std::runtime_error&) {
        reason = "このプロジェクトファイルは読み込めません。\n\n" + path;
        return false;
    }
}

namespace {

// The match is case-sensitive, and a bare ".tmp" does not count.
bool IsTempFile(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0; }

} // namespace

void DeleteRenderedTempFiles(CMltAvi& engine)
{
    std::vector<std::string> files;
    for (LONG k = 0; k < engine.GetTransitionCount(); ++k)
        if (const auto view = engine.GetTransitionView(k); view && view->rendered && IsTempFile(view->fileName)) {
            // The name is noted before the discard, and the files are deleted only after both
            // loops, when the engine has been told to let go of them.
            files.push_back(view->fileName);
            engine.DiscardRenderedTransition(k);
        }
    for (LONG i = 0; i < static_cast<LONG>(engine.GetTitleCount()); ++i)
        if (const auto view = engine.GetTitleView(i); view && view->rendered && IsTempFile(view->fileName)) {
            files.push_back(view->fileName);
            engine.DiscardRenderedTitle(i);
        }
    for (const std::string& name : files)
        std::remove(name.c_str());
}

} // namespace kovideo
