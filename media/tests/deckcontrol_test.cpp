// Deck control against a scripted deck behind the engine's device link: the
// commands each protocol sends, the waits' ends, and the faults of deck
// capture that the board model does not provoke.
#include "mediatest.h"

#include "dv/bcd.h"
#include "media/avithread.h"
#include "media/devicelink.h"
#include "media/timecode.h"
#include "platform/window.h"

#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

constexpr DWORD kDeckMode = 590;
constexpr DWORD kDeckStatus = 606;

// A deck that takes each command at once: the mode a code leads to (codes
// not listed leave it), both answer bits set, the codes kept in order.
struct ScriptedDeck {
    std::atomic<bool> connected{true};
    std::atomic<bool> refuse{false};
    std::map<DWORD, BYTE> modeAfter;
    std::vector<DWORD> codes;
    std::mutex lock;
    std::vector<BYTE> common = std::vector<BYTE>(10240, 0);
    LONG timecodeFrame = 100;
    // Capture: each start of the capture brings the next batch of frames.
    std::vector<std::vector<Frame>> batches;
    std::vector<Frame> delivered;
    std::size_t starts = 0;

    void SetMode(BYTE mode, BYTE status = 0x41)
    {
        mediatest::Board().infoBlock[kDeckMode] = mode;
        mediatest::Board().infoBlock[kDeckStatus] = status;
    }
    std::vector<DWORD> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
};

ScriptedDeck* g_deck = nullptr;

// The codes without the repeats of a code sent again while waiting.
std::vector<DWORD> Distinct(const std::vector<DWORD>& codes)
{
    std::vector<DWORD> out;
    for (DWORD c : codes)
        if (out.empty() || out.back() != c)
            out.push_back(c);
    return out;
}

void WriteTimecodePack(BYTE* at, LONG frame)
{
    WORD h, m, s, f;
    FrameToTimecode(static_cast<DWORD>(frame), h, m, s, f);
    at[0] = 0x13;
    at[1] = dvformat::ToBcd(f);
    at[2] = dvformat::ToBcd(s);
    at[3] = dvformat::ToBcd(m);
    at[4] = dvformat::ToBcd(h);
}

class DeckControlTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        g_deck = &deck;
        auto& adjustments = mediatest::Board().adjustments;
        adjustments[266] = 1;
        adjustments[265] = 1;
        EngineDeviceLink link = GetEngineDeviceLink();
        link.KdvIsConnectedDV2 = []() -> DWORD { return g_deck->connected; };
        link.ZELIsDVStreamRunning = []() -> DWORD { return TRUE; };
        link.KdvGetCommonMem = []() -> void* { return g_deck->common.data(); };
        link.KdvDeckControl = [](DWORD code) -> BOOL {
            std::lock_guard<std::mutex> hold(g_deck->lock);
            if (g_deck->refuse)
                return FALSE;
            g_deck->codes.push_back(code);
            const auto next = g_deck->modeAfter.find(code);
            const BYTE mode = next != g_deck->modeAfter.end() ? next->second : mediatest::Board().infoBlock[kDeckMode];
            if (code == 139)
                ++g_deck->timecodeFrame;
            g_deck->SetMode(mode);
            return TRUE;
        };
        link.KdvGetTimecode = []() -> DWORD {
            WORD h, m, s, f;
            FrameToTimecode(static_cast<DWORD>(g_deck->timecodeFrame), h, m, s, f);
            return static_cast<DWORD>(h) << 24 | static_cast<DWORD>(m) << 16 | static_cast<DWORD>(s) << 8 | f;
        };
        link.KdvBeginCapture = []() -> BOOL { return TRUE; };
        link.KdvEndCapture = []() -> BOOL { return TRUE; };
        link.KdvStopCapture = []() -> BOOL { return TRUE; };
        link.KdvStartCapture = []() -> BOOL {
            const auto& batch = g_deck->batches.at(g_deck->starts++);
            g_deck->delivered.insert(g_deck->delivered.end(), batch.begin(), batch.end());
            return TRUE;
        };
        link.KdvGetCapturedFrame = []() -> DWORD { return static_cast<DWORD>(g_deck->delivered.size()); };
        link.KdvGetCapturedFrameAddr = [](DWORD n) -> BYTE* {
            return n < g_deck->delivered.size() ? g_deck->delivered[n].data() : nullptr;
        };
        link.KdvSetCapturedFrame = [](DWORD) {};
        SetEngineDeviceLink(link);
        deck.SetMode(2);
        // A track number (bits 1-23 of the word), which the device-type
        // commands wait for.
        const DWORD track = 1500u << 1;
        std::memcpy(mediatest::Board().infoBlock.data() + 584, &track, sizeof track);
    }
    void TearDown() override
    {
        g_deck = nullptr;
        MediaTest::TearDown();
    }

    // Runs a job to its end message; whether that came.
    static bool RunJob(CAVIThread& engine, LONG mode, const std::string& path)
    {
        return mediatest::RunJobToEnd(engine, mode, path, kCaptureEndedCommand, 60s);
    }

    ScriptedDeck deck;
    CAVIThread engine;
};

// Every wait ends as soon as the device goes or a stop is requested, also a
// command the deck keeps refusing and a mode that never comes, and says
// which: no DV device, or the user's cancel.
TEST_F(DeckControlTest, WaitsEndWhenTheDeviceGoesOrAStopIsRequested)
{
    const std::function<EngineResult(CAVIThread&)> operations[] = {
        [](CAVIThread& e) { return e.WaitInterruptible(60000); },
        [](CAVIThread& e) {
            g_deck->refuse = true;
            return e.IssueDeckCommand(135);
        },
        [](CAVIThread& e) { return e.DeckCommandAndWait(135, 7, FALSE); },
    };
    for (const bool unplug : {false, true}) {
        for (std::size_t i = 0; i < std::size(operations); ++i) {
            SCOPED_TRACE(testing::Message() << "operation " << i << (unplug ? " unplugged" : " stopped"));
            CAVIThread waiting;
            deck.connected = true;
            deck.refuse = false;
            auto result = std::async(std::launch::async, [&] { return operations[i](waiting); });
            EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout);
            if (unplug)
                deck.connected = false;
            else
                waiting.RequestStop();
            ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
            EXPECT_EQ(result.get().code, unplug ? DWORD{ERROR_NOT_READY} : DWORD{ERROR_CANCELLED});
        }
    }
}

// What each protocol sends to ready the deck for a recording.
TEST_F(DeckControlTest, ReadyingForARecordingSendsTheProtocolsCommands)
{
    struct Case {
        DWORD avc;
        BYTE mode;
        DWORD offset;
        std::vector<DWORD> codes;
    };
    const Case cases[] = {
        {1, 2, 0, {134}},
        {1, 7, 0, {66, 134}},
        {1, 10, 3, {139, 139, 139, 134}},
        {0, 2, 0, {2, 3, 5}},
        {0, 10, 0, {3}},
    };
    deck.modeAfter = {{66, 2}, {134, 6}, {2, 2}, {5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "avc " << c.avc << " mode " << int(c.mode) << " offset " << c.offset);
        mediatest::Board().adjustments[266] = c.avc;
        mediatest::Board().adjustments[272] = c.offset;
        // Record from a stopped deck; record pause from a paused one.
        deck.modeAfter[3] = c.mode == 2 ? 5 : 6;
        deck.codes.clear();
        deck.SetMode(c.mode);
        ASSERT_TRUE(engine.PrepareDeckForSyncRec());
        EXPECT_EQ(mediatest::Board().infoBlock[kDeckMode], 6);
        const std::vector<DWORD> codes = deck.Codes();
        EXPECT_EQ(c.offset ? codes : Distinct(codes), c.codes);
    }
}

// Before the board's own output a moving deck is stopped, unless the outside
// editor's deck dialog has it; a deck that has not answered yet is stopped
// whatever its mode says.
TEST_F(DeckControlTest, StopBeforeOutputLeavesTheDeckToTheOutsideDeckDialog)
{
    struct Case {
        DWORD avc;
        BYTE mode, status;
        bool dialogOpen;
        std::vector<DWORD> codes;
    };
    const Case cases[] = {
        {1, 7, 0x40, false, {130}}, {1, 7, 0x40, true, {}}, {1, 2, 0x40, false, {}},
        {1, 2, 0x00, false, {130}}, {0, 8, 0x40, false, {2}}, {1, 1, 0x00, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "avc " << c.avc << " mode " << int(c.mode) << " dialog " << c.dialogOpen);
        mediatest::Board().adjustments[266] = c.avc;
        deck.common[5128] = 1;
        deck.common[5132] = c.dialogOpen;
        deck.codes.clear();
        deck.SetMode(c.mode, c.status);
        engine.StopDeckForOutput(FALSE);
        EXPECT_EQ(deck.Codes(), c.codes);
    }
}

// A deck capture whose file cannot be made says so, and makes nothing.
TEST_F(DeckControlTest, ADeckCaptureThatCannotOpenItsFileSaysSo)
{
    const std::string path = Folders().Path("missing/clip.avi");
    engine.AddCaptureRange(400, 409);
    ASSERT_TRUE(RunJob(engine, kJobDeckCapture, path));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].message.empty());
    EXPECT_TRUE(deck.Codes().empty());
    EXPECT_FALSE(engine.IsOpen());
}

// A deck capture whose range the deck cannot be cued to says why once,
// before the capture's total: the text users know for the step, with the
// cause's code. A stop while the deck is cued ends it with nothing said but
// the total.
TEST_F(DeckControlTest, ACueThatFailsSaysWhyOnceAndAStopSaysNothing)
{
    struct Case {
        const char* what;
        bool connected;
        bool stop;        // asked for once the deck was told to wind
        const char* text; // the report before the total, and its code; null: none
        DWORD code;
    } const cases[] = {
        {"no deck on the bus", false, false, kTextNoDvDevice, ERROR_NOT_READY},
        {"a deck that never winds to the frame", true, false, kTextNoInFrame, ERROR_TIMEOUT},
        {"a stop while the deck winds", true, true, nullptr, 0},
    };
    // Playing at 200, more than two minutes before the range: the deck is
    // stopped and told to wind, which it never does.
    deck.modeAfter = {{130, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deck.connected = c.connected;
        deck.codes.clear();
        deck.SetMode(7, 0x40);
        WriteTimecodePack(mediatest::Board().infoBlock.data(), 200);
        CAVIThread capture;
        capture.AddCaptureRange(5000, 5009);
        bool ended = false;
        const HWND window = RegisterWindow("DeckCueJob", "", [&](HWND, UINT message, WPARAM wParam, LPARAM) {
            ended = ended || (message == WM_COMMAND && wParam == kCaptureEndedCommand);
            return LRESULT{0};
        });
        ASSERT_TRUE(capture.StartJob(kJobDeckCapture, Folders().Path("cue.avi"), 0, window));
        if (c.stop) {
            ASSERT_TRUE(mediatest::WaitDispatching([&] { return deck.Codes().size() >= 2; }, 10s));
            EXPECT_EQ(deck.Codes(), (std::vector<DWORD>{130, 131}));
            capture.RequestStop();
        }
        EXPECT_TRUE(mediatest::WaitDispatching([&] { return ended; }, 60s));
        DestroyWindow(window);

        const std::vector<EngineReport> reports = TakeReports();
        std::vector<std::string> said;
        for (const EngineReport& report : reports)
            said.push_back(report.message);
        std::vector<std::string> expected;
        if (c.text)
            expected.push_back(c.text);
        if (c.connected)
            expected.push_back(CapturedTotalText(0));
        EXPECT_EQ(said, expected);
        if (c.text && !reports.empty()) {
            EXPECT_EQ(reports[0].cause.code, c.code);
        }
    }
}

// Frames the board took after one range was complete are not the next
// range's: ranges 400..409 and 405..410, the first followed by five frames
// that lie inside the second.
TEST_F(DeckControlTest, EachRangeStartsWithItsOwnFrames)
{
    const std::vector<Frame> tape = mediatest::ReadFrames(
        mediatest::MakeTape(Folders().Path("tape.dv"), false, 2, {"--timecode", "00:00:13:00"}), 120000);
    ASSERT_EQ(TapePositionFromSubcode(tape[0].data()), 390);
    deck.batches = {{tape.begin() + 5, tape.begin() + 25}, {tape.begin() + 10, tape.begin() + 26}};
    // Playing, 50 frames before the targets: cued where it is.
    deck.modeAfter = {{130, 2}};
    deck.SetMode(7, 0x40);
    WriteTimecodePack(mediatest::Board().infoBlock.data(), 200);
    engine.AddCaptureRange(400, 409);
    engine.AddCaptureRange(405, 410);
    ASSERT_TRUE(RunJob(engine, kJobDeckCapture, Folders().Path("ranges.avi")));
    ASSERT_EQ(engine.GetFrameCount(), 16);
    std::vector<LONG> positions;
    Frame frame(120000);
    for (LONG n = 0; n < 16; ++n) {
        ASSERT_TRUE(engine.ReadRawFrame(n, frame.data()));
        positions.push_back(TapePositionFromSubcode(frame.data()));
    }
    EXPECT_EQ(positions, (std::vector<LONG>{400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 405, 406, 407, 408,
                                            409, 410}));
    EXPECT_EQ(deck.Codes().back(), 130u);
}

} // namespace
