// The timeline model: edits of the tracks, lookups at a frame, clip pools.
#include "timelinetest.h"

#include "media/enginemessages.h"

#include <functional>

namespace {

using timelinetest::TimelineTest;

// Drives the timeline model through its editing calls and reads the result back as short strings,
// counts and results. Most tests start from the same base: A0-9 and B5-29 on Main AV, B0-4 at 12
// and A0-1 at 30 on Insert AV, and ten frames of a wave at 20 on the first Ex Audio row. Tables of
// cases run one edit each on a fresh timeline and compare what the edit returned with the state it
// left. Refused edits must leave that state alone and give their cause in the result, and
// TakeReports shows whether the user was told as well.
struct EditCase {
    const char* what;
    BOOL ripple;
    // Returns LONG so that one table can hold both kinds of edit: those that give a result, turned
    // into 1 or 0 by Ok(), and moves, which return an index.
    std::function<LONG(CMltAvi&)> edit;
    LONG result;
    const char* main;
    // Main AV's length in frames. The other tracks do not count toward it.
    DWORD total;
    // Start frames in entry order, not sorted by time: moving the first Insert AV entry to the end
    // gives 30 12.
    const char* insert;
    const char* exAudio; // row 0
};

// Covers accepted and refused edits in one table. A refused one, such as a trim with out before
// in, has result 0 and the base's strings as its expected state.
TEST_F(TimelineTest, EditsGiveTheEntriesTotalsAndPlaces)
{
    // A blank picture is enough, because these cases look at entries and places, not at frames.
    const std::vector<BYTE> still(120000, 0);
    // Ripple moves the entries of the other tracks by the change in Main AV's length. Putting A2-5
    // in at frame 10 adds 4 frames, so 12, 30 and 20 become 16, 34 and 24; removing A takes off 10
    // and gives 2, 20 and 10. A trim whose last argument is 0 changes the entry but shifts
    // nothing, even with ripple on. The clamp case asks for 25-99 of a 20-frame clip and gets
    // 0-19, so the total is 20 + 25 = 45.
    const EditCase cases[] = {
        {"nothing", 0, [](CMltAvi&) { return LONG{0}; }, 0, "A0-9 B5-29", 35, "12 30", "20"},
        {"insert, ripple off", 0, [&](CMltAvi& t) { return LONG(t.InsertMainEntry(1, clipA, 2, 5).Ok()); }, 1,
         "A0-9 A2-5 B5-29", 39, "12 30", "20"},
        {"insert, ripple on", 1, [&](CMltAvi& t) { return LONG(t.InsertMainEntry(1, clipA, 2, 5).Ok()); }, 1,
         "A0-9 A2-5 B5-29", 39, "16 34", "24"},
        {"insert at the end, ripple on", 1,
         [&](CMltAvi& t) { return LONG(t.InsertMainEntry(2, clipB, 0, 2).Ok()); }, 1, "A0-9 B5-29 B0-2", 38,
         "12 30", "20"},
        {"generated insert lasts a second", 0,
         [&](CMltAvi& t) { return LONG(t.InsertGeneratedMainEntry(0, "title.tdf", still.data(), 120000, 0).Ok()); },
         1, "G:30 A0-9 B5-29", 65, "12 30", "20"},
        {"remove, ripple on", 1, [](CMltAvi& t) { return LONG(t.RemoveMainEntry(0).Ok()); }, 1, "B5-29", 25, "2 20",
         "10"},
        {"remove, ripple off", 0, [](CMltAvi& t) { return LONG(t.RemoveMainEntry(0).Ok()); }, 1, "B5-29", 25, "12 30",
         "20"},
        {"remove past the end is refused", 1, [](CMltAvi& t) { return LONG(t.RemoveMainEntry(2).Ok()); }, 0,
         "A0-9 B5-29", 35, "12 30", "20"},
        {"trim out, ripple on", 1, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(0, 0, 4, 1).Ok()); }, 1,
         "A0-4 B5-29", 30, "7 25", "15"},
        {"trim in, ripple on", 1, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(1, 10, 29, 1).Ok()); }, 1,
         "A0-9 B10-29", 30, "7 25", "15"},
        {"trim both, ripple on", 1, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(0, 2, 15, 1).Ok()); }, 1,
         "A2-15 B5-29", 39, "16 34", "24"},
        {"trim values only", 1, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(0, 0, 4, 0).Ok()); }, 1,
         "A0-4 B5-29", 30, "12 30", "20"},
        {"trim clamps to the clip", 0, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(0, 25, 99, 1).Ok()); }, 1,
         "A0-19 B5-29", 45, "12 30", "20"},
        {"trim with out before in is refused", 1, [](CMltAvi& t) { return LONG(t.SetMainEntryTrim(0, 8, 3, 1).Ok()); },
         0, "A0-9 B5-29", 35, "12 30", "20"},
        {"load with out before in is refused", 0,
         [&](CMltAvi& t) { return LONG(t.LoadMainEntry(clipA, 9, 3, FALSE).Ok()); }, 0, "A0-9 B5-29", 35, "12 30",
         "20"},
        {"move to the end, ripple on", 1, [](CMltAvi& t) { return t.MoveMainEntry(0, -1); }, 1, "B5-29 A0-9", 35,
         "2 20", "10"},
        {"move to index + 1", 0, [](CMltAvi& t) { return t.MoveMainEntry(0, 1); }, 1, "B5-29 A0-9", 35, "12 30",
         "20"},
        {"move to index + 2", 0, [](CMltAvi& t) { return t.MoveMainEntry(0, 2); }, 1, "B5-29 A0-9", 35, "12 30",
         "20"},
        // Back by B's 25 frames from its start (an entry that would run into
        // the one before it, or before frame 0, stays), then on by 25 from 0.
        {"move back, ripple on", 1, [](CMltAvi& t) { return t.MoveMainEntry(1, 0); }, 0, "B5-29 A0-9", 35,
         "37 55", "45"},
        {"Insert AV move after itself", 0, [](CMltAvi& t) { return t.MoveInsertEntry(0, 1, TRUE); }, 0,
         "A0-9 B5-29", 35, "12 30", "20"},
        {"Insert AV move to the end", 0, [](CMltAvi& t) { return t.MoveInsertEntry(0, -1, TRUE); }, 1,
         "A0-9 B5-29", 35, "30 12", "20"},
        {"Insert AV insert", 0, [&](CMltAvi& t) { return LONG(t.InsertInsertEntry(1, clipA, 3, 6, 20).Ok()); },
         1, "A0-9 B5-29", 35, "12 20 30", "20"},
        {"Insert AV trim keeps the start", 0,
         [](CMltAvi& t) { return LONG(t.SetInsertEntryTrim(0, 1, 3, -1, TRUE).Ok()); }, 1, "A0-9 B5-29", 35, "12 30",
         "20"},
        {"Insert AV trim moves", 0, [](CMltAvi& t) { return LONG(t.SetInsertEntryTrim(1, 0, 0, 40, TRUE).Ok()); }, 1,
         "A0-9 B5-29", 35, "12 40", "20"},
        {"Ex Audio insert", 0, [&](CMltAvi& t) { return LONG(t.InsertExAudioEntry(0, 0, wave, 0, 4, 2).Ok()); },
         1, "A0-9 B5-29", 35, "12 30", "2 20"},
        {"Ex Audio trim", 0, [](CMltAvi& t) { return LONG(t.SetExAudioEntryTrim(0, 0, 2, 5, 7).Ok()); }, 1,
         "A0-9 B5-29", 35, "12 30", "7"},
        {"Ex Audio move after itself", 0, [](CMltAvi& t) { return t.MoveExAudioEntry(0, 0, 1); }, 0, "A0-9 B5-29",
         35, "12 30", "20"},
        {"Insert AV remove", 1, [](CMltAvi& t) { return LONG(t.RemoveInsertEntry(0).Ok()); }, 1, "A0-9 B5-29", 35, "30",
         "20"},
        {"Ex Audio remove of a missing entry is refused", 0,
         [](CMltAvi& t) { return LONG(t.RemoveExAudioEntry(1, 0).Ok()); }, 0, "A0-9 B5-29", 35, "12 30", "20"},
        {"ripple onto the entry before", 0, [](CMltAvi& t) { return t.RippleShift(20, -15), LONG{0}; }, 0,
         "A0-9 B5-29", 35, "12 30", "5"},
    };
    for (const EditCase& c : cases) {
        // A new timeline per case, so that one edit cannot influence the next.
        CMltAvi t;
        LoadBase(t);
        // Set after loading and before the edit. The direct RippleShift case works with the mode
        // off: from frame 20 on it moves entries by -15, so the audio goes from 20 to 5, but the
        // insert at 30 stays, as 15 would run into the entry on 12-16.
        t.SetRippleMode(c.ripple);
        EXPECT_EQ(c.edit(t), c.result) << c.what;
        EXPECT_EQ(MainEntries(t), c.main) << c.what;
        EXPECT_EQ(static_cast<DWORD>(t.GetFrameCount()), c.total) << c.what;
        EXPECT_EQ(Starts(t, CMltAvi::kRowInsertAV), c.insert) << c.what;
        EXPECT_EQ(Starts(t, CMltAvi::kRowExAudio1), c.exAudio) << c.what;
        // Main AV stays gapless: each entry starts where the one before ends.
        LONG next = 0;
        for (LONG i = 0; i < static_cast<LONG>(t.GetMainCount()); ++i) {
            DWORD duration = 0;
            // The duration comes from the same call as the start, so a start that does not follow
            // from the entries before it is caught at that entry.
            EXPECT_EQ(t.GetMainEntryStart(i, &duration), next) << c.what;
            next += static_cast<LONG>(duration);
        }
        // Holds because no case here has a transition; an overlap would make the sum larger than
        // the frame count.
        EXPECT_EQ(next, t.GetFrameCount()) << c.what;
        // Refusals in this table are told by the return value alone.
        EXPECT_TRUE(TakeReports().empty()) << c.what;
    }
}

// Frame ranges here are inclusive at both ends, and a source frame is the entry's in plus the
// distance from its start. The cases sit on the first frame past an entry as well as inside it.
TEST_F(TimelineTest, LookupsAtAFrame)
{
    CMltAvi t;
    LoadBase(t);
    std::string path;
    LONG index = -1;
    DWORD in = 0, out = 0, source = 0;

    EXPECT_EQ(t.GetMainEntryStart(1), 10);
    ASSERT_TRUE(t.GetMainClipAt(12, &path, &index, &in, &out, TRUE));
    EXPECT_EQ(std::make_tuple(Name(path), index, in, out), std::make_tuple("B", LONG{1}, 5u, 29u));
    EXPECT_EQ(t.FindMainEntryAt(12, FALSE, &source), 1);
    // Frame 12 is 2 frames into B, which begins with its frame 5, so 5 + 2 = 7.
    EXPECT_EQ(source, 7u);
    EXPECT_EQ(t.FindMainEntryAt(9, FALSE, &source), 0);
    EXPECT_EQ(source, 9u);
    // Main AV fills frames 0-34; 35 is the first one without a clip.
    EXPECT_FALSE(t.GetMainClipAt(35, &path, &index, &in, &out, TRUE));
    EXPECT_EQ(t.FindMainEntryAt(35, FALSE, nullptr), -1);

    ASSERT_TRUE(t.GetInsertClipAt(13, &path, &index, &in, &out));
    EXPECT_EQ(std::make_tuple(Name(path), index, in, out), std::make_tuple("B", LONG{0}, 0u, 4u));
    EXPECT_EQ(t.FindInsertEntryAt(16, &source), 0);
    // The last frame of the entry on 12-16; one further, at 17, there is nothing.
    EXPECT_EQ(source, 4u);
    EXPECT_FALSE(t.GetInsertClipAt(17, &path, &index, &in, &out));
    // The end is the last frame covered, not the one after: two frames from 30 end at 31.
    EXPECT_EQ(t.GetInsertEntryEnd(1), 31);
    EXPECT_EQ(t.GetInsertEntryEnd(2), -1);

    EXPECT_TRUE(t.FindExAudioEntryAt(0, 25, &source, &index));
    // 25 - 20 = 5 frames into the wave, whose entry starts at its frame 0.
    EXPECT_EQ(std::make_pair(source, index), std::make_pair(5u, LONG{0}));
    EXPECT_FALSE(t.FindExAudioEntryAt(1, 25, &source, &index));
    // Returns the start frame and puts the length, not the out point, into the third output: 10
    // for frames 0-9.
    EXPECT_EQ(t.GetExAudioEntryPlacement(0, 0, &out, &path), 20);
    EXPECT_EQ(std::make_pair(out, Name(path)), std::make_pair(10u, std::string("W")));

    // Insert AV covers Main AV; the copier's frame-index word is the clip's.
    EXPECT_EQ(t.GetClipPathAt(13), clipB);
    EXPECT_EQ(t.GetClipPathAt(5), clipA);
    EXPECT_EQ(t.GetClipPathAt(40), "");
    // Frame 13 is the second frame of B0-4 at 12, hence index 1 in the clip's own table.
    EXPECT_EQ(t.GetClipFrameEntryAt(13), t.GetInsertEntryClip(0, nullptr, nullptr)->frameOffsets[1]);
    EXPECT_EQ(t.GetSourceFileAt(13), nullptr);

    // The dragged entry and a disabled track find nothing; Main AV has
    // neither, and a row or entry that does not exist changes nothing.
    ASSERT_TRUE(t.SetDraggedEntry(CMltAvi::kRowInsertAV, 0));
    // The entry stays on its track while dragged; the lookup passes over it.
    EXPECT_FALSE(t.GetInsertClipAt(13, &path, &index, &in, &out));
    // A refused call leaves the drag mark where it was, which the next lookup proves.
    EXPECT_FALSE(t.SetDraggedEntry(CMltAvi::kRowInsertAV, 2));
    EXPECT_FALSE(t.GetInsertClipAt(13, &path, &index, &in, &out)) << "still dragged";
    // An index of -1 ends the drag and makes the entry visible to lookups again.
    ASSERT_TRUE(t.SetDraggedEntry(CMltAvi::kRowInsertAV, -1));
    EXPECT_TRUE(t.GetInsertClipAt(13, &path, &index, &in, &out));
    EXPECT_FALSE(t.SetDraggedEntry(CMltAvi::kRowMainAV, 0));
    EXPECT_FALSE(t.SetRowEnabled(CMltAvi::kRowMainAV, FALSE));
    // kRowCount is one past the last row, so it stands for a row that does not exist.
    EXPECT_FALSE(t.SetRowEnabled(CMltAvi::kRowCount, FALSE));
    ASSERT_TRUE(t.SetRowEnabled(CMltAvi::kRowInsertAV, FALSE));
    EXPECT_FALSE(t.IsRowEnabled(CMltAvi::kRowInsertAV));
    EXPECT_FALSE(t.GetInsertClipAt(13, &path, &index, &in, &out));
    ASSERT_TRUE(t.SetRowEnabled(CMltAvi::kRowExAudio1, FALSE));
    EXPECT_FALSE(t.GetExAudioClipAt(0, 25, &path, &index, &in, &out));
    // The two switched-off rows do not affect the others. A row without entries counts as enabled
    // as well.
    EXPECT_TRUE(t.IsRowEnabled(CMltAvi::kRowMainAV));
    EXPECT_TRUE(t.IsRowEnabled(CMltAvi::kRowExAudio2));

    // The inserts end at 31 and the audio at 29, so Main AV with its 35 frames decides.
    EXPECT_EQ(t.GetSequenceEnd(), 35);
    ASSERT_TRUE(t.LoadExAudioEntry(1, wave, 0, 9, 40));
    // Ten frames of audio from 40 reach frame 49, beyond Main AV, and now decide the end.
    EXPECT_EQ(t.GetSequenceEnd(), 49);
}

// A transition pulls the later entry back over the earlier one, so it shortens Main AV by its own
// length.
TEST_F(TimelineTest, TransitionsOverlapMainAvEntries)
{
    CMltAvi t;
    LoadBase(t);
    ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
    // 35 - 4 = 31, and on the next line B starts at 10 - 4 = 6.
    EXPECT_EQ(t.GetFrameCount(), 31);
    EXPECT_EQ(t.GetMainEntryStart(1), 6);
    DWORD source = 0;
    // Overlap frames belong to A, unless the transition is followed.
    EXPECT_EQ(t.FindMainEntryAt(7, FALSE, &source), 0);
    EXPECT_EQ(source, 7u);
    // Following the transition gives B: timeline frame 7 is its second frame, 5 + 1 = 6.
    EXPECT_EQ(t.FindMainEntryAt(7, TRUE, &source), 1);
    EXPECT_EQ(source, 6u);
    std::string path;
    LONG index = -1;
    // Mind the last argument: with FALSE this call answers B for an overlap frame, while
    // FindMainEntryAt with FALSE answers A for the same frame.
    ASSERT_TRUE(t.GetMainClipAt(7, &path, &index, nullptr, nullptr, FALSE));
    EXPECT_EQ(index, 1);

    // An entry put in under the transition's end takes it over, shortened
    // to its own length.
    ASSERT_TRUE(t.InsertMainEntry(1, clipA, 0, 1));
    EXPECT_EQ(MainEntries(t), "A0-9 A0-1 B5-29");
    // The transition keeps its index 0 but now leads into the new entry at index 1 and no longer
    // into B.
    EXPECT_EQ(t.FindTransitionByEntries(0, 1), 0);
    // The new entry has two frames, so an overlap of 4 does not fit and is cut to 2.
    EXPECT_EQ(t.GetTransitionLength(0), 2u);
    // 10 + 2 + 25 less the overlap of 2 is 35. The new entry lies wholly under A's end, at 8-9, so
    // B starts at 10.
    EXPECT_EQ(t.GetFrameCount(), 35);
    EXPECT_EQ(t.GetMainEntryStart(2), 10);

    // Removing an entry removes the transitions that touch it.
    ASSERT_TRUE(t.RemoveMainEntry(1));
    EXPECT_EQ(t.GetTransitionCount(), 0);
    // With the overlap gone, A and B are back to 10 + 25 frames, end to end.
    EXPECT_EQ(t.GetFrameCount(), 35);
    EXPECT_EQ(t.GetMainEntryStart(1), 10);
}

// A pool holds one open clip per file however many entries use it, and a clip leaves the pool with
// its last entry. Pointers to clips stay good only as long as an entry or the recycle pool keeps
// them.
TEST_F(TimelineTest, ClipsAreSharedAndFreedWithTheirLastEntry)
{
    CMltAvi t;
    LoadBase(t);
    ASSERT_TRUE(t.LoadExAudioEntry(1, wave, 0, 3, 0));
    // Four entries on the two AV tracks use just two files, and the wave on both audio rows is a
    // single sound.
    EXPECT_EQ(t.GetClipPoolCount(), 2u);
    EXPECT_EQ(t.GetSoundPoolCount(), 1u);
    // The same object, not two clips opened from one path.
    EXPECT_EQ(t.GetMainEntryClip(0, nullptr, nullptr), t.GetInsertEntryClip(1, nullptr, nullptr));
    EXPECT_EQ(t.GetRowEntry(CMltAvi::kRowMainAV, 0)->clip, t.GetRowEntry(CMltAvi::kRowInsertAV, 1)->clip);

    ASSERT_TRUE(t.RemoveMainEntry(0)); // A still used by Insert AV
    EXPECT_EQ(t.GetClipPoolCount(), 2u);
    ASSERT_TRUE(t.RemoveInsertEntry(1));
    // That entry was the last to use A, so the clip goes at once and cannot be found by path any
    // more.
    EXPECT_EQ(t.GetClipPoolCount(), 1u);
    EXPECT_EQ(t.FindOpenClipByPath(clipA), nullptr);
    // The pool closes up after a removal: B now has index 0 and index 1 is empty. A pool index
    // must not be kept across edits.
    EXPECT_EQ(t.GetPoolClip(0)->clipPath, clipB);
    EXPECT_EQ(t.GetPoolClip(1), nullptr);
    ASSERT_TRUE(t.RemoveExAudioEntry(0, 0)); // the WAVE is still on row 1
    EXPECT_EQ(t.GetSoundPoolCount(), 1u);
    ASSERT_TRUE(t.RemoveExAudioEntry(1, 0));
    EXPECT_EQ(t.GetSoundPoolCount(), 0u);

    // A reload takes its clips back by path; what it does not use goes.
    CAVIThread* b = t.FindOpenClipByPath(clipB);
    // Called before the timeline is cleared. Clips in the recycle pool outlive their entries, so a
    // reload need not open the same files again.
    t.MoveClipsToRecyclePool();
    EXPECT_EQ(t.GetClipPoolCount(), 0u);
    EXPECT_EQ(t.GetRecycledClipCount(), 1u);
    // The search by path covers the recycle pool as well and gives the same object.
    EXPECT_EQ(t.FindOpenClipByPath(clipB), b);
    // Clears the entries and leaves the recycled clip alone, as the reload below shows.
    ASSERT_TRUE(t.ClearTimeline());
    EXPECT_EQ(t.GetFrameCount(), 0);
    EXPECT_FALSE(t.IsOpen());
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 4, TRUE));
    // The pointer taken before the clear is still the clip, now owned by the pool in use again.
    EXPECT_EQ(t.GetMainEntryClip(0, nullptr, nullptr), b);
    EXPECT_EQ(t.GetRecycledClipCount(), 0u) << "taken back";
    EXPECT_FALSE(b->hasAudio); // its audio is read from the DV frames
    // B has already left the recycle pool, so freeing that pool does not touch it.
    t.FreeRecyclePool();
    EXPECT_EQ(t.GetClipPoolCount(), 1u);
    // The format is still known although the clip has no audio of its own to read.
    EXPECT_EQ(t.GetMainEntryAudioFormat(0), 48000);
}

TEST_F(TimelineTest, GeneratedEntriesAndReplacement)
{
    CMltAvi t;
    // A length of 0 asks for the default of one second, 30 frames, seen as G:30 below.
    ASSERT_TRUE(t.LoadGeneratedMainEntry("red.col", frames[0].data(), 120000, 0, std::string()));
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    // Comes without picture data and finds the open still by its name, red.col. It lasts 12 frames
    // and starts at 3.
    ASSERT_TRUE(t.LoadGeneratedInsertEntry("red.col", nullptr, 0, 12, 3, std::string()));
    EXPECT_EQ(MainEntries(t), "G:30 A0-9");
    EXPECT_TRUE(t.IsMainEntryGenerated(0));
    EXPECT_TRUE(t.IsInsertEntryGenerated(0));
    EXPECT_FALSE(t.IsMainEntryGenerated(1));
    EXPECT_EQ(t.GetClipPoolCount(), 2u); // one still for both entries
    const std::string still = t.GetMainEntrySourceName(0);
    EXPECT_TRUE(CAVIThread::IsTmpFileName(still)) << still;
    EXPECT_EQ(t.GetInsertEntrySourceName(0), still);

    // A shared generated clip is made again for one entry only.
    ASSERT_TRUE(t.ReplaceMainEntryClip(0, "blue.col", frames[1].data(), 120000, 40));
    // The replacement brings its own length: 40 frames in place of 30, which makes the total 40 +
    // 10 = 50.
    EXPECT_EQ(MainEntries(t), "G:40 A0-9");
    EXPECT_EQ(t.GetFrameCount(), 50);
    // The red still, the blue one and clipA. Red stays because Insert AV uses it.
    EXPECT_EQ(t.GetClipPoolCount(), 3u);
    EXPECT_NE(t.GetMainEntrySourceName(0), still);
    // The other user of the shared still must not see the change.
    EXPECT_EQ(t.GetInsertEntrySourceName(0), still);

    // An open clip takes the entry's place; the one left unused goes.
    CAVIThread* red = t.GetInsertEntryClip(0, nullptr, nullptr);
    ASSERT_TRUE(t.ReplaceMainEntryClip(0, red, 5));
    EXPECT_EQ(MainEntries(t), "G:5 A0-9");
    // Blue lost its only entry and was freed, leaving red and clipA.
    EXPECT_EQ(t.GetClipPoolCount(), 2u);

    // The capture list keeps a target's in and frame count only.
    CMltAvi list;
    // With 0xFFFFFFFF as the in point the last argument is a frame count, 120. Otherwise it is the
    // out point, so 10 to 19 makes 10 frames. The ending is accepted in capitals too, and the test
    // writes neither file.
    EXPECT_TRUE(list.AppendAviFile(Folders().Path("cap.AVI"), 0xFFFFFFFFu, 120));
    EXPECT_TRUE(list.AppendAviFile(Folders().Path("cap2.avi"), 10, 19));
    EXPECT_EQ(timelinetest::Column(list.GetCaptureList(), &BatchCaptureItem::frames), (std::vector<DWORD>{120, 10}));
    // Capture targets go into a list of their own and leave Main AV empty.
    EXPECT_EQ(list.GetMainCount(), 0u);
    EXPECT_FALSE(list.AppendAviFile(Folders().Path("cap.mov"), 0, 9));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "ＡＶＩファイルではありません。\n\n" + Folders().Path("cap.mov"));
}

// Each failed call adds one report, in the order of the calls, and leaves neither an entry nor a
// clip behind.
TEST_F(TimelineTest, MissingMediaIsReportedAndLeftOut)
{
    CMltAvi t;
    const std::string missing = Folders().Path("gone.avi");
    EXPECT_FALSE(t.LoadMainEntry(missing, 0, 9, FALSE));
    // From here on a failed load gets the project notice in place of the system's text.
    t.SetMissingMediaNotice(TRUE);
    EXPECT_FALSE(t.LoadInsertEntry(missing, 0, 9, 0));
    EXPECT_FALSE(t.LoadExAudioEntry(0, Folders().Path("gone.wav"), 0, 9, 0));
    // An insert is an edit, not part of loading a project, so its report keeps the system's text
    // in spite of the notice setting.
    EXPECT_FALSE(t.InsertMainEntry(0, missing, 0, 9));
    const auto reports = TakeReports();
    // Must hold before the reports are indexed below, hence ASSERT.
    ASSERT_EQ(reports.size(), 4u);
    const std::string notice = "プロジェクトで指定されたメディアファイルの一部が見つかりません。\n"
                               "これらのファイルを無視して読み込みを続けます。";
    EXPECT_EQ(reports[0].message, SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(reports[1].message, notice);
    EXPECT_EQ(reports[2].message, notice);
    EXPECT_EQ(reports[3].message, SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(t.GetMainCount(), 0u);
    EXPECT_EQ(t.GetInsertCount(), 0u);
    EXPECT_EQ(t.GetClipPoolCount(), 0u);
}

// A clip that cannot be loaded returns its cause, and the reporter hears the
// same cause with the text a program shows for it.
TEST_F(TimelineTest, AClipThatCannotBeLoadedGivesItsCauseToTheCallerAndTheReporter)
{
    const std::string missing = Folders().Path("gone.avi");
    const std::string garbage = Folders().Path("garbage.avi");
    kova::test::WriteFileBytes(garbage, std::string("RIFF\x10\0\0\0AVI LIST") + std::string(200, 'x'));
    const std::string notice = "プロジェクトで指定されたメディアファイルの一部が見つかりません。\n"
                               "これらのファイルを無視して読み込みを続けます。";
    const struct Case {
        const char* what;
        std::string path;
        // Changes the text for a missing file and nothing else: the code stays the same, and an
        // unreadable file has one text either way.
        BOOL projectLoad;
        DWORD code;
        std::string message;
    } cases[] = {
        {"missing media file", missing, FALSE, ERROR_FILE_NOT_FOUND, SystemErrorText(ERROR_FILE_NOT_FOUND)},
        {"missing media file in a project", missing, TRUE, ERROR_FILE_NOT_FOUND, notice},
        {"unreadable AVI", garbage, FALSE, ERROR_INVALID_DATA, "このＡＶＩファイルは扱えません。\n\n" + garbage},
        {"unreadable AVI in a project", garbage, TRUE, ERROR_INVALID_DATA,
         "このＡＶＩファイルは扱えません。\n\n" + garbage},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        // Has to be set before the load, which makes the report while it runs.
        t.SetMissingMediaNotice(c.projectLoad);
        const EngineResult loaded = t.LoadMainEntry(c.path, 0, 9, FALSE);
        EXPECT_EQ(loaded.code, c.code) << c.what;
        // The path is part of the result even where the text shown does not name the file, as with
        // the project notice.
        EXPECT_EQ(loaded.path, c.path) << c.what;
        EXPECT_EQ(t.GetMainCount(), 0u) << c.what;
        const auto reports = TakeReports();
        // One failure, one report; the caller that gets the result need not report it again.
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].cause.code, c.code) << c.what;
        EXPECT_EQ(reports[0].cause.path, c.path) << c.what;
        EXPECT_EQ(reports[0].message, c.message) << c.what;
        // The type also carries bits for buttons, so the mask picks out the icon before comparing.
        EXPECT_EQ(reports[0].type & MB_ICONMASK, MB_ICONINFORMATION) << c.what;
    }
}

// An entry that cannot be placed says why to its caller: the open's cause
// and the file for a clip that cannot be opened (reported once, as the open
// reports it), ERROR_INVALID_PARAMETER and the entry's file for a place the
// track refuses (said by nothing but the result). The timeline stays as it
// was.
TEST_F(TimelineTest, AnEntryThatCannotBePlacedSaysWhy)
{
    const std::string missing = Folders().Path("gone.avi");
    const std::string goneWave = Folders().Path("gone.wav");
    const std::string textAvi = Folders().Path("notes.avi");
    const std::string textWave = Folders().Path("notes.wav");
    const std::string textFile = Folders().Path("notes.txt");
    // A still that an earlier save would have kept. Its load failure comes back in the result
    // without a report, unlike the missing media files.
    const std::string goneStill = Folders().Path("gone.dvf");
    for (const std::string& text : {textAvi, textWave, textFile})
        kova::test::WriteFileBytes(text, "no clip here\n");
    // Valid picture data, so that the generated cases fail on their index and not on the picture.
    const std::vector<BYTE> still(120000, 0);
    const struct Case {
        const char* what;
        // Returns the full result and not just success, because the code and the path are what
        // these cases compare.
        std::function<EngineResult(CMltAvi&)> place;
        DWORD code;
        // The file or name that the call was given. For the case that passes an open clip it is
        // that clip's path, clipA.
        std::string path;
        // Tells failures to open, which reach the user, from refused places, which do not. The
        // kept still that is gone counts with the second kind.
        bool reported;
    } cases[] = {
        {"Insert AV load of a missing file", [&](CMltAvi& t) { return t.LoadInsertEntry(missing, 0, 9, 40); },
         ERROR_FILE_NOT_FOUND, missing, true},
        {"Main AV insert of a missing file", [&](CMltAvi& t) { return t.InsertMainEntry(1, missing, 0, 9); },
         ERROR_FILE_NOT_FOUND, missing, true},
        {"Ex Audio insert of a missing file",
         [&](CMltAvi& t) { return t.InsertExAudioEntry(1, 0, goneWave, 0, 9, 0); }, ERROR_FILE_NOT_FOUND, goneWave,
         true},
        {"Main AV insert of text named .avi", [&](CMltAvi& t) { return t.InsertMainEntry(0, textAvi, 0, 9); },
         ERROR_INVALID_DATA, textAvi, true},
        {"Insert AV insert of a text file", [&](CMltAvi& t) { return t.InsertInsertEntry(0, textFile, 0, 9, 40); },
         ERROR_INVALID_DATA, textFile, true},
        {"Ex Audio load of text named .wav", [&](CMltAvi& t) { return t.LoadExAudioEntry(1, textWave, 0, 9, 0); },
         ERROR_INVALID_DATA, textWave, true},
        {"generated load from a kept still that is gone",
         [&](CMltAvi& t) { return t.LoadGeneratedMainEntry("red.col", nullptr, 0, 10, goneStill); },
         ERROR_FILE_NOT_FOUND, goneStill, false},
        {"capture target that is not an AVI", [&](CMltAvi& t) { return t.AppendAviFile(textFile, 0, 9); },
         ERROR_INVALID_DATA, textFile, true},
        {"Main AV insert past the end", [&](CMltAvi& t) { return t.InsertMainEntry(3, clipA, 0, 9); },
         ERROR_INVALID_PARAMETER, clipA, false},
        {"generated Main AV insert before the start",
         [&](CMltAvi& t) { return t.InsertGeneratedMainEntry(-1, "title.tdf", still.data(), 120000, 0); },
         ERROR_INVALID_PARAMETER, "title.tdf", false},
        {"Insert AV insert past the end", [&](CMltAvi& t) { return t.InsertInsertEntry(3, clipA, 0, 9, 40); },
         ERROR_INVALID_PARAMETER, clipA, false},
        {"Insert AV load with out before in", [&](CMltAvi& t) { return t.LoadInsertEntry(clipB, 9, 3, 40); },
         ERROR_INVALID_PARAMETER, clipB, false},
        {"Ex Audio load on a third row", [&](CMltAvi& t) { return t.LoadExAudioEntry(2, wave, 0, 9, 0); },
         ERROR_INVALID_PARAMETER, wave, false},
        {"Ex Audio insert past the end", [&](CMltAvi& t) { return t.InsertExAudioEntry(0, 2, wave, 0, 9, 40); },
         ERROR_INVALID_PARAMETER, wave, false},
        {"capture target with out before in", [&](CMltAvi& t) { return t.AppendAviFile(clipA, 9, 3); },
         ERROR_INVALID_PARAMETER, clipA, false},
        {"generated Main AV clip of an entry past the end",
         [&](CMltAvi& t) { return t.ReplaceMainEntryClip(2, "blue.col", still.data(), 120000, 10); },
         ERROR_INVALID_PARAMETER, "blue.col", false},
        {"Insert AV clip object of an entry past the end",
         [&](CMltAvi& t) { return t.ReplaceInsertEntryClip(2, t.GetMainEntryClip(0, nullptr, nullptr), 10); },
         ERROR_INVALID_PARAMETER, clipA, false},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        LoadBase(t);
        // The base has two Main AV entries, two on Insert AV and one wave, so index 3 is past the
        // end on the AV tracks and 2 on the first audio row, while 2 is already too high for
        // replacing a clip.
        const EngineResult placed = c.place(t);
        EXPECT_EQ(placed.code, c.code) << c.what;
        EXPECT_EQ(placed.path, c.path) << c.what;
        EXPECT_EQ(MainEntries(t), "A0-9 B5-29") << c.what;
        EXPECT_EQ(Starts(t, CMltAvi::kRowInsertAV), "12 30") << c.what;
        EXPECT_EQ(Starts(t, CMltAvi::kRowExAudio1), "20") << c.what;
        EXPECT_EQ(t.GetRowEntryCount(CMltAvi::kRowExAudio2), 0u) << c.what;
        // The pool is still A and B: a failed open leaves no clip behind, and neither does a
        // refused place.
        EXPECT_EQ(t.GetClipPoolCount(), 2u) << c.what;
        const auto reports = TakeReports();
        // The count is checked before reports[0] is read below; for an unreported case the list
        // must be empty.
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.what;
        if (c.reported) {
            EXPECT_EQ(reports[0].cause.code, c.code) << c.what;
            EXPECT_EQ(reports[0].cause.path, c.path) << c.what;
        }
    }
}

// The read interface: every row's entries, the transitions and the titles
// as whole records, and nothing for what does not exist.
TEST_F(TimelineTest, TheModelReadsAsRowsOfEntriesTransitionsAndTitles)
{
    CMltAvi t;
    LoadBase(t);
    ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
    ASSERT_EQ(t.AddTitle(2, 0, "", {}, 3, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    // Sequence frame 14 falls in the insert that starts at 12.
    ASSERT_EQ(t.SetInsertLevelAtFrame(14, 50), 0);

    // Gives a row as one string, so a wrong entry shows up together with its neighbours. A ! marks
    // an entry that is generated or offline, which none of these should be.
    const auto row = [&](LONG r) {
        std::string s;
        for (LONG i = 0; i < static_cast<LONG>(t.GetRowEntryCount(r)); ++i) {
            const auto e = t.GetRowEntry(r, i);
            if (!e)
                return std::string("missing");
            s += (s.empty() ? "" : " ") + Name(e->path) + std::to_string(e->in) + "-" + std::to_string(e->out) + "@" +
                 std::to_string(e->start) + (e->generated || e->offline ? "!" : "");
        }
        return s;
    };
    // B starts at 6 because the transition pulls it back by 4. The transition moves Main AV alone:
    // the inserts stay at 12 and 30.
    EXPECT_EQ(row(CMltAvi::kRowMainAV), "A0-9@0 B5-29@6");
    EXPECT_EQ(row(CMltAvi::kRowInsertAV), "B0-4@12 A0-1@30");
    EXPECT_EQ(row(CMltAvi::kRowExAudio1), "W0-9@20");
    EXPECT_EQ(row(CMltAvi::kRowExAudio2), "");
    // A row that does not exist counts as empty, so a loop over its entries simply does not run.
    EXPECT_EQ(t.GetRowEntryCount(CMltAvi::kRowCount), 0u);
    // An index outside the row gives an empty result, which tests as false; the next line does the
    // same for -1.
    EXPECT_FALSE(t.GetRowEntry(CMltAvi::kRowMainAV, 2));
    EXPECT_FALSE(t.GetRowEntry(CMltAvi::kRowInsertAV, -1));
    EXPECT_EQ(t.GetFrameCount(), 31);

    const auto insert = t.GetRowEntry(CMltAvi::kRowInsertAV, 0);
    // Checked together because the lines below go through both insert and its levels.
    ASSERT_TRUE(insert && insert->levels);
    EXPECT_EQ(insert->duration, 5u);
    // Points are stored relative to the entry: 14 - 12 = 2. The point therefore keeps its place in
    // the clip when the entry moves.
    EXPECT_EQ(insert->levels->pointFrames, std::vector<DWORD>{2});
    EXPECT_EQ(insert->levels->pointLevels, std::vector<WORD>{50});

    // Offset and start are both 6 here, 10 frames of A less 4 of overlap, with A starting at frame
    // 0.
    const auto transition = t.GetTransitionView(0);
    ASSERT_TRUE(transition);
    EXPECT_EQ(std::vector<LONG>({transition->a, transition->b, LONG(transition->offset), transition->start,
                                 LONG(transition->length)}),
              std::vector<LONG>({0, 1, 6, 6, 4}));
    EXPECT_FALSE(transition->aSide);
    EXPECT_FALSE(transition->rendered);
    // AddTransition was given no parameter block, yet the transition has an effect name.
    EXPECT_FALSE(transition->effect.empty());
    EXPECT_FALSE(t.GetTransitionView(1));

    const auto title = t.GetTitleView(0);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->start, 2u);
    EXPECT_EQ(title->duration, 3u);
    EXPECT_NE(title->title, nullptr);
    EXPECT_FALSE(title->rendered);
    EXPECT_FALSE(t.GetTitleView(1));
}

// A timeline whose job runner reports a capture in progress, which no edit
// may stop.
class CapturingTimeline : public CMltAvi {
public:
    // Set by the test after the timeline is built, since the setup itself consists of edits that a
    // capture would refuse.
    BOOL capturing = FALSE;
    // Adds to the base answer and does not replace it, so a job the timeline really runs still
    // counts as busy.
    BOOL IsBusy() const override { return capturing || CMltAvi::IsBusy(); }
};

// An edit of a level point, an entry, a transition or a title that does not
// exist, of a range the track refuses, or while a capture runs, says so and
// leaves the whole timeline as it was.
TEST_F(TimelineTest, RefusedEditsSayWhyAndChangeNothing)
{
    // Writes the visible state into one string, so that a refused edit can be checked by comparing
    // two strings. State that is not written here can change unseen, so a new property of an
    // entry, transition or title belongs here too.
    const auto picture = [&](const CMltAvi& t) {
        std::string s;
        for (LONG r = 0; r < CMltAvi::kRowCount; ++r) {
            s += "|" + std::to_string(t.IsRowEnabled(r));
            for (LONG i = 0; i < static_cast<LONG>(t.GetRowEntryCount(r)); ++i) {
                const auto e = t.GetRowEntry(r, i);
                // Takes in both edge levels and the points between them, which lets the refused
                // level edits be checked as closely as trims and moves.
                const CAviAudioLevel& l = *e->levels;
                s += " " + Name(e->path) + std::to_string(e->in) + "-" + std::to_string(e->out) + "@" +
                     std::to_string(e->start) + "/" + std::to_string(l.startLevel) + "," + std::to_string(l.endLevel);
                for (DWORD p = 0; p < l.pointCount; ++p)
                    s += "," + std::to_string(l.pointFrames[p]) + ":" + std::to_string(l.pointLevels[p]);
            }
        }
        // Runs until the view comes back empty, which happens at the first index past the last
        // transition. The title loop below ends in the same way.
        for (LONG k = 0; const auto v = t.GetTransitionView(k); ++k)
            s += "|T" + std::to_string(v->offset) + "+" + std::to_string(v->length) + v->effect +
                 std::to_string(v->aSide);
        for (LONG i = 0; const auto v = t.GetTitleView(i); ++i)
            s += "|S" + std::to_string(v->start) + "+" + std::to_string(v->duration) + v->inEffect + v->outEffect +
                 std::to_string(v->inParams.size()) + std::to_string(v->rendered);
        return s;
    };
    const struct Case {
        const char* what;
        std::function<EngineResult(CMltAvi&)> edit;
        // Names the entry's file when the entry exists but its new range is refused, or when a
        // capture blocks the edit. It is empty when there is no such entry, and for level,
        // transition and title edits.
        std::string path;
        // The default suits an edit of something missing or out of range; the capture cases at the
        // end of the table give their own code.
        DWORD code = ERROR_INVALID_PARAMETER;
    } cases[] = {
        {"Main AV level point that does not exist", [](CMltAvi& t) { return t.SetMainLevelPoint(0, 1, 3, 10); }, {}},
        {"Main AV level point past the sequence", [](CMltAvi& t) { return t.SetMainLevelPoint(0, 0, 31, 10); }, {}},
        {"Main AV levels of an entry past the end",
         [](CMltAvi& t) { return t.OffsetMainLevels(2, 10, {100, 100}); }, {}},
        {"Insert AV edge levels of an entry before the start",
         [](CMltAvi& t) { return t.SetInsertEdgeLevels(-1, 10, 10); }, {}},
        {"Insert AV level point of an entry past the end",
         [](CMltAvi& t) { return t.RemoveInsertLevelPoint(2, kStartLevelPoint); }, {}},
        {"Ex Audio levels on an empty row", [](CMltAvi& t) { return t.ResetExAudioLevels(1, 0); }, {}},
        {"Ex Audio level point on a third row", [](CMltAvi& t) { return t.SetExAudioLevelPoint(2, 0, 0, 22, 10); },
         {}},
        {"Main AV remove past the end", [](CMltAvi& t) { return t.RemoveMainEntry(2); }, {}},
        {"Main AV trim with out before in", [](CMltAvi& t) { return t.SetMainEntryTrim(0, 8, 3, 1); }, clipA},
        {"Insert AV trim with out before in", [](CMltAvi& t) { return t.SetInsertEntryTrim(0, 4, 1, -1, TRUE); },
         clipB},
        {"Insert AV remove before the start", [](CMltAvi& t) { return t.RemoveInsertEntry(-1); }, {}},
        {"Ex Audio trim with out before in", [](CMltAvi& t) { return t.SetExAudioEntryTrim(0, 0, 5, 2, 20); }, wave},
        {"Ex Audio remove on an empty row", [](CMltAvi& t) { return t.RemoveExAudioEntry(1, 0); }, {}},
        {"Main AV trim past the end", [](CMltAvi& t) { return t.SetMainEntryTrim(2, 0, 4, 1); }, {}},
        {"Main AV trim before the start", [](CMltAvi& t) { return t.SetMainEntryTrim(-1, 0, 4, 0); }, {}},
        {"Insert AV trim past the end", [](CMltAvi& t) { return t.SetInsertEntryTrim(2, 0, 1, 40, TRUE); }, {}},
        {"Insert AV trim before the start", [](CMltAvi& t) { return t.SetInsertEntryTrim(-1, 0, 1, -1, FALSE); },
         {}},
        {"Ex Audio trim on an empty row", [](CMltAvi& t) { return t.SetExAudioEntryTrim(1, 0, 0, 5, 20); }, {}},
        {"Ex Audio trim on a third row", [](CMltAvi& t) { return t.SetExAudioEntryTrim(2, 0, 0, 5, 20); }, {}},
        {"Ex Audio trim past the end", [](CMltAvi& t) { return t.SetExAudioEntryTrim(0, 1, 0, 5, 40); }, {}},
        {"Main AV entry dragged", [](CMltAvi& t) { return t.SetDraggedEntry(CMltAvi::kRowMainAV, 0); }, {}},
        {"Insert AV entry dragged past the end", [](CMltAvi& t) { return t.SetDraggedEntry(CMltAvi::kRowInsertAV, 2); },
         {}},
        {"a fifth row disabled", [](CMltAvi& t) { return t.SetRowEnabled(CMltAvi::kRowCount, FALSE); }, {}},
        {"transition effect past the end", [](CMltAvi& t) { return t.SetTransitionEffectName(1, "Box"); }, {}},
        {"transition block past the end", [](CMltAvi& t) { return t.SetTransitionParams(1, nullptr, 0); }, {}},
        {"transition length before the start", [](CMltAvi& t) { return t.SetTransitionLength(-1, 2); }, {}},
        {"transition start past the end", [](CMltAvi& t) { return t.SetTransitionStart(1, 2); }, {}},
        {"transition remove past the end", [](CMltAvi& t) { return t.RemoveTransition(1); }, {}},
        {"transition flags of an entry no transition touches",
         [](CMltAvi& t) { return t.ToggleTransitionFlags(5); }, {}},
        {"title object past the end",
         [](CMltAvi& t) { return t.SetTitleObject(2, std::make_unique<CTitleObj>()); }, {}},
        {"title in block before the start", [](CMltAvi& t) { return t.SetTitleInParams(-1, {1, 2}); }, {}},
        {"title out block past the end", [](CMltAvi& t) { return t.SetTitleOutParams(2, {1, 2}); }, {}},
        {"title effects past the end", [](CMltAvi& t) { return t.SetTitleEffects(2, "In", "Out"); }, {}},
        {"title rendered flag past the end", [](CMltAvi& t) { return t.SetTitleRenderedFlag(2, 1); }, {}},
        {"title timing past the end", [](CMltAvi& t) { return t.SetTitleTiming(2, 25, 2, 1, 1); }, {}},
        {"title timing running into the next title", [](CMltAvi& t) { return t.SetTitleTiming(0, 2, 19, 0, 0); },
         {}},
        {"title timing onto the title before", [](CMltAvi& t) { return t.SetTitleTiming(1, 4, 3, 1, 1); }, {}},
        {"title remove past the end", [](CMltAvi& t) { return t.RemoveTitle(2); }, {}},
        {"Main AV remove while a capture runs", [](CMltAvi& t) { return t.RemoveMainEntry(0); }, clipA, ERROR_BUSY},
        {"Insert AV trim while a capture runs", [](CMltAvi& t) { return t.SetInsertEntryTrim(0, 1, 3, -1, TRUE); },
         clipB, ERROR_BUSY},
        {"Ex Audio remove while a capture runs", [](CMltAvi& t) { return t.RemoveExAudioEntry(0, 0); }, wave,
         ERROR_BUSY},
        {"clear while a capture runs", [](CMltAvi& t) { return t.ClearTimeline(); }, {}, ERROR_BUSY},
    };
    for (const Case& c : cases) {
        CapturingTimeline t;
        LoadBase(t);
        // Leaves 31 frames, 0-30, so the level point case at frame 31 asks for the first one past
        // the sequence.
        ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
        ASSERT_EQ(t.AddTitle(2, 0, "", {}, 3, 0, "", {}, std::make_unique<CTitleObj>()), 0);
        // The titles cover 2-4 and 20-22. Giving the first a length of 19 would take it to frame
        // 20, the second one's start, and moving the second to 4 would put it on the first one's
        // last frame.
        ASSERT_EQ(t.AddTitle(20, 0, "", {}, 3, 0, "", {}, std::make_unique<CTitleObj>()), 1);
        // Gives the first entry a single level point, index 0, so index 1 in the table does not
        // exist.
        ASSERT_EQ(t.SetMainLevelAtFrame(3, 50), 0);
        // Taken after the whole setup and before the edit, so a difference can come from the edit
        // alone.
        const std::string before = picture(t);
        if (c.code == ERROR_BUSY) {
            // The flag makes IsBusy answer TRUE, and the state on the next line says that the work
            // is a capture, which an edit may not stop.
            t.capturing = TRUE;
            t.SetState(kStateCapturing);
        }
        const EngineResult edited = c.edit(t);
        EXPECT_EQ(edited.code, c.code) << c.what;
        EXPECT_EQ(edited.path, c.path) << c.what;
        // Compares the state even where the code was right: an edit that changed something before
        // it refused would fail here.
        EXPECT_EQ(picture(t), before) << c.what;
        EXPECT_TRUE(TakeReports().empty()) << c.what;
    }
}

// The editor's drag trims an entry and then puts its old values back without
// fitting the transitions again: the transition out of it grows over the
// whole next entry, and the next transition has no room left to move in.
// The refused move keeps that transition's render and the titles over it.
TEST_F(TimelineTest, ATransitionMoveWithNoRoomKeepsItsRenderAndTheTitlesOverIt)
{
    // The three entries have 10, 10 and 30 frames; the middle one is short enough for one
    // transition to fill it.
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipA, 10, 19, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
    ASSERT_EQ(t.AddTransition(0, -1, 6, nullptr), 0);
    ASSERT_EQ(t.AddTransition(1, -1, 4, nullptr), 1);
    // Cuts the first entry to 6 frames and fits the transition after it to that length.
    ASSERT_TRUE(t.SetMainEntryTrim(0, 0, 5, 1));
    // With 0 at the end the values go back but the transition is not fitted again. It still begins
    // where the 6-frame entry had it and now runs to the end of 10 frames.
    ASSERT_TRUE(t.SetMainEntryTrim(0, 0, 9, 0));
    // Makes sure the setup worked: an overlap of 10 covers the whole middle entry, which has 10
    // frames.
    ASSERT_EQ(t.GetTransitionLength(0), 10u);
    const std::string rendered =
        timelinetest::WriteRenderedFile(Folders().Path("second.dvf"), g_dvEngine.geometry.frameSize, 4);
    ASSERT_TRUE(t.AttachRenderedTransition(1, rendered));
    LONG start = 0;
    // The start is asked for and not written as a number, so the title lies over the second
    // transition wherever the overlaps have put it.
    t.GetTransitionRange(1, &start, nullptr);
    ASSERT_EQ(t.AddTitle(start, 0, "", {}, 4, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    // Marks the title as rendered without giving it a file. A move that went through could clear
    // this flag, so the check at the end needs it set.
    ASSERT_TRUE(t.SetTitleRenderedFlag(0, 1));
    const LONG frames = t.GetFrameCount();

    // Asks for 7 where the transition has offset 6. A single frame is already too much, because
    // the first transition takes up the whole entry.
    const EngineResult moved = t.SetTransitionStart(1, 7);
    EXPECT_EQ(moved.code, DWORD{ERROR_INVALID_PARAMETER});
    const auto transition = t.GetTransitionView(1);
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->offset, 6u);
    // The render must survive the refusal: flag, file name and open file are checked one by one,
    // since dropping any of them would force a new render.
    EXPECT_TRUE(transition->rendered);
    EXPECT_EQ(transition->fileName, rendered);
    EXPECT_TRUE(transition->fileOpen);
    // The title depends on the picture beneath it. As that did not change, its own rendered state
    // must stay.
    EXPECT_TRUE(t.GetTitleView(0)->rendered);
    EXPECT_EQ(t.GetFrameCount(), frames);
    EXPECT_TRUE(TakeReports().empty());
}

} // namespace
