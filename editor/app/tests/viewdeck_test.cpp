// The editor's deck work against a private board service: the deck bar's
// buttons and jog slider move the deck, the status bar names the deck's
// mode, the DV properties show the tape's recording date and time, batch
// capture adds the captured file to the bin, and Sync Rec records the
// timeline onto the tape.
#include "koedit/capturedialog.h"
#include "editorapptest.h"
#include "idleport.h"
#include "koedit/deckicons.h"
#include "koedit/siblinglink.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "koedit/commonmem.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/ui/dialog.h"
#include "trelmview.h"
#include "viewdeck.h"

#include "avitest.h"
#include "koedit/timelinewindow.h"
#include "media/avithread.h"
#include "media/mltavi.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <optional>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::PumpUntil;

constexpr std::size_t kFrameSize = 120000;

namespace {

// The bin and the timeline as far as the deck work reaches them.
class BinPort : public IdlePort {
public:
    std::vector<std::string> bin;
    void AddClipToBin(const std::string& path, LONG, LONG) override { bin.push_back(path); }
};

// Runs `step` on the active modal window every 20 ms until it says done or
// the timer goes.
std::unique_ptr<QTimer> OnModal(const std::function<bool(QWidget*)>& step)
{
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [t = timer.get(), step] {
        QWidget* modal = QApplication::activePopupWidget();
        if (!modal)
            modal = QApplication::activeModalWidget();
        if (modal && step(modal))
            t->stop();
    });
    timer->start(20);
    return timer;
}

class ViewDeckTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 20;
        options.clockRate = 2;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options, true));
        ASSERT_NO_FATAL_FAILURE(OpenEditor(&port_));
    }

    void Press(int command)
    {
        QAction* action = frame_->ToolAction(view_->Deck().Bar(), command);
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }

    BinPort port_;
};

TEST_F(ViewDeckTest, DeckBarButtonsAndSliderMoveTheDeckAndTheStatusBarFollows)
{
    ViewDeck& deck = view_->Deck();
    ASSERT_NE(deck.Slider(), nullptr);
    // The buttons show their drawn pictures.
    for (int command : {32789, 32790, 32791, 32792, 32793, 32794, 32795, 32813, 32812}) {
        const QAction* action = frame_->ToolAction(deck.Bar(), command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action->icon().pixmap(16, 15).toImage().convertToFormat(QImage::Format_ARGB32),
                  DeckButtonImage(command)) << command;
    }
    Press(32790);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return frame_->PaneText(2) == "PLAY"; }, 10s)) << frame_->PaneText(2).toStdString();
    EXPECT_TRUE(PumpUntil([&] { return !frame_->PaneText(3).isEmpty(); }, 10s));
    EXPECT_TRUE(kova::test::SaveScreenshot(frame_.get(), KOEDIT_TEST_OUTPUT "/editor-capture", "deck-bar.png"));
    Press(32791);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return frame_->PaneText(2) == "PLAY PAUSE"; }, 10s));

    // The slider: a drag to 3 plays, the release pauses and recentres.
    QSlider* track = deck.Slider()->Track();
    track->setSliderDown(true);
    track->setSliderPosition(1);
    track->setSliderPosition(3);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7 || KdvDeckStatus() == 16; }, 20s)) << KdvDeckStatus();
    track->setSliderDown(false);
    EXPECT_EQ(track->value(), 0);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 20s)) << KdvDeckStatus();

    Press(32789);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 20s));
}

TEST_F(ViewDeckTest, ARightClickFirstPausesTheShuttlingDeckThenOpensTheMenu)
{
    Press(32790);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    frame_->RunCommand(32888); // the jog in shuttle mode
    ASSERT_TRUE(view_->Deck().ShuttleMode());
    int menus = 0;
    const auto driver = OnModal([&](QWidget* w) {
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            ++menus;
            menu->close();
        }
        return false;
    });
    TimelineWindow* timeline = view_->Timeline();
    const QPoint at = timeline->mapTo(view_, QPoint(timeline->width() / 2, timeline->height() / 2));
    const auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view_->mapToGlobal(at));
        QApplication::sendEvent(view_, &event);
    };
    rightClick();
    EXPECT_EQ(menus, 0) << "the click only paused the deck";
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 20s)) << KdvDeckStatus();
    rightClick();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(KdvDeckStatus(), 10);
}

TEST_F(ViewDeckTest, DvPropertiesShowTheTapesRecordingDateAndTime)
{
    Press(32790);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    std::string date, time, source;
    const auto driver = OnModal([&](QWidget* w) {
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            EXPECT_TRUE(menu->actions().front()->isEnabled());
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
            return false;
        }
        auto* sheet = dynamic_cast<ui::Dialog*>(w);
        if (!sheet || view_->Deck().DvProperties() != sheet)
            return false;
        date = sheet->ItemText(1003).toStdString();
        if (date.rfind("2024/01/01", 0) != 0)
            return false;
        time = sheet->ItemText(1004).toStdString();
        source = sheet->ItemText(1002).toStdString();
        kova::test::SaveScreenshot(sheet, KOEDIT_TEST_OUTPUT "/editor-capture", "dv-properties.png");
        sheet->EndDialog(IDOK);
        return true;
    });
    view_->Deck().ShowBarMenu(frame_->mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(date, "2024/01/01  月曜日");
    EXPECT_EQ(time.substr(0, 5), "10:00");
    EXPECT_FALSE(source.empty());
    EXPECT_EQ(view_->Deck().DvProperties(), nullptr);
}

TEST_F(ViewDeckTest, BatchCaptureAddsTheCapturedFileToTheBinAndSyncRecPutsItOnTape)
{
    const std::string path = Folders().Path("clip.avi");
    int stage = 0;
    const auto driver = OnModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<CaptureDialog*>(w);
        if (!dialog || stage > 0)
            return false;
        EXPECT_TRUE(view_->Deck().Busy());
        ++stage;
        for (const auto& [id, text] : {std::pair{int{CaptureDialog::IDC_IN}, std::string("60")},
                                       std::pair{int{CaptureDialog::IDC_OUT}, std::string("89")},
                                       std::pair{int{CaptureDialog::IDC_FILE}, path}}) {
            auto* edit = dialog->ItemAs<QLineEdit>(id);
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(text));
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &out);
        }
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_ADD), Qt::LeftButton);
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_CAPTURE), Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(frame_->RunCommand(32811));
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(view_->Deck().Busy());
    EXPECT_EQ(port_.bin, std::vector<std::string>{path});

    // Sync Rec: the captured clip on the timeline is recorded onto the tape
    // after the place it came from, frame for frame.
    std::vector<mediatest::Frame> clip;
    {
        CAVIThread reader;
        ASSERT_TRUE(reader.Open(path, FALSE));
        for (LONG n = 0; n < reader.GetFrameCount(); ++n) {
            clip.emplace_back(kFrameSize);
            ASSERT_TRUE(reader.ReadRawFrame(n, clip.back().data()));
        }
    }
    ASSERT_EQ(clip.size(), 30u);
    ASSERT_TRUE(KdvSetAdjustment(270, 10)); // the deck's moment from RECORD PAUSE to RECORD
    CMltAvi& sequence = view_->Timeline()->Sequence();
    ASSERT_TRUE(sequence.LoadMainEntry(path, 0, 29, FALSE));
    // After a capture's end the position slider takes the timeline's range
    // again; it follows a frame shown.
    ui::Trackbar* slider = frame_->PositionSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->maximum(), 0);
    sequence.SetCurrentFrame(17);
    SendMessage(frame_->Hwnd(), WM_COMMAND, KovaCaptureDoneNotify, 0);
    EXPECT_EQ(slider->maximum(), 29);
    EXPECT_EQ(slider->value(), 17);
    sequence.SetCurrentFrame(23);
    SendMessage(frame_->Hwnd(), WM_COMMAND, KovaFrameNotify, 23);
    EXPECT_EQ(slider->value(), 23);
    ASSERT_TRUE(frame_->RunCommand(32812));
    EXPECT_TRUE(sequence.GetSyncRec());
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 5; }, 60s)) << KdvDeckStatus();
    ASSERT_TRUE(PumpUntil([&] { return !view_->Timeline()->PlayJobRunning(); }, 120s));
    ASSERT_TRUE(KdvDeckControl(130));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 60s));
    sequence.StopOutput(FALSE, 0);
    frame_.reset();
    VPClose();
    opened_ = false;
    ASSERT_TRUE(service_->Stop());
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
    std::size_t start = 90; // after the frames the clip was captured from
    while (start + 1 < tape.size() &&
           !(mediatest::SameVideoBlocks(tape[start], clip[0]) && mediatest::SameVideoBlocks(tape[start + 1], clip[1])))
        ++start;
    ASSERT_LE(start + clip.size(), tape.size()) << "the deck did not record the timeline from its first frame";
    for (std::size_t f = 0; f < clip.size(); ++f)
        EXPECT_TRUE(mediatest::SameVideoBlocks(tape[start + f], clip[f])) << f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
