// The editor's deck work against a private board service: the deck bar's
// buttons and jog slider move the deck, the status bar names the deck's
// mode and shows the tape position by the drop-frame setting, the DV
// properties show the tape's recording date and time, batch capture adds
// the captured file (and the WAV of tracks 3 and 4) to the bin while the
// view's preview follows, and Sync Rec records the timeline onto the tape.
#include "editorapptest.h"
#include "idleport.h"
#include "koedit/commandids.h"
#include "koedit/deckicons.h"
#include "koedit/viewtoggles.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window.h"
#include "projectcommands.h"
#include "suite/capturedialog.h"
#include "suite/commonmem.h"
#include "suite/deckcommands.h"
#include "suite/siblinglink.h"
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
#include <QPointingDevice>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <bit>
#include <optional>
#include <set>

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

// Types a batch row's In, Out and file into the capture dialog and adds it.
void AddBatchRow(CaptureDialog& dialog, LONG in, LONG out, const std::string& path)
{
    for (const auto& [id, text] :
         {std::pair{int{CaptureDialog::IDC_IN}, std::to_string(in)},
          std::pair{int{CaptureDialog::IDC_OUT}, std::to_string(out)}, std::pair{int{CaptureDialog::IDC_FILE}, path}}) {
        kova::test::TypeIntoEdit(dialog.ItemAs<QLineEdit>(id), text);
    }
    QTest::mouseClick(dialog.ItemAs<QAbstractButton>(CaptureDialog::IDC_ADD), Qt::LeftButton);
}

class ViewDeckTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(DeckOptions(20)));
    }

    // A tape of these seconds and more of mkdvtape's options, played at
    // twice real time.
    static kova::test::BoardServiceOptions DeckOptions(int seconds, const std::vector<std::string>& tapeOptions = {})
    {
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = seconds;
        options.clockRate = 2;
        options.tapeOptions = tapeOptions;
        return options;
    }

    // The board with its deck stopped and the editor on it; the drop-frame
    // setting (adjustment 260) goes to the device library before the
    // editor reads it.
    void Start(const kova::test::BoardServiceOptions& options, std::optional<int> dropFrame = std::nullopt)
    {
        ASSERT_NO_FATAL_FAILURE(StartBoard(options, true));
        if (dropFrame) {
            ASSERT_TRUE(KdvSetAdjustment(260, *dropFrame));
        }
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
    for (int command : {ID_DECK_STOP, ID_DECK_PLAY, ID_DECK_PAUSE, ID_DECK_REWIND, ID_DECK_PREV_FRAME,
                        ID_DECK_NEXT_FRAME, ID_DECK_FORWARD, ID_DECK_REC, ID_DECK_SYNC_REC}) {
        const QAction* action = frame_->ToolAction(deck.Bar(), command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action->icon().pixmap(16, 15).toImage().convertToFormat(QImage::Format_ARGB32),
                  DeckButtonImage(command)) << command;
    }
    Press(ID_DECK_PLAY);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return frame_->PaneText(2) == "PLAY"; }, 10s)) << frame_->PaneText(2).toStdString();
    EXPECT_TRUE(PumpUntil([&] { return !frame_->PaneText(3).isEmpty(); }, 10s));
    EXPECT_TRUE(kova::test::SaveScreenshot(frame_.get(), KOEDIT_TEST_OUTPUT "/editor-capture", "deck-bar.png"));
    Press(ID_DECK_PAUSE);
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

    Press(ID_DECK_STOP);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 20s));
}

TEST_F(ViewDeckTest, ARightClickFirstPausesTheShuttlingDeckThenOpensTheMenu)
{
    Press(ID_DECK_PLAY);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    frame_->RunCommand(ID_DECK_SHUTTLE_OR_JOG); // the jog in shuttle mode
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
    Press(ID_DECK_PLAY);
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
    // The overlay is kept while the dialog runs, and the view's preview
    // follows the captured frames from the progress dialog, which holds
    // the device's notifications meanwhile.
    view_->SetReleaseSetting(1);
    std::set<DWORD> shownWhileCapturing;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const CaptureProgressDialog* progress = CaptureProgressDialog::Running();
        if (progress && GetCallbackWindowHandle() == progress->Hwnd())
            shownWhileCapturing.insert(view_->LastInputFrame());
    });
    watch.start(5);
    const auto driver = OnModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<CaptureDialog*>(w);
        if (!dialog || stage > 0)
            return false;
        EXPECT_TRUE(view_->Deck().Busy());
        EXPECT_EQ(view_->ReleaseSetting(), 0);
        ++stage;
        AddBatchRow(*dialog, 60, 89, path);
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_CAPTURE), Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(frame_->RunCommand(ID_BATCH_CAPTURE));
    watch.stop();
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(view_->Deck().Busy());
    EXPECT_EQ(view_->ReleaseSetting(), 1);
    EXPECT_GT(shownWhileCapturing.size(), 5u);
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
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_SYNC_REC));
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

// A tape of consumer DV's four-channel audio: with the capture of tracks 3
// and 4 on, the batch capture puts the AVI and beside it a WAV of the
// tape's tracks 3 and 4 for exactly the captured frames into the bin.
class FourChannelTapeTest : public ViewDeckTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(DeckOptions(6, {"--four-channel"})));
    }
};

TEST_F(FourChannelTapeTest, TracksThreeAndFourReachTheBinAsAWavOfTheTapesSamples)
{
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_CAPTURE_TRACKS_3_4));
    ASSERT_TRUE(view_->Project().Toggles().Get(kToggleCaptureTracks34));
    const std::string path = Folders().Path("four.avi");
    const std::string wave = Folders().Path("four.wav");
    constexpr LONG kIn = 60, kOut = 89;
    const auto driver = OnModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<CaptureDialog*>(w);
        if (!dialog)
            return false;
        AddBatchRow(*dialog, kIn, kOut, path);
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_CAPTURE), Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(frame_->RunCommand(ID_BATCH_CAPTURE));
    EXPECT_EQ(port_.bin, (std::vector<std::string>{path, wave}));

    const std::vector<std::string> streams = mediatest::FfprobeStreams(wave);
    ASSERT_EQ(streams.size(), 1u);
    for (const char* entry : {"codec_name=pcm_s16le", "sample_rate=32000", "channels=2"})
        EXPECT_NE(streams[0].find(entry), std::string::npos) << streams[0];

    // The captured frames are the tape's from the In frame on, each the
    // next (on a loaded machine the board may lose one of the deck's frames:
    // the one after follows); their tracks 3 and 4, as ffmpeg reads them,
    // are the WAV's samples.
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
    CAVIThread reader;
    ASSERT_TRUE(reader.Open(path, FALSE));
    ASSERT_EQ(reader.GetFrameCount(), kOut - kIn + 1);
    std::string captured;
    std::size_t onTape = kIn;
    mediatest::Frame frame(kFrameSize);
    for (LONG n = 0; n < reader.GetFrameCount(); ++n) {
        ASSERT_TRUE(reader.ReadRawFrame(n, frame.data()));
        const std::size_t from = onTape, last = std::min(from + 1, tape.size() - 1);
        while (onTape < last && frame != tape[onTape])
            ++onTape;
        ASSERT_TRUE(frame == tape[onTape]) << "captured frame " << n << " is not the tape's " << from;
        ++onTape;
        captured.append(frame.begin(), frame.end());
    }
    const std::string cut = Folders().Path("captured.dv");
    kova::test::WriteFileBytes(cut, captured);
    std::string tapePcm;
    ASSERT_EQ(mediatest::Run("ffmpeg",
                             {"-v", "error", "-nostdin", "-f", "dv", "-i", cut, "-map", "0:a:1", "-f", "s16le", "-c:a",
                              "pcm_s16le", "-"},
                             &tapePcm),
              0);
    const std::vector<BYTE> wavPcm = mediatest::FfmpegAudio(wave);
    ASSERT_EQ(wavPcm.size(), tapePcm.size());
    ASSERT_GT(wavPcm.size(), 30u * 1060 * 4);
    // A 12-bit code stands for a step of values: ffmpeg takes a negative
    // code's top, the engine its bottom; positive codes read alike.
    std::size_t same = 0;
    for (std::size_t i = 0; i + 1 < wavPcm.size(); i += 2) {
        const int ours = static_cast<std::int16_t>(wavPcm[i] | wavPcm[i + 1] << 8);
        const int theirs =
            static_cast<std::int16_t>(static_cast<BYTE>(tapePcm[i]) | static_cast<BYTE>(tapePcm[i + 1]) << 8);
        const int magnitude = theirs < 0 ? -theirs - 1 : theirs;
        const int step = magnitude < 512 ? 1 : 1 << (std::bit_width(static_cast<unsigned>(magnitude >> 8)) - 1);
        ASSERT_TRUE(theirs - ours >= 0 && theirs - ours < step && (theirs < 0 || ours == theirs))
            << "sample " << i / 2 << ": " << ours << " against ffmpeg's " << theirs;
        same += ours == theirs;
    }
    EXPECT_GT(same, wavPcm.size() / 2 / 3);
}

// The status bar's tape position on a drop-frame tape paused past its first
// minute mark: its time code text, and the frame number counted by the
// drop-frame setting (1: 00:01:00;02 is frame 1800; 0: frame 1802).
class DropFrameStatusTest : public ViewDeckTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(DeckOptions(3, {"--drop-frame", "--timecode", "00:00:59;20"}), GetParam()));
    }
};

TEST_P(DropFrameStatusTest, ThePausedTapesPositionFollowsTheDropFrameSetting)
{
    short h = 0, m = 0, s = 0, f = 0;
    Press(ID_DECK_PLAY);
    ASSERT_TRUE(PumpUntil(
        [&] {
            KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
            return m == 1 && s * 30 + f >= 4;
        },
        20s));
    Press(ID_DECK_PAUSE);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 20s));
    const bool drop = GetParam() != 0;
    QString text, count;
    const auto shown = [&] {
        KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
        const long frame = drop ? h * 107892L + (m / 10) * 17982L + (s + (m % 10) * 60) * 30L + f - 2 * (m % 10)
                                : ((h * 60L + m) * 60 + s) * 30 + f;
        text = QString::asprintf("%02d:%02d:%02d:%02d", h, m, s, f);
        count = QString::asprintf("%08ld", frame);
        return frame_->PaneText(3) == text && frame_->PaneText(4) == count;
    };
    EXPECT_TRUE(PumpUntil(shown, 10s)) << frame_->PaneText(3).toStdString() << " " << frame_->PaneText(4).toStdString()
                                       << " against " << text.toStdString() << " " << count.toStdString();
    EXPECT_EQ(m, 1);
}

INSTANTIATE_TEST_SUITE_P(DropFrameSetting, DropFrameStatusTest, ::testing::Values(1, 0));

// The application has a wheel when a mouse among its pointing devices can
// scroll.
TEST(ViewDeckWheel, AMouseThatScrollsMakesTheJogFollowTheWheel)
{
    using Caps = QInputDevice::Capability;
    const QPointingDevice wheelMouse("wheel mouse", 1, QInputDevice::DeviceType::Mouse,
                                     QPointingDevice::PointerType::Generic, Caps::Position | Caps::Scroll, 1, 3);
    const QPointingDevice plainMouse("plain mouse", 2, QInputDevice::DeviceType::Mouse,
                                     QPointingDevice::PointerType::Generic, Caps::Position, 1, 3);
    const QPointingDevice touchPad("touch pad", 3, QInputDevice::DeviceType::TouchPad,
                                   QPointingDevice::PointerType::Finger, Caps::Position | Caps::Scroll, 5, 2);
    const QInputDevice keyboard("keyboard", 4, QInputDevice::DeviceType::Keyboard);
    const struct {
        QList<const QInputDevice*> devices;
        bool wheel;
    } cases[] = {
        {{}, false},
        {{&plainMouse}, false},
        {{&touchPad}, false},
        {{&wheelMouse}, true},
        {{&keyboard, &plainMouse, &wheelMouse}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewDeck::PointerHasWheel(c.devices), c.wheel) << c.devices.size();
}

} // namespace
