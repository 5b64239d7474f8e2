// KoNavi against a private board service on Qt's offscreen platform: its
// windows built in this process (the deck panel driving the simulated deck,
// the frame grab against the tape's own frame, the live monitor against
// ffmpeg's decode of the deck's frame, the list's rows), and the
// real program for the hand-over of a second start.
#include "konavi/instance.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/deckstate.h"
#include "naviapp.h"
#include "navicontrols/dvframeinfo.h"
#include "navitoolbar.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/timer.h"
#include "suite/commonmem.h"
#include "suite/recdate.h"
#include "suite/thumbcodec.h"
#include "suite/thumbpsnr.h"
#include "zrsoftdv.h"

#include "kova/picturecheck.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QMenu>
#include <QWheelEvent>

#include <cstdlib>

using namespace navi;
using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

#include "konavitest.h"

namespace {

using namespace navi::test;

TEST_F(KoNaviTest, TheDeckPanelsButtonsMoveTheDeck)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_EQ(DeckMode(), deck::kModeStopped);
    Save(frame_->View()->Panel(), "konavi_deck_panel.png");
    // Command, deck mode awaited.
    const struct {
        int command, mode;
    } steps[] = {{317, deck::kModeWindForward}, {311, deck::kModeStopped}, {316, deck::kModeRewind},
                 {0, deck::kModeStopped},       {310, deck::kModePlaying}, {312, deck::kModeForwardPause},
                 {311, deck::kModeStopped}}; // 0: the rewind stops by itself at the tape's start
    const QString placeholder = frame_->View()->Panel()->DropFrame() ? "--:--:--;--" : "--:--:--:--";
    for (const auto& s : steps) {
        if (s.command)
            ClickDeckButton(s.command);
        EXPECT_TRUE(PumpUntil([&] { return DeckMode() == s.mode; }, 10s)) << s.command << " " << DeckMode();
        // The status strip tells the mode; stopped, no format, audio or position.
        const DeckStatusTexts texts = frame_->View()->Status().Read(false, false);
        EXPECT_EQ(texts.mode.toStdString(), deck::DeckModeName(static_cast<DWORD>(s.mode)));
        if (s.mode == deck::kModeStopped) {
            EXPECT_EQ(texts.input, "Input:  DV");
            EXPECT_EQ(texts.audio, "");
            EXPECT_EQ(texts.timecode, placeholder);
            EXPECT_EQ(texts.frame, "--------");
        } else if (s.mode == deck::kModePlaying) {
            // The audio format follows the first frames.
            EXPECT_TRUE(PumpUntil(
                [&] {
                    const DeckStatusTexts t = frame_->View()->Status().Read(false, false);
                    return t.frame != "--------" && t.audio == "  48 kHz  16 Bit";
                },
                5s))
                << frame_->View()->Status().Read(false, false).audio.toStdString();
            const DeckStatusTexts playing = frame_->View()->Status().Read(true, true);
            EXPECT_EQ(playing.input, "Input:  DV  SP");
            EXPECT_EQ(playing.audio, "  48 kHz  16 Bit");
            EXPECT_EQ(playing.mode, "PLAY BACK   shuttle");
            EXPECT_EQ(playing.in, placeholder);
            EXPECT_EQ(playing.frame.size(), 8);
            Save(frame_->View(), "konavi_view_playing.png");
        }
    }
    // F1 stops the deck too (played from the tape's start again).
    ClickDeckButton(316);
    ASSERT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModeStopped; }, 10s));
    ClickDeckButton(310);
    ASSERT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModePlaying; }, 10s));
    QTest::keyClick(frame_.get(), Qt::Key_F1);
    EXPECT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModeStopped; }, 10s));

    // The wheel over the list scrolls it and never moves the deck; over the
    // rest of the view it steps the deck out of its stop.
    const auto turn = [&](QWidget* target, QPoint at, int delta) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    };
    turn(frame_->View()->List(), QPoint(50, 50), -120);
    QTest::qWait(500);
    EXPECT_EQ(DeckMode(), deck::kModeStopped);
    turn(frame_->View(), QPoint(100, 100), -120);
    EXPECT_TRUE(PumpUntil([&] { return DeckMode() != deck::kModeStopped; }, 10s));
}

TEST_F(KoNaviTest, AGrabWhilePlayingMakesAnEntryOfTheTapesFrameAndDate)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    // A stopped deck (no stream) passes the device check after the start's
    // grace, and the grab itself refuses with its message.
    EXPECT_EQ(CheckDeckReadyAt(timeGetTime() - 5000, timeGetTime()), 0);
    TakeDialogs();
    ASSERT_TRUE(frame_->RunCommand(3000));
    std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Cannot capture content images in this status <KOVA>");
    EXPECT_TRUE(frame_->Document().Index().Entries().empty());
    EXPECT_FALSE(frame_->Document().IsModified());

    ClickDeckButton(310);
    ASSERT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModePlaying; }, 10s));
    // One grab in each of two zones.
    for (const char* zone : {"America/New_York", "UTC"}) {
        setenv("TZ", zone, 1);
        tzset();
        ASSERT_TRUE(frame_->RunCommand(3000));
        EXPECT_TRUE(TakeDialogs().empty());
        ASSERT_FALSE(frame_->Document().Index().Entries().empty());
        const CIndexData& entry = *frame_->Document().Index().Entries().back().data;
        const std::string frame = TapeFrameWithTimecode(entry.m_in);
        ASSERT_FALSE(frame.empty()) << TimecodeText(entry.m_in, false);
        const auto date = FrameRecordingDate(reinterpret_cast<const BYTE*>(frame.data()), false);
        ASSERT_TRUE(date);
        ASSERT_EQ(entry.m_navigatorMode, 1u);
        EXPECT_EQ(entry.m_recordingTime, tapeindex::RecordingDateToTime(*date));
        // The tape's date as it stands, whatever the machine's zone: one of
        // the three recordings' days, at ten.
        EXPECT_EQ(date->year, 2024);
        EXPECT_EQ(date->month, 3);
        EXPECT_TRUE(date->day >= 5 && date->day <= 7) << date->day;
        EXPECT_EQ(date->hour, 10);
        char dateText[64];
        std::snprintf(dateText, sizeof dateText, "%04d/%02d/%02d %02d:%02d:%02d", date->year, date->month, date->day,
                      date->hour, date->minute, date->second);
        EXPECT_EQ(tapeindex::DateText(entry.m_recordingTime) + " " + tapeindex::TimeText(entry.m_recordingTime),
                  dateText);

        // The thumbnail is the tape's frame, within the JPEG's error.
        std::vector<BYTE> patched(frame.begin(), frame.end());
        PatchSourceControl(patched.data(), false);
        tapeindex::BottomUpPicture expected = tapeindex::BottomUpPicture::Blank(720, 480);
        ASSERT_EQ(SoftCodecDecodeDV(patched.data(), &expected.header, expected.bits.data()), 0);
        tapeindex::BottomUpPicture thumbnail;
        ASSERT_TRUE(tapeindex::DecodeThumbnail(entry.m_thumbnail, thumbnail));
        ASSERT_EQ(thumbnail.bits.size(), expected.bits.size());
        EXPECT_GE(tapeindex::ThumbnailPsnr(expected, thumbnail), 30.0);
        EXPECT_FALSE(frame_->Document().Index().Entries().back().display.Empty());
    }
    unsetenv("TZ");
    tzset();
    EXPECT_TRUE(frame_->Document().IsModified());
    ASSERT_EQ(frame_->View()->List()->Model().Count(), 2);

    // The rows show thumbnails, time codes, dates and comments.
    frame_->View()->List()->Model().SetCurrent(frame_->View()->List()->Model().RowAt(0));
    frame_->View()->Editor().SetComment("The first recording, seen from the beginning of the tape");
    frame_->View()->List()->RefreshRow(frame_->View()->List()->Model().RowAt(0));
    frame_->View()->UpdateStatusPanes();
    QApplication::processEvents();
    Save(frame_.get(), "konavi_main_list.png");
    const QImage list = frame_->View()->List()->grab().toImage();
    const int header = frame_->View()->List()->HeaderHeight();
    // The first row's thumbnail cell holds the picture, not white.
    const QColor thumb = list.pixelColor(40 + 40, header + 1 + 30);
    EXPECT_NE(thumb, QColor(Qt::white));
    const std::string pane = frame_->PaneText(1).toStdString();
    EXPECT_EQ(pane, "     1 /     2");

    // Dragging the first row onto the second's lower half puts it after it.
    IndexListWindow* listWindow = frame_->View()->List();
    const CIndexData* first = frame_->Document().Index().Entries()[0].data.get();
    const int rowHeight = listWindow->RowHeight();
    QTest::mousePress(listWindow, Qt::LeftButton, {}, QPoint(20, header + 10));
    QTest::mouseMove(listWindow, QPoint(20, header + 1 + rowHeight + 1 + rowHeight * 3 / 4));
    QTest::mouseRelease(listWindow, Qt::LeftButton, {}, QPoint(20, header + 1 + rowHeight + 1 + rowHeight * 3 / 4));
    EXPECT_EQ(frame_->Document().Index().Entries()[1].data.get(), first);
    EXPECT_EQ(listWindow->Model().RowAt(1)->entry, first);
    EXPECT_FALSE(frame_->View()->Editor().Flags().undo);

    // Saved and read back byte for byte.
    const std::string path = Folders().Path("grabbed.rnl");
    ASSERT_TRUE(frame_->Document().OnSaveDocument(path));
    const std::string bytes = kova::test::ReadFileBytes(path);
    tapeindex::TapeIndex again(nullptr);
    ASSERT_EQ(again.Read(path), tapeindex::ReadResult::ok);
    ASSERT_TRUE(again.Write(Folders().Path("again.rnl")));
    EXPECT_EQ(kova::test::ReadFileBytes(Folders().Path("again.rnl")), bytes);

    // A right click makes the row current and shows the edit commands; its
    // Delete, then Ctrl+Z.
    QTest::mouseClick(listWindow, Qt::RightButton, {}, QPoint(20, header + 10));
    QMenu* menu = listWindow->contextMenu();
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5s));
    QAction* remove = ui::FindMenuAction(menu, 3030);
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    menu->close();
    EXPECT_EQ(frame_->Document().Index().Entries().size(), 1u);
    QTest::keyClick(frame_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(frame_->Document().Index().Entries().size(), 2u);
    EXPECT_EQ(listWindow->Model().Count(), 2);
}

// Plays the tape and pauses it once the view's monitor shows a picture, so
// that the board keeps receiving one picture; the monitor's ticks are the
// main frame's timer notifications.
void PlayAndPause(const std::function<bool()>& pictureShown)
{
    ASSERT_TRUE(KdvDeckControl(135));
    ASSERT_TRUE(PumpUntil(pictureShown));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckControl(138) != 0; }));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }));
    const DWORD start = ZELGetMonitoredFrame();
    ASSERT_TRUE(PumpUntil([&] { return ZELGetMonitoredFrame() > start + 8; }));
}

TEST_F(KoNaviTest, TheMonitorShowsTheDecksFramesAndFollowsTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    WritePrivateProfileString("KOVA", "SkipFrame", "0", "tirvane.ini");
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    auto* monitor = dynamic_cast<PreviewMonitorWindow*>(&frame_->View()->Monitor());
    ASSERT_TRUE(monitor);
    overlaywnd::OverlayPreviewWindow& window = monitor->Window();
    ASSERT_TRUE(window.OverlayInUse());
    EXPECT_EQ(window.geometry(), QRect(0, 0, 260, 195));
    ASSERT_NO_FATAL_FAILURE(PlayAndPause([&] { return !window.Placeholder(); }));

    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    ASSERT_EQ(shown.width, 260);
    ASSERT_EQ(shown.height, 195);
    // Below one black row, 192 rows of the deck's picture.
    QImage picture(260, 192, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, shown.pixels[static_cast<std::size_t>(1 + y) * 260 + x]);
    const BYTE* frame = ZELGetMonitoredFrameAddr(ZELGetMonitoredFrame() - 1);
    const std::string dv = Folders().Path("shown.dv");
    kova::test::WriteFileBytes(dv, std::string(reinterpret_cast<const char*>(frame), kNtscFrameBytes));
    EXPECT_LT(kova::test::PictureError(picture, dv, Folders().Path("shown.rgb")), 10.0);
    EXPECT_EQ(qGray(shown.pixels[100]), 0);
    const QPoint onScreen = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(shown.destination.left, onScreen.x());
    EXPECT_EQ(shown.destination.top, onScreen.y());
    Save(frame_.get(), "konavi_monitor.png");

    // The overlay follows the frame across the screen.
    frame_->move(frame_->pos() + QPoint(40, 30));
    ASSERT_TRUE(PumpUntil([&] { return window.mapToGlobal(QPoint(0, 0)) == onScreen + QPoint(40, 30); }, 5s));
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.destination.left, onScreen.x() + 40);
    EXPECT_EQ(shown.destination.top, onScreen.y() + 30);
}

TEST_F(KoNaviTest, TheMonitorLetterboxesAWideTapeOnTheFramesTicks)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard("deck", true));
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    overlaywnd::OverlayPreviewWindow& window = dynamic_cast<PreviewMonitorWindow&>(frame_->View()->Monitor()).Window();
    EXPECT_FALSE(window.Letterboxed());
    ASSERT_NO_FATAL_FAILURE(PlayAndPause([&] { return window.Letterboxed(); }));
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.destination.bottom - shown.destination.top, 144); // (260 / 16) x 9
    EXPECT_EQ(shown.destination.top, window.mapToGlobal(QPoint(0, 0)).y() + (195 - 144) / 2);

    // The DV format indicators follow the board's setting each time the
    // monitor starts.
    const LONG format = KdvGetAdjustment(kAdjustDvFormat);
    EXPECT_FALSE(frame_->View()->DvcproDeck() || frame_->View()->DvcamDeck());
    for (const LONG set : {258, 257}) {
        ASSERT_TRUE(KdvSetAdjustment(kAdjustDvFormat, set));
        frame_->View()->Monitor().StopMonitor();
        frame_->View()->Monitor().StartMonitor();
        ASSERT_TRUE(PumpUntil([&] { return frame_->View()->Monitor().Monitoring(); }, 10s)) << set;
        EXPECT_EQ(frame_->View()->DvcproDeck(), set == 258);
        EXPECT_EQ(frame_->View()->DvcamDeck(), set == 257);
    }
    KdvSetAdjustment(kAdjustDvFormat, format);
}

TEST_F(KoNaviTest, ASecondStartHandsItsFileToTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    // A list of two entries for the second start to name.
    tapeindex::TapeIndex list(nullptr);
    for (WORD s : {3, 6}) {
        auto entry = std::make_unique<CIndexData>();
        entry->m_in.m_seconds = s;
        entry->m_out.m_seconds = s;
        entry->m_comment = "scene " + std::to_string(s);
        list.Entries().push_back({std::move(entry), {}});
    }
    const std::string path = Folders().Path("handed.rnl");
    ASSERT_TRUE(list.Write(path));
    const DWORD users = memory_.Load(koedit::KOVA_USER_COUNT);

    ChildProcess second = ChildProcess::Spawn("konavi", {path}, ChildDialogEnvironment({}));
    ASSERT_TRUE(PumpUntil([&] { return frame_->Document().Index().Entries().size() == 2; }));
    int code = -1;
    ASSERT_TRUE(PumpUntil([&] { return second.Wait(0ms, &code); }));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(frame_->Document().PathName(), path);
    EXPECT_EQ(frame_->View()->List()->Model().Count(), 2);
    EXPECT_TRUE(ChildDialogs().empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), users); // it never opened the board

    // A normal close keeps the placement and the tool bar's docking for
    // the next frame.
    frame_->move(40, 30);
    frame_->addToolBar(Qt::LeftToolBarArea, frame_->ToolBar());
    ASSERT_TRUE(frame_->close());
    EXPECT_EQ(GetPrivateProfileInt("WindowStyles", "Left", -1, "KoNavi.ini"), 40u);
    EXPECT_EQ(GetPrivateProfileInt("WindowStyles", "Top", -1, "KoNavi.ini"), 30u);
    EXPECT_EQ(GetPrivateProfileInt("WindowStyles", "Maximize", -1, "KoNavi.ini"), 0u);
    EXPECT_TRUE(instance_->TakePlacementFlag());
    instance_->SetPlacementFlag();
    {
        CMainFrame restored(memory_, instance_.get(), [] { return 0; });
        EXPECT_EQ(restored.pos(), QPoint(40, 30));
        EXPECT_EQ(restored.toolBarArea(restored.ToolBar()), Qt::LeftToolBarArea);
        EXPECT_EQ(restored.ToolBar()->orientation(), Qt::Vertical);
        // A frame made while that one is open keeps the default position.
        CMainFrame another(memory_, instance_.get(), [] { return 0; });
        EXPECT_NE(another.pos(), QPoint(40, 30));
    }

    // A KoNavi that died without withdrawing its window turns nobody away.
    frame_.reset();
    ChildProcess next = ChildProcess::Spawn("konavi", {}, ChildDialogEnvironment({}));
    ASSERT_TRUE(WaitUntil([&] { return instance_->RunningWindow() != 0; }));
    EXPECT_TRUE(PostMessage(instance_->RunningWindow(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(next.Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(instance_->RunningWindow(), 0u);
}

TEST_F(KoNaviTest, AnUndecodableThumbnailIsKeptAndSavedBackAsRead)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    // The first entry's thumbnail is not a JPEG; the second's is, so that
    // once it shows, the first has been tried.
    tapeindex::BindStillCodec();
    tapeindex::TapeIndex list(nullptr);
    for (WORD s : {3, 6}) {
        auto entry = std::make_unique<CIndexData>();
        entry->m_in.m_seconds = s;
        entry->m_out.m_seconds = s;
        list.Entries().push_back({std::move(entry), {}});
    }
    list.Entries()[0].data->m_thumbnail.m_bytes = {0xFF, 0xD8, 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
    const tapeindex::BottomUpPicture picture = tapeindex::BottomUpPicture::Blank(64, 48);
    ASSERT_TRUE(
        tapeindex::EncodeThumbnail(list.Entries()[1].data->m_thumbnail, picture.bits.data(), picture.header, 5));
    const std::string path = Folders().Path("undecodable.rnl");
    ASSERT_TRUE(list.Write(path));
    const std::string bytes = kova::test::ReadFileBytes(path);

    ASSERT_TRUE(frame_->OpenDocumentFile(path));
    const auto& entries = frame_->Document().Index().Entries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return !entries[1].display.Empty(); }));
    EXPECT_TRUE(entries[0].display.Empty());
    Save(frame_.get(), "konavi_undecodable_thumbnail.png");

    const std::string saved = Folders().Path("saved.rnl");
    ASSERT_TRUE(frame_->Document().OnSaveDocument(saved));
    EXPECT_TRUE(kova::test::ReadFileBytes(saved) == bytes) << "the saved list differs from the one opened";
}

TEST_F(KoNaviTest, TheDeviceCheckTellsNoDeviceAndCameraMode)
{
    // What is on the cable, and the check's answer after the start's grace.
    const struct {
        const char* deck;
        int answer;
    } cases[] = {{"none", 1}, {"camera", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        ASSERT_NO_FATAL_FAILURE(StartBoard(c.deck));
        const DWORD now = timeGetTime();
        EXPECT_TRUE(WaitUntil([&] { return CheckDeckReadyAt(now - 5000, timeGetTime()) == c.answer; }, 10s));
        // Within the grace every deck command goes out unasked.
        EXPECT_EQ(CheckDeckReadyAt(now, now + 1999), 0);
        VPClose();
        opened_ = false;
        service_.reset();
    }
}

TEST_F(KoNaviTest, AStartLockHeldByALiveProgramEndsTheStartSilently)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    ChildProcess refused = ChildProcess::Spawn("konavi", {}, ChildDialogEnvironment({}));
    int code = -1;
    ASSERT_TRUE(refused.Wait(20s, &code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ChildDialogs().empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 0u);
    EXPECT_TRUE(OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    OwnerWordRelease(memory_.Word(koedit::KOVA_START_LOCK_FLAG));
}

} // namespace
