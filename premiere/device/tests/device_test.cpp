// The device-control module through the editor's stand-in on the simulated
// deck: every host mode, shuttle, locate and its abort, eject, and the record
// to tape prepared through the deck dialog while rthal holds the board (its
// "Tape Out" arms the output that rthal's IsSyncRec reports). The dialog
// runs on Qt's offscreen platform.
#include "rthal_fixture.h"

#include "deckdialog.h"
#include "jumpthread.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "media/corelink.h"
#include "platform/profile.h"
#include "prhost/recordhost.h"
#include "suite/overlaypreviewwindow.h"
#include "transitiontest.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <string>

namespace {

using namespace rthaltest;

constexpr DWORD kCommonRealtimeOpen = 5124;
constexpr DWORD kCommonTapeOutArmed = 5132;
constexpr int kClockRate = 4;

class DeviceModuleTest : public DeviceTest {
protected:
    void SetUp() override { StartDeck(kClockRate, {}); }
    void StartDeck(int clockRate, const std::vector<std::string>& arguments)
    {
        DeviceTest::SetUp();
        // The deck runs fast where nothing is timed; the device library's
        // notification keeps its pace to the frames (20 ms to 33), as the
        // deck dialog's monitor draws only a frame that follows the last.
        WritePrivateProfileString("KOVA.kovacore.Conf", "CallbackPeriod", std::to_string(20 / clockRate).c_str(),
                                  "tirvane.ini");
        ASSERT_NO_FATAL_FAILURE(StartBoard(20, clockRate, "ntsc", arguments));
        deck_ = DeviceHost::Load();
        ASSERT_TRUE(deck_->Loaded());
        ASSERT_EQ(deck_->Open(), 0);
        Deck(130, 2); // found on the bus and stopped
    }
    void TearDown() override
    {
        if (deck_) {
            deck_->Close();
            deck_->Dispose();
        }
        deck_.reset();
        DeviceTest::TearDown();
    }

    BYTE DeckMode() const { return std::atomic_ref<const BYTE>(InfoBlock()[590]).load(); }
    // The host's status until it reports mode (the deck in deckMode).
    bool ReachesMode(SHORT mode, BYTE deckMode)
    {
        SHORT reported = -1;
        LONG timecode = 0;
        return kova::test::WaitUntil(
            [&] { return deck_->Status(reported, timecode) == 0 && reported == mode && DeckMode() == deckMode; }, 30s);
    }
    // A locate to the frame, until the deck stands on it.
    void LocateAndWait(LONG frame)
    {
        ASSERT_EQ(deck_->Locate(frame), 0);
        SHORT mode = 0;
        LONG timecode = 0;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return deck_->Status(mode, timecode) == 0 && mode != 8; }, 120s));
        ASSERT_EQ(timecode, frame);
    }
    LONG Position()
    {
        SHORT mode = 0;
        LONG timecode = -1;
        deck_->Status(mode, timecode);
        return timecode;
    }

    std::unique_ptr<DeviceHost> deck_;
};

// The deck at its real pace and winding slowly: a mode that the poll sees
// late must not have run the short tape to an end first, where the deck
// stops.
class DeviceModesTest : public DeviceModuleTest {
protected:
    void SetUp() override { StartDeck(1, {"--wind-speed", "8"}); }
};

// Each host mode sends its deck command and the deck reaches it; 8 and 15
// are refused; a deck without a tape takes only eject.
TEST_F(DeviceModesTest, EveryHostModeReachesTheDeck)
{
    constexpr LONG kNone = -1;
    struct Case {
        SHORT mode;
        SHORT reported; // what the status then says
        BYTE deckMode;
        LONG from; // the stopped deck is first put here, where the mode has room to run
    };
    const Case cases[] = {
        {1, 1, 7, kNone},   {4, 4, 10, kNone},  {2, 2, 12, kNone}, {3, 3, 15, kNone}, {11, 11, 21, 570},
        {12, 12, 20, kNone}, {13, 13, 19, kNone}, {1, 1, 7, 30},    {5, 5, 17, kNone}, {0, 0, 2, kNone},
        {5, 5, 3, 30},      {6, 6, 4, 570},     {0, 0, 2, kNone},  {1, 1, 7, 540},    {6, 6, 23, kNone},
        {0, 0, 2, kNone},   {7, 7, 5, kNone},   {0, 0, 2, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.from != kNone) {
            ASSERT_NO_FATAL_FAILURE(LocateAndWait(c.from));
            ASSERT_EQ(deck_->SetMode(0), 0);
            ASSERT_TRUE(ReachesMode(0, 2));
        }
        ASSERT_EQ(deck_->SetMode(c.mode), 0);
        ASSERT_TRUE(ReachesMode(c.reported, c.deckMode)) << int(DeckMode()) << " at " << Position();
    }

    // Frame steps move one frame and leave the deck paused.
    ASSERT_EQ(deck_->SetMode(1), 0);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return Position() > 60; }, 30s));
    ASSERT_EQ(deck_->SetMode(4), 0);
    ASSERT_TRUE(ReachesMode(4, 10));
    // The paused picture's time code settles a moment after the pause.
    LONG at = -1;
    ASSERT_TRUE(kova::test::WaitUntil([&] {
        const LONG before = Position();
        std::this_thread::sleep_for(300ms);
        return (at = Position()) == before;
    }));
    ASSERT_EQ(deck_->SetMode(9), 0);
    ASSERT_TRUE(ReachesMode(4, 10));
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Position() == at + 1; }, 5s)) << Position() << " from " << at;
    ASSERT_EQ(deck_->SetMode(10), 0);
    ASSERT_TRUE(ReachesMode(4, 14));
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Position() == at; }, 5s)) << Position() << " from " << at;

    // Refused modes send nothing.
    for (SHORT refused : {8, 15}) {
        EXPECT_EQ(deck_->SetMode(refused), 0);
        EXPECT_TRUE(ReachesMode(4, 14));
    }

    ASSERT_EQ(deck_->Eject(), 0);
    ASSERT_TRUE(ReachesMode(14, 1));
    EXPECT_EQ(deck_->SetMode(1), 0); // no tape: refused
    EXPECT_TRUE(ReachesMode(14, 1));
}

// The shuttle's speed picks the deck's play speed. Each speed starts from
// the middle of the tape: at the faster clock a shuttle that the poll sees
// late would otherwise reach an end of the short tape first, where the deck
// stops.
TEST_F(DeviceModuleTest, ShuttleSpeedsAndCapabilities)
{
    struct Case {
        SHORT speed;
        BYTE deckMode;
    };
    for (const Case& c : {Case{30, 7}, Case{0, 10}, Case{8, 15}, Case{15, 12}, Case{-30, 21}, Case{-8, 19},
                          Case{-15, 20}, Case{60, 13}, Case{100, 17}}) {
        SCOPED_TRACE(c.speed);
        ASSERT_NO_FATAL_FAILURE(LocateAndWait(300));
        ASSERT_EQ(deck_->Shuttle(c.speed), 0);
        EXPECT_TRUE(WaitDeckMode(c.deckMode)) << int(DeckMode());
    }

    DWORD features = 0;
    ASSERT_EQ(deck_->Capabilities(features), 0);
    EXPECT_EQ(features, 0x5FFF8u);
    SetCommonWord(kCommonRealtimeOpen, 1);
    ASSERT_EQ(deck_->Capabilities(features), 0);
    EXPECT_EQ(features, 0x5FFF8u | 0x180000u);
    SetCommonWord(kCommonRealtimeOpen, 0);
}

// A locate leaves the deck paused on the target and the status reports the
// deck's mode again once it ended; the host's abort stops a running one.
TEST_F(DeviceModuleTest, LocateStandsOnTheTargetAndTheHostMayAbort)
{
    ASSERT_EQ(deck_->Locate(200), 0);
    SHORT mode = 0;
    LONG timecode = 0;
    ASSERT_EQ(deck_->Status(mode, timecode), 0);
    EXPECT_EQ(mode, 8);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return deck_->Status(mode, timecode) == 0 && mode != 8; }, 120s));
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(timecode, 200);

    ASSERT_EQ(deck_->Locate(500), 0);
    deck_->abort = true;
    ASSERT_EQ(deck_->Status(mode, timecode), 0);
    deck_->abort = false;
    EXPECT_GT(deck_->abortQueries, 0);
    EXPECT_TRUE(ReachesMode(0, 2));
}

// The cue thread answers what the cue came to: the deck played past a
// frame on the tape, or the engine cue's own cause for a frame the tape
// does not hold.
TEST_F(DeviceModuleTest, CueThreadSaysWhyTheDeckDidNotPassTheTarget)
{
    const struct Case {
        const char* what;
        LONG target;
        DWORD code;
        const char* text;
    } cases[] = {
        {"a frame on the tape", 200, ERROR_SUCCESS, ""},
        {"a frame past the tape's end: the locate runs out of time", 50000, ERROR_TIMEOUT, kTextNoInFrame},
    };
    // The engine in this process reaches the board as the module's does.
    BindEngineToDeviceLibrary();
    for (const Case& c : cases) {
        CJumpThread cue;
        ASSERT_TRUE(cue.StartCue(c.target)) << c.what;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return !cue.IsBusy(); }, 120s)) << c.what;
        EXPECT_EQ(cue.Result().code, c.code) << c.what;
        EXPECT_EQ(cue.Result().text, c.text) << c.what;
        if (c.code == ERROR_SUCCESS) {
            EXPECT_GE(Position(), c.target) << c.what;
        }
    }
}

// With rthal holding the board, preparing a record shows the deck dialog;
// "Tape Out" arms the output to tape, which rthal reports, and Cancel
// refuses the record and stops the deck.
TEST_F(DeviceModuleTest, TapeOutInTheDeckDialogArmsTheOutput)
{
    HalDevice* device = create_(2);
    ASSERT_TRUE(device && device->GetInterface(2));
    ASSERT_TRUE(device->Initialize(0, 48000, 0));
    ASSERT_NE(std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(CommonMem() + kCommonRealtimeOpen)).load(), 0u);
    EXPECT_FALSE(device->IsSyncRec());

    struct Case {
        const char* name;
        SHORT result;
        BYTE deckMode;
        bool armed;
        bool overlay; // the monitor shows through the overlay, else draws itself
    };
    // rthal holds the board: the first dialog takes it after five seconds,
    // without the overlay. Its close gives the board back, and the second
    // dialog's monitor takes it at once, with the overlay.
    for (const Case& c : {Case{"cancel", -1, 2, false, false}, Case{"tapeout", 0, 10, true, true}}) {
        SCOPED_TRACE(c.name);
        SHORT result = 1;
        kova::transition_test::DriveModal(
            [&] { return result = deck_->PrepareRecord(); },
            [&](QDialog* dialog) {
                // The paused deck's time code shows once the dialog has ticked
                // (drop-frame separators: the board counts NTSC drop-frame).
                auto* panel = dynamic_cast<ui::Dialog*>(dialog);
                ASSERT_NE(panel, nullptr);
                auto* label = panel->ItemAs<QLabel>(DeckPanel::kTimecode);
                ASSERT_NE(label, nullptr);
                EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
                    return label->text().contains(QRegularExpression("^\\d\\d;\\d\\d;\\d\\d;\\d\\d$"));
                })) << label->text().toStdString();
                // The paused deck's picture at full size, as ffmpeg decodes
                // the frame; the dialog gets the device's notifications.
                SHORT mode = 0;
                LONG at = -1;
                deck_->Status(mode, at);
                ASSERT_LT(static_cast<std::size_t>(at), clip_.size());
                const std::vector<std::uint32_t> expected = mediatest::FfmpegPicture(Folders().Base(), clip_[at]);
                auto* deckDialog = dynamic_cast<DeckControlDialog*>(dialog);
                ASSERT_NE(deckDialog, nullptr);
                double difference = 255;
                KovaddShown shown;
                const overlaywnd::OverlayPreviewWindow& monitor = deckDialog->Monitor();
                std::vector<std::uint32_t> pixels(expected.size());
                EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
                    if (c.overlay) {
                        if (!KovaddReadShown(shown) || shown.pixels.size() != expected.size())
                            return false;
                        std::transform(shown.pixels.begin(), shown.pixels.end(), pixels.begin(),
                                       [](std::uint32_t p) { return p & 0xFFFFFF; });
                    } else {
                        const QImage& image = monitor.Picture();
                        if (image.width() != 720 || image.height() != 480)
                            return false;
                        for (int y = 0; y < 480; ++y)
                            for (int x = 0; x < 720; ++x)
                                pixels[static_cast<std::size_t>(y) * 720 + x] = image.pixel(x, y) & 0xFFFFFF;
                    }
                    difference = mediatest::MeanDifference(pixels, expected);
                    return difference < 6.0;
                })) << "difference "
                    << difference << " now at " << Position();
                EXPECT_EQ(monitor.OverlayInUse(), c.overlay);
                EXPECT_EQ(GetCallbackWindowHandle(), deckDialog->Hwnd());
                if (c.overlay) {
                    const QPoint origin = monitor.mapToGlobal(QPoint(0, 0));
                    EXPECT_EQ(shown.destination.left, origin.x());
                    EXPECT_EQ(shown.destination.top, origin.y());
                    EXPECT_EQ(shown.destination.right - shown.destination.left, 720);
                    EXPECT_EQ(shown.destination.bottom - shown.destination.top, 480);
                }
                kova::transition_test::SaveScreenshot(dialog, std::string("deck-dialog-") + c.name);
                if (!c.armed) {
                    dialog->reject(); // Esc
                    return;
                }
                for (auto* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == "Tape Out")
                        button->click();
            });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(WaitDeckMode(c.deckMode)) << int(DeckMode());
        EXPECT_EQ(std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(CommonMem() + kCommonTapeOutArmed)).load(),
                  c.armed ? 1u : 0u);
        EXPECT_EQ(device->IsSyncRec() != 0, c.armed);
    }
    // Prepared: the host records, the module watching through its callback.
    EXPECT_EQ(deck_->Record().mode, 7);
    EXPECT_NE(deck_->Record().recordCallback, nullptr);
    EXPECT_EQ(deck_->prepareCalls, 2);
    device->Release();
}

// Selector 1 shows the board's property sheet (asked for its page 2, which
// this sheet of two pages does not hold: it opens on its first); the status
// command answers -2 while it is up.
TEST_F(DeviceModuleTest, PropertySheetHoldsOffTheStatus)
{
    SHORT during = 0;
    const int result =
        kova::transition_test::DriveModal([&] { return deck_->Call(1); },
                                          [&](QDialog* dialog) {
                                              kova::transition_test::SaveScreenshot(dialog, "device-property-sheet");
                                              SHORT mode = 0;
                                              LONG timecode = 0;
                                              during = deck_->Status(mode, timecode);
                                              dialog->reject();
                                          });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(during, -2);
    SHORT mode = 0;
    LONG timecode = 0;
    EXPECT_EQ(deck_->Status(mode, timecode), 0);
}

} // namespace
