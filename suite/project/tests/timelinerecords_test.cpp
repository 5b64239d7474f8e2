// The timeline engine through the project's records: a project with every
// track, transitions, titles and levels saved, opened in a new engine and
// saved again byte for byte, giving the same frames; a transition naming an
// entry that did not load; undo and redo over edits of every kind.
#include "suite/timelinerecords.h"
#include "suite/undohistory.h"

#include "timelinetest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace koedit {
namespace {

// Moves timelines between real engines by way of records: a capture is encoded, decoded and
// applied to a second engine, then compared as records, as bytes and as rendered frames. Undo
// snapshots are checked the same way, by restoring them into the engine they came from. Applying
// and restoring both go through a placement bound to the target engine, which loads clips from
// disk, so an entry whose file is missing is refused. Replacing missing media works on the records
// alone, before an engine sees them.
constexpr DWORD kFrameSize = 120000;

// Keeps no state of its own: the helpers take the engine as an argument, so a test can treat two
// engines alike and compare them.
class ProjectEngineTest : public timelinetest::TimelineTest {
protected:
    // Main AV: A 0-9, B 5-29, a still; a transition; Insert AV: B 0-4 at
    // 12 and a still at 30; both Ex Audio rows; levels on every row; a
    // title with text.
    void LoadFull(CMltAvi& t)
    {
        LoadBase(t);
        ASSERT_TRUE(t.LoadGeneratedMainEntry(Folders().Path("p.png"), frames[45].data(), kFrameSize, 5, ""));
        ASSERT_TRUE(t.LoadGeneratedInsertEntry(Folders().Path("q.bmp"), frames[40].data(), kFrameSize, 3, 33, ""));
        ASSERT_TRUE(t.LoadExAudioEntry(1, wave, 3, 20, 2));
        // Zero is the expected answer here, unlike the loads above, which answer true.
        ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
        auto title = std::make_unique<CTitleObj>();
        title->m_objects.push_back(std::make_unique<CTextObj>());
        // The text is set before the title is moved into the engine; after the move the local
        // pointer is empty.
        title->m_objects.back()->m_strText = "KOVA";
        ASSERT_EQ(t.AddTitle(2, 0, "", {}, 3, 0, "", {}, std::move(title)), 0);
        ASSERT_GE(t.SetMainLevelAtFrame(14, 40), 0);
        ASSERT_TRUE(t.SetMainEdgeLevels(0, 80, 90));
        ASSERT_GE(t.SetInsertLevelAtFrame(14, 50), 0);
        ASSERT_GE(t.SetExAudioLevelAtFrame(0, 25, 30), 0);
        ASSERT_TRUE(t.SetExAudioEdgeLevels(1, 0, 60, 70));
        // Comes after both stills are in, so that their generated clips are there to be kept.
        t.KeepGeneratedClipFiles();
    }

    // Values the engine does not supply are fixed, so equal engines encode to equal bytes. The bin
    // stays empty, and callers fill it in themselves.
    ProjectFile Capture(CMltAvi& t)
    {
        ProjectFile p;
        p.audioMode = 32016;
        p.wide = 1;
        p.timeline = CaptureTimeline(t);
        p.effects = CaptureEffects(t);
        p.view = {4, 10, static_cast<DWORD>(t.GetCurrentFrame())};
        p.timelineFileName = "timeline.avi";
        return p;
    }

    // Every frame of the sequence as it would go to the board.
    std::vector<std::string> Frames(CMltAvi& t)
    {
        // Readies the engine for the run before the first frame is read.
        t.PrepareSequenceRun();
        std::vector<std::string> out;
        std::vector<BYTE> buffer(kFrameSize);
        for (LONG f = 0; f < t.GetFrameCount(); ++f) {
            // Zeroed for each frame, so bytes the engine leaves unwritten cannot pass as right by
            // still holding the frame before.
            std::fill(buffer.begin(), buffer.end(), 0);
            EXPECT_TRUE(t.ReadTimelineFrame(f, buffer.data())) << f;
            out.emplace_back(buffer.begin(), buffer.end());
        }
        return out;
    }
};

TEST_F(ProjectEngineTest, AFullProjectSurvivesSaveAndOpenByteForByteAndFrameForFrame)
{
    CMltAvi first;
    LoadFull(first);
    // Entries 0 and 1 are the clips A and B, so 2 is the still.
    ASSERT_TRUE(first.IsMainEntryGenerated(2));
    ProjectFile saved = Capture(first);
    // Bin items of every kind: AVI, WAVE, still, colour clip and title.
    for (const std::string& path :
         {clipA, wave, Folders().Path("p.png"), Folders().Path("c.clr"), Folders().Path("t.tdf")}) {
        // Decoding drops bin items whose file is missing, so those not there yet get a dummy file.
        // The colour clip is left without one on purpose: the bin sizes compared below show that
        // it is kept all the same.
        if (!std::filesystem::exists(path) && !path.ends_with(".clr"))
            kova::test::WriteFileBytes(path, "data");
        saved.bin.items.push_back({path.substr(path.rfind('/') + 1), path, 0, 9, 48000, 16});
    }
    EXPECT_TRUE(saved.timeline.tracks[kTrackMainAV][2].generatedPath.ends_with(".dvf"));
    EXPECT_FALSE(saved.timeline.tracks[kTrackInsertAV][2].generatedPath.empty());
    const std::vector<BYTE> bytes = EncodeProject(saved);

    const ProjectFile read = DecodeProject(bytes);
    CMltAvi second;
    FilePlacement placement(second);
    ApplyTimeline(second, placement, read.timeline, read.effects);
    EXPECT_EQ(read.bin.items.size(), saved.bin.items.size());
    EXPECT_EQ(second.GetTransitionCount(), 1);
    EXPECT_EQ(second.GetTitleCount(), 1u);
    EXPECT_EQ(second.GetTitleObject(0)->m_objects.at(0)->m_strText, "KOVA");
    EXPECT_EQ(second.GetFrameCount(), first.GetFrameCount());
    ProjectFile again = Capture(second);
    // The engine knows nothing of the bin, so it is carried over from the decoded project;
    // otherwise the bytes could not match.
    again.bin = read.bin;
    EXPECT_EQ(EncodeProject(again), bytes);
    // Comes last, when both captures are done, so running the sequence cannot affect the bytes
    // compared above.
    EXPECT_EQ(Frames(second), Frames(first));
}

TEST_F(ProjectEngineTest, ATransitionNamingAnEntryThatDidNotLoadIsDroppedAndTheRestReadsInStep)
{
    CMltAvi first;
    ASSERT_TRUE(first.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(first.LoadMainEntry(clipB, 0, 9, FALSE));
    ASSERT_EQ(first.AddTransition(0, -1, 4, nullptr), 0);
    ASSERT_EQ(first.AddTitle(1, 0, "", {}, 2, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    ProjectFile saved = Capture(first);
    // B's file is gone when the project opens: its entry is refused.
    saved.timeline.tracks[kTrackMainAV][1].path = Folders().Path("gone.avi");
    const ProjectFile read = DecodeProject(EncodeProject(saved));
    EXPECT_EQ(read.view, saved.view);
    EXPECT_EQ(read.timelineFileName, "timeline.avi");
    // Decoding still counts the transition. It is dropped only when the records are applied and
    // its second entry turns out to be missing.
    EXPECT_EQ(read.effects.transitionCount, 1u);

    CMltAvi second;
    FilePlacement placement(second);
    ApplyTimeline(second, placement, read.timeline, read.effects);
    EXPECT_EQ(second.GetMainCount(), 1u);
    EXPECT_EQ(second.GetTransitionCount(), 0);
    // The title still arrives, so passing over the transition has not put the reading of the
    // effects out of step.
    EXPECT_EQ(second.GetTitleCount(), 1u);
}

// The file placement answers with the engine's cause, and with the
// generated clip's own path when that file is gone; a refused entry leaves
// its track as it was.
TEST_F(ProjectEngineTest, TheFilePlacementAnswersWhyAnEntryWasRefused)
{
    const std::string goneClip = Folders().Path("gone.dvf");
    const std::string still = Folders().Path("p.png");
    // Each case holds its call as a function, so it can run against a new engine and a new
    // placement.
    const struct Case {
        const char* what;
        std::function<EngineResult(ClipPlacement&)> place;
        DWORD code;
        // The file the answer must name, empty on success. For a still it is the generated clip
        // and not the image: the test creates neither file, yet the .dvf is the one reported.
        std::string path;
    } cases[] = {
        {"an AVI file",
         [&](ClipPlacement& p) { return p.AppendMainClipByKind(clipA, 0, 9, nullptr); },
         ERROR_SUCCESS,
         {}},
        {"an AVI file with its out before its in",
         [&](ClipPlacement& p) { return p.AppendInsertClipByKind(clipA, 9, 3, 40, nullptr); }, ERROR_INVALID_PARAMETER,
         clipA},
        {"an AVI file that is gone",
         [&](ClipPlacement& p) { return p.AppendMainClipByKind(Folders().Path("gone.avi"), 0, 9, nullptr); },
         ERROR_FILE_NOT_FOUND, Folders().Path("gone.avi")},
        {"a Main AV still whose generated clip is gone",
         [&](ClipPlacement& p) { return p.AppendMainClipByKind(still, 0, 29, &goneClip); }, ERROR_FILE_NOT_FOUND,
         goneClip},
        {"an Insert AV still whose generated clip is gone",
         [&](ClipPlacement& p) { return p.AppendInsertClipByKind(still, 0, 29, 40, &goneClip); }, ERROR_FILE_NOT_FOUND,
         goneClip},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps the counts independent: one entry after a success, none
        // after a refusal.
        CMltAvi t;
        FilePlacement placement(t);
        const EngineResult placed = c.place(placement);
        EXPECT_EQ(placed.code, c.code) << c.what;
        EXPECT_EQ(placed.path, c.path) << c.what;
        EXPECT_EQ(t.GetMainCount() + t.GetInsertCount(), c.code == ERROR_SUCCESS ? 1u : 0u) << c.what;
    }
}

TEST_F(ProjectEngineTest, TheResolverReplacesMissingMediaOnceAskedAndKeepsColourClips)
{
    std::vector<std::string> asked;
    // Stands in for the user's answer: nullopt keeps the path as it is, a returned path replaces
    // it. The list records the questions in order.
    MissingMediaResolver resolver([&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        if (path.ends_with("kept.avi"))
            return std::nullopt;
        return clipB;
    });
    TimelineSection timeline;
    const std::string gone = Folders().Path("gone.avi");
    // The missing file appears twice, around one that exists. It must be asked about once, and the
    // answer used for both entries.
    timeline.tracks[kTrackMainAV] = {{gone, 0, 1, 0, "", {}}, {clipA, 0, 1, 0, "", {}}, {gone, 2, 3, 0, "", {}}};
    // Neither of the colour clip's two paths exists, and still no question may come up for it.
    timeline.tracks[kTrackInsertAV] = {{"/none/c.clr", 0, 1, 3, "/none/c.dvf", {}}};
    timeline.tracks[kTrackExAudio1] = {{"/none/kept.avi", 0, 1, 3, "", {}}};
    resolver.ResolveAll(timeline);
    // Main AV is gone through before Ex Audio, and this comparison fixes that order too.
    EXPECT_EQ(asked, (std::vector<std::string>{gone, "/none/kept.avi"}));
    EXPECT_EQ(timeline.tracks[kTrackMainAV][0].path, clipB);
    EXPECT_EQ(timeline.tracks[kTrackMainAV][1].path, clipA);
    EXPECT_EQ(timeline.tracks[kTrackMainAV][2].path, clipB);
    EXPECT_EQ(timeline.tracks[kTrackInsertAV][0].path, "/none/c.clr");
    EXPECT_EQ(timeline.tracks[kTrackExAudio1][0].path, "/none/kept.avi");
    EXPECT_EQ(MissingMediaQuestion("x.avi", false), "x.avi File not found.\nDo you choose another file?");
    EXPECT_EQ(MissingMediaQuestion("x.avi", true), "x.avi がみつかりません。\n他のファイルを指定しますか？");
}

// The engine's state as records: what undo must give back exactly.
struct EngineState {
    TimelineSection timeline;
    std::vector<BYTE> effects;
    LONG frames = 0;
    bool operator==(const EngineState&) const = default;
};

// Reads the engine through the same captures a save uses, with the effects as raw bytes and the
// frame count beside them.
EngineState StateOf(CMltAvi& t) { return {CaptureTimeline(t), CaptureEffects(t).bytes, t.GetFrameCount()}; }

TEST_F(ProjectEngineTest, UndoAndRedoGiveBackEveryEarlierStateExactly)
{
    // The order matters, since indexes refer to the timeline the earlier edits left. After the
    // insert at 0, for example, the trim of entry 1 falls on the clip that was entry 0.
    const std::vector<std::function<void(CMltAvi&)>> edits = {
        [&](CMltAvi& t) { ASSERT_TRUE(t.InsertMainEntry(0, clipA, 2, 8)); },
        [&](CMltAvi& t) { ASSERT_TRUE(t.SetMainEntryTrim(1, 1, 7, 0)); },
        [&](CMltAvi& t) { ASSERT_EQ(t.AddTransition(1, -1, 3, nullptr), 0); },
        [&](CMltAvi& t) { ASSERT_EQ(t.AddTitle(3, 0, "", {}, 4, 0, "", {}, std::make_unique<CTitleObj>()), 0); },
        [&](CMltAvi& t) { ASSERT_GE(t.SetMainLevelAtFrame(2, 30), 0); },
        [&](CMltAvi& t) { ASSERT_TRUE(t.InsertInsertEntry(0, clipB, 0, 2, 1)); },
        [&](CMltAvi& t) { ASSERT_TRUE(t.InsertExAudioEntry(1, 0, wave, 0, 5, 4)); },
        [&](CMltAvi& t) { ASSERT_TRUE(t.RemoveInsertEntry(1)); },
        [&](CMltAvi& t) { ASSERT_TRUE(t.RemoveMainEntry(2)); },
    };
    // A limit of 1 checks that older steps are let go; the default limit is the second run.
    for (DWORD limit : {1u, kDefaultUndoCount}) {
        CMltAvi t;
        LoadBase(t);
        FilePlacement placement(t);
        UndoHistory history(limit);
        // Entry 0 is the state before any edit and entry k the state after k edits, so nine edits
        // give ten states.
        std::vector<EngineState> states{StateOf(t)};
        for (const auto& edit : edits) {
            // Saved before the edit, because undo returns to the state as it was then.
            history.SaveUndo(TakeTimelineSnapshot(t, 0, 1));
            edit(t);
            states.push_back(StateOf(t));
            // An edit that changed nothing would make its undo check pass without proving
            // anything.
            ASSERT_NE(states.back(), states[states.size() - 2]);
        }
        const auto restore = [&](const UndoHistory::Snapshot& s) { RestoreTimelineSnapshot(t, placement, s); };
        std::size_t at = states.size() - 1;
        // Undo is handed the present state, which is what redo later gives back, and calls restore
        // with the older one. It answers false when no step is left, which ends the loop.
        while (history.Undo(TakeTimelineSnapshot(t, 0, 1), restore))
            EXPECT_EQ(StateOf(t), states[--at]) << limit << " undo to " << at;
        // With nine edits and a limit of 1, undo goes from state 9 to state 8 and stops.
        EXPECT_EQ(at, states.size() - 1 - std::min<std::size_t>(limit, edits.size()));
        while (history.Redo(TakeTimelineSnapshot(t, 0, 1), restore))
            EXPECT_EQ(StateOf(t), states[++at]) << limit << " redo to " << at;
        EXPECT_EQ(at, states.size() - 1);
    }
}

// The engine's run settings stand as they were before the restore, whichever
// they are: the reload replaces the timeline only.
TEST_F(ProjectEngineTest, ARestoreKeepsTheEnginesRunSettings)
{
    const CMltAvi::RunValues cases[] = {
        {kStateIdle, FALSE, FALSE}, {kStateIdle, TRUE, FALSE}, {kStateIdle, FALSE, TRUE}, {kStatePlaying, TRUE, TRUE}};
    for (const CMltAvi::RunValues& run : cases) {
        CMltAvi t;
        LoadBase(t);
        FilePlacement placement(t);
        // Taken before the run values are set, so the values found after the restore cannot have
        // come from the snapshot.
        const std::vector<BYTE> snapshot = TakeTimelineSnapshot(t, 0, 1);
        const EngineState before = StateOf(t);
        ASSERT_TRUE(t.RemoveMainEntry(0));
        // Set after the removal and right before the restore, so the restore is the one step that
        // could change them.
        t.SetRunValues(run);
        RestoreTimelineSnapshot(t, placement, snapshot);
        EXPECT_EQ(StateOf(t), before);
        const CMltAvi::RunValues kept = t.GetRunValues();
        EXPECT_EQ(kept.state, run.state) << run.paused << run.scrubMode;
        EXPECT_EQ(kept.paused, run.paused) << run.state << run.scrubMode;
        EXPECT_EQ(kept.scrubMode, run.scrubMode) << run.state << run.paused;
    }
}

TEST_F(ProjectEngineTest, ADamagedSnapshotLeavesTheTimelineUntouched)
{
    CMltAvi t;
    LoadBase(t);
    FilePlacement placement(t);
    std::vector<BYTE> snapshot = TakeTimelineSnapshot(t, 0, 1);
    // Makes the timeline differ from the snapshot, so even a partly applied restore would show in
    // the comparison at the end.
    ASSERT_TRUE(t.RemoveMainEntry(0));
    const EngineState before = StateOf(t);
    snapshot.resize(snapshot.size() - 5);
    // The damage has to be found before the engine is changed: clearing first and failing later
    // would leave a state other than the one just recorded.
    EXPECT_THROW(RestoreTimelineSnapshot(t, placement, snapshot), CArchiveException);
    EXPECT_EQ(StateOf(t), before);
}

} // namespace
} // namespace koedit
