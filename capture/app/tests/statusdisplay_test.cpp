// The status panel's texts, the level meter and the preview's picture
// rectangle; the frame's sizes and pane texts.
#include "kovideo/framelayout.h"
#include "kovideo/statusdisplay.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

// The deck's mode number, the shuttle flag and the DVCPRO flag together choose the text, so the
// cases repeat a mode with one flag changed: mode 17 reads x20, but x10 with DVCPRO.
TEST(StatusDisplay, DeckModeTexts)
{
    struct Case {
        int mode;
        bool shuttle, dvcpro;
        const char* text;
    };
    // A mode without a text gives an empty string, not an error. The shuttle prefix is put on
    // regardless, which is why mode 0 with shuttle set leaves "Shuttle " with its trailing space.
    const Case cases[] = {{1, false, false, "EJECT"},
                          {7, false, false, "PLAY BACK"},
                          {10, false, false, "PLAY BACK PAUSE"},
                          {10, true, false, "Shuttle PAUSE"},
                          {14, false, false, "- PLAY BACK PAUSE"},
                          {12, false, true, "1/2"},
                          {17, false, false, "x20"},
                          {17, false, true, "x10"},
                          {20, false, true, "- 1/2"},
                          {23, false, true, "- x10"},
                          {24, false, false, ""},
                          {0, true, false, "Shuttle "}};
    for (const Case& c : cases)
        EXPECT_EQ(DeckModeText(c.mode, c.shuttle, c.dvcpro), c.text) << c.mode;
    // Modes 4 and 5 sit on either side of the point where the format starts to be shown.
    EXPECT_FALSE(DeckModeShowsFormat(4));
    EXPECT_TRUE(DeckModeShowsFormat(5));
}

TEST(StatusDisplay, AudioAndFormatTexts)
{
    // 0xF8 & 7 is 0, so this must read the same as code 0.
    EXPECT_EQ(DeckAudioText(0xF8), "48 kHz 16 Bit"); // only the low three bits
    EXPECT_EQ(DeckAudioText(1), "44.1 kHz 16 Bit");
    EXPECT_EQ(DeckAudioText(6), "32 kHz 12 Bit");
    EXPECT_EQ(DeckAudioText(7), "No Audio Track");
    EXPECT_EQ(DvFormatText(258), "DVCPRO mode");
    EXPECT_EQ(DvFormatText(260), "SP mode");
    EXPECT_EQ(DvFormatText(4095), "");
    // A clip's code carries rate and sample size in one number: 32016 and 32012 differ only in the
    // bits. A code that is not known gives an empty text.
    EXPECT_EQ(ClipAudioText(32016), "32 kHz 16 Bit");
    EXPECT_EQ(ClipAudioText(32012), "32 kHz 12 Bit");
    EXPECT_EQ(ClipAudioText(22050), "");
}

TEST(StatusDisplay, TimecodeTexts)
{
    const koedit::VideoFlags ntsc{false, false}, drop{false, true}, pal{true, false};
    EXPECT_EQ(DashTimecode(true), "--:--:--;--");
    // 1800 frames at 30 a second make one minute, and drop-frame counting skips the labels ;00 and
    // ;01 there, so the frame is called ;02.
    EXPECT_EQ(PositionText(1800, drop), "00:01:00;02");
    EXPECT_EQ(PositionText(100000000, pal), "00:00:00:00"); // above 99999999
    // In and out are both counted: 9 - 10 + 1 is 0 frames here, and 29 - 0 + 1 is 30 frames, one
    // second, below. The empty range still keeps the separator of its timecode kind.
    EXPECT_EQ(DurationText(10, 9, ntsc), "00:00:00:00");
    EXPECT_EQ(DurationText(10, 9, drop), "00:00:00;00");
    EXPECT_EQ(DurationText(0, 29, ntsc), "00:00:01:00");
    // Hours keep their last two digits and are not wrapped at 24: 123 becomes 23, while 99 stays.
    EXPECT_EQ(TapeTimecodeText(123, 4, 5, 6, false), "23:04:05:06");
    EXPECT_EQ(TapeTimecodeText(99, 0, 0, 0, true), "99:00:00;00");
}

TEST(StatusDisplay, LevelSegmentsAndColours)
{
    // Peaks next to a threshold: 49 lights the first segment and 98 the second. The steps widen
    // towards the top, since even steps of 49 would light all 32 by 1568, yet 28799 lights only
    // 30.
    const std::pair<int, int> cases[] = {{0, 0}, {48, 0}, {49, 1}, {97, 1}, {98, 2}, {28799, 30}, {32767, 32}};
    for (const auto& [peak, lit] : cases)
        EXPECT_EQ(LevelSegments(peak), lit) << peak;
    // Segments count from 1. The colour changes between 16 and 17 and again between 31 and 32; an
    // unlit segment shows its colour at half strength, 128 for 255.
    EXPECT_EQ(SegmentColour(16, true), QColor(0, 255, 0));
    EXPECT_EQ(SegmentColour(17, false), QColor(128, 128, 0));
    EXPECT_EQ(SegmentColour(31, true), QColor(255, 128, 0));
    EXPECT_EQ(SegmentColour(32, false), QColor(128, 0, 0));
}

TEST(StatusDisplay, PictureRectangle)
{
    struct Case {
        PreviewGeometry g;
        QRect picture;
    };
    // The flags after width and height are, in order, PAL, full size, editor's clip served, square
    // pixels and 16:9. The picture keeps its shape and is centred in what is left over: 320 lines
    // in 360 start at (360 - 320) / 2 = 20.
    const Case cases[] = {
        // Normal NTSC preview without square pixels: 480 x 320 in 480 x 360.
        {{480, 360, false, false, false, false, false}, QRect(0, 20, 480, 320)},
        {{480, 360, false, false, false, true, false}, QRect(0, 0, 480, 360)},
        // Full-size PAL with square pixels: 720 x 540 in 720 x 576.
        {{720, 576, true, true, false, true, false}, QRect(0, 18, 720, 540)},
        // Full-size NTSC with square pixels: 640 x 480.
        {{720, 480, false, true, false, true, false}, QRect(40, 0, 640, 480)},
        // ... but not while an editor's clip is served.
        {{720, 480, false, true, true, true, false}, QRect(0, 0, 720, 480)},
        // A 16:9 clip in the normal preview: 480 x 270.
        {{480, 360, false, false, false, true, true}, QRect(0, 45, 480, 270)},
        // Normal PAL without square pixels: 450 x 360.
        {{480, 360, true, false, false, false, false}, QRect(15, 0, 450, 360)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureRect(c.g), c.picture) << c.g.width << "x" << c.g.height << " " << c.g.wide;
}

TEST(FrameLayout, Sizes)
{
    FrameModes normal;
    // In each mode here the frame is 10 wider and 97 higher than the view's client area: 708 x 503
    // gives 718 x 600.
    EXPECT_EQ(InitialFrameSize(normal, {}).size, QSize(718, 600));
    EXPECT_EQ(WantedViewClient(normal), QSize(708, 503));
    // A saved width without a height: the computed size, without the saved position.
    const InitialPlacement half = InitialFrameSize(normal, {10, 20, 800, -1});
    EXPECT_EQ(half.size, QSize(718, 600));
    EXPECT_FALSE(half.position);
    const InitialPlacement saved = InitialFrameSize(normal, {10, 20, 800, 650});
    // Only a complete saved placement is taken over, size and position together.
    EXPECT_EQ(saved.size, QSize(800, 650));
    EXPECT_EQ(saved.position, QPoint(10, 20));

    FrameModes job;
    // The editor's job overrides full size, so the view stays 480 wide, and the saved 800 x 650 is
    // ignored.
    job.editorJob = job.fullSize = true;
    EXPECT_EQ(InitialFrameSize(job, {10, 20, 800, 650}).size, QSize(490, 600));
    EXPECT_EQ(WantedViewClient(job), QSize(480, 503));
    // The status pane is 3 narrower than the view: 480 - 3, and 720 - 3 for the player.
    EXPECT_EQ(StatusPaneWidth(job), 477);

    FrameModes player;
    player.player = player.fullSize = player.pal = true;
    EXPECT_EQ(InitialFrameSize(player, {}).size, QSize(730, 816));
    EXPECT_EQ(WantedViewClient(player), QSize(720, 719)); // no play-list strip
    EXPECT_EQ(StatusPaneWidth(player), 717);

    FrameModes full;
    full.fullSize = true;
    // The play-list strip adds 228 to the picture's width: 720 + 228 = 948, as 480 + 228 = 708 in
    // the normal size.
    EXPECT_EQ(InitialFrameSize(full, {}).size, QSize(958, 720));
    EXPECT_EQ(WantedViewClient(full), QSize(948, 623));
}

TEST(FrameLayout, PlayListPosition)
{
    // The index counts from 0 and is shown from 1; -1 means no current entry and gives dashes.
    // Both numbers are padded to four places, so the text keeps its width.
    EXPECT_EQ(PlayListPositionText(-1, 0), "----/   0");
    EXPECT_EQ(PlayListPositionText(0, 3), "   1/   3");
}

} // namespace
