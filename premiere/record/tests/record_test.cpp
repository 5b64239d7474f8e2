// The record module through the editor's stand-in on the simulated board:
// the device-control module cues the deck to a time code, and the capture
// writes from exactly that frame into a plain or a reference AVI, read back
// with ffprobe and byte for byte against the tape, also while the live
// preview shows the deck in the capture window. The settings dialog and the
// capture window run on Qt's offscreen platform.
#include "avitest.h"
#include "decktest.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "dv/dvformat.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "prhost/recordhost.h"
#include "transitiontest.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr DWORD kCommonRecordOpen = 5120;
constexpr DWORD kCommonTargetFrame = 5136;

DWORD* CommonAddress(DWORD offset)
{
    auto* common = static_cast<BYTE*>(KdvGetCommonMem());
    return common ? reinterpret_cast<DWORD*>(common + offset) : nullptr;
}

DWORD CommonWord(DWORD offset)
{
    DWORD* word = CommonAddress(offset);
    return word ? std::atomic_ref<DWORD>(*word).load() : 0;
}

// Another program (this test's parent, which outlives it) counted in as the
// board's user and holding the board, or gone from it again.
void OtherProgramHoldsTheBoard(bool holds)
{
    std::atomic_ref<DWORD>(*CommonAddress(0)).fetch_add(holds ? 1 : DWORD(-1));
    std::atomic_ref<DWORD>(*CommonAddress(4)).store(holds ? static_cast<DWORD>(getppid()) : 0);
}

constexpr QRgb kNavy = qRgb(0, 0, 128);

// Within this of ffmpeg's decode, per channel: the half-size decode scaled
// up (by the overlay or in the window) against the full decode scaled down.
constexpr double kScaledError = 3.0;

class RecordModuleTest : public mediatest::DeckTest {
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        // Every frame drawn (a slow processor's frame skipping is measured
        // otherwise: a second); the preview decodes at half size, as it does
        // without the key.
        WritePrivateProfileString("KOVA", "SkipFrame", "0", "tirvane.ini");
        window_ = std::make_unique<QWidget>();
        window_->resize(760, 520);
        window_->move(30, 20);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        binding_ = new QtWindowBinding(window_.get(), "RecordTest", [this](HWND, UINT message, WPARAM wParam, LPARAM) {
            if (message == 0x100 || message == 0x101 || message == WM_CLOSE)
                posted_.push_back({message, wParam});
            return LRESULT(0);
        });
    }
    void TearDown() override
    {
        // What a failed test left open goes, so that the next starts clean.
        if (openContext) {
            Recorder().Stop(openContext);
            Recorder().Close(openContext);
        }
        if (deckOpen) {
            Deck().Close();
            Deck().Dispose();
        }
        window_.reset();
        DeckTest::TearDown();
    }

    // The modules stay loaded for the whole process, as the editor keeps
    // them: one application object each.
    static RecordHost& Recorder()
    {
        static std::unique_ptr<RecordHost> host = RecordHost::Load();
        return *host;
    }
    static DeviceHost& Deck()
    {
        static std::unique_ptr<DeviceHost> host = DeviceHost::Load();
        return *host;
    }
    // The module's open closed, and the device library and the board service
    // ended with it, so that the next board starts afresh.
    void CloseWithBoard(void* context)
    {
        EXPECT_EQ(Recorder().Close(context), kRecDone);
        DvAudioOutClose();
        VPClose();
        opened = false;
        service.reset();
    }
    HWND Window() const { return binding_->hwnd(); }
    QWidget& Widget() const { return *window_; }

    // ffmpeg's decode of a frame, scaled smoothly to size.
    QImage Decoded(const mediatest::Frame& frame, QSize size)
    {
        const std::vector<std::uint32_t> pixels = mediatest::FfmpegPicture(Folders().Base(), frame);
        QImage full(720, 480, QImage::Format_RGB32);
        if (pixels.size() != 720u * 480u)
            return {};
        std::memcpy(full.bits(), pixels.data(), pixels.size() * sizeof pixels[0]);
        return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The mean difference per channel between what the capture window shows
    // in area and a picture of that size.
    double WindowError(const QRect& area, const QImage& picture) const
    {
        const QImage shown = window_->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        if (picture.isNull() || shown.size() != picture.size())
            return 255;
        double sum = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = picture.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        return sum / (3.0 * shown.width() * shown.height());
    }

    // Every pixel of the capture window's area in one colour.
    bool AreaFilled(const QRect& area, QRgb colour) const
    {
        const QImage shown = window_->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if ((shown.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                    return false;
        return !shown.isNull();
    }
    // The host's idle, called as the editor calls it, until the condition holds.
    static bool IdleUntil(void* context, const std::function<bool()>& condition)
    {
        return kova::transition_test::PumpUntil([&] {
            Recorder().Call(14, context);
            return condition();
        });
    }
    // The host's idle for a while.
    static void IdleFor(void* context, std::chrono::milliseconds time)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < time.count()) {
            Recorder().Call(14, context);
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // The deck paused on a picture of a 4:3 tape (ffmpeg's decode of that
    // frame in the area's size), and an open of the module with its preview
    // placed at the area.
    void OpenOnPausedPicture(CAVIThread& engine, const QRect& area, QImage& decoded, void*& context)
    {
        mediatest::MakeTape(TapePath(), false, 8, {"--scenes", "4"});
        ASSERT_NO_FATAL_FAILURE(StartBoard({}, 2)); // nothing captured: the deck may run fast
        ASSERT_NO_FATAL_FAILURE(PauseNear(engine, 40));
        const LONG paused = DeckFrame();
        const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
        ASSERT_LT(static_cast<std::size_t>(paused), tape.size());
        decoded = Decoded(tape[static_cast<std::size_t>(paused)], area.size());
        ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
        openContext = context;
        HostPreviewPlacement placement{Window(), area.top(), area.left(), area.width(), area.height(), 0};
        ASSERT_EQ(Recorder().Call(15, context, &placement), kRecDone);
    }
    // The host's idle until the area shows the decoded picture.
    void ExpectPictureShown(void* context, const QRect& area, const QImage& decoded, const char* what)
    {
        double error = 255;
        EXPECT_TRUE(IdleUntil(context, [&] { return (error = WindowError(area, decoded)) < kScaledError; }))
            << "error " << error;
        std::printf("[ preview %s ] %.2f per channel from ffmpeg's decode\n", what, error);
    }

    // Selector 11 with the dialog's box set to `reference` and OK clicked.
    void ChooseReference(void* context, bool reference, const std::string& shot)
    {
        HostRecordOpen parent{Window()};
        const int result = kova::transition_test::DriveModal(
            [&] { return Recorder().Call(11, context, &parent); },
            [&](QDialog* dialog) {
                auto* box = dialog->findChild<QCheckBox*>();
                ASSERT_NE(box, nullptr);
                if (box->isChecked() != reference)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                kova::transition_test::SaveScreenshot(dialog, shot);
                for (auto* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == "OK")
                        button->click();
            });
        EXPECT_EQ(result, kRecDone);
    }

    void* openContext = nullptr;
    bool deckOpen = false;
    // Key and close messages the module posted to the capture window.
    std::vector<std::pair<UINT, WPARAM>> posted_;

private:
    std::unique_ptr<QWidget> window_;
    QtWindowBinding* binding_ = nullptr;
};

// Cued through the device-control module, each capture begins with the
// target's frame and holds the tape's frames byte for byte, also while the
// preview shows the deck's frames in the capture window; the frame limit
// comes from the host's frame count (interface 2 on) or its time limit.
TEST_F(RecordModuleTest, CueThenCaptureFromExactlyTheTarget)
{
    // Two pictures, the second from frame 300 on, which the preview's
    // capture passes.
    mediatest::MakeTape(TapePath(), false, 20, {"--scenes", "2"});
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_TRUE(Recorder().Loaded());
    ASSERT_TRUE(Deck().Loaded());
    ASSERT_EQ(Deck().Open(), 0);
    deckOpen = true;
    void* context = nullptr;
    ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
    openContext = context;
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 1u);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(TapePath(), 120000);

    struct Case {
        const char* name;
        bool reference;
        LONG version;
        LONG target;
        WORD seconds;
        LONG frameLimit;
        LONG expected;
        bool preview = false;
    };
    const Case cases[] = {
        {"plain", false, 3, 150, 0, 45, 45},
        {"reference", true, 3, 210, 0, 40, 40},
        // Interface 1 knows no frame count: the time limit holds.
        {"timelimit", false, 1, 370, 1, 45, 30},
        {"preview", false, 3, 270, 0, 60, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseReference(context, c.reference, std::string("record-settings-") + c.name);
        EXPECT_EQ(GetPrivateProfileInt("KOVA.rm-Kova", "SeparateCapture", -1, "tirvane.ini"), c.reference ? 1u : 0u);
        // The editor tells its interface version with the module's information.
        Recorder().SetVersion(c.version);
        HostRecordInfo info{};
        ASSERT_EQ(Recorder().Info(info), kRecDone);
        Recorder().statusCalls.clear();
        Recorder().startCalls = 0;
        const std::string path = Folders().Path(std::string(c.name) + ".avi");
        ASSERT_EQ(Recorder().Prepare(context, {path, true, true, false, c.seconds, c.frameLimit}), kRecDone);
        EXPECT_EQ(CommonWord(kCommonTargetFrame), 0xFFFFFFFFu);

        HostPreviewPlacement placement{Window(), 20, 20, 720, 480, 0};
        if (c.preview) {
            ASSERT_EQ(Recorder().Call(15, context, &placement), kRecDone);
            ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
        }
        ASSERT_EQ(Deck().Cue(c.target, 60), 0);
        EXPECT_EQ(CommonWord(kCommonTargetFrame), static_cast<DWORD>(c.target));
        ASSERT_EQ(Recorder().Start(context), kRecDone);
        EXPECT_EQ(Recorder().startCalls, 1);
        LONG result = 0;
        // The pictures the preview showed during the capture.
        std::set<std::size_t> shownPictures;
        ASSERT_TRUE(kova::test::WaitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
                if (KovaddShown shown; c.preview && KovaddReadShown(shown))
                    shownPictures.insert(std::hash<std::string_view>{}(
                        std::string_view(reinterpret_cast<const char*>(shown.pixels.data()), shown.pixels.size() * 4)));
                return (result = Recorder().Service(context)) != kRecDone;
            },
            90s));
        EXPECT_EQ(result, 10); // the frame limit ended it
        ASSERT_EQ(Recorder().Stop(context), kRecDone);
        ASSERT_EQ(Recorder().End(context), kRecDone);
        if (c.preview) {
            EXPECT_GE(shownPictures.size(), 2u);
            std::printf("[ preview ] %zu pictures shown during the capture\n", shownPictures.size());
            kova::transition_test::SaveScreenshot(&Widget(), "record-preview-during-capture");
            ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
        }
        ASSERT_FALSE(Recorder().statusCalls.empty());
        // The status tells the frames written so far.
        LONG shown = 0;
        for (const auto& call : Recorder().statusCalls) {
            EXPECT_EQ(call.text, "");
            EXPECT_GE(call.frame, shown);
            shown = call.frame;
        }
        EXPECT_GT(shown, 0);
        EXPECT_LE(shown, c.expected);

        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(c.expected)), std::string::npos) << streams[0];
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, TRUE));
        ASSERT_EQ(clip.GetFrameCount(), c.expected);
        mediatest::Frame frame(120000);
        for (LONG n = 0; n < c.expected; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
            ASSERT_EQ(FrameTapePosition(frame.data(), true), c.target + n) << "frame " << n;
            ASSERT_TRUE(frame == tape[static_cast<std::size_t>(c.target + n)]) << "frame " << n;
        }
    }
    openContext = nullptr;
    EXPECT_EQ(Recorder().Close(context), kRecDone);
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 0u);
    EXPECT_EQ(Recorder().LiveBlocks(), 0);
    deckOpen = false;
    EXPECT_EQ(Deck().Close(), 0);
    EXPECT_EQ(Deck().Dispose(), 0);
}

// A capture the host ends, prepares anew or closes without stopping it
// first (its capture window closed mid-capture) stops as a stop would: the
// file holds what was captured, and the board is idle for the next user.
TEST_F(RecordModuleTest, ACaptureEndedWithoutAStopStopsFirst)
{
    mediatest::MakeTape(TapePath(), false, 20);
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_EQ(Deck().Open(), 0);
    deckOpen = true;
    ASSERT_EQ(Deck().SetMode(1), 0); // the tape plays through the cases

    struct Case {
        const char* name;
        DWORD selector;
    };
    for (const Case& c : {Case{"end", 8}, Case{"prepare", 4}, Case{"close", 3}}) {
        SCOPED_TRACE(c.name);
        void* context = openContext;
        if (!context) {
            ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
            openContext = context;
        }
        const std::string path = Folders().Path(std::string(c.name) + ".avi");
        ASSERT_EQ(Recorder().Prepare(context, {path}), kRecDone);
        Recorder().statusCalls.clear();
        ASSERT_EQ(Recorder().Start(context), kRecDone);
        ASSERT_TRUE(kova::test::WaitUntil(
            [&] {
                return Recorder().Service(context) == kRecDone && !Recorder().statusCalls.empty() &&
                       Recorder().statusCalls.back().frame >= 10;
            },
            60s));
        const RecordHost::Capture next{Folders().Path("next.avi")};
        ASSERT_EQ(c.selector == 4 ? Recorder().Prepare(context, next) : Recorder().Call(c.selector, context), kRecDone);
        if (c.selector == 3)
            openContext = nullptr;
        EXPECT_EQ(KdvGetDriverState(), 0u);
        EXPECT_EQ(CommonWord(5112), 0u); // no capture counted as running

        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, TRUE));
        EXPECT_GE(clip.GetFrameCount(), 10);
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(clip.GetFrameCount())), std::string::npos)
            << streams[0];
    }
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 0u);
}

// The settings dialog shows its texts in the user's language where the
// module carries it, in English otherwise; Cancel leaves the key alone.
TEST_F(RecordModuleTest, SettingsDialogSpeaksTheUsersLanguage)
{
    kova::test::BoardServiceOptions options;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(options));
    void* context = nullptr;
    ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
    openContext = context;
    struct Case {
        const char* locale;
        const char* group;
        const char* reference;
        const char* cancel;
    };
    const Case cases[] = {
        {"zh_TW", "擷取 AVI 類型", "擷取為參考 AVI 檔案(&R)", "取消"},
        {"zh_HK", "擷取 AVI 類型", "擷取為參考 AVI 檔案(&R)", "取消"},
        {"zh_CN", "捕获 AVI 类型", "捕获为参考 AVI 文件(&R)", "取消"},
        {"de_DE", "AVI-Typ der Aufnahme", "Als &Referenz-AVI-Datei aufnehmen", "Abbrechen"},
        {"en_US", "Capture AVI type", "Capture as &reference AVI file", "Cancel"},
        {"ja_JP", "キャプチャ AVI タイプ", "リファレンス AVI ファイルとしてキャプチャ(&R)", "キャンセル"},
        {"nl_NL", "Type AVI-opname", "Opnemen als &referentie-AVI-bestand", "Annuleren"},
        {"fr_FR", "Capture AVI type", "Capture as &reference AVI file", "Cancel"},
    };
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(c.locale));
        HostRecordOpen parent{Window()};
        const int result = kova::transition_test::DriveModal(
            [&] { return Recorder().Call(11, context, &parent); },
            [&](QDialog* dialog) {
                EXPECT_EQ(dialog->windowTitle(), "KOVA Record Settings");
                auto* group = dialog->findChild<QGroupBox*>();
                ASSERT_NE(group, nullptr);
                EXPECT_EQ(group->title(), QString::fromUtf8(c.group));
                auto* box = dialog->findChild<QCheckBox*>();
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), QString::fromUtf8(c.reference));
                QPushButton* cancel = nullptr;
                for (auto* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == QString::fromUtf8(c.cancel))
                        cancel = button;
                ASSERT_NE(cancel, nullptr);
                kova::transition_test::SaveScreenshot(dialog, std::string("record-settings-") + c.locale);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                cancel->click();
            });
        EXPECT_EQ(result, kRecDone);
        EXPECT_EQ(GetPrivateProfileInt("KOVA.rm-Kova", "SeparateCapture", -1, "tirvane.ini"), static_cast<UINT>(-1));
    }
    QLocale::setDefault(before);
}

// A tape whose source-control packs name the other standard's broadcast
// system with this standard's 16:9 display mode, the board set to DVCPRO:
// the device module's cue searches at the fastest speeds (never DVCPRO's
// slower ones), and the record module takes the pictures for 16:9 from the
// display mode against its own standard.
TEST_F(RecordModuleTest, TheModulesEngineSearchesFastestAndReadsWideAgainstItsStandard)
{
    mediatest::MakeTape(TapePath(), false, 20, {"--wide", "--other-system"});
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_TRUE(KdvSetAdjustment(264, 258));
    ASSERT_TRUE(KdvSetAdjustment(266, 1)); // the deck's own AV/C commands
    ASSERT_EQ(Deck().Open(), 0);
    deckOpen = true;
    void* context = nullptr;
    ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
    openContext = context;
    Recorder().SetVersion(3);
    HostRecordInfo hostInfo{};
    ASSERT_EQ(Recorder().Info(hostInfo), kRecDone);
    const std::string path = Folders().Path("wide.avi");
    ASSERT_EQ(Recorder().Prepare(context, {path, true, true, false, 0, 30}), kRecDone);

    // The deck's transport modes while the cue runs.
    const BYTE* info = static_cast<const BYTE*>(GetCordaxAddress());
    ASSERT_NE(info, nullptr);
    std::set<BYTE> modes;
    std::atomic<bool> cueing{true};
    std::thread watch([&] {
        // Each mode of a search lasts seconds: a look every millisecond sees it.
        while (cueing) {
            modes.insert(std::atomic_ref<const BYTE>(info[590]).load());
            std::this_thread::sleep_for(1ms);
        }
    });
    const SHORT cued = Deck().Cue(500, 60);
    cueing = false;
    watch.join();
    ASSERT_EQ(cued, 0);
    EXPECT_TRUE(modes.count(8)) << "no fastest forward search";
    EXPECT_FALSE(modes.count(17)) << "a slower search";

    ASSERT_EQ(Recorder().Start(context), kRecDone);
    LONG result = 0;
    ASSERT_TRUE(kova::test::WaitUntil([&] { return (result = Recorder().Service(context)) != kRecDone; }, 90s));
    EXPECT_EQ(result, 10);
    ASSERT_EQ(Recorder().Stop(context), kRecDone);
    ASSERT_EQ(Recorder().End(context), kRecDone);
    openContext = nullptr;
    EXPECT_EQ(Recorder().Close(context), kRecDone);
    deckOpen = false;
    EXPECT_EQ(Deck().Close(), 0);
    EXPECT_EQ(Deck().Dispose(), 0);

    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, TRUE));
    EXPECT_EQ(clip.GetFrameCount(), 30);
    EXPECT_EQ(clip.IsWide(), 1);
}

// The entry's selectors without a capture: the module's information by the
// host's interface version, the board opened once for every context and
// released only for what was opened, and the host's refusals.
TEST_F(RecordModuleTest, EntryOpensTheBoardOnceAndReleasesOnlyWhatItOpened)
{
    void* context = &context;
    EXPECT_EQ(Recorder().Open(&context, Window()), kRecBoardNotOpened); // no board service yet
    EXPECT_EQ(context, nullptr);

    kova::test::BoardServiceOptions options;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(options));
    struct InfoCase {
        LONG version;
        DWORD words64, words72;
    };
    for (const InfoCase& c : {InfoCase{1, 0, 0}, InfoCase{2, 1, 0}, InfoCase{3, 1, 6}}) {
        SCOPED_TRACE(c.version);
        Recorder().SetVersion(c.version);
        HostRecordInfo info{};
        ASSERT_EQ(Recorder().Info(info), kRecDone);
        EXPECT_EQ(info.fileType, 0x41564956u);
        EXPECT_EQ(info.classId, 0x4B4F5641u);
        EXPECT_EQ(info.flags[13], c.words64);
        EXPECT_EQ(info.flags[14], c.words64);
        EXPECT_EQ(info.flags[15], c.words72);
        EXPECT_EQ(info.rate, 2997u);
        EXPECT_EQ(info.scale, 100u);
        EXPECT_EQ(info.packedSize, 720u * 65536 + 480);
        EXPECT_EQ(info.audioType, 0x57415645u);
    }

    const DWORD users = CommonWord(0);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(Recorder().Open(&first, Window()), kRecDone);
    ASSERT_EQ(Recorder().Open(&second, Window()), kRecDone);
    EXPECT_EQ(CommonWord(0), users + 1); // the module counts once
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 1u);
    // A close without a context releases nothing it did not open.
    EXPECT_EQ(Recorder().Close(nullptr), kRecDone);
    EXPECT_EQ(Recorder().Close(nullptr), kRecDone);
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 1u);

    for (DWORD selector : {9u, 10u, 17u, 21u, 0x80000000u})
        EXPECT_EQ(Recorder().Call(selector, first), kRecUnsupported) << selector;
    HostAudioFormat format{};
    EXPECT_EQ(Recorder().Call(13, &format, nullptr), kRecDone);
    EXPECT_EQ(format.type, 0x52415720u);
    EXPECT_EQ(Recorder().Call(13, &format, reinterpret_cast<void*>(1)), kRecNoMoreFormats);
    HostSettingsMenu menu{};
    EXPECT_EQ(Recorder().Call(19, nullptr, &menu), kRecDone);
    EXPECT_STREQ(menu.text, "Option...");
    EXPECT_EQ(menu.enabled, 1);

    // A still is not captured; a start the host refuses writes nothing.
    const std::string path = Folders().Path("refused.avi");
    EXPECT_EQ(Recorder().Prepare(first, {path, true, true, true}), kRecUnsupported);
    RecordHost::Capture refused{path};
    refused.refuseStart = true;
    ASSERT_EQ(Recorder().Prepare(first, refused), kRecDone);
    EXPECT_EQ(Recorder().Start(first), kRecStartRefused);
    EXPECT_EQ(Recorder().Stop(first), kRecDone);
    EXPECT_EQ(Recorder().End(first), kRecDone);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A click into the capture window during a capture with a frame limit
    // posts one Escape; on the close box Escape and then close.
    struct Click {
        const char* name;
        LONG frameLimit;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::pair<UINT, WPARAM>> posted;
    };
    const std::vector<std::pair<UINT, WPARAM>> escape = {{0x100, 27}, {0x101, 27}};
    const Click clicks[] = {
        {"no limit", 0, 0x21, 0, 0x2010001, {}},
        {"client", 45, 0x21, 0, 0x2010001, escape},
        {"parent notify", 45, 0x210, 0x204, 0, escape},
        {"close box", 45, 0x21, 0, 0x2010014, {{0x100, 27}, {0x101, 27}, {WM_CLOSE, 0}}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        posted_.clear();
        ASSERT_EQ(Recorder().Prepare(first, {path, true, true, false, 0, c.frameLimit}), kRecDone);
        HostWindowEvent event{0, c.message, c.wParam, c.lParam};
        ASSERT_EQ(Recorder().Call(20, first, &event), kRecDone);
        ASSERT_EQ(Recorder().Call(20, first, &event), kRecDone); // posted once per capture
        kova::transition_test::PumpUntil([&] { return posted_.size() >= c.posted.size(); });
        QTest::qWait(100);
        EXPECT_EQ(posted_, c.posted);
        EXPECT_EQ(Recorder().End(first), kRecDone);
    }

    // Without the host's memory the open fails and gives the board back.
    Recorder().failAllocations = true;
    void* none = &none;
    EXPECT_EQ(Recorder().Open(&none, Window()), kRecNoMemory);
    Recorder().failAllocations = false;
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Recorder().Close(first), kRecDone);
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 1u);
    EXPECT_EQ(Recorder().Close(second), kRecDone);
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 0u);
    EXPECT_EQ(CommonWord(0), users);
    EXPECT_EQ(Recorder().LiveBlocks(), 0);
}

// The preview shows the paused deck's frame in the capture window at the
// host's placement: the half-size decode scaled up by the overlay (also
// flipping between the surface's quarters), or, where the placement is
// smaller than the decode and the overlay may not shrink, drawn in the
// window; a 16:9 tape is letterboxed into an even band between black bars.
// The overlay follows the window when the host says it moved, and a new
// placement. Switched off, the overlay and the board are given up.
TEST_F(RecordModuleTest, PreviewShowsTheDecksFrameInTheCaptureWindowLetterboxedForWidePictures)
{
    struct Case {
        const char* name;
        bool wide;
        const char* flipDD;
        QRect placement; // in the capture window
        bool overlay;    // else drawn in the window
        int band;        // lines of the picture
    };
    const Case cases[] = {
        {"4x3", false, "0", {20, 20, 720, 480}, true, 480},
        {"16x9", true, "0", {20, 20, 720, 480}, true, 404},
        {"4x3-flip", false, "1", {20, 20, 720, 480}, true, 480},
        {"16x9-small", true, "0", {40, 30, 320, 240}, false, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileString("KOVA", "FlipDD", c.flipDD, "tirvane.ini");
        // A picture of its own every 60 frames.
        std::vector<std::string> options{"--scenes", "4"};
        if (c.wide)
            options.push_back("--wide");
        mediatest::MakeTape(TapePath(), false, 8, options);
        ASSERT_NO_FATAL_FAILURE(StartBoard({}, 2)); // nothing captured: the deck may run fast
        CAVIThread engine;
        ASSERT_NO_FATAL_FAILURE(PauseNear(engine, 40));
        const LONG paused = DeckFrame();
        const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
        ASSERT_LT(static_cast<std::size_t>(paused + 120), tape.size());

        void* context = nullptr;
        ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
        HostPreviewPlacement placement{
            Window(), c.placement.top(), c.placement.left(), c.placement.width(), c.placement.height(), 7};
        ASSERT_EQ(Recorder().Call(15, context, &placement), kRecDone);
        EXPECT_EQ(placement.cleared, 0);
        ASSERT_TRUE(KdvSetAdjustment(258, 0));
        ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
        const QRect band(c.placement.left(), c.placement.top() + (c.placement.height() - c.band) / 2,
                         c.placement.width(), c.band);
        const QImage decoded = Decoded(tape[static_cast<std::size_t>(paused)], band.size());
        double error = 255;
        EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
            Recorder().Call(14, context);
            error = WindowError(band, decoded);
            return error < kScaledError;
        })) << "error "
            << error;
        // The picture two scenes on is far from it.
        const double otherError = WindowError(band, Decoded(tape[static_cast<std::size_t>(paused + 120)], band.size()));
        EXPECT_GT(otherError, 4 * kScaledError);
        std::printf("[ preview %s ] the paused frame %.2f per channel from ffmpeg's, another picture %.2f\n", c.name,
                    error, otherError);
        if (c.band < c.placement.height()) {
            const QImage window = Widget().grab().toImage();
            for (int x : {c.placement.left(), c.placement.center().x(), c.placement.right()}) {
                EXPECT_EQ(window.pixel(x, c.placement.top()) & 0xFFFFFF, 0u) << x;
                EXPECT_EQ(window.pixel(x, band.top() - 1) & 0xFFFFFF, 0u) << x;
                EXPECT_EQ(window.pixel(x, band.bottom() + 1) & 0xFFFFFF, 0u) << x;
                EXPECT_EQ(window.pixel(x, c.placement.bottom()) & 0xFFFFFF, 0u) << x;
            }
        }
        kova::transition_test::SaveScreenshot(&Widget(), std::string("record-preview-") + c.name);
        EXPECT_EQ(DDGetOpenStatus() != 0, c.overlay);
        if (c.overlay) {
            KovaddShown shown;
            ASSERT_TRUE(KovaddReadShown(shown));
            const QPoint origin = Widget().mapToGlobal(band.topLeft());
            EXPECT_EQ(shown.destination.left, origin.x());
            EXPECT_EQ(shown.destination.top, origin.y());
            EXPECT_EQ(shown.destination.right - shown.destination.left, band.width());
            EXPECT_EQ(shown.destination.bottom - shown.destination.top, band.height());
            EXPECT_EQ(shown.width, 360); // the half-size decode
            EXPECT_EQ(shown.height, 240);
            EXPECT_EQ(KdvGetAdjustment(258), 1u); // the overlay's UYVY told to the board
            // The host tells that its window moved: the overlay follows.
            Widget().move(Widget().pos() + QPoint(16, 8));
            HostWindowEvent moved{0, 3, 0, 0};
            ASSERT_EQ(Recorder().Call(20, context, &moved), kRecDone);
            QPoint there;
            EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
                there = Widget().mapToGlobal(band.topLeft());
                return KovaddReadShown(shown) && shown.destination.left == there.x() &&
                       shown.destination.top == there.y();
            })) << shown.destination.left
                << "," << shown.destination.top << " for " << there.x() << "," << there.y();
            // A new placement while the preview runs: the overlay goes there.
            HostPreviewPlacement smaller{Window(), 60, 40, 480, 320, 7};
            ASSERT_EQ(Recorder().Call(15, context, &smaller), kRecDone);
            const int lines = c.wide ? 270 : 320;
            EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
                there = Widget().mapToGlobal(QPoint(40, 60 + (320 - lines) / 2));
                return KovaddReadShown(shown) && shown.destination.left == there.x() &&
                       shown.destination.top == there.y() && shown.destination.right - there.x() == 480 &&
                       shown.destination.bottom - there.y() == lines;
            })) << shown.destination.left
                << "," << shown.destination.top << " for " << there.x() << "," << there.y();
        }

        ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
        EXPECT_FALSE(DDGetOpenStatus());
        EXPECT_EQ(CommonWord(4), 0u); // the board is free for the other programs
        CloseWithBoard(context);
    }
}

// With the deck stopped the placement shows the no-signal navy; a paused
// frame whose own subcode holds no time code takes the deck's, and the
// picture shows in the window (navy without the deck's time code);
// switched off, the placement is painted in the button face.
TEST_F(RecordModuleTest, PreviewShowsNoSignalInNavyAndTakesTheDecksTimeCode)
{
    mediatest::MakeTape(TapePath(), false, 8);
    {
        // The first sequence's subcode, where the preview reads a frame's
        // time code, is cleared; the deck reads the others.
        std::fstream tape(TapePath(), std::ios::in | std::ios::out | std::ios::binary);
        const std::uintmax_t frames = std::filesystem::file_size(TapePath()) / 120000;
        const char cleared[5] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
        for (std::uintmax_t n = 0; n < frames; ++n)
            for (int block : {0, 2, 3, 5}) {
                tape.seekp(static_cast<std::streamoff>(n * 120000 + dvformat::SyncPackOffset(block)));
                tape.write(cleared, sizeof cleared);
            }
        ASSERT_TRUE(tape.good());
    }
    ASSERT_NO_FATAL_FAILURE(StartBoard({}, 2)); // nothing captured: the deck may run fast
    const auto areaOf = [&] {
        return Widget().grab(QRect(20, 20, 720, 480)).toImage().convertToFormat(QImage::Format_RGB32);
    };
    void* context = nullptr;
    ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
    HostPreviewPlacement placement{Window(), 20, 20, 720, 480, 7};
    ASSERT_EQ(Recorder().Call(15, context, &placement), kRecDone);

    // Stopped: no signal.
    ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
    QImage area;
    EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
        Recorder().Call(14, context);
        area = areaOf();
        return area.pixel(360, 240) == qRgb(0, 0, 128) && area.pixel(5, 5) == qRgb(0, 0, 128);
    })) << std::hex
        << area.pixel(360, 240);
    ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);

    CAVIThread engine;
    ASSERT_NO_FATAL_FAILURE(PauseNear(engine, 40));
    const LONG paused = DeckFrame();
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
    ASSERT_LT(static_cast<std::size_t>(paused), tape.size());
    const QImage decoded = Decoded(tape[static_cast<std::size_t>(paused)], QSize(720, 480));
    ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
    double error = 255;
    EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
        Recorder().Call(14, context);
        error = WindowError(QRect(20, 20, 720, 480), decoded);
        return error < kScaledError;
    })) << "error "
        << error;
    kova::transition_test::SaveScreenshot(&Widget(), "record-preview-deck-timecode");

    // Switched off with a signal, the placement takes the button face.
    ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
    const QRgb buttonFace = Widget().palette().color(QPalette::Button).rgb();
    EXPECT_TRUE(kova::transition_test::PumpUntil([&] {
        area = areaOf();
        return area.pixel(360, 240) == buttonFace && area.pixel(5, 5) == buttonFace;
    })) << std::hex
        << area.pixel(360, 240);
    CloseWithBoard(context);
}

// Started by the host's idle but not switched on, the preview takes the
// board and opens its overlay, yet the placement shows no picture: navy
// while this open has seen no signal, the button face once it has, also
// while the ticks run. Switched on, the deck's picture shows.
TEST_F(RecordModuleTest, PreviewStartedButNotSwitchedOnShowsNoPicture)
{
    const QRect area(20, 20, 720, 480);
    CAVIThread engine;
    QImage decoded;
    void* context = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOnPausedPicture(engine, area, decoded, context));
    const QRgb face = Widget().palette().color(QPalette::Button).rgb();
    struct Phase {
        const char* name;
        QRgb idle; // the area started but not switched on
    };
    for (const Phase& phase : {Phase{"no-signal-yet", kNavy}, Phase{"signal-seen", face}}) {
        SCOPED_TRACE(phase.name);
        ASSERT_EQ(Recorder().Call(14, context), kRecDone);
        EXPECT_EQ(CommonWord(4), static_cast<DWORD>(getpid()));
        EXPECT_TRUE(DDGetOpenStatus());
        IdleFor(context, 500ms);
        EXPECT_TRUE(AreaFilled(area, phase.idle));
        kova::transition_test::SaveScreenshot(&Widget(), std::string("record-preview-started-") + phase.name);

        ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
        ExpectPictureShown(context, area, decoded, phase.name);
        ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
        EXPECT_EQ(CommonWord(4), 0u);
        EXPECT_TRUE(kova::transition_test::PumpUntil([&] { return AreaFilled(area, face); }));
    }
    openContext = nullptr;
    EXPECT_EQ(Recorder().Close(context), kRecDone);
}

// While another program holds the board, the preview is not started: the
// selector answers done as every preview selector does, the board and the
// overlay stay untouched, and the placement shows that no preview runs (navy
// before this open has seen a signal, the button face after), also at a new
// placement. Once the other program lets go, the host's idle starts the
// preview it had switched on.
TEST_F(RecordModuleTest, PreviewRefusedWhileAnotherProgramHoldsTheBoardPaintsItsArea)
{
    const QRect area(20, 20, 360, 240), elsewhere(380, 260, 360, 240);
    CAVIThread engine;
    QImage decoded;
    void* context = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOnPausedPicture(engine, area, decoded, context));
    // The capture window's own background, unlike anything the preview paints.
    QPalette palette = Widget().palette();
    palette.setColor(QPalette::Window, QColor(90, 140, 60));
    Widget().setPalette(palette);
    const QRgb face = Widget().palette().color(QPalette::Button).rgb();

    OtherProgramHoldsTheBoard(true);
    ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
    IdleFor(context, 500ms);
    EXPECT_EQ(CommonWord(4), static_cast<DWORD>(getppid()));
    EXPECT_FALSE(DDGetOpenStatus());
    EXPECT_TRUE(AreaFilled(area, kNavy));
    kova::transition_test::SaveScreenshot(&Widget(), "record-preview-refused");

    OtherProgramHoldsTheBoard(false);
    ExpectPictureShown(context, area, decoded, "started once the board was free");
    EXPECT_EQ(CommonWord(4), static_cast<DWORD>(getpid()));
    ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
    EXPECT_EQ(CommonWord(4), 0u);

    OtherProgramHoldsTheBoard(true);
    HostPreviewPlacement moved{Window(), elsewhere.top(), elsewhere.left(), elsewhere.width(), elsewhere.height(), 0};
    ASSERT_EQ(Recorder().Call(15, context, &moved), kRecDone);
    ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
    EXPECT_TRUE(kova::transition_test::PumpUntil([&] { return AreaFilled(elsewhere, face); }));
    EXPECT_EQ(CommonWord(4), static_cast<DWORD>(getppid()));
    EXPECT_FALSE(DDGetOpenStatus());
    OtherProgramHoldsTheBoard(false);
    openContext = nullptr;
    EXPECT_EQ(Recorder().Close(context), kRecDone);
}

// While a modal dialog of the host's disables its window, the idle leaves
// the preview where it is although the window moved; enabled again, the
// next idle moves the overlay after the window.
TEST_F(RecordModuleTest, PreviewIdleLeavesADisabledWindowAlone)
{
    const QRect area(20, 20, 720, 480);
    CAVIThread engine;
    QImage decoded;
    void* context = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOnPausedPicture(engine, area, decoded, context));
    ASSERT_EQ(Recorder().Call(12, context, reinterpret_cast<void*>(1)), kRecDone);
    ExpectPictureShown(context, area, decoded, "before the window was disabled");
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    const QPoint before = Widget().mapToGlobal(area.topLeft());
    EXPECT_EQ(QPoint(shown.destination.left, shown.destination.top), before);

    Widget().setEnabled(false);
    Widget().move(Widget().pos() + QPoint(16, 8));
    const QPoint after = Widget().mapToGlobal(area.topLeft());
    ASSERT_NE(after, before);
    IdleFor(context, 500ms);
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(QPoint(shown.destination.left, shown.destination.top), before);

    Widget().setEnabled(true);
    EXPECT_TRUE(IdleUntil(
        context,
        [&] { return KovaddReadShown(shown) && QPoint(shown.destination.left, shown.destination.top) == after; }))
        << shown.destination.left << "," << shown.destination.top;
    ASSERT_EQ(Recorder().Call(12, context, nullptr), kRecDone);
    openContext = nullptr;
    EXPECT_EQ(Recorder().Close(context), kRecDone);
}

} // namespace
