// The index search's rules without a deck: recording-date breaks and the
// interval marks over the time code of a long tape; the jump's pre-roll.
#include "navisearch/jumpsearch.h"
#include "navisearch/searchrules.h"

#include "navicontrols/dvframeinfo.h"

#include <gtest/gtest.h>

using namespace navi;

TEST(SearchRules, RecordingDateBreaks)
{
    struct Case {
        const char* what;
        bool vr, sp;
        LONG step; // seconds from the previous frame's date
        bool isBreak;
    } const cases[] = {
        {"same second", false, false, 0, false},
        {"one second on", false, false, 1, false},
        {"three on", false, false, 3, false},
        {"four on", false, false, 4, true},
        {"one back", false, false, -1, false},
        {"two back", false, false, -2, true},
        {"three back, Vr", true, false, -3, false},
        {"four back, Vr", true, false, -4, true},
        {"nine on, Sp", false, true, 9, false},
        {"ten on, Sp", false, true, 10, true},
        {"nine back, Sp", false, true, -9, false},
        {"ten back, Sp", false, true, -10, true},
        {"a day on", false, false, 86400, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDateBreak(1000000, 1000000 + c.step, CaptureBreakRule(c.vr, c.sp)), c.isBreak) << c.what;
}

// The polling searches: their own forward span, 5 s on a DVCPRO deck; "Sp"
// over both; a reverse travel is judged with the two dates swapped.
TEST(SearchRules, PolledDateBreaks)
{
    struct Case {
        const char* what;
        int forward;
        bool sp, dvcpro;
        LONG step;
        bool isBreak;
    } const cases[] = {
        {"span 3, four on", 3, false, false, 4, true},
        {"span 6, six on", 6, false, false, 6, false},
        {"span 6, seven on", 6, false, false, 7, true},
        {"DVCPRO, five on", 3, false, true, 5, false},
        {"DVCPRO, six on", 3, false, true, 6, true},
        {"DVCPRO and Sp, nine on", 3, true, true, 9, false},
        {"two back", 6, false, false, -2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDateBreak(500, 500 + c.step, PollBreakRule(c.forward, false, c.sp, c.dvcpro)), c.isBreak)
            << c.what;
    // Travelling back: a day back is a break, a second forward is not.
    const DateBreakRule rule = PollBreakRule(3, false, false, false);
    EXPECT_TRUE(IsDateBreak(500 - 86400, 500, rule));
    EXPECT_FALSE(IsDateBreak(501, 500, rule));
    EXPECT_FALSE(IsDateBreak(499, 500, rule)) << "one second back, the direction of travel";
}

// Every frame of two hours of drop-frame time code: the marks fall on the
// first frame of every interval's minute, none drifts and none is missed.
TEST(SearchRules, IntervalMarksStayOnWholeMinutesOfDropFrame)
{
    for (int minutes : {1, 5}) {
        IntervalMarks marks(minutes, false, true);
        marks.StartAt(CTimeCode{});
        std::vector<std::string> found;
        const LONG frames = 2 * 107892;
        for (LONG n = 1; n < frames; ++n) {
            const CTimeCode tc = FrameNumberToTimecode(static_cast<DWORD>(n), false, true);
            if (marks.Frame(tc))
                found.push_back(TimecodeText(tc, true));
        }
        ASSERT_EQ(found.size(), static_cast<std::size_t>(120 / minutes - 1 + (120 % minutes ? 1 : 0))) << minutes;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const int at = static_cast<int>(i + 1) * minutes;
            char want[32];
            // Frames 0 and 1 of a minute not divisible by ten do not exist.
            std::snprintf(want, sizeof want, "%02d:%02d:00;%02d", at / 60, at % 60, at % 10 ? 2 : 0);
            EXPECT_EQ(found[i], want) << minutes << " min, mark " << i;
        }
    }
}

// Frames dropped by the capture just before a mark do not put it late.
TEST(SearchRules, IntervalMarkAfterDroppedFrames)
{
    IntervalMarks marks(1, false, true);
    marks.StartAt(CTimeCode{});
    std::vector<std::string> found;
    for (LONG n = 1; n < 2000; ++n) {
        if (n >= 1795 && n < 1799)
            continue;
        const CTimeCode tc = FrameNumberToTimecode(static_cast<DWORD>(n), false, true);
        if (marks.Frame(tc))
            found.push_back(TimecodeText(tc, true));
    }
    EXPECT_EQ(found, std::vector<std::string>{"00:01:00;02"});
}

// Counting from elsewhere keeps the seconds and frames; a jump of the
// tape's time code past the mark restarts the marks from there.
TEST(SearchRules, IntervalMarksFromAStartAndAcrossAJump)
{
    IntervalMarks marks(1, true, false);
    marks.StartAt(FrameNumberToTimecode(25 * 10 + 7, true, false)); // 00:00:10:07
    std::vector<std::string> found;
    LONG n = 25 * 10 + 8;
    for (; n < 25 * 75; ++n)
        if (marks.Frame(FrameNumberToTimecode(static_cast<DWORD>(n), true, false)))
            found.push_back(TimecodeText(FrameNumberToTimecode(static_cast<DWORD>(n), true, false), false));
    // The time code jumps ten minutes ahead: the countdown finds it out at
    // its check before the planned mark, and the marks go on from there.
    for (LONG m = 25 * 600; m < 25 * 600 + 25 * 200; ++m)
        if (marks.Frame(FrameNumberToTimecode(static_cast<DWORD>(m), true, false)))
            found.push_back(TimecodeText(FrameNumberToTimecode(static_cast<DWORD>(m), true, false), false));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "00:01:10:07");
    EXPECT_EQ(found[1], "00:11:51:07") << "no mark for the minutes the tape skipped";
    EXPECT_EQ(found[2], "00:12:51:07");
}

// The pre-roll's seconds count in the tape's own frames: 25 a second on PAL.
TEST(SearchRules, PrerollFramesFollowTheStandardsRate)
{
    struct Case {
        int seconds, rate;
        LONG frames;
    };
    for (const Case& c : {Case{8, 30, 240}, Case{8, 25, 200}, Case{0, 25, 0}, Case{3, 25, 75}}) {
        JumpSettings settings;
        settings.preroll = c.seconds;
        EXPECT_EQ(PrerollFrames(settings, c.rate), c.frames) << c.seconds << " s at " << c.rate;
    }
}
