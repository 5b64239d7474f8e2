// The deck codes by transport mode, the shuttle ladder with its captions,
// the jog's notch timing, the bounded waits, and the offset and mode texts,
// against a deck that answers from a table.
#include "suite/deckcodes.h"
#include "suite/deckcommands.h"
#include "suite/deckslider.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace koedit;

// A deck whose mode follows the codes sent (after `delay` ms), on a clock
// that moves 1 ms per pump.
class FakeDeck : public DeckIo {
public:
    // Until changeAt_ the deck still reports before_, so a code sent at 1000 ms with the default
    // delay of 5 shows its new mode from 1005 on.
    int Mode() override { return now_ >= changeAt_ ? mode_ : before_; }
    bool Send(DWORD code) override
    {
        // Codes without an entry in answers are recorded too but leave the mode alone, which is
        // how a deck that ignores a command is played.
        sent.push_back(code);
        auto next = answers.find(code);
        if (next != answers.end()) {
            // The mode visible at this moment has to be saved before mode_ is overwritten. A
            // second code sent while a change is still pending then starts from what the caller
            // could really see.
            before_ = Mode();
            mode_ = next->second;
            changeAt_ = now_ + delay;
        }
        return true;
    }
    // The clock moves here and in Advance. A wait loop under test therefore has to pump to make
    // time pass, and pumps equals the milliseconds it waited.
    void Pump() override
    {
        ++now_;
        ++pumps;
    }
    DWORD Now() override { return now_; }
    // Both modes are set, so the new one shows at once even if an earlier change is still pending.
    void SetMode(int mode) { mode_ = before_ = mode; }
    void Advance(DWORD ms) { now_ += ms; }

    std::vector<DWORD> sent;
    std::map<DWORD, int> answers;
    DWORD delay = 5;
    int pumps = 0;

private:
    int mode_ = deck::kModeStopped, before_ = deck::kModeStopped;
    DWORD now_ = 1000, changeAt_ = 0;
};

// Keeps the codes in sending order and drops the other kinds of action, so the tables that use it
// compare what is sent and not the waits in between. Those are covered by the tests that run a
// program on a FakeDeck.
std::vector<DWORD> SentBy(const DeckProgram& program)
{
    std::vector<DWORD> codes;
    for (const DeckAction& a : program)
        if (a.kind == DeckAction::Send)
            codes.push_back(a.code);
    return codes;
}

TEST(DeckCodes, BasicTransportCodesFollowTheMode)
{
    using B = DeckButton;
    // The modes are raw numbers, and each row lists the complete sequence expected from that mode.
    // Rewind gives 9, 14 in mode 7 but 9, 9, 14 in mode 8, and NextFrame in mode 7 gives nothing
    // at all, so an empty list is a real expectation.
    const struct {
        B button;
        int mode;
        std::vector<DWORD> codes;
    } cases[] = {
        {B::Rewind, 2, {7}},
        {B::Rewind, 6, {7}},
        {B::Rewind, 4, {2}},
        {B::Rewind, 9, {4}},
        {B::Rewind, 23, {4}},
        {B::Rewind, 17, {9}},
        {B::Rewind, 7, {9, 14}},
        {B::Rewind, 8, {9, 9, 14}},
        {B::Forward, 1, {6}},
        {B::Forward, 3, {2}},
        {B::Forward, 17, {4}},
        {B::Forward, 23, {8}},
        {B::Forward, 10, {8, 14}},
        {B::Forward, 9, {8, 8, 14}},
        {B::PrevFrame, 8, {9, 9}},
        {B::PrevFrame, 10, {9}},
        {B::NextFrame, 7, {}},
        {B::NextFrame, 21, {4}},
        {B::NextFrame, 9, {8, 8}},
        {B::NextFrame, 10, {8}},
        {B::Stop, 7, {2}},
        {B::Play, 2, {4}},
        {B::Pause, 7, {5}},
        {B::Rec, 2, {3}},
        {B::Speed1_10, 7, {11}},
        {B::SpeedX20, 7, {14}},
        {B::PlayPauseToggle, 7, {5}},
        {B::PlayPauseToggle, 21, {5}},
        {B::PlayPauseToggle, 10, {4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SentBy(ButtonProgram(c.button, c.mode, false)), c.codes)
            << static_cast<int>(c.button) << " in mode " << c.mode;
}

TEST(DeckCodes, ExtendedCodesAreFixedWhateverTheMode)
{
    using B = DeckButton;
    // With the last argument of ButtonProgram true each of these buttons has one code, and five
    // different modes must all yield exactly that code.
    const std::pair<B, DWORD> cases[] = {{B::Stop, 66},      {B::Play, 70},     {B::Pause, 69},     {B::Rec, 71},
                                         {B::Rewind, 68},    {B::Forward, 67},  {B::PrevFrame, 73}, {B::NextFrame, 72},
                                         {B::Speed1_10, 87}, {B::Speed1_5, 88}, {B::SpeedX1, 89},   {B::SpeedX2, 90},
                                         {B::SpeedX20, 91}};
    for (const auto& [button, code] : cases)
        for (int mode : {2, 7, 8, 9, 21})
            EXPECT_EQ(SentBy(ButtonProgram(button, mode, true)), std::vector<DWORD>{code});
    // The toggle is the exception to the fixed codes: it still looks at the mode, and sends the
    // code of Pause (69) in mode 21 and that of Play (70) in mode 2.
    EXPECT_EQ(SentBy(ButtonProgram(B::PlayPauseToggle, 21, true)), std::vector<DWORD>{69});
    EXPECT_EQ(SentBy(ButtonProgram(B::PlayPauseToggle, 2, true)), std::vector<DWORD>{70});
    DeckButton b;
    ASSERT_TRUE(ViewDeckButton(ID_DECK_SLOW_1_5, &b));
    EXPECT_EQ(b, B::Speed1_5);
    // Sync Rec is a view command without a DeckButton, so the lookup reports failure for it.
    EXPECT_FALSE(ViewDeckButton(ID_DECK_SYNC_REC, &b));
}

TEST(DeckCodes, ShuttleLadderGivesCodesAndCaptions)
{
    // One row is one step from a mode in a direction. From mode 7 forward the extended set sends
    // 141, the basic set needs 13 and then 8, and the caption is " x2" with its leading space. A
    // step can have no code and still a caption, as mode 17 forward keeps " x20", or neither, as
    // in mode 2.
    const struct {
        int mode;
        bool forward;
        std::vector<DWORD> extended, basic;
        const char* label;
    } cases[] = {
        {7, true, {141}, {13, 8}, " x2"},
        {16, false, {140}, {10, 8}, " 1/5"},
        {8, true, {}, {}, ""},
        {17, true, {}, {}, " x20"},
        {9, false, {}, {}, ""},
        {23, false, {}, {}, " -x20"},
        {14, true, {143}, {11, 8}, " 1/10"},
        {18, false, {147}, {11, 9}, " -1/10"},
        {12, true, {135}, {4}, " x1"},
        {13, false, {135}, {4}, " x1"},
        {15, false, {138}, {5, 8}, ""},
        {19, true, {142}, {5}, ""},
        {20, true, {147}, {11, 9}, " -1/10"},
        {21, false, {150}, {13, 9}, " -x2"},
        {22, false, {151}, {14, 9}, " -x20"},
        {2, true, {}, {}, ""},
    };
    for (const auto& c : cases) {
        const ShuttleStep ext = ShuttleProgram(c.mode, c.forward, true);
        EXPECT_EQ(SentBy(ext.codes), c.extended) << c.mode << (c.forward ? " forward" : " backward");
        EXPECT_EQ(SentBy(ShuttleProgram(c.mode, c.forward, false).codes), c.basic) << c.mode;
        // The caption is compared for the extended program; the basic call above it checks codes
        // alone.
        EXPECT_EQ(ext.label, c.label) << c.mode;
    }
}

TEST(DeckCodes, WaitsEndWhenTheModeComesOrAfterTenSeconds)
{
    FakeDeck deck;
    deck.SetMode(deck::kModeStopped);
    // Each answer comes 5 ms after its code, so the two waits take about 10 pumps together, well
    // under the limit of 20 checked below.
    deck.answers = {{4, deck::kModePlaying}, {5, deck::kModeForwardPause}};
    RunDeckProgram(deck, JogStartProgram(deck::kModeStopped, false));
    EXPECT_EQ(deck.sent, (std::vector<DWORD>{4, 5}));
    EXPECT_LT(deck.pumps, 20); // each wait ended when the deck got there
    EXPECT_EQ(deck.Mode(), deck::kModeForwardPause);

    FakeDeck stuck; // never leaves STOP
    stuck.SetMode(deck::kModeStopped);
    // The clock starts at 1000, so the time spent is measured as a difference.
    const DWORD start = stuck.Now();
    RunDeckProgram(stuck, JogStartProgram(deck::kModeStopped, false));
    EXPECT_EQ(stuck.sent, (std::vector<DWORD>{4, 5})); // 5 goes anyway after the first wait
    EXPECT_EQ(stuck.Now() - start, 2 * kDeckWaitMs);   // both waits ran out, pumping meanwhile
    EXPECT_EQ(stuck.pumps, static_cast<int>(2 * kDeckWaitMs));
}

class JogTest : public ::testing::Test {
protected:
    // With no delay an answer shows in the same millisecond, so the notch times in these tests
    // come from Advance alone. 138 leads back to playback pause and 135 to play; a code missing
    // here, such as 140 or 145, leaves the mode as it was.
    void SetUp() override
    {
        deck_.SetMode(deck::kModeForwardPause);
        deck_.delay = 0;
        deck_.answers = {{139, 11}, {135, deck::kModePlaying}, {138, deck::kModeForwardPause}, {146, 18}, {149, 21},
                         {142, 14}};
    }
    // The first callback answers true, which selects the extended codes; the second logs each
    // start and stop of the pause timer. The log belongs to the fixture and goes on growing when a
    // test makes several jogs.
    DeckJog Jog()
    {
        return DeckJog(
            deck_, [] { return true; }, [this](bool run) { timer_.push_back(run); });
    }
    FakeDeck deck_;
    std::vector<bool> timer_;
};

TEST_F(JogTest, QuickNotchesWindTheDeckAndTheTimerPausesItAfterThem)
{
    DeckJog jog = Jog();
    const DeckJog::Keys wheel;
    jog.Step(true, wheel); // first notch: one frame, timer on
    deck_.Advance(40);
    jog.Step(true, wheel); // under 50 ms: normal play
    deck_.Advance(40);
    jog.Step(true, wheel); // moving and already class 2: nothing more
    EXPECT_EQ(deck_.sent, (std::vector<DWORD>{139, 135}));
    EXPECT_EQ(timer_, std::vector<bool>{true});
    jog.Tick(); // moving -> winding down
    // The first tick changes the jog's state without sending anything. The pause needs a second
    // tick with no notch before it.
    EXPECT_EQ(deck_.sent.size(), 2u);
    jog.Tick(); // winding down: the pause
    EXPECT_EQ(deck_.sent.back(), 138u);
    EXPECT_EQ(timer_, (std::vector<bool>{true, false}));
    EXPECT_EQ(jog.CurrentState(), DeckJog::Idle);
}

TEST_F(JogTest, NotchIntervalsChooseTheSpeedClass)
{
    // The three key flags are Shift, Ctrl and whether the notch came from the keyboard. The
    // classes run from 0, a single frame, through 1, slow, and 2, normal play, to 3, fast. Ctrl
    // turns a 30 ms interval from class 2 into class 1, but has no effect when the third flag is
    // set.
    const struct {
        DWORD interval;
        DeckJog::Keys keys;
        int speedClass;
        DWORD code;
    } cases[] = {
        {30, {}, 2, 135},
        {30, {false, true, false}, 1, 140}, // Ctrl on the wheel: slow
        {70, {}, 1, 140},
        {70, {true, false, false}, 3, 145}, // Shift: fast
        {150, {}, 0, 139},                  // a pause in the notches: one frame
        {150, {false, true, false}, 1, 140},
        {30, {false, true, true}, 2, 135}, // from the keyboard Ctrl does not count
    };
    for (const auto& c : cases) {
        // The codes, the deck's mode and the jog are all renewed for each row, so the first Step
        // is again a first notch and the second one is measured against it.
        deck_.sent.clear();
        deck_.SetMode(deck::kModeForwardPause);
        DeckJog jog = Jog();
        jog.Step(true, {});
        deck_.Advance(c.interval);
        jog.Step(true, c.keys);
        EXPECT_EQ(jog.SpeedClass(), c.speedClass) << c.interval;
        EXPECT_EQ(deck_.sent.back(), c.code) << c.interval;
    }
}

TEST_F(JogTest, DvcproNotchIntervalsAreLonger)
{
    // The rows sit on both sides of each limit, which itself belongs to the slower class: 49 ms is
    // class 2 and 50 ms class 1. The DVCPRO limits are 70 and 120 ms in place of 50 and 100.
    const struct {
        bool dvcpro;
        DWORD interval;
        int speedClass;
    } cases[] = {
        {false, 49, 2}, {false, 50, 1}, {false, 99, 1}, {false, 100, 0},
        {true, 69, 2},  {true, 70, 1},  {true, 119, 1}, {true, 120, 0},
    };
    for (const auto& c : cases) {
        deck_.SetMode(deck::kModeForwardPause);
        DeckJog jog = Jog();
        // The callback reads the row by reference, which holds because the jog ends with the same
        // turn of the loop.
        jog.SetDvcproTiming([&] { return c.dvcpro; });
        jog.Step(true, {});
        deck_.Advance(c.interval);
        jog.Step(true, {});
        EXPECT_EQ(jog.SpeedClass(), c.speedClass) << c.dvcpro << " " << c.interval;
    }
}

TEST_F(JogTest, AReversingNotchPausesAndTheNextStartsWithOneFrame)
{
    DeckJog jog = Jog();
    jog.Step(true, {});
    deck_.Advance(30);
    jog.Step(true, {}); // deck plays forward now
    deck_.Advance(30);
    jog.Step(false, {}); // against the wind
    EXPECT_EQ(deck_.sent, (std::vector<DWORD>{139, 135, 142}));
    EXPECT_FALSE(jog.TimerRunning());
    // 30 ms would count as quick within a run of notches, but the reversal ended that run, so this
    // notch is treated as a first one.
    deck_.Advance(30);
    jog.Step(false, {});
    EXPECT_EQ(deck_.sent.back(), 146u); // a single frame back
}

TEST_F(JogTest, TheFirstNotchPausesAPlayingDeckFirst)
{
    deck_.SetMode(deck::kModePlaying);
    DeckJog basic(
        deck_, [] { return false; }, [](bool) {});
    // These answers replace the fixture's, because the basic set pauses with 5 and not 138. The
    // deck then reaches playback pause at once and the single frame back, 9, can follow.
    deck_.answers = {{5, deck::kModeForwardPause}};
    basic.Step(false, {});
    EXPECT_EQ(deck_.sent, (std::vector<DWORD>{5, 9}));
}

// A view's wheel notch: no motion without a tape or while recording, a
// stopped deck paused before the step, and the shuttle by the mode the
// deck is in once started.
TEST_F(JogTest, AWheelNotchStartsTheDeckThenJogsOrShuttles)
{
    // The shuttle rows take their codes from ShuttleProgram itself, so they check which mode the
    // step is chosen from and not the ladder's numbers again.
    const struct {
        int mode;
        bool shuttle;
        std::vector<DWORD> codes;
    } cases[] = {
        {deck::kModeNoTape, false, {}},
        {deck::kModeRecording, true, {}},
        {deck::kModeRecordPause, false, {}},
        {deck::kModeForwardPause, false, {139}},
        {deck::kModeForwardPause, true, SentBy(ShuttleProgram(deck::kModeForwardPause, true, true).codes)},
        {deck::kModeStopped, false, {138, 139}},
        {deck::kModeStopped, true,
         [] {
             // 138 starts the stopped deck, and the fixture answers it with playback pause. The
             // shuttle codes expected after it are therefore those for that mode and not for STOP.
             std::vector<DWORD> codes = {138};
             for (DWORD c : SentBy(ShuttleProgram(deck::kModeForwardPause, true, true).codes))
                 codes.push_back(c);
             return codes;
         }()},
    };
    for (const auto& c : cases) {
        deck_.sent.clear();
        deck_.SetMode(c.mode);
        DeckJog jog = Jog();
        // The last flag marks the notch as coming from the keyboard.
        JogOrShuttleStep(deck_, jog, true, c.shuttle, true, {false, false, true});
        EXPECT_EQ(deck_.sent, c.codes) << c.mode << " " << c.shuttle;
        EXPECT_EQ(jog.TimerRunning(), !c.shuttle && !c.codes.empty()) << c.mode; // only a jog step times its pause
    }
}

struct SliderCase {
    bool extended;
    int mode;
    std::vector<int> moves; // thumb positions in order
    // Everything sent from the first movement through the release, in order.
    std::vector<DWORD> codes;
    // How often the slider's last callback ran. It does not follow the number of codes: the third
    // row sends four codes but gives three notices, for its two movements and the release.
    int notices;
};

TEST(DeckSlider, DraggingShuttlesAtThePositionsSpeed)
{
    // The deck has no answers here, so its mode stays the row's throughout. In the first row
    // position 0 starts the drag with 138, positions 1 to 3 send 143, 140 and 135, and the release
    // sends 138 again. In the second the deck stands in pause already, so neither the start nor
    // the release adds a code.
    const SliderCase cases[] = {
        {true, deck::kModePlaying, {0, 1, 2, 3}, {138, 143, 140, 135, 138}, 5},
        {true, deck::kModeForwardPause, {-1, -5}, {151}, 1}, // paused: the first movement only starts the drag
        {false, deck::kModePlaying, {0, -2}, {5, 10, 9, 5}, 3},
        {false, deck::kModePlaying, {0, 3, -3, 0}, {5, 4, 12, 9, 5, 5}, 4},
        {true, deck::kModeRecording, {1, 2}, {}, 0}, // no drag in RECORD
    };
    for (const SliderCase& c : cases) {
        FakeDeck deck;
        deck.SetMode(c.mode);
        int notices = 0;
        DeckSliderLogic slider(
            deck, [&] { return c.extended; }, [] { return DWORD{0}; }, [&] { ++notices; });
        for (int p : c.moves)
            slider.Moved(p);
        // The release belongs to each case, also to the one in RECORD where no drag began and
        // nothing may be sent.
        slider.Released();
        EXPECT_EQ(deck.sent, c.codes) << c.mode << (c.extended ? " extended" : " basic");
        EXPECT_EQ(notices, c.notices) << c.mode;
    }
}

TEST(DeckSlider, ChangingTheInputEndsTheDragWithoutACommand)
{
    FakeDeck deck;
    deck.SetMode(deck::kModePlaying);
    DWORD input = 0;
    DeckSliderLogic slider(
        deck, [] { return true; }, [&] { return input; }, [] {});
    // This movement starts the drag and sends the 138 that remains the only code of the test.
    slider.Moved(1);
    // The slider asks for the input through a callback that reads this variable, so the next
    // movement finds a different input from the one its drag began with.
    input = 1;
    EXPECT_EQ(slider.Moved(2), 0);
    EXPECT_FALSE(slider.Dragging());
    // With the drag already over, the release must not send a pause to the newly chosen input.
    slider.Released();
    EXPECT_EQ(deck.sent, std::vector<DWORD>{138});
}

TEST(DeckSlider, TheBasicStartWaitsForPlayThenPause)
{
    FakeDeck deck;
    deck.SetMode(deck::kModeStopped);
    deck.answers = {{4, deck::kModePlaying}, {5, deck::kModeForwardPause}};
    DeckSliderLogic slider(
        deck, [] { return false; }, [] { return DWORD{0}; }, [] {});
    slider.Moved(1);
    // The drag starts through play into pause, as in JogStartProgram. Position 1 adds no speed
    // code of its own, since the first movement is spent on the start.
    EXPECT_EQ(deck.sent, (std::vector<DWORD>{4, 5}));
    EXPECT_TRUE(slider.Dragging());
}

TEST(DeckTexts, OffsetsAndModeTexts)
{
    // Index 5 of the 11 choices means no offset and each step is one second. Index 3 is -2 s, or
    // 60 frames at 30 a second: 45 - 60 is below zero and becomes 0, while 100 - 60 gives 40. In
    // PAL index 10 adds 5 * 25 = 125 frames.
    EXPECT_EQ(ApplyOffset(45, 3, 11, false), 0); // -2 s at NTSC frame 45
    EXPECT_EQ(ApplyOffset(100, 3, 11, false), 40);
    EXPECT_EQ(ApplyOffset(100, 5, 11, false), 100);
    EXPECT_EQ(ApplyOffset(100, 10, 11, true), 225); // +5 s PAL
    // A frame of -1 stands for no position and passes through whatever the offset.
    EXPECT_EQ(ApplyOffset(-1, 0, 11, true), -1);
    EXPECT_STREQ(DeckStatusText(10, false), "PLAY PAUSE");
    EXPECT_STREQ(DeckStatusText(14, true), "PAUSE");
    EXPECT_STREQ(DeckStatusText(6, false), "REC PAUSE");
    EXPECT_STREQ(DeckStatusText(0, false), "");
    // Drop-frame counting skips two numbers in every minute except each tenth. One minute exactly
    // is such a skipped number and gives 1800, the frame after 0:59:29. Ten minutes have lost 9 *
    // 2 = 18 numbers: 18000 - 18 = 17982.
    EXPECT_EQ(DeckTimecodeFrame(0, 1, 0, 0, {false, true}), 1800);
    EXPECT_EQ(DeckTimecodeFrame(0, 10, 0, 0, {false, true}), 17982);
    // A negative field makes the whole timecode invalid, reported as -1.
    EXPECT_EQ(DeckTimecodeFrame(0, 0, -1, 0, {false, true}), -1);
}

} // namespace
