// The fixture of KoNavi's window tests: a private board service over a tape
// made by mkdvtape, the device library opened, and the windows as KoNavi's
// start makes them.
#pragma once

#include "suite/commonmem.h"
#include "konavi/instance.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/deckstate.h"
#include "media/enginemessages.h"
#include "naviapp.h"
#include "navicontrols/dvframeinfo.h"
#include "platform/ownerword.h"
#include "platform/timer.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace navi::test {

using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

inline const QString kOutput = KONAVI_TEST_OUTPUT;

// A failed save is recorded with the picture's name, and the test goes on.
inline void Save(QWidget* widget, const QString& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, kOutput, name)) << name.toStdString();
}

// Reads one unsigned byte straight from the device library's block at each call, so a polling
// condition sees the mode change.
inline int DeckMode() { return static_cast<const BYTE*>(GetCordaxAddress())[deck::kInfoDeckMode]; }

// Call StartBoard or StartBoardWithTape before OpenNavigator, which uses the shared memory they
// attach. A failed ASSERT inside these helpers returns only from the helper, so a test that must
// not go on has to check for a fatal failure itself.
class KoNaviTest : public kova::test::KovaTest {
protected:
    void StartBoard(const std::string& deckKind = "deck", bool wide = false)
    {
        // Three recordings a day apart.
        std::vector<std::string> args{"--seconds", "9",     "--recordings", "3",           "--scenes",
                                      "2",         "--date", "2024-03-05T10:00:00", "--date-step", "86400"};
        if (wide)
            args.push_back("--wide");
        // The 9 repeats the --seconds value above; the service is told the tape's length
        // separately, so change both together.
        StartBoardWithTape(args, 9, "ntsc", 1, deckKind);
    }

    // A tape of mkdvtape's options (its standard and file added here).
    void StartBoardWithTape(std::vector<std::string> args, int seconds, const std::string& standard, int clockRate,
                            const std::string& deckKind = "deck")
    {
        const std::string tape = Folders().Path("board-tape-" + standard + ".dv");
        // The arguments came by value, so this adds to the helper's own copy and the caller's list
        // stays as it was.
        args.insert(args.end(), {"--standard", standard, "--out", tape});
        ASSERT_EQ(kova::test::MakeDvTape(args), 0);
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        options.clockRate = clockRate;
        options.tapeSeconds = seconds;
        options.arguments = {"--deck", deckKind};
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1));
        // Set only once VPOpen has succeeded, so TearDown never closes a library that did not
        // open.
        opened_ = true;
        BindEngineToDeviceLibrary();
        InstallEngineReporter(&engineMessages_);
        memory_ = koedit::CommonMem(KdvGetCommonMem());
        ASSERT_TRUE(memory_.Valid());
        // With deck kind "none" the wait for a DV connection is left out.
        if (deckKind != "none") {
            ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
        }
    }

    // The windows as KoNavi's start makes them.
    void OpenNavigator()
    {
        instance_ = NavigatorInstanceSection::Open();
        ASSERT_TRUE(instance_);
        // Claimed before the frame exists, because the check after the first paint expects the
        // flag to be clear again.
        ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
        start_ = timeGetTime();
        // The device check reads start_ through this at each call, so start_ is set before the
        // frame is made.
        frame_ = std::make_unique<CMainFrame>(memory_, instance_.get(),
                                              [this] { return CheckDeckReadyAt(start_, timeGetTime()); });
        frame_->NewDocument();
        // Publishing needs the frame's window handle, so it comes after the frame is made.
        instance_->Publish(frame_->Hwnd());
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        // An exposed window may not have painted yet, so the messages are pumped until the view
        // reports its first paint.
        ASSERT_TRUE(PumpUntil([&] { return frame_->View()->FirstPaintDone(); }));
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    }

    // Clicks a point of the panel whose hit is the button of that command,
    // once the device check lets deck commands through: the input still
    // reports a stream for a moment after the deck stopped, and meanwhile
    // the check takes the deck for a camera.
    void ClickDeckButton(int command)
    {
        EXPECT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
        const std::vector<COLORREF> map = BuildHitMap();
        for (int y = 0; y < kPanelHeight; ++y)
            for (int x = 0; x < kPanelWidth; ++x) {
                // The hit is a row of the button table, or negative where there is no button.
                const int row = HitTest(map, x, y);
                if (row >= 0 && NaviButtonTable()[static_cast<std::size_t>(row)].command == command) {
                    // The scan goes from the top row down and left to right, so the first hit lies
                    // on the button's upper edge; two pixels are added each way to click further
                    // in. A first hit at (40, 10) is clicked at (42, 12).
                    QTest::mouseClick(frame_->View()->Panel(), Qt::LeftButton, {}, QPoint(x + 2, y + 2));
                    return;
                }
            }
        ADD_FAILURE() << "no button " << command;
    }

    void TearDown() override
    {
        // The frame goes first, since it was given a plain pointer to the instance section. The
        // reporter is unhooked while its object still lives, and the library is closed before its
        // board service ends. Each step copes with a start that stopped halfway.
        frame_.reset();
        if (instance_)
            instance_->Withdraw();
        instance_.reset();
        InstallEngineReporter(nullptr);
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    // Walks the tape file in NTSC frame steps and returns the bytes of the first frame whose time
    // code reads the same as tc, or an empty string if there is none. An incomplete frame at the
    // end is ignored.
    std::string TapeFrameWithTimecode(const CTimeCode& tc)
    {
        const std::string tape = kova::test::ReadFileBytes(service_->TapePath());
        for (std::size_t at = 0; at + kNtscFrameBytes <= tape.size(); at += kNtscFrameBytes) {
            const auto found = FrameTimecode(reinterpret_cast<const BYTE*>(tape.data() + at), false);
            if (found && TimecodeText(*found, false) == TimecodeText(tc, false))
                return tape.substr(at, kNtscFrameBytes);
        }
        return {};
    }

    MessageBoxReporter engineMessages_;
    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    koedit::CommonMem memory_{nullptr};
    std::unique_ptr<NavigatorInstanceSection> instance_;
    // Declared after instance_, so it is destroyed before it even without TearDown's reset.
    std::unique_ptr<CMainFrame> frame_;
    DWORD start_ = 0;
};

} // namespace navi::test
