// Level envelopes: evaluation at and between points, offsets, and the
// per-track editing of the timeline window.
#include "timelinetest.h"

namespace {

using timelinetest::MainLevels;
using timelinetest::TimelineTest;

CAviAudioLevel Envelope(WORD start, WORD end, std::vector<std::pair<DWORD, WORD>> points = {})
{
    CAviAudioLevel level;
    level.Reset(start, end);
    for (const auto& [frame, value] : points)
        level.AppendPoint(frame, value);
    return level;
}

TEST(AudioLevel, LevelsAtAndBetweenPoints)
{
    struct Case {
        CAviAudioLevel level;
        DWORD in, out;
        std::vector<WORD> expected; // frames in .. out
    } cases[] = {
        {Envelope(100, 100), 0, 4, {100, 100, 100, 100, 100}},
        {Envelope(100, 0), 0, 10, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        // Rounded toward the lower level, rising or falling.
        {Envelope(0, 100), 10, 13, {0, 33, 66, 100}},
        {Envelope(100, 0), 10, 13, {100, 66, 33, 0}},
        {Envelope(100, 100, {{12, 200}, {14, 0}}), 10, 16, {100, 150, 200, 100, 0, 50, 100}},
        // A point on the in frame: the start level wins there.
        {Envelope(80, 100, {{10, 20}}), 10, 12, {80, 60, 100}},
    };
    for (const Case& c : cases) {
        std::vector<WORD> got;
        for (DWORD f = c.in; f <= c.out; ++f)
            got.push_back(c.level.GetLevelAt(f, c.in, c.out));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(AudioLevel, AnchorsOnOneFrameDoNotDivideByZero)
{
    // The frame lies before a point on the in frame: both anchors sit on
    // frame 10, and a frame outside the entry takes the nearer level.
    const CAviAudioLevel level = Envelope(70, 100, {{10, 20}});
    EXPECT_EQ(level.GetLevelAt(5, 10, 20), 70);
    EXPECT_EQ(Envelope(40, 90).GetLevelAt(9, 8, 8), 90);
    EXPECT_EQ(Envelope(40, 90).GetLevelAt(3, 8, 8), 40);
}

TEST(AudioLevel, EditingPoints)
{
    CAviAudioLevel level = Envelope(100, 100, {{5, 50}});
    EXPECT_TRUE(level.InsertPoint(0, 2, 30));
    EXPECT_TRUE(level.AppendPoint(9, 70));
    EXPECT_EQ(level.pointFrames, (std::vector<DWORD>{2, 5, 9}));
    EXPECT_EQ(level.pointCount, 3u);
    EXPECT_TRUE(level.SetPoint(1, 6, 60));
    EXPECT_TRUE(level.RemovePoint(0));
    EXPECT_EQ(level.pointFrames, (std::vector<DWORD>{6, 9}));
    EXPECT_EQ(level.pointLevels, (std::vector<WORD>{60, 70}));
    EXPECT_EQ(level.SetAllLevels(120), 2u);
    EXPECT_EQ(level.pointLevels, (std::vector<WORD>{120, 120}));
    EXPECT_EQ(level.startLevel, 120);
    // Points that are not there change nothing.
    EXPECT_FALSE(level.SetPoint(2, 1, 1));
    EXPECT_FALSE(level.InsertPoint(3, 1, 1));
    EXPECT_TRUE(level.RemovePoint(2));
    EXPECT_EQ(level.pointCount, 2u);
    level.Reset(90, 80);
    EXPECT_EQ(std::make_tuple(level.pointCount, level.startLevel, level.endLevel),
              std::make_tuple(0u, WORD{90}, WORD{80}));
    EXPECT_TRUE(level.pointFrames.empty());
}

TEST(AudioLevel, OffsetFromASnapshot)
{
    struct Case {
        CAviAudioLevel level;
        LONG offset;
        std::vector<WORD> snapshot;
        WORD start, end;
        std::vector<WORD> points;
    } cases[] = {
        {Envelope(100, 100, {{3, 100}}), 150, {100, 100, 100}, 200, 200, {200}},
        {Envelope(100, 100, {{3, 100}}), -150, {100, 100, 100}, 0, 0, {0}},
        // A silent edge stays silent while there are points.
        {Envelope(0, 100, {{3, 50}}), 30, {0, 100, 50}, 0, 130, {80}},
        {Envelope(0, 100), 30, {0, 100}, 30, 130, {}},
        // A snapshot shorter than the points offsets only what it holds; a
        // longer one writes no point that is not there.
        {Envelope(100, 100, {{3, 10}, {4, 20}}), 5, {100, 100, 10}, 105, 105, {15, 20}},
        {Envelope(100, 100, {{3, 10}}), 5, {100, 100, 10, 20, 30}, 105, 105, {15}},
    };
    for (Case& c : cases) {
        c.level.ApplyOffset(c.offset, c.snapshot);
        EXPECT_EQ(c.level.startLevel, c.start);
        EXPECT_EQ(c.level.endLevel, c.end);
        EXPECT_EQ(c.level.pointLevels, c.points);
    }
}

TEST(AudioLevel, CreatedByClassName)
{
    CObject* object = CRuntimeClass::FromName("CAviAudioLevel")->CreateObject();
    ASSERT_TRUE(object->IsKindOf(RUNTIME_CLASS(CAviAudioLevel)));
    const auto* level = static_cast<CAviAudioLevel*>(object);
    EXPECT_EQ(std::make_tuple(level->startLevel, level->endLevel, level->pointCount),
              std::make_tuple(WORD{100}, WORD{100}, 0u));
    delete object;
}

TEST_F(TimelineTest, MainAvLevelsInTimelineFrames)
{
    CMltAvi t;
    LoadBase(t); // B 5-29 is entry 1, frames 10 to 34
    EXPECT_EQ(t.SetMainLevelAtFrame(10, 80), kStartLevelPoint);
    EXPECT_EQ(t.SetMainLevelAtFrame(34, 0), kEndLevelPoint);
    EXPECT_EQ(t.GetMainLevelPointCount(1), 0u);
    EXPECT_EQ(t.SetMainLevelAtFrame(20, 50), 0);
    EXPECT_EQ(t.SetMainLevelAtFrame(20, 60), 0); // the same point again
    EXPECT_EQ(t.SetMainLevelAtFrame(15, 200), 0); // before it
    EXPECT_EQ(t.SetMainLevelAtFrame(30, 40), 2);  // after every point
    EXPECT_EQ(t.SetMainLevelAtFrame(35, 40), -1); // past the sequence
    EXPECT_EQ(t.GetMainLevelPointCount(1), 3u);
    EXPECT_EQ(MainLevels(t, 1).pointFrames, (std::vector<DWORD>{10, 15, 25}));

    LONG frame = -1, from = -1, to = -1;
    EXPECT_EQ(t.GetMainLevelPoint(1, 1, &frame), 60);
    EXPECT_EQ(frame, 20);
    t.GetMainLevelSegment(1, 1, &from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(LONG{15}, LONG{30}));
    t.GetMainLevelSegment(1, kStartLevelPoint, &from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(LONG{10}, LONG{15}));
    t.GetMainLevelSegment(1, kEndLevelPoint, &from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(LONG{30}, LONG{34}));
    t.GetMainLevelSegment(0, kEndLevelPoint, &from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(LONG{0}, LONG{9}));

    const std::vector<std::pair<LONG, WORD>> levels = {{10, 80}, {12, 128}, {15, 200}, {17, 144}, {20, 60},
                                                       {25, 50}, {30, 40}, {32, 20}, {34, 0}, {5, 100}};
    for (const auto& [f, value] : levels)
        EXPECT_EQ(t.GetMainLevelAtFrame(f), value) << f;

    ASSERT_TRUE(t.SetMainLevelPoint(1, 0, 16, 90)); // frame 16: source 11
    EXPECT_EQ(std::make_pair(MainLevels(t, 1).pointFrames[0], t.GetMainLevelPointLevel(1, 0)),
              std::make_pair(DWORD{11}, WORD{90}));
    // Edits of what is not there change nothing.
    EXPECT_FALSE(t.SetMainLevelPoint(1, 3, 16, 10)) << "no such point";
    EXPECT_FALSE(t.SetMainLevelPoint(1, 0, 35, 10)) << "past the sequence";
    EXPECT_FALSE(t.RemoveMainLevelPoint(2, kStartLevelPoint)) << "no such entry";
    EXPECT_FALSE(t.ResetMainLevels(-1));
    EXPECT_EQ(t.GetMainLevelPointLevel(1, 0), 90);
    ASSERT_TRUE(t.RemoveMainLevelPoint(1, kStartLevelPoint));
    WORD start = 0, end = 0;
    t.GetMainEdgeLevels(1, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(WORD{100}, WORD{0}));
    EXPECT_EQ(t.GetMainLevelPointCount(1), 3u);

    // A trim past points drops them; the edges stay.
    ASSERT_TRUE(t.SetMainEntryTrim(1, 12, 24, 1));
    EXPECT_EQ(MainLevels(t, 1).pointFrames, (std::vector<DWORD>{15}));
    t.GetMainEdgeLevels(1, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(WORD{100}, WORD{0}));

    EXPECT_EQ(t.SetMainLevelsAll(1, 70), 1u);
    EXPECT_EQ(t.GetMainLevelAtFrame(15), 70);
    EXPECT_TRUE(t.OffsetMainLevels(1, 50, {70, 70, 70}));
    EXPECT_EQ(t.GetMainLevelPointLevel(1, 0), 120);
    EXPECT_TRUE(t.ResetMainLevels(1));
    EXPECT_EQ(t.GetMainLevelPointCount(1), 0u);
    EXPECT_EQ(t.GetMainLevelPointLevel(1, kEndLevelPoint), 100);
    EXPECT_EQ(t.GetMainLevelPointCount(5), 0u);
}

TEST_F(TimelineTest, FreeTrackLevels)
{
    CMltAvi t;
    LoadBase(t);
    ASSERT_TRUE(t.LoadInsertEntry(clipA, 0, 9, 40)); // past the Main AV total
    EXPECT_EQ(t.SetInsertLevelAtFrame(14, 50), 0);   // B 0-4 at 12: source 2
    EXPECT_EQ(t.SetInsertLevelAtFrame(12, 60), kStartLevelPoint);
    EXPECT_EQ(t.SetInsertLevelAtFrame(20, 50), -1); // no entry there
    EXPECT_EQ(t.SetInsertLevelAtFrame(41, 50), -1); // past the Main AV total
    EXPECT_EQ(t.GetInsertLevelAtFrame(13), 55);
    EXPECT_EQ(t.GetInsertLevelAtFrame(20), 0);
    LONG frame = -1;
    EXPECT_EQ(t.GetInsertLevelPoint(0, 0, &frame), 50);
    EXPECT_EQ(frame, 14);
    // The frame turns into a source frame through the entry found there.
    EXPECT_TRUE(t.SetInsertLevelPoint(0, 0, 40, 10));
    EXPECT_EQ(t.GetInsertLevelPointLevel(0, 0), 10);
    EXPECT_FALSE(t.SetInsertLevelPoint(0, 0, 25, 99)); // no Insert AV entry at 25
    EXPECT_EQ(t.GetInsertLevelPointLevel(0, 0), 10);

    EXPECT_EQ(t.SetExAudioLevelAtFrame(0, 25, 70), 0); // WAVE 0-9 at 20: source 5
    EXPECT_EQ(t.SetExAudioLevelAtFrame(0, 29, 30), kEndLevelPoint);
    EXPECT_EQ(t.SetExAudioLevelAtFrame(1, 25, 70), -1);
    EXPECT_EQ(t.GetExAudioLevelAtFrame(0, 27), 50);
    EXPECT_EQ(t.GetExAudioLevelAtFrame(1, 27), 0);
    EXPECT_EQ(t.GetExAudioLevelPointCount(0, 0), 1u);
    EXPECT_TRUE(t.RemoveExAudioLevelPoint(0, 0, 0));
    EXPECT_EQ(t.GetExAudioLevelPointCount(0, 0), 0u);
}

} // namespace
