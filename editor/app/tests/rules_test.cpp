// The editor's decisions without a display: wheel, fade keys, middle button,
// deferred open, the live latch, frame skipping, the input's sound, the copy
// of the output frame the preview decodes, and the packed DIB functions.
#include "koedit/dib.h"
#include "koedit/inputroute.h"
#include "suite/previewrules.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace koedit;

namespace {

TEST(InputRoute, WheelTurnsGoToTheDeckOrTheTimeline)
{
    struct Case {
        const char* what;
        WheelState state;
        bool towards;
        WheelAction action;
        int direction;
        bool suppress;
    };
    const Case cases[] = {
        {"no active view", {false}, true, WheelAction::Framework, 0, false},
        {"batch capture", {true, true}, true, WheelAction::Framework, 0, false},
        {"already in a turn", {true, false, true}, true, WheelAction::Swallow, 0, false},
        {"deck jog towards the user", {}, true, WheelAction::DeckJog, 1, false},
        {"deck jog away", {}, false, WheelAction::DeckJog, 0, false},
        {"output: line right", {true, false, false, true}, true, WheelAction::LineStep, 1, false},
        {"right button: line left, no menu", {true, false, false, false, true}, false, WheelAction::LineStep, 0, true},
        {"board wait drops the step", {true, false, false, true, false, true}, true, WheelAction::Swallow, 1, false},
        {"board wait with the right button",
         {true, false, false, false, true, true},
         true,
         WheelAction::Swallow,
         1,
         true},
    };
    for (const Case& c : cases) {
        const WheelDecision d = RouteWheel(c.state, c.towards);
        EXPECT_EQ(d.action, c.action) << c.what;
        EXPECT_EQ(d.direction, c.direction) << c.what;
        EXPECT_EQ(d.suppressContextMenu, c.suppress) << c.what;
    }
}

TEST(InputRoute, FadeKeysMiddleButtonAndDeferredOpen)
{
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, true, false), 32981);
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, true, true), 32981);
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, false, false), 0);
    EXPECT_EQ(FadeCommandOfKey(kVkOem6, true, true), 32982);
    EXPECT_EQ(FadeCommandOfKey(kVkOem6, true, false), 0);
    EXPECT_EQ(FadeCommandOfKey('P', true, true), 0);

    MiddleButton middle;
    EXPECT_EQ(middle.Press(true, true, false), MiddleButton::Action::None);
    EXPECT_FALSE(middle.Down());
    EXPECT_EQ(middle.Press(false, true, false), MiddleButton::Action::Scrub);
    EXPECT_EQ(middle.Press(false, true, false), MiddleButton::Action::None); // one press at a time
    middle.Release(true);
    EXPECT_TRUE(middle.Down()); // kept while the capture is busy
    middle.Release(false);
    EXPECT_EQ(middle.Press(false, true, true), MiddleButton::Action::None);
    middle.Release(false);
    EXPECT_EQ(middle.Press(false, false, true), MiddleButton::Action::DeckPlayPause);

    const std::pair<const char*, OpenTarget> names[] = {
        {"/clips/A.AVI", OpenTarget::MainTrack}, {"/x/b.wav", OpenTarget::ClipBin},
        {"p.Dvc", OpenTarget::Project},          {".avi", OpenTarget::Ignore},
        {"/x/c.mpg", OpenTarget::Ignore},        {"", OpenTarget::Ignore},
    };
    for (const auto& [name, target] : names)
        EXPECT_EQ(DeferredOpenTarget(name), target) << name;
}

TEST(PreviewRules, TheInputIsLiveAfterMoreThanFiveFramesOfAStreamWithTimecode)
{
    LiveLatch latch;
    InputState in{false, true, 7, kStreamWithTimecode, 100, true};
    bool reset = true;
    EXPECT_FALSE(latch.Check(in, &reset));
    EXPECT_FALSE(reset);
    for (DWORD n = 101; n <= 105; ++n) {
        in.monitoredFrame = n;
        EXPECT_FALSE(latch.Check(in)) << n;
    }
    in.monitoredFrame = 106;
    EXPECT_TRUE(latch.Check(in));
    in.streamFlags = 0; // stays live once latched
    EXPECT_TRUE(latch.Check(in));

    const InputState resets[] = {
        {true, true, 7, kStreamWithTimecode, 107, true},   // output
        {false, false, 7, kStreamWithTimecode, 107, true}, // no device
        {false, true, kDeckStop, 0, 107, false},           // stopped, nothing arrives
        {false, true, kDeckRewind, 0, 107, true},          // winding
    };
    for (const InputState& r : resets) {
        latch.Check(in);
        EXPECT_FALSE(latch.Check(r, &reset));
        EXPECT_TRUE(reset);
    }
    // Frames without time code never latch.
    InputState plain{false, true, 7, 0, 200, true};
    for (DWORD n = 200; n < 220; ++n) {
        plain.monitoredFrame = n;
        EXPECT_FALSE(latch.Check(plain));
    }
    // A capture starting sets the counter back to 0 while the latch counts
    // from a frame past 5 of it: the input is live at once.
    LiveLatch restarted;
    InputState counting{false, true, 7, kStreamWithTimecode, 2000, true};
    EXPECT_FALSE(restarted.Check(counting));
    counting.monitoredFrame = 0;
    EXPECT_TRUE(restarted.Check(counting));
}

TEST(PreviewRules, SkippingAndTheInputsSound)
{
    SkipCounter skip;
    std::vector<bool> passed;
    for (int i = 0; i < 6; ++i)
        passed.push_back(skip.Pass(3));
    EXPECT_EQ(passed, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_TRUE(skip.Pass(0));
    EXPECT_TRUE(skip.Pass(-1));

    struct Case {
        BYTE status;
        BYTE flags;
        bool runs, live, timecodeChanged, plays;
    };
    const Case cases[] = {
        {7, kStreamWithTimecode, true, true, false, true},
        {21, kStreamWithTimecode, true, true, false, true},
        {8, kStreamWithTimecode, true, true, false, false},
        {7, 0, true, true, false, false},
        {7, kStreamWithTimecode, true, false, false, false},
        {kDeckStop, kStreamWithTimecode, true, true, false, true},
        {kDeckStop, kStreamWithTimecode, false, true, false, false},
        {10, kStreamWithTimecode, true, true, true, true},
        {14, kStreamWithTimecode, true, true, false, false},
    };
    for (const Case& c : cases) {
        const InputState in{false, true, c.status, c.flags, 0, c.runs};
        EXPECT_EQ(PlayInputAudio(in, c.live, c.timecodeChanged), c.plays) << int(c.status);
    }
    EXPECT_FALSE(AudioLagging(20, 10));
    EXPECT_TRUE(AudioLagging(21, 10));
    EXPECT_FALSE(AudioLagging(3, 5));
}

TEST(PreviewRules, AnOutputFrameThatMovedIsShownAndAStalledQueueIsToldAgain)
{
    struct Case {
        const char* what;
        OutputState state;
        bool show, tell;
    };
    const Case cases[] = {
        {"first", {40, 0xFFFFFFFF}, true, false},
        {"next", {41, 40}, true, false},
        {"jumped", {43, 40}, true, false},
        {"counted again from the start", {0, 40}, true, false},
        {"stalled with a queue", {40, 40, false, 43}, false, true},
        {"stalled, queue too short", {40, 40, false, 42}, false, false},
        {"stalled while paused", {40, 40, true, 50}, false, false},
    };
    for (const Case& c : cases) {
        const OutputStep step = DecideOutputFrame(c.state);
        EXPECT_EQ(step.show, c.show) << c.what;
        EXPECT_EQ(step.tellQueued, c.tell) << c.what;
    }
}

// The board's frames as a busy preview sees them, every look two or more
// frames after the last: the preview still follows the output, showing the
// frame the board sends at each look, instead of keeping the first picture
// for the rest of the play.
TEST(PreviewRules, ABusyPreviewThatSeesNoTwoFramesInARowStillFollowsTheOutput)
{
    const struct {
        DWORD frame;
        bool show;
    } seen[] = {{40, true}, {42, true}, {45, true}, {45, false}, {47, true}, {50, true}};
    DWORD last = 0xFFFFFFFF;
    for (const auto& s : seen) {
        const OutputStep step = DecideOutputFrame({s.frame, last, false, s.frame + 1});
        EXPECT_EQ(step.show, s.show) << s.frame;
        last = step.last;
    }
}

// The board's output ring as the engine feeds it: frames up to the ring's
// size less one ahead of the frame the board sends, each slot filled with
// its frame's number.
struct FedRing {
    static constexpr DWORD kSlots = 8;
    static constexpr std::size_t kNtscFrameBytes = 120000;
    std::vector<std::vector<BYTE>> frames = std::vector<std::vector<BYTE>>(kSlots, std::vector<BYTE>(kNtscFrameBytes));
    DWORD board = 0, fed = 0;

    void MoveBoardTo(DWORD frame)
    {
        board = frame;
        for (; fed < board + kSlots - 1; ++fed)
            std::memset(Slot(fed), static_cast<int>(fed % 251), kNtscFrameBytes);
    }
    BYTE* Slot(DWORD frame) { return frames[frame % kSlots].data(); }
    static bool Holds(const BYTE* frame, DWORD n)
    {
        return std::all_of(frame, frame + kNtscFrameBytes, [n](BYTE b) { return b == n % 251; });
    }
};

// The preview looks at the frame the board sends, and the board moves on
// before the copy of its slot is done (a busy machine): the copy is kept
// only while the engine cannot yet have fed that slot again, and a kept
// copy holds the frame the board sent.
TEST(PreviewRules, TheOutputFrameCopyIsDroppedOnceTheEngineMayHaveRefilledItsSlot)
{
    const struct {
        const char* what;
        DWORD moved; // frames the board sent between the look and the end of the copy
        bool kept;
    } cases[] = {
        {"the board still sends it", 0, true},
        {"the board one frame on", 1, true},
        {"two frames on: the slot holds a later frame", 2, false},
        {"a ring later", FedRing::kSlots, false},
    };
    for (const auto& c : cases) {
        FedRing ring;
        ring.MoveBoardTo(40);
        const BYTE* slot = ring.Slot(40);
        ring.MoveBoardTo(40 + c.moved);
        EXPECT_EQ(FedRing::Holds(slot, 40), c.kept) << c.what << ": the ring is fed as the engine feeds it";
        OutputFrameCopy copy;
        EXPECT_EQ(copy.Take(slot, false, 40, [&] { return ring.board; }), c.kept) << c.what;
        if (c.kept) {
            EXPECT_TRUE(FedRing::Holds(copy.Frame(), 40)) << c.what;
        }
    }
}

// The copy of a frame stays as it was while the engine feeds the ring on.
TEST(PreviewRules, ATakenOutputFrameCopyOutlivesItsSlot)
{
    FedRing ring;
    ring.MoveBoardTo(40);
    OutputFrameCopy copy;
    ASSERT_TRUE(copy.Take(ring.Slot(40), false, 40, [&] { return ring.board; }));
    ring.MoveBoardTo(40 + FedRing::kSlots);
    EXPECT_FALSE(FedRing::Holds(ring.Slot(40), 40));
    EXPECT_TRUE(FedRing::Holds(copy.Frame(), 40));
}

// A packed DIB, written field by field.
std::vector<BYTE> Dib(bool core, int width, int height, int bits, const std::vector<QRgb>& table, DWORD used = 0)
{
    std::vector<BYTE> dib;
    auto put = [&](DWORD v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    if (core) {
        put(12, 4), put(width, 2), put(height, 2), put(1, 2), put(bits, 2);
    } else {
        put(40, 4), put(width, 4), put(static_cast<DWORD>(height), 4), put(1, 2), put(bits, 2);
        put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(used, 4), put(0, 4);
    }
    for (QRgb c : table) {
        dib.push_back(static_cast<BYTE>(qBlue(c))), dib.push_back(static_cast<BYTE>(qGreen(c)));
        dib.push_back(static_cast<BYTE>(qRed(c)));
        if (!core)
            dib.push_back(0);
    }
    const int stride = ((width * bits + 31) / 32) * 4;
    dib.resize(dib.size() + static_cast<std::size_t>(stride) * std::abs(height));
    return dib;
}

TEST(Dib, HeadersColourTablesAndPixels)
{
    const std::vector<QRgb> table(256, qRgb(0, 0, 0));
    struct Case {
        const char* what;
        std::vector<BYTE> dib;
        LONG width, height;
        DWORD colours, tableBytes;
    };
    const Case cases[] = {
        {"8-bit", Dib(false, 5, 3, 8, table), 5, 3, 256, 1024},
        {"8-bit using 4", Dib(false, 5, -3, 8, {1, 2, 3, 4}, 4), 5, -3, 4, 16},
        {"4-bit core", Dib(true, 7, 2, 4, std::vector<QRgb>(16)), 7, 2, 16, 48},
        {"1-bit", Dib(false, 9, 1, 1, {0, 0xFFFFFF}), 9, 1, 2, 8},
        {"24-bit", Dib(false, 4, 4, 24, {}), 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DibWidth(c.dib.data()), c.width) << c.what;
        EXPECT_EQ(DibHeight(c.dib.data()), c.height) << c.what;
        EXPECT_EQ(DibNumColors(c.dib.data()), c.colours) << c.what;
        EXPECT_EQ(DibPaletteSize(c.dib.data()), c.tableBytes) << c.what;
        EXPECT_EQ(FindDibBits(c.dib.data()), c.dib.data() + (c.dib[0] == 40 ? 40 : 12) + c.tableBytes) << c.what;
        EXPECT_EQ(CreateDibPalette(c.dib.data()).size(), c.colours) << c.what;
    }
}

TEST(Dib, DrawnBottomUpWithItsPaletteOrWithout)
{
    // 2 x 2, 8 bits: the bottom row (stored first) red, the top row blue.
    std::vector<BYTE> dib = Dib(false, 2, 2, 8, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, 2);
    BYTE* bits = dib.data() + 40 + 8;
    bits[0] = bits[1] = 0;
    bits[4] = bits[5] = 1;
    EXPECT_EQ(CreateDibPalette(dib.data()), (std::vector<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255)}));
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    EXPECT_EQ(PaintDib(painter, QRect(0, 0, 4, 4), dib.data(), QRect(0, 0, 2, 2)), 2);
    EXPECT_EQ(PaintDib(painter, QRect(0, 0, 4, 4), nullptr, QRect(0, 0, 2, 2)), 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(2, 3), qRgb(255, 0, 0));

    // 24 bits have no palette and draw without one.
    std::vector<BYTE> rgb = Dib(false, 1, 1, 24, {});
    rgb[40] = 0x10, rgb[41] = 0x20, rgb[42] = 0x30;
    EXPECT_TRUE(CreateDibPalette(rgb.data()).empty());
    EXPECT_EQ(DibImage(rgb.data()).pixel(0, 0), qRgb(0x30, 0x20, 0x10));
    // Compressed pixels are not drawn.
    std::vector<BYTE> rle = Dib(false, 2, 2, 8, {0, 0});
    rle[16] = 1;
    EXPECT_TRUE(DibImage(rle.data()).isNull());
}

} // namespace
