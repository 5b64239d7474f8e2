// The free rows on their own, over clip objects that only know their frame
// counts: where edits put entries and which frames they report touched,
// the entry found at a frame, and the ripple.
#include "media/trackrows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Row = CFreeRow<CAVIThread>;

// A template because picture and sound clips are different classes with the same two fields.
// Setting them directly spares the tests any real media file.
template <class Clip>
void Name(Clip& clip, const char* path, LONG frames)
{
    clip.clipPath = path;
    clip.frameCount = frames;
}

// "start:clip in-out" of each entry in index order.
template <class Clip>
std::string Layout(const CFreeRow<Clip>& row)
{
    // The out is the last frame shown: an entry at 12 with in 0 and a duration of 5 reads
    // "12:B0-4".
    std::string s;
    for (LONG i = 0; i < static_cast<LONG>(row.Count()); ++i) {
        const FreeEntry<Clip>& e = row[i];
        s += (s.empty() ? "" : " ") + std::to_string(e.start) + ":" + e.clip->clipPath + std::to_string(e.in) + "-" +
             std::to_string(e.in + e.duration - 1);
    }
    return s;
}

// Spans are written in the order they were reported and not merged, so overlapping ones such as
// "12-16 12-14" stay visible.
std::string Said(const FrameSpans& touched)
{
    std::string s;
    for (const FrameSpan& span : touched)
        s += (s.empty() ? "" : " ") + std::to_string(span.from) + "-" + std::to_string(span.to);
    return s;
}

// Runs row edits on three clips that have just a name and a length, and compares the outcome as
// text. A row is given pointers to these clips; they are members of the fixture, so they outlive
// the rows, which are locals of the tests. Most tests start from the same two entries with a gap
// between them.
class TrackRowsTest : public ::testing::Test {
protected:
    // The lengths set the limits the edits run into: A ends at frame 19, B at 29, and E has no
    // frame to show.
    void SetUp() override
    {
        Name(a, "A", 20);
        Name(b, "B", 30);
        Name(empty, "E", 0);
    }
    // B 0-4 at 12 (frames 12-16), A 0-1 at 30 (30-31).
    void LoadBase(Row& row)
    {
        // The arguments are the index, the clip, its in and out, the start and the report. The out
        // counts as shown, so 0 to 4 at 12 fills 12 to 16.
        ASSERT_TRUE(row.Add(0, &b, 0, 4, 12, nullptr));
        ASSERT_TRUE(row.Add(1, &a, 0, 1, 30, nullptr));
    }
    CAVIThread a, b, empty;
};

TEST_F(TrackRowsTest, EditsFitTheClipAndReportTheFramesTheyTouch)
{
    // An empty touched text means that no frame needs to be shown again, as expected for each
    // refused edit.
    struct Case {
        const char* what;
        std::function<LONG(Row&, FrameSpans*)> edit;
        LONG result;
        const char* layout;
        const char* touched;
    };
    // A move's target is counted before the entry is taken out, so moving entry 0 to 1 leaves it
    // where it is. Moves change the order and not the starts, hence just the moved entry's frames
    // are reported. A trim reports the old frames and then the new ones: A at 30, trimmed to
    // 25-99, becomes 0-19 and gives "30-31 30-49". The casts to LONG let one function type serve
    // the differing answers.
    const Case cases[] = {
        {"add fits an in past the clip to 0 and the out to its last frame",
         [&](Row& r, FrameSpans* t) { return LONG(r.Add(1, &a, 25, 99, 20, t)); }, 1,
         "12:B0-4 20:A0-19 30:A0-1", "20-39"},
        {"add with the out before the in is refused",
         [&](Row& r, FrameSpans* t) { return LONG(r.Add(0, &a, 9, 3, 0, t)); }, 0, "12:B0-4 30:A0-1", ""},
        {"add of a clip without frames is refused",
         [&](Row& r, FrameSpans* t) { return LONG(r.Add(0, &empty, 0, 3, 0, t)); }, 0, "12:B0-4 30:A0-1", ""},
        {"add past the end is refused", [&](Row& r, FrameSpans* t) { return LONG(r.Add(3, &a, 0, 1, 50, t)); }, 0,
         "12:B0-4 30:A0-1", ""},
        {"remove gives the clip back", [&](Row& r, FrameSpans* t) { return LONG(r.Remove(0, t) == &b); }, 1,
         "30:A0-1", "12-16"},
        {"remove of a missing entry", [](Row& r, FrameSpans* t) { return LONG(r.Remove(2, t) != nullptr); }, 0,
         "12:B0-4 30:A0-1", ""},
        {"move after itself stays, its frames still shown again",
         [](Row& r, FrameSpans* t) { return r.Move(0, 1, t); }, 0, "12:B0-4 30:A0-1", "12-16"},
        {"move to the end", [](Row& r, FrameSpans* t) { return r.Move(0, -1, t); }, 1, "30:A0-1 12:B0-4", "12-16"},
        {"move past the end goes to the end", [](Row& r, FrameSpans* t) { return r.Move(0, 9, t); }, 1,
         "30:A0-1 12:B0-4", "12-16"},
        {"move before an earlier entry", [](Row& r, FrameSpans* t) { return r.Move(1, 0, t); }, 0,
         "30:A0-1 12:B0-4", "30-31"},
        {"move of a missing entry", [](Row& r, FrameSpans* t) { return r.Move(2, 0, t); }, -1, "12:B0-4 30:A0-1",
         ""},
        {"trim keeps the start", [](Row& r, FrameSpans* t) { return LONG(r.Trim(0, 1, 3, std::nullopt, t)); }, 1,
         "12:B1-3 30:A0-1", "12-16 12-14"},
        {"trim moves", [](Row& r, FrameSpans* t) { return LONG(r.Trim(1, 0, 0, 40, t)); }, 1, "12:B0-4 40:A0-0",
         "30-31 40-40"},
        {"trim fits the clip", [](Row& r, FrameSpans* t) { return LONG(r.Trim(1, 25, 99, std::nullopt, t)); }, 1,
         "12:B0-4 30:A0-19", "30-31 30-49"},
        {"trim to the same frames reports them once",
         [](Row& r, FrameSpans* t) { return LONG(r.Trim(0, 5, 9, std::nullopt, t)); }, 1, "12:B5-9 30:A0-1",
         "12-16"},
        {"trim with the out before the in is refused",
         [](Row& r, FrameSpans* t) { return LONG(r.Trim(0, 4, 2, 0, t)); }, 0, "12:B0-4 30:A0-1", ""},
        {"trim of a missing entry", [](Row& r, FrameSpans* t) { return LONG(r.Trim(2, 0, 1, 0, t)); }, 0,
         "12:B0-4 30:A0-1", ""},
    };
    for (const Case& c : cases) {
        // A new row for each case, so no edit sees the result of the one before.
        Row row;
        LoadBase(row);
        FrameSpans touched;
        EXPECT_EQ(c.edit(row, &touched), c.result) << c.what;
        EXPECT_EQ(Layout(row), c.layout) << c.what;
        EXPECT_EQ(Said(touched), c.touched) << c.what;
        // Without a report asked for, the same edit does the same.
        Row quiet;
        // The first row is already edited, so the run without a report needs its own copy of the
        // starting layout.
        LoadBase(quiet);
        EXPECT_EQ(c.edit(quiet, nullptr), c.result) << c.what;
        EXPECT_EQ(Layout(quiet), c.layout) << c.what;
    }
}

TEST_F(TrackRowsTest, ATrimDropsTheLevelPointsOutsideItsRange)
{
    Row row;
    LoadBase(row);
    // The reference is held across the trims, so this test also expects a trim to change the level
    // in place and not replace it.
    CAviAudioLevel& level = *row[0].level;
    for (DWORD frame : {0u, 2u, 4u})
        level.AppendPoint(frame, 50);
    // The points at 0 and 4 fall outside 1 to 3. The one at 2 keeps its number and is not
    // recounted from the new in.
    ASSERT_TRUE(row.Trim(0, 1, 3, std::nullopt, nullptr));
    EXPECT_EQ(level.pointFrames, (std::vector<DWORD>{2}));
    // The out lies before the in, so the trim is refused, and a refused trim must not drop points
    // either.
    EXPECT_FALSE(row.Trim(0, 3, 1, std::nullopt, nullptr));
    EXPECT_EQ(level.pointFrames, (std::vector<DWORD>{2}));
}

TEST_F(TrackRowsTest, TheEntryAtAFrameIsTheFirstThatCoversIt)
{
    // B 0-4 over 10-14 and A 5-9 over 12-16: they overlap on 12-14.
    struct Case {
        // The source is the clip's frame shown there: the in plus the distance from the entry's
        // start. At 15 the second entry gives 5 + 15 - 12 = 8. With entry 0 dragged, frame 13
        // falls through to entry 1 and gives 6.
        LONG frame;
        LONG dragged;
        BOOL enabled;
        LONG index;
        DWORD source;
    };
    const Case cases[] = {
        {9, -1, TRUE, -1, 0}, {10, -1, TRUE, 0, 0}, {13, -1, TRUE, 0, 3}, {15, -1, TRUE, 1, 8},
        {16, -1, TRUE, 1, 9}, {17, -1, TRUE, -1, 0}, {-1, -1, TRUE, -1, 0}, {13, 0, TRUE, 1, 6},
        {13, 1, TRUE, 0, 3},  {13, -1, FALSE, -1, 0},
    };
    for (const Case& c : cases) {
        Row row;
        ASSERT_TRUE(row.Add(0, &b, 0, 4, 10, nullptr));
        ASSERT_TRUE(row.Add(1, &a, 5, 9, 12, nullptr));
        // Also accepts -1, which means that no entry is dragged.
        ASSERT_TRUE(row.SetDragged(c.dragged));
        row.SetEnabled(c.enabled);
        // Preset to 0, which is also the value expected when no entry is found.
        DWORD source = 0;
        EXPECT_EQ(row.FindAt(c.frame, &source), c.index) << c.frame << " dragged " << c.dragged;
        EXPECT_EQ(source, c.source) << c.frame << " dragged " << c.dragged;

        std::string path;
        LONG index = -1;
        DWORD in = 0, out = 0;
        EXPECT_EQ(row.InfoAt(c.frame, &path, &index, &in, &out), c.index >= 0) << c.frame;
        if (c.index >= 0) {
            // Unlike the lookup above, this reports the entry's whole range and not the one frame:
            // path B, index 0, in 0 and out 4 read "B0:0-4".
            EXPECT_EQ(path + std::to_string(index) + ":" + std::to_string(in) + "-" + std::to_string(out),
                      (c.index == 0 ? "B0:0-4" : "A1:5-9"))
                << c.frame;
        }
    }

    // Only an entry that exists can be dragged; a refusal keeps the one before.
    Row row;
    ASSERT_TRUE(row.Add(0, &b, 0, 4, 10, nullptr));
    ASSERT_TRUE(row.SetDragged(0));
    EXPECT_FALSE(row.SetDragged(1));
    // Entry 0 is still passed over after the refusal, so the lookup finds nothing on a frame it
    // covers.
    EXPECT_EQ(row.FindAt(10, nullptr), -1);
}

TEST_F(TrackRowsTest, TheRippleMovesWhatLiesAfterAndNeverIntoTheEntryBefore)
{
    // B covers 12 to 16 and A starts at 30. By -13 A lands on 17, right after B; by -14 it would
    // touch 16, so it stays at 30 and is not moved part of the way.
    struct Case {
        const char* what;
        LONG from;
        LONG delta;
        const char* layout;
    };
    // What counts is an entry's start: B covers frame 13 but starts at 12, so a ripple from 13
    // leaves it. When B cannot move because it would start at -1, A is still measured against B's
    // unmoved place and goes to 17.
    const Case cases[] = {
        {"later entries on", 20, 5, "12:B0-4 35:A0-1"},
        {"every entry on", 0, 4, "16:B0-4 34:A0-1"},
        {"back to the frame after the entry before", 20, -13, "12:B0-4 17:A0-1"},
        {"back onto the entry before stays", 20, -14, "12:B0-4 30:A0-1"},
        {"before frame 0 stays, the next still moves", 0, -13, "12:B0-4 17:A0-1"},
        {"an entry starting before the frame stays", 13, -5, "12:B0-4 25:A0-1"},
    };
    for (const Case& c : cases) {
        Row row;
        LoadBase(row);
        row.Shift(c.from, c.delta);
        EXPECT_EQ(Layout(row), c.layout) << c.what;
    }
}

TEST_F(TrackRowsTest, TheRowsMoveTogetherAndClearToEnabledAndUndragged)
{
    CSNDThread wave;
    Name(wave, "W", 100);
    CTrackRows rows;
    // There are two extra audio rows, 0 and 1; an index on either side gives null.
    EXPECT_EQ(rows.ExAudio(2), nullptr);
    EXPECT_EQ(rows.ExAudio(-1), nullptr);
    EXPECT_EQ(rows.LastFrame(), -1);

    LoadBase(rows.Insert());
    ASSERT_TRUE(rows.ExAudio(1)->Add(0, &wave, 0, 9, 20, nullptr));
    // The last frame over the rows together: A ends at 31 on the insert row, the sound at 29.
    EXPECT_EQ(rows.LastFrame(), 31);
    EXPECT_TRUE(rows.UsesSound(&wave));

    // One call ripples the insert row and the audio rows alike. A goes from 30 to 50 and the sound
    // from 20 to 40, while B stays because it starts before 15.
    rows.Shift(15, 20);
    EXPECT_EQ(Layout(rows.Insert()), "12:B0-4 50:A0-1");
    EXPECT_EQ(Layout(*rows.ExAudio(1)), "40:W0-9");
    EXPECT_EQ(rows.LastFrame(), 51);
    EXPECT_EQ(rows.Insert().UseCount(&a), 1u);

    // Puts the rows into a state other than their initial one, with one disabled and one holding a
    // dragged entry, so that clearing has something to undo.
    rows.Insert().SetEnabled(FALSE);
    ASSERT_TRUE(rows.ExAudio(0)->Add(0, &wave, 0, 0, 0, nullptr));
    ASSERT_TRUE(rows.ExAudio(0)->SetDragged(0));
    rows.Clear();
    EXPECT_EQ(rows.LastFrame(), -1);
    EXPECT_FALSE(rows.UsesSound(&wave));
    EXPECT_TRUE(rows.Insert().IsEnabled());
    ASSERT_TRUE(rows.ExAudio(0)->Add(0, &wave, 0, 0, 0, nullptr));
    // The new entry again has index 0. Had the old drag mark survived the clearing, the lookup
    // would pass it over and answer -1.
    EXPECT_EQ(rows.ExAudio(0)->FindAt(0, nullptr), 0);
}

} // namespace
