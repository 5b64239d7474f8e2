// The jump search against a private board service: tapes made by mkdvtape
// with known time codes, the worker driving the simulated deck, and the
// deck codes it sent, in order, read from a recording wrapper around the
// board's deck.
#include "navisearch/jumpsearch.h"

#include "recordingdeck.h"

#include "kovacore/kovaapi.h"
#include "media/deckstate.h"
#include "navicontrols/dvframeinfo.h"
#include "platform/timer.h"
#include "platform/window.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace navi;
using namespace navi::test;
using namespace std::chrono_literals;
using kova::test::WaitUntil;

namespace {

class JumpSearchTest : public kova::test::KovaTest {
protected:
    // A tape of two recordings whose time code jumps jumpSeconds between them;
    // the deck's tape runs on blank to tapeSeconds when that is longer.
    void StartBoard(const std::string& standard, int seconds, int jumpSeconds, int clockRate = 1, int tapeSeconds = 0)
    {
        const std::string tape = Folders().Path("board-tape-" + standard + ".dv");
        std::vector<std::string> args{"--standard", standard, "--seconds", std::to_string(seconds), "--out", tape};
        if (jumpSeconds)
            args.insert(args.end(), {"--recordings", "2", "--timecode-jump", std::to_string(jumpSeconds)});
        ASSERT_EQ(kova::test::MakeDvTape(args), 0);
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        options.tapeSeconds = std::max(seconds, tapeSeconds);
        options.clockRate = clockRate;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1));
        opened_ = true;
        ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
        pal_ = standard == "pal";
        busyWord_ = static_cast<std::uint32_t*>(KdvGetCommonMem()) + 5112 / 4;
        deck_ = std::make_unique<RecordingDeck>(BoardSearchDeck(busyWord_));
        jump_ = std::make_unique<CJumpSearchThread>(*deck_, pal_, false);
        // Frame steps cost half a second each: stop playing a few frames
        // short of the target rather than a whole second.
        jump_->Settings().frameStepSec = 0;
        jump_->Settings().frameStepFrame = 8;
    }

    void TearDown() override
    {
        jump_.reset();
        deck_.reset();
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    LONG Frame(int h, int m, int s, int f) const { return ((h * 60 + m) * 60 + s) * (pal_ ? 25 : 30) + f; }

    // Runs one jump to its end; true when it landed.
    bool JumpTo(LONG target)
    {
        deck_->ClearCodes();
        jump_->target = target;
        EXPECT_TRUE(jump_->Start());
        EXPECT_TRUE(WaitUntil([&] { return !jump_->Running(); }, 240s));
        std::string sent;
        for (DWORD code : deck_->Codes())
            sent += std::to_string(code) + " ";
        RecordProperty("codes", sent);
        std::printf("jump to %d: at %d after %s\n", static_cast<int>(target), static_cast<int>(Position()),
                    sent.c_str());
        return jump_->Reached();
    }

    LONG Position() { return jump_->GetTapePosition(); }
    int DeckMode() { return static_cast<const BYTE*>(GetCordaxAddress())[deck::kInfoDeckMode]; }

    std::optional<kova::test::BoardService> service_;
    bool opened_ = false, pal_ = false;
    std::uint32_t* busyWord_ = nullptr;
    std::unique_ptr<RecordingDeck> deck_;
    std::unique_ptr<CJumpSearchThread> jump_;
};

} // namespace

// Near targets take the fine approach only: play (or play in reverse) to
// just before the target, pause, step frame by frame.
TEST_F(JumpSearchTest, NearTargetsNtsc)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 8, 0, 4));
    ASSERT_TRUE(JumpTo(Frame(0, 0, 4, 10)));
    EXPECT_EQ(Position(), Frame(0, 0, 4, 10));
    EXPECT_TRUE(DeckMode() == deck::kModeForwardPause || DeckMode() == deck::kModeReversePause) << DeckMode();
    std::vector<DWORD> codes = deck_->Codes();
    EXPECT_TRUE(InOrder(codes, {135, 138, 135, 138})) << "prepare, then play to just before the target";
    EXPECT_FALSE(Has(codes, 131) || Has(codes, 132) || Has(codes, 136) || Has(codes, 137)) << "no coarse approach";
    EXPECT_TRUE(deck_->BusySeen());
    EXPECT_EQ(*busyWord_, 0u) << "the capture-busy word is cleared after the jump";

    ASSERT_TRUE(JumpTo(Frame(0, 0, 2, 3)));
    EXPECT_EQ(Position(), Frame(0, 0, 2, 3));
    codes = deck_->Codes();
    EXPECT_TRUE(InOrder(codes, {149, 138})) << "reverse play towards the target, then pause";
}

// Target 0: the reverse play ends below a second and 20 frames, then the
// frame steps back take it to the first frame; at the target already,
// nothing more is sent.
TEST_F(JumpSearchTest, ZeroTargetNtsc)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 8, 0, 4));
    ASSERT_TRUE(JumpTo(Frame(0, 0, 2, 3)));
    ASSERT_TRUE(JumpTo(0));
    EXPECT_EQ(Position(), 0);
    EXPECT_TRUE(InOrder(deck_->Codes(), {149, 138, 146}));
    ASSERT_TRUE(JumpTo(0));
    EXPECT_TRUE(deck_->Codes().empty());
}

TEST_F(JumpSearchTest, NearTargetsPal)
{
    // The second jump first plays from the first target to learn the deck's
    // state: at four times the clock a busy machine reads its position late,
    // so the recording runs on well past the target (on a 7 s tape that play
    // ran off its end and the jump found no time code).
    ASSERT_NO_FATAL_FAILURE(StartBoard("pal", 12, 0, 4));
    ASSERT_TRUE(JumpTo(Frame(0, 0, 5, 20)));
    EXPECT_EQ(Position(), Frame(0, 0, 5, 20));
    ASSERT_TRUE(JumpTo(Frame(0, 0, 1, 24)));
    EXPECT_EQ(Position(), Frame(0, 0, 1, 24));
}

// Ten minutes away: the deck winds by its own time code, plays and pauses,
// searches at its fastest, then the fine approach lands on the frame; and
// back again.
TEST_F(JumpSearchTest, FarTargetsWindAndSearch)
{
    // Recordings of 12 s: the second one's time code starts at 00:10:12:00.
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 24, 600, 2));
    const LONG far = Frame(0, 10, 18, 12);
    ASSERT_TRUE(JumpTo(far));
    EXPECT_EQ(Position(), far);
    std::vector<DWORD> codes = deck_->Codes();
    EXPECT_TRUE(InOrder(codes, {130, 131, 130, 135, 138})) << "stop, wind forward, stop, play, pause";
    EXPECT_TRUE(Has(codes, 136) || Has(codes, 137)) << "the fastest search";

    const LONG back = Frame(0, 0, 3, 0);
    ASSERT_TRUE(JumpTo(back));
    EXPECT_EQ(Position(), back);
    codes = deck_->Codes();
    EXPECT_TRUE(InOrder(codes, {130, 132, 130, 135, 138, 137})) << "rewind, then search backward";
}

// "Vr": a deck that stood or searched waits 5 s after its first pause
// before its position counts, one that wound 8 s; one that played none.
TEST_F(JumpSearchTest, VrSettleDelays)
{
    // Winding over 120 s of tape lasts 4 s of the board's clock.
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 8, 0, 1, 120));
    jump_->Settings().vr = 1;
    // From the jump's first pause to the code after it, or to its end.
    auto settle = [&](LONG target) {
        deck_->ClearCodes();
        jump_->target = target;
        EXPECT_TRUE(jump_->Start());
        EXPECT_TRUE(WaitUntil([&] { return !jump_->Running(); }, 120s));
        const DWORD ended = timeGetTime();
        const std::vector<RecordingDeck::Sent> sent = deck_->SentCodes();
        const auto pause = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return s.code == 138; });
        EXPECT_NE(pause, sent.end());
        if (pause == sent.end())
            return DWORD{0};
        const DWORD gap = (pause + 1 == sent.end() ? ended : (pause + 1)->at) - pause->at;
        std::printf("jump to %d: %u ms after the first pause\n", static_cast<int>(target), static_cast<unsigned>(gap));
        return gap;
    };
    ASSERT_EQ(DeckMode(), deck::kModeStopped);
    const DWORD stopped = settle(Frame(0, 0, 2, 0));
    EXPECT_GE(stopped, 5000u);
    EXPECT_LT(stopped, 8000u);
    EXPECT_EQ(Position(), Frame(0, 0, 2, 0));

    ASSERT_TRUE(SendToDeck(deck::kAvcPlay));
    ASSERT_TRUE(WaitUntil([&] { return DeckMode() == deck::kModePlaying && Position() > 0; }, 20s));
    EXPECT_LT(settle(Frame(0, 0, 5, 0)), 5000u);

    ASSERT_TRUE(SendToDeck(deck::kAvcStop));
    ASSERT_TRUE(WaitUntil([&] { return DeckMode() == deck::kModeStopped; }, 20s));
    ASSERT_TRUE(SendToDeck(deck::kAvcWindForward));
    ASSERT_TRUE(WaitUntil([&] { return DeckMode() == deck::kModeWindForward; }, 20s));
    EXPECT_GE(settle(Frame(0, 0, 2, 0)), 8000u);
}

// Blank tape after the recording: no time code can be read after the
// preparation, the notify window is told (8050) and the deck stays.
TEST_F(JumpSearchTest, NoTimecodeIsReported)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 2, 0, 4));
    ASSERT_TRUE(SendToDeck(deck::kAvcPlay));
    ASSERT_TRUE(WaitUntil([&] { return Position() > 50; }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return Position() == -1; }, 20s));
    std::vector<WORD> told;
    const HWND window = RegisterWindow("JumpNotify", "", [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND)
            told.push_back(LOWORD(wParam));
        return 0;
    });
    ASSERT_NE(window, 0u);
    jump_->notifyWindow = window;
    jump_->target = 30;
    ASSERT_TRUE(jump_->Start());
    MSG msg;
    const DWORD start = timeGetTime();
    while ((jump_->Running() || PeekMessage(&msg, 0, 0, 0, 0)) && timeGetTime() - start < 120000)
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        else
            Sleep(1);
    DestroyWindow(window);
    EXPECT_EQ(told, (std::vector<WORD>{kJumpNoTimecode, kJumpEnded}));
    EXPECT_FALSE(jump_->Reached());
    EXPECT_EQ(Position(), -1);
}

// A cancel while the tape winds: no further time-code poll, and the deck
// is stopped.
TEST_F(JumpSearchTest, CancelDuringTheWind)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard("ntsc", 24, 600));
    std::atomic<int> pollsAfterCancel{-1};
    deck_->onTimecodePoll = [&] {
        if (pollsAfterCancel.load() >= 0) {
            ++pollsAfterCancel;
        } else if (Has(deck_->Codes(), deck::kAvcWindForward)) {
            jump_->Cancel();
            pollsAfterCancel.store(0);
        }
    };
    deck_->ClearCodes();
    jump_->target = Frame(0, 10, 18, 0);
    ASSERT_TRUE(jump_->Start());
    ASSERT_TRUE(WaitUntil([&] { return !jump_->Running(); }, 60s));
    EXPECT_EQ(pollsAfterCancel.load(), 0);
    const std::vector<DWORD> codes = deck_->Codes();
    ASSERT_TRUE(Has(codes, deck::kAvcWindForward));
    EXPECT_EQ(codes.back(), deck::kAvcStop);
    EXPECT_TRUE(InOrder(codes, {131, 130}));
    EXPECT_FALSE(Has(codes, 136) || Has(codes, 137));
    EXPECT_TRUE(WaitUntil([&] { return DeckMode() == deck::kModeStopped; }, 10s));
    EXPECT_FALSE(jump_->Reached());
}
