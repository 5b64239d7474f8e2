// The board handed between KoVideo and the other programs of the suite, each
// the real program on one private board service: the other program started
// first and holding the board, KoVideo started after it, the user moving
// between the two, and the other program ending (closed or killed) while it
// holds the board. The test plays the desktop's part: the program that
// loses the focus is told so (WM_ACTIVATEAPP 0), the one that gains it too.
// Whatever happened before, KoVideo's preview shows the deck and its capture
// writes the tape's frames within the board wait.
#include "kovideotest.h"

#include "koedit/commandids.h"
#include "kova/boardholder.h"
#include "kovideo/commandids.h"
#include "platform/window.h"
#include "platform/winmsg.h"

#include <QTest>

#include <filesystem>

using namespace kovideo;
using namespace std::chrono_literals;
using kova::test::Activate;
using kova::test::Deactivate;
using kova::test::kBoardWait;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

namespace {

struct OtherProgram {
    const char* program;
    bool killed;    // ends by SIGKILL while it holds the board, else by its close
    bool showsClip; // started on a clip, which it shows on the board's output
};

class HandOverTest : public kovideo::test::KoVideoTest, public ::testing::WithParamInterface<OtherProgram> {
protected:
    // The other program, started and painted, holding the board: it is the
    // device's callback window.
    HWND StartOther(const OtherProgram& c)
    {
        std::vector<std::string> args;
        if (c.showsClip) {
            const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
            // Written by the engine on its own; KoVideo binds it to the board later.
            mediatest::ResetEngine();
            args.push_back(Folders().Path("shown.avi"));
            EXPECT_NE(mediatest::WriteClipFile(args.back(), {tape.begin() + 100, tape.begin() + 160}), 0u);
        }
        // An editor with a clip asks to save its project at its close: No.
        other_.emplace(memory_);
        const HWND window = other_->Start(
            c.program, args,
            ChildDialogEnvironment(c.showsClip ? std::vector<DialogAnswer>{{IDNO, {}}} : std::vector<DialogAnswer>{}));
        EXPECT_NE(window, 0u);
        if (window != 0 && c.showsClip) {
            // The user steps to the clip's next frame, which goes out to the board.
            EXPECT_TRUE(PostMessage(window, WM_COMMAND, koedit::ID_TIMELINE_NEXT_FRAME, 0));
            EXPECT_TRUE(WaitUntil([] { return KdvGetDriverState() >= 512 && KdvGetDriverState() <= 514; }, 60s));
        }
        return window;
    }

    // KoVideo shows the deck's frames and captures 45 of them.
    void CaptureInKoVideo(int clip)
    {
        // The other program may have stopped the deck to show its frame.
        ASSERT_NO_FATAL_FAILURE(PlayFromStart());
        ASSERT_TRUE(PumpUntil([&] { return view_->PreviewShowing(); }, kBoardWait))
            << "clip " << clip << ": driver state " << KdvGetDriverState() << ", board released "
            << memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG) << ", users " << memory_.Load(koedit::KOVA_USER_COUNT)
            << ", suspended " << view_->Suspended() << ", restart pending " << view_->RestartPending();
        ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
        ASSERT_TRUE(PumpUntil([&] { return view_->CaptureRunning(); }, 5s))
            << "clip " << clip << ": driver state " << KdvGetDriverState() << ", " << [&] {
                   const std::vector<DialogRecord> said = TakeDialogs();
                   return said.empty() ? std::string("no message") : said[0].text;
               }();
        ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning(); }, 120s));
        char name[32];
        std::snprintf(name, sizeof name, "/Clip%04d.avi", clip);
        ExpectTapeFrames(clips_ + name, 45);
        // The capture's own notice, and nothing else.
        const std::vector<DialogRecord> dialogs = TakeDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << "clip " << clip << ": " << (dialogs.empty() ? "" : dialogs[0].text);
        EXPECT_EQ(dialogs[0].text, "Total Time : 00:00:01:15 [Frame : 45] captured");
    }

    void ConfigureCapture()
    {
        clips_ = CaptureNewClipsInto("clips", 45);
    }

    void TearDown() override
    {
        other_.reset();
        KoVideoTest::TearDown();
    }

    std::optional<kova::test::BoardHolder> other_;
    std::string clips_;
};

TEST_P(HandOverTest, KoVideoCapturesAfterTheOtherProgramHeldTheBoardAndEnded)
{
    const OtherProgram& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartBoard(30));
    ConfigureCapture();
    const HWND other = StartOther(c);
    ASSERT_NE(other, 0u);
    ASSERT_NO_FATAL_FAILURE(PlayTape());

    // KoVideo starts; its window takes the focus while its start lock is
    // still held.
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    Deactivate(other);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo({}, false));
    Activate(frame_->Hwnd());
    ASSERT_NO_FATAL_FAILURE(CaptureInKoVideo(1));
    Save(frame_, QString("kovideo_after_%1.png").arg(c.program));

    // Back to the other program, which takes the board once KoVideo let it go.
    Deactivate(frame_->Hwnd());
    Activate(other);
    EXPECT_TRUE(PumpUntil([&] { return other_->HoldsBoard(); }, kBoardWait))
        << "callback " << GetCallbackWindowHandle() << " other " << other << " released "
        << memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG);
    // The editor's frame is back on the board's output.
    if (c.showsClip) {
        EXPECT_TRUE(PumpUntil([] { return KdvGetDriverState() >= 512 && KdvGetDriverState() <= 514; }, kBoardWait));
    }

    // It ends while it holds the board; KoVideo, back in front, captures.
    if (c.killed) {
        ASSERT_TRUE(other_->Kill());
    } else {
        int code = -1;
        ASSERT_TRUE(other_->Close(&code));
        EXPECT_EQ(code, 0);
    }
    Activate(frame_->Hwnd());
    ASSERT_NO_FATAL_FAILURE(CaptureInKoVideo(2));
    EXPECT_EQ(ChildDialogs().size(), c.showsClip && !c.killed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, HandOverTest,
                         ::testing::Values(OtherProgram{"koedit", false, true}, OtherProgram{"koedit", true, true},
                                           OtherProgram{"konavi", true, false}, OtherProgram{"koaudio", false, false}),
                         [](const ::testing::TestParamInfo<OtherProgram>& info) {
                             return std::string(info.param.program) + (info.param.killed ? "Killed" : "Closed");
                         });

} // namespace
