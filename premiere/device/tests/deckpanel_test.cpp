// What the deck dialog's controls send and show, and the module's time-code
// split, without a display or a board.
#include "deckdialog.h"

#include <gtest/gtest.h>

namespace {

using namespace DeckPanel;

TEST(DeckPanel, ButtonsSendByTheDecksMode)
{
    struct Case {
        int id;
        BYTE mode;
        DWORD code;
    };
    // Stopped or winding (2 to 4) starts the tape, otherwise it plays on.
    for (const Case& c :
         {Case{kStop, 7, 130}, Case{kPlay, 2, 135}, Case{kPause, 7, 69}, Case{kReview, 2, 132}, Case{kReview, 4, 132},
          Case{kReview, 7, 151}, Case{kFastForward, 3, 131}, Case{kFastForward, 10, 145}, Case{kPrevious, 2, 142},
          Case{kPrevious, 10, 146}, Case{kNext, 4, 138}, Case{kNext, 10, 139}, Case{kShuttleSlider, 7, kNoCommand}}) {
        EXPECT_EQ(ButtonCommand(c.id, c.mode), c.code) << c.id << " in mode " << int(c.mode);
    }
}

TEST(DeckPanel, HighlightFollowsTheDeck)
{
    struct Case {
        bool connected, shuttling;
        BYTE mode;
        int lit;
    };
    for (const Case& c :
         {Case{false, false, 7, -1}, Case{true, true, 7, 2}, Case{true, false, 2, 0}, Case{true, false, 17, 4},
          Case{true, false, 23, 3}, Case{true, false, 14, 2}, Case{true, false, 16, 1}, Case{true, false, 5, -1}}) {
        EXPECT_EQ(Highlight(c.connected, c.shuttling, c.mode), c.lit) << int(c.mode);
    }
}

TEST(DeckPanel, ShuttleAndWheel)
{
    // A paused deck is left alone at rest; reverse motion pauses in reverse.
    EXPECT_EQ(ShuttleRestCommand(10), kNoCommand);
    EXPECT_EQ(ShuttleRestCommand(14), kNoCommand);
    EXPECT_EQ(ShuttleRestCommand(4), 142u);
    EXPECT_EQ(ShuttleRestCommand(21), 142u);
    EXPECT_EQ(ShuttleRestCommand(7), 138u);
    struct Case {
        int position;
        BYTE mode;
        DWORD code;
    };
    for (const Case& c : {Case{0, 10, kNoCommand}, Case{0, 4, 138}, Case{0, 20, 142}, Case{1, 7, 143}, Case{3, 7, 135},
                          Case{5, 7, 145}, Case{-1, 7, 147}, Case{-5, 7, 151}, Case{6, 7, kNoCommand}}) {
        EXPECT_EQ(ShuttleCommand(c.position, c.mode), c.code) << c.position << " in mode " << int(c.mode);
    }
    // In pause the wheel steps frames; in play it pauses; winding ignores it.
    EXPECT_EQ(WheelCommand(-120, 10), 139u);
    EXPECT_EQ(WheelCommand(120, 14), 146u);
    EXPECT_EQ(WheelCommand(120, 7), 138u);
    EXPECT_EQ(WheelCommand(120, 5), kNoCommand);
}

TEST(DeckPanel, TimecodeTexts)
{
    EXPECT_EQ(TimecodeText({1, 2, 3, 4}, true, false), "01:02:03:04");
    EXPECT_EQ(TimecodeText({1, 2, 3, 4}, true, true), "01;02;03;04");
    EXPECT_EQ(TimecodeText({}, false, false), "--:--:--:--");
    EXPECT_EQ(TimecodeText({}, false, true), "--;--;--;--");
}

// A day's time code wraps at 24 hours.
TEST(DeviceControlApp, FrameToTimecodeWrapsHoursAtADay)
{
    const DeviceControlApp& app = TheDeviceApp(); // no board: NTSC, non-drop
    struct Case {
        LONG frame;
        DeckTimecode tc;
    };
    for (const Case& c :
         {Case{107999, {0, 59, 59, 29}}, Case{108000 * 25, {1, 0, 0, 0}}, Case{108000 * 59 + 31, {11, 0, 1, 1}}}) {
        const DeckTimecode tc = app.FrameToTimecode(c.frame);
        EXPECT_EQ(tc.hours, c.tc.hours) << c.frame;
        EXPECT_EQ(tc.minutes, c.tc.minutes) << c.frame;
        EXPECT_EQ(tc.seconds, c.tc.seconds) << c.frame;
        EXPECT_EQ(tc.frames, c.tc.frames) << c.frame;
    }
}

} // namespace
