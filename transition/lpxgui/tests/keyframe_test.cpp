// Key-frame curves: evaluation, checking, the editor's rules, the presets and
// the graph.
#include <gtest/gtest.h>

#include <cmath>

#include "keyframe.h"
#include "keyframeedit.h"
#include "kova/testsupport.h"
#include "regvalues.h"
#include "testutil.h"

using namespace lpxtest;
using namespace lpxgui;

namespace {

// Each triple is time, progress and shape, with times and progress in thousandths. The list needs
// at least one key, since lastKey is an index and an empty list would wrap it to 255. Unused slots
// stay zero, which matters to tests that compare whole curves.
KeyFrameCurve CurveOf(std::initializer_list<std::array<int, 3>> keys, bool reverse = false)
{
    KeyFrameCurve c{};
    int k = 0;
    for (const auto &key : keys)
        c.keys[k++] = MakeKeyFrameKey(key[0], key[1], key[2]);
    c.lastKey = static_cast<std::uint8_t>(k - 1);
    c.flags = reverse ? KEYFRAME_REVERSE : 0;
    return c;
}

// An unknown name throws, so a misspelt preset cannot quietly test some other curve.
const KeyFrameCurve &Preset(const char *name)
{
    for (const auto &p : BuiltInPresets())
        if (std::string(p.name) == name)
            return p.curve;
    throw std::runtime_error(name);
}

// Position and total are in the caller's own units, and only their ratio picks the time on the
// curve. The expected result is a fraction, so a key's progress of 800 reads as 0.8.
struct ValueCase {
    const char *what;
    KeyFrameCurve curve;
    int position, total;
    double expected;
};

class ProgressTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ProgressTest, Evaluates)
{
    const ValueCase c = GetParam();
    EXPECT_NEAR(LpxGetProgressValue(&c.curve, c.position, c.total), c.expected, 1e-9) << c.what;
}

const KeyFrameCurve kDefault = DefaultKeyFrameCurve();
const KeyFrameCurve kDecelerate = CurveOf({{0, 0, KEYFRAME_DECELERATE}, {1000, 1000, 0}});

// Shapes bend the way through a segment: a quarter of the way in, accelerate gives 0.25 squared,
// 0.0625, and decelerate gives 1 - 0.75 squared, 0.4375. Reversing evaluates the curve at the
// mirrored position instead of subtracting the result from one: decelerate at 1 of 4 is read at 3
// of 4 and gives 0.9375, where subtraction would give 0.5625.
INSTANTIATE_TEST_SUITE_P(
    Curves, ProgressTest,
    testing::Values(ValueCase{"default", kDefault, 3, 11, 3.0 / 11}, ValueCase{"default end", kDefault, 11, 11, 1.0},
                    ValueCase{"reverse", CurveOf({{0, 0, 0}, {1000, 1000, 0}}, true), 3, 11, 1 - 3.0 / 11},
                    ValueCase{"reverse reads the curve from its end", CurveOf({{0, 0, 3}, {1000, 1000, 0}}, true), 1,
                              4, 1 - 0.25 * 0.25},
                    ValueCase{"decelerate", kDecelerate, 1, 4, 1 - 0.75 * 0.75},
                    ValueCase{"accelerate", CurveOf({{0, 0, 2}, {1000, 1000, 0}}), 1, 4, 0.0625},
                    ValueCase{"sine", CurveOf({{0, 0, 1}, {1000, 1000, 0}}), 1, 4,
                              (1 + std::sin(M_PI * 0.25 - M_PI / 2)) / 2},
                    ValueCase{"on an inner key", CurveOf({{0, 0, 0}, {500, 800, 2}, {1000, 1000, 0}}), 1, 2, 0.8},
                    ValueCase{"step runs backwards", Preset("Step 1/2 x 3"), 1, 4, 0.3 + 0.1 * 0.25},
                    ValueCase{"position 0", CurveOf({{0, 250, 0}, {400, 1000, 0}, {1000, 0, 0}}), 0, 7, 0.25}));

TEST(Progress, ACurveClaimingTooManyKeysIsBounded)
{
    KeyFrameCurve c = DefaultKeyFrameCurve();
    // The count points far past the sixteen key slots, so evaluation has to limit it before
    // indexing. Slot 15 gets a proper end key because it is the last slot that a limited count can
    // reach.
    c.lastKey = 200;
    c.keys[15] = MakeKeyFrameKey(1000, 1000, 0);
    for (int p = 0; p <= 10; ++p) {
        const double v = LpxGetProgressValue(&c, p, 10);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(Progress, EqualKeyTimesDoNotDivideByZero)
{
    const KeyFrameCurve first = CurveOf({{0, 0, 0}, {0, 500, 0}, {1000, 1000, 0}});
    // The first two keys share time 0, so the segment between them has no length to divide by. Its
    // end key's progress of 500 is the answer.
    EXPECT_NEAR(LpxGetProgressValue(&first, 0, 5), 0.5, 1e-9) << "the empty segment gives its end";
    const KeyFrameCurve middle = CurveOf({{0, 0, 0}, {500, 300, 0}, {500, 700, 0}, {1000, 1000, 0}});
    for (int p = 0; p <= 4; ++p)
        EXPECT_TRUE(std::isfinite(LpxGetProgressValue(&middle, p, 4))) << p;
    // A total of zero makes the position ratio itself 0 / 0, a separate division from the one
    // inside a segment.
    EXPECT_TRUE(std::isfinite(LpxGetProgressValue(&kDefault, 0, 0)));
}

struct ValidCase {
    const char *what;
    KeyFrameCurve curve;
    bool valid;
};

// The keys remain those of the default curve, so only lastKey makes the result invalid.
KeyFrameCurve WithLast(int last)
{
    KeyFrameCurve c = DefaultKeyFrameCurve();
    c.lastKey = static_cast<std::uint8_t>(last);
    return c;
}

class ValidityTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidityTest, KeepsTheEditorsRules)
{
    EXPECT_EQ(LpxIsValidKeyFrameCurve(&GetParam().curve) != FALSE, GetParam().valid) << GetParam().what;
}

// A valid curve has lastKey from 1 to 15, starts at time 0, ends at 1000 and has strictly rising
// times. Progress may fall or rise freely between 0 and 1000. The equal times case uses small
// legal progress values, so the repeated 500 is what rejects it.
INSTANTIATE_TEST_SUITE_P(
    Curves, ValidityTest,
    testing::Values(ValidCase{"default", DefaultKeyFrameCurve(), true},
                    ValidCase{"bound preset", Preset("Bound 1/2 x 5"), true},
                    ValidCase{"last key 0", WithLast(0), false}, ValidCase{"last key 16", WithLast(16), false},
                    ValidCase{"equal times", CurveOf({{0, 0, 0}, {500, 1, 0}, {500, 2, 0}, {1000, 3, 0}}), false},
                    ValidCase{"first not at 0", CurveOf({{10, 0, 0}, {1000, 1000, 0}}), false},
                    ValidCase{"last not at 1000", CurveOf({{0, 0, 0}, {999, 1000, 0}}), false},
                    ValidCase{"progress over 1000", CurveOf({{0, 0, 0}, {1000, 1001, 0}}), false},
                    ValidCase{"unknown shape", CurveOf({{0, 0, 7}, {1000, 1000, 0}}), false}));

TEST(Presets, BuiltInsAreTheSixCurves)
{
    const auto &presets = BuiltInPresets();
    EXPECT_STREQ(presets[0].name, "(default)");
    // A key packs time in the low ten bits, progress in the next ten and the shape from bit 20:
    // 1000 | 1000 << 10 | 0 << 20 is 0x000FA3E8.
    EXPECT_EQ(presets[0].curve.keys[1], 0x000FA3E8u);
    EXPECT_EQ(presets[1].curve.lastKey, 9);
    EXPECT_EQ(presets[5].curve.keys[2], MakeKeyFrameKey(300, 300, KEYFRAME_ACCELERATE));
    for (const auto &p : presets) {
        EXPECT_TRUE(LpxIsValidKeyFrameCurve(&p.curve)) << p.name;
        // Joining the three fields with OR checks in one comparison that each of them is zero.
        EXPECT_EQ(p.curve.selected | p.curve.flags | p.curve.zero, 0);
    }
}

TEST(Bytes, CurvesRoundTripLittleEndian)
{
    const KeyFrameCurve c = Preset("Bound 1/3 x 3");
    const auto bytes = CurveToBytes(c);
    EXPECT_EQ(bytes[0], 5);
    // The first key starts at byte 4, after lastKey and the other single-byte fields, so key 1
    // starts at byte 8 with its lowest byte first.
    EXPECT_EQ(bytes[8], 0x11); // key 1: 529 | 1000 << 10 | 3 << 20 = 0x003FA211
    EXPECT_EQ(bytes[9], 0xA2);
    // Comparing the struct's memory with the byte form holds only on a little-endian machine and
    // with no padding in the struct.
    EXPECT_EQ(std::memcmp(&c, bytes.data(), sizeof c), 0);
    const KeyFrameCurve back = CurveFromBytes(bytes.data());
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0);
}

TEST(Editor, InsertsHalfWayAndRefusesShortSegmentsAndAFullCurve)
{
    KeyFrameCurve c = CurveOf({{0, 0, 0}, {500, 200, 2}, {501, 300, 0}, {1000, 1000, 0}});
    KeyFrameEditor e(&c);
    e.Select(1);
    // Halfway between 500 and 501 there is no whole time that differs from both, so an insert
    // would break the rule of strictly rising times.
    EXPECT_FALSE(e.CanInsert()) << "500 to 501 is too short";
    e.Select(0);
    ASSERT_TRUE(e.Insert());
    // The new key becomes the selected one, and the later keys move up by one, which is why the
    // old key at 500 is now key 2.
    EXPECT_EQ(e.Selected(), 1);
    EXPECT_EQ(e.Last(), 4);
    EXPECT_EQ(e.Time(1), 250);
    EXPECT_EQ(e.Progress(1), 100);
    EXPECT_EQ(e.Time(2), 500);

    KeyFrameCurve full = CurveOf({{0, 0, 0}, {100, 100, 0}, {200, 200, 0}, {300, 300, 0}, {400, 400, 0}, {500, 500, 0},
                                  {600, 600, 0}, {700, 700, 0}, {800, 800, 0}, {900, 900, 0}, {1000, 1000, 0}});
    KeyFrameEditor f(&full);
    // Each insert shifts the later keys by one, so stepping by two lands on the original keys at
    // 0, 100, 200, 300 and 400. Five inserts bring the eleven keys to sixteen.
    for (int k : {0, 2, 4, 6, 8}) {
        f.Select(k);
        ASSERT_TRUE(f.Insert());
    }
    EXPECT_EQ(f.Last(), 15);
    // Key 12 is the one at 700, and its segment to 800 is long enough to split, so only the full
    // curve can cause the refusal.
    f.Select(12);
    EXPECT_FALSE(f.CanInsert());
    EXPECT_TRUE(LpxIsValidKeyFrameCurve(&full));
}

TEST(Editor, DeletesInnerKeysOnly)
{
    KeyFrameCurve c = CurveOf({{0, 0, 0}, {300, 500, 1}, {1000, 1000, 0}});
    KeyFrameEditor e(&c);
    e.Select(2);
    EXPECT_FALSE(e.Delete());
    e.Select(1);
    ASSERT_TRUE(e.Delete());
    EXPECT_EQ(e.Last(), 1);
    // Selection falls back to the key before the deleted one, so it stays on an existing key.
    EXPECT_EQ(e.Selected(), 0);
    // The vacated last slot is cleared, leaving no stale key behind the new end.
    EXPECT_EQ(c.keys[2], 0u);
    EXPECT_TRUE(SameCurve(c, DefaultKeyFrameCurve()));
}

TEST(Editor, DraggingKeepsTimesInsideTheirNeighbours)
{
    KeyFrameCurve c = CurveOf({{0, 0, 0}, {400, 400, 0}, {1000, 1000, 0}});
    KeyFrameEditor e(&c);
    // These sizes put 5 units of time on each pixel across and 10 units of progress on each pixel
    // down, with row 0 as progress 1000. Dragging to (100, 25) therefore gives time 500 and
    // progress 750.
    const int w = 201, h = 101;
    e.Select(2);
    e.DragTo(10, 0, w, h);
    EXPECT_EQ(e.Time(2), 1000) << "the last key keeps its time";
    EXPECT_EQ(e.Progress(2), 1000);
    e.DragTo(10, 50, w, h);
    EXPECT_EQ(e.Progress(2), 500);
    e.Select(1);
    // The point lies outside the graph on both axes. Time stops at 999, one short of the next key,
    // so that times keep rising strictly, and progress stops at 0.
    e.DragTo(300, 200, w, h);
    EXPECT_EQ(e.Time(1), 999);
    EXPECT_EQ(e.Progress(1), 0);
    e.DragTo(100, 25, w, h);
    EXPECT_EQ(e.Time(1), 500);
    EXPECT_EQ(e.Progress(1), 750);
}

TEST(Editor, PressesSelectKeysOrTheSegmentUnderThem)
{
    KeyFrameCurve c = CurveOf({{0, 0, 0}, {500, 500, 0}, {1000, 1000, 0}});
    KeyFrameEditor e(&c);
    const int w = 101, h = 101;
    // Key 1 is drawn at (50, 50), and the press is two pixels off on each axis.
    EXPECT_EQ(e.KeyAt(52, 48, w, h), 1) << "within 3 pixels of key 1";
    // Away from the keys only the horizontal position counts: x 30 is time 300, which lies between
    // key 0 and key 1, even though the press is at the very top.
    EXPECT_EQ(e.KeyAt(30, 0, w, h), 0) << "the segment from key 0";
    EXPECT_EQ(e.KeyAt(70, 100, w, h), 1);
}

TEST(Editor, RepairsACurveThatBreaksTheRules)
{
    KeyFrameCurve c = WithLast(40);
    // Construction alone repairs the caller's curve in place, here by putting the default back, so
    // the editor's methods can rely on a valid lastKey.
    KeyFrameEditor e(&c);
    EXPECT_TRUE(SameCurve(c, DefaultKeyFrameCurve()));
}

// GoogleTest builds a new fixture for each test, and the member lives through the whole body, so a
// second PresetTable can load what the first one saved.
class PresetTableTest : public testing::Test {
protected:
    kova::test::PrivateFolders folders;
};

TEST_F(PresetTableTest, UserPresetsPersistAndMatchAfterTheBuiltIns)
{
    PresetTable table;
    table.Fill();
    EXPECT_EQ(table.Count(), kBuiltInPresets);
    const KeyFrameCurve mine = CurveOf({{0, 0, 0}, {700, 100, 1}, {1000, 1000, 0}});
    // An empty name is refused without using up an entry: the next save still gets the first index
    // after the built-ins.
    EXPECT_EQ(table.Save("", mine), -1);
    EXPECT_EQ(table.Save("Slow start", mine), kBuiltInPresets);
    EXPECT_EQ(table.Save("Again default", DefaultKeyFrameCurve()), kBuiltInPresets + 1);

    PresetTable reloaded;
    reloaded.Fill();
    ASSERT_EQ(reloaded.Count(), kBuiltInPresets + 2);
    EXPECT_EQ(reloaded.Name(kBuiltInPresets), "Slow start");
    EXPECT_EQ(reloaded.Match(mine), kBuiltInPresets);
    EXPECT_EQ(reloaded.Match(DefaultKeyFrameCurve()), 0) << "the built-in entry comes first";
    KeyFrameCurve selectedElsewhere = mine;
    selectedElsewhere.selected = 2;
    EXPECT_EQ(reloaded.Match(selectedElsewhere), kBuiltInPresets) << "the selection is not compared";
    KeyFrameCurve reversed = mine;
    reversed.flags = KEYFRAME_REVERSE;
    // The reverse flag changes what the curve produces, so unlike the selection it takes part in
    // the match.
    EXPECT_EQ(reloaded.Match(reversed), -1);
}

TEST_F(PresetTableTest, ErasingFreesTheSlotForTheNextSave)
{
    PresetTable table;
    table.Fill();
    // Six built-ins and fourteen saved presets make the full table of twenty. The varying key time
    // makes each saved curve different.
    for (int i = 0; i < 14; ++i) {
        KeyFrameCurve c = CurveOf({{0, 0, 0}, {100 + i, 500, 0}, {1000, 1000, 0}});
        ASSERT_GE(table.Save("p" + std::to_string(i), c), 0);
    }
    EXPECT_TRUE(table.Full());
    EXPECT_EQ(table.Save("more", DefaultKeyFrameCurve()), -1);
    // Entry 7 is the second user preset, "p1", since the user entries start at 6.
    table.Erase(7);
    EXPECT_EQ(table.Count(), 19);
    // The new preset's position in the list is left open, and only the slot it occupies has to be
    // 7.
    const int entry = table.Save("reused", CurveOf({{0, 0, 0}, {900, 5, 0}, {1000, 1000, 0}}));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(table.Slot(entry), 7) << "the freed slot";
    table.Erase(2);
    EXPECT_EQ(table.Count(), 20) << "built-ins cannot be erased";

    // Loading again shows that the erase reached the stored values too, and not just the table in
    // memory.
    PresetTable reloaded;
    reloaded.Fill();
    EXPECT_EQ(reloaded.Count(), 20);
    for (int e = 0; e < reloaded.Count(); ++e)
        EXPECT_NE(reloaded.Name(e), "p1");
}

TEST_F(PresetTableTest, StoredCurvesThatBreakTheRulesAreLeftOut)
{
    KeyFrameCurve bad = DefaultKeyFrameCurve();
    bad.lastKey = 99;
    const auto badBytes = CurveToBytes(bad);
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, "broken", badBytes.data(), badBytes.size()));
    const KeyFrameCurve equal = CurveOf({{0, 0, 0}, {300, 1, 0}, {300, 2, 0}, {1000, 3, 0}});
    const auto equalBytes = CurveToBytes(equal);
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, "flat", equalBytes.data(), equalBytes.size()));
    // The leading 1 would be a legal lastKey, but ten bytes end in the middle of key 1, so the
    // value is too short to hold a curve.
    const std::uint8_t shortValue[10] = {1};
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, "short", shortValue, sizeof shortValue));
    const auto good = CurveToBytes(Preset("Bound 1/2 x 3"));
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, "good", good.data(), good.size()));

    PresetTable table;
    table.Fill();
    ASSERT_EQ(table.Count(), kBuiltInPresets + 1);
    EXPECT_EQ(table.Name(kBuiltInPresets), "good");
}

TEST(Graph, GridKeysAndTheSelectedSegment)
{
    // At this size one pixel across is 10 units of time and one pixel down is 20 units of
    // progress, so the key at (500, 1000) lands on pixel (50, 0).
    ZrPtr graph(ZrBmpCreate(101, 51, FOURCC_RGB8, 0));
    DrawGraphGrid(graph.get());
    // Each plane is a bit of the pixel, and grid and curve can overlap, so the checks mask out the
    // plane they want instead of comparing the whole value.
    EXPECT_EQ(*Px(graph.get(), 0, 25) & kPlaneMajorGrid, kPlaneMajorGrid) << "the left edge is a major line";
    EXPECT_EQ(*Px(graph.get(), 10, 13) & kPlaneMinorGrid, kPlaneMinorGrid);
    KeyFrameCurve c = CurveOf({{0, 0, 0}, {500, 1000, 2}, {1000, 0, 0}});
    c.selected = 1;
    DrawGraphCurve(graph.get(), c);
    EXPECT_EQ(*Px(graph.get(), 50, 0) & kPlaneSelected, kPlaneSelected) << "the selected key's square";
    EXPECT_EQ(*Px(graph.get(), 0, 50) & kPlaneCurve, kPlaneCurve);
    EXPECT_EQ(*Px(graph.get(), 25, 25) & kPlaneCurve, kPlaneCurve) << "the linear segment from key 0";
    EXPECT_EQ(*Px(graph.get(), 75, 25) & (kPlaneCurve | kPlaneSelected), 0) << "an accelerating segment bows";
    // Halfway through the segment, accelerating has covered only 0.5 squared, a quarter of the
    // fall. Progress is 750, which is row 12.5, while a straight line would pass through row 25.
    // The segment leaving the selected key is drawn in the selected plane.
    EXPECT_EQ(*Px(graph.get(), 75, 12) & kPlaneSelected, kPlaneSelected);
    // Redrawing clears the curve planes and keeps the grid.
    DrawGraphCurve(graph.get(), DefaultKeyFrameCurve());
    // The default curve crosses column 50 at row 25, so any curve bit left at the top would come
    // from the earlier drawing.
    EXPECT_EQ(*Px(graph.get(), 50, 0) & (kPlaneCurve | kPlaneSelected), 0);
    EXPECT_EQ(*Px(graph.get(), 0, 25) & kPlaneMajorGrid, kPlaneMajorGrid);
}

} // namespace
