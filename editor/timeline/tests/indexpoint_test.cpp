// Index points between frames read one after the other: recording time
// steps of more than a second, date changes, and time-code jumps of more
// than 2 frames; frames without a pack (or with an empty time code) leave
// the remembered value.
#include "koedit/indexpoint.h"

#include "dv/bcd.h"

#include <gtest/gtest.h>

#include <array>

namespace koedit {
namespace {

struct Packs {
    int year = 24, month = 1, day = 1, hours = 10, minutes = 0, seconds = 0; // -1 year: no date packs
    int tcFrame = 0;                                                        // -1: a time code of 0xFF bytes
};

using dvformat::ToBcd;

std::array<BYTE, kIndexPackBytes> Frame(const Packs& p)
{
    std::array<BYTE, kIndexPackBytes> f;
    f.fill(0xFF);
    if (p.year >= 0) {
        const BYTE date[] = {0x62, 0xFF, ToBcd(p.day), ToBcd(p.month), ToBcd(p.year)};
        const BYTE time[] = {0x63, 0xFF, ToBcd(p.seconds), ToBcd(p.minutes), ToBcd(p.hours)};
        std::copy(std::begin(date), std::end(date), f.begin() + 458);
        std::copy(std::begin(time), std::end(time), f.begin() + 463);
    }
    f[110] = 0x13;
    if (p.tcFrame >= 0) {
        // NTSC non-drop: frame n is 00:00:ss:ff.
        f[111] = ToBcd(p.tcFrame % 30);
        f[112] = ToBcd(p.tcFrame / 30 % 60);
        f[113] = ToBcd(0);
        f[114] = ToBcd(0);
    }
    return f;
}

TEST(IndexPoint, StepsThatAreAndAreNotIndexPoints)
{
    struct Case {
        const char* what;
        Packs first, second;
        bool index;
    } const cases[] = {
        {"the next frame", {}, {.tcFrame = 1}, false},
        {"one second later", {}, {.seconds = 1, .tcFrame = 1}, false},
        {"two seconds later", {}, {.seconds = 2, .tcFrame = 1}, true},
        {"two seconds earlier", {.seconds = 2}, {.tcFrame = 1}, true},
        {"the next day at the same time", {}, {.day = 2, .tcFrame = 1}, true},
        {"the same time a year on", {}, {.year = 25, .tcFrame = 1}, true},
        {"time code 2 frames on", {}, {.tcFrame = 2}, false},
        {"time code 3 frames on", {}, {.tcFrame = 3}, true},
        {"time code 2 frames back", {.tcFrame = 5}, {.tcFrame = 3}, false},
        {"time code 3 frames back", {.tcFrame = 5}, {.tcFrame = 2}, true},
        {"an empty time code", {}, {.tcFrame = -1}, false},
        {"no date packs", {}, {.year = -1, .tcFrame = 1}, false},
    };
    for (const Case& c : cases) {
        IndexPointDetector d({});
        EXPECT_FALSE(d.Check(Frame(c.first).data())) << c.what;
        EXPECT_EQ(d.Check(Frame(c.second).data()), c.index) << c.what;
    }
}

// A frame without a pack keeps what came before it: the jump is measured
// from the last frame that had one.
TEST(IndexPoint, GapsKeepTheRememberedValues)
{
    IndexPointDetector d({});
    EXPECT_FALSE(d.Check(Frame({.tcFrame = 10}).data()));
    EXPECT_FALSE(d.Check(Frame({.year = -1, .tcFrame = -1}).data()));
    EXPECT_TRUE(d.Check(Frame({.seconds = 5, .tcFrame = 11}).data()));
    IndexPointDetector e({});
    EXPECT_FALSE(e.Check(Frame({.tcFrame = 10}).data()));
    EXPECT_FALSE(e.Check(Frame({.year = -1, .tcFrame = -1}).data()));
    EXPECT_TRUE(e.Check(Frame({.year = -1, .tcFrame = 20}).data()));
}

} // namespace
} // namespace koedit
