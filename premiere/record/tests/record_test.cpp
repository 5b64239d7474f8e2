// The record module through the editor's stand-in on the simulated board:
// the device-control module cues the deck to a time code, and the capture
// writes from exactly that frame into a plain or a reference AVI, read back
// with ffprobe and byte for byte against the tape. The settings dialog runs
// on Qt's offscreen platform.
#include "avitest.h"
#include "decktest.h"

#include "kovacore/kovaapi.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "prhost/recordhost.h"
#include "transitiontest.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

constexpr DWORD kCommonRecordOpen = 5120;
constexpr DWORD kCommonTargetFrame = 5136;

DWORD CommonWord(DWORD offset)
{
    auto* common = static_cast<BYTE*>(KdvGetCommonMem());
    return common ? std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(common + offset)).load() : 0;
}

class RecordModuleTest : public mediatest::DeckTest {
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        // A slow processor's frame skipping is measured otherwise: a second.
        WritePrivateProfileString("KOVA", "SkipFrame", "0", "tirvane.ini");
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 240);
        window_->show();
        binding_ = new QtWindowBinding(window_.get(), "RecordTest", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    }
    void TearDown() override
    {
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
    HWND Window() const { return binding_->hwnd(); }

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

private:
    std::unique_ptr<QWidget> window_;
    QtWindowBinding* binding_ = nullptr;
};

// Cued through the device-control module, each capture begins with the
// target's frame and holds the tape's frames byte for byte; the frame limit
// comes from the host's frame count (interface 2 on) or its time limit.
TEST_F(RecordModuleTest, CueThenCaptureFromExactlyTheTarget)
{
    mediatest::MakeTape(TapePath(), false, 40);
    ASSERT_NO_FATAL_FAILURE(StartBoard({}, 2));
    ASSERT_TRUE(Recorder().Loaded());
    ASSERT_TRUE(Deck().Loaded());
    ASSERT_EQ(Deck().Open(), 0);
    void* context = nullptr;
    ASSERT_EQ(Recorder().Open(&context, Window()), kRecDone);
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
    };
    const Case cases[] = {
        {"plain", false, 3, 300, 0, 45, 45},
        {"reference", true, 3, 500, 0, 40, 40},
        // Interface 1 knows no frame count: the time limit holds.
        {"timelimit", false, 1, 700, 1, 45, 30},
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

        ASSERT_EQ(Deck().Cue(c.target, 60), 0);
        EXPECT_EQ(CommonWord(kCommonTargetFrame), static_cast<DWORD>(c.target));
        ASSERT_EQ(Recorder().Start(context), kRecDone);
        EXPECT_EQ(Recorder().startCalls, 1);
        LONG result = 0;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return (result = Recorder().Service(context)) != kRecDone; }, 90s));
        EXPECT_EQ(result, 10); // the frame limit ended it
        ASSERT_EQ(Recorder().Stop(context), kRecDone);
        ASSERT_EQ(Recorder().End(context), kRecDone);
        ASSERT_FALSE(Recorder().statusCalls.empty());
        for (const auto& call : Recorder().statusCalls)
            EXPECT_EQ(call.text, "");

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
    EXPECT_EQ(Recorder().Close(context), kRecDone);
    EXPECT_EQ(CommonWord(kCommonRecordOpen), 0u);
    EXPECT_EQ(Recorder().LiveBlocks(), 0);
    EXPECT_EQ(Deck().Close(), 0);
    EXPECT_EQ(Deck().Dispose(), 0);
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
