// The File menu's exports and the save-as-AVI commands in the running
// editor on a private board service: each writes a file that ffprobe reads
// with the timeline's (or the clip range's) exact frame count; the board
// shows the timeline while an export runs and the current frame again
// afterwards; a save refused for space says so
// and writes nothing; a reference AVI opens after its folder moves; a 32 kHz
// project keeps its audio mode through an export.
#include "koedit/clipbinwindow.h"
#include "koedit/commandids.h"
#include "suite/commonmem.h"
#include "editorapptest.h"
#include "idleport.h"
#include "koedit/saveclip.h"
#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/avithread.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/mltavi.h"
#include "platform/dialogscript.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "projectcommands.h"
#include "trelmview.h"
#include "viewexports.h"

#include "avitest.h"
#include "mediatest.h"
#include "probe.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::PumpUntil;

namespace {

// The view's windows as far as the commands reach them: the exports go to
// the view's own export host.
class ExportPort : public IdlePort {
public:
    ExportHost* Exports() override { return view ? &view->Exports() : nullptr; }

    CTrelmView* view = nullptr;
};

// Confirms every converter's settings dialog as it opens (its OK button,
// so that the dialog's own checks run); the save clip dialog ends by itself.
std::unique_ptr<QTimer> ConfirmSettingsDialogs()
{
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        auto* dialog = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() == "Save clip")
            return;
        if (auto* ok = dynamic_cast<QAbstractButton*>(dialog->Item(IDOK)))
            ok->click();
    });
    timer->start(50);
    return timer;
}

// Whether the board showed a picture other than the one it held, looked at
// while it runs: each frame the export sends stays on the board for at
// least a frame period.
class BoardWatch {
public:
    explicit BoardWatch(const mediatest::Frame& held)
        : thread_([this, &held] {
              while (!stop_ && !showedAnother_) {
                  const BYTE* shown = KdvGetPlaybackFrameAddr(KdvGetPlaybackFrame());
                  if (shown && !mediatest::SameVideoBlocks(mediatest::Frame(shown, shown + held.size()), held))
                      showedAnother_ = true;
                  std::this_thread::sleep_for(5ms);
              }
          })
    {
    }
    ~BoardWatch() { End(); }
    bool End()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return showedAnother_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> showedAnother_{false};
    std::thread thread_;
};

class ExportsTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        // The clips are written by the engine on its own, before it is bound to the board.
        mediatest::ResetEngine();
        const std::vector<mediatest::Frame> tape =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 3, {"--scenes", "3"}), 120000);
        ASSERT_EQ(tape.size(), 90u);
        std::filesystem::create_directory(Folders().Path("media"));
        for (int c = 0; c < 3; ++c) {
            clips_[c] = Folders().Path("media/clip" + std::to_string(c) + ".avi");
            ASSERT_NE(mediatest::WriteClipFile(clips_[c], {tape.begin() + 30 * c, tape.begin() + 30 * c + 30}), 0u);
        }
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 3;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options));
        // The port reaches the view, which the editor's start makes.
        ASSERT_NO_FATAL_FAILURE(OpenEditor(&port_));
        port_.view = view_;
        // An unsaved project's exports are named after the current folder.
        std::filesystem::create_directory(Folders().Path("work"));
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(Folders().Path("work"));
        setenv("KOVA_SHELL_OPEN", "0", 1);

        CMltAvi& engine = view_->Timeline()->Sequence();
        for (const std::string& clip : clips_)
            ASSERT_TRUE(engine.LoadMainEntry(clip, 2, 26, FALSE)) << clip;
        frameCount_ = engine.GetFrameCount();
        ASSERT_EQ(frameCount_, 75);
        view_->Timeline()->Refresh();
    }

    void TearDown() override
    {
        unsetenv("KOVA_SHELL_OPEN");
        EndDialogScript();
        if (!previousFolder_.empty())
            std::filesystem::current_path(previousFolder_);
        EditorAppTest::TearDown();
    }

    // A file as ffprobe and our reader count its frames.
    static void ExpectFrames(const std::string& path, long frames, bool ourReader)
    {
        const probe::File file = probe::Probe(path);
        ASSERT_TRUE(file.ok) << path;
        ASSERT_NE(file.First("video"), nullptr) << path;
        EXPECT_EQ(file.First("video")->packets, frames) << path;
        if (!ourReader)
            return;
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE)) << path;
        EXPECT_EQ(clip.GetFrameCount(), frames) << path;
        std::vector<BYTE> frame(120000);
        for (LONG n = 0; n < frames; n += frames - 1)
            EXPECT_TRUE(clip.ReadRawFrame(n, frame.data())) << path << " frame " << n;
    }

    std::vector<std::string> BinPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& item : view_->Bin()->Items())
            paths.push_back(item->path);
        return paths;
    }

    ExportPort port_;
    std::filesystem::path previousFolder_;
    std::string clips_[3];
    LONG frameCount_ = 0;
};

TEST_F(ExportsTest, EachFileMenuExportWritesTheTimelineWhileTheBoardShowsIt)
{
    struct Case {
        int command;
        const char* file;
        const char* codec;
    };
    // The board holds frame 40 (the second clip's picture) before each
    // export and again after it.
    CMltAvi& engine = view_->Timeline()->Sequence();
    view_->Timeline()->OnPositionScroll(4, 40, false);
    mediatest::Frame held(120000);
    ASSERT_TRUE(engine.ReadTimelineFrame(40, held.data()));
    const auto boardHolds = [&] {
        const BYTE* shown = KdvGetPlaybackFrameAddr(KdvGetPlaybackFrame());
        return shown && mediatest::SameVideoBlocks(mediatest::Frame(shown, shown + held.size()), held);
    };
    ASSERT_TRUE(PumpUntil(boardHolds, 5s));
    const auto confirm = ConfirmSettingsDialogs();
    for (const Case& c :
         {Case{ID_FILE_CREATE_MPEG, "Untitled.mpg", "mpeg2video"}, Case{ID_FILE_CREATE_ASF, "Untitled.asf", "wmv1"},
          Case{ID_FILE_CREATE_QUICKTIME, "Untitled.mov", "rawvideo"}}) {
        BoardWatch board(held);
        ASSERT_TRUE(frame_->RunCommand(c.command)) << c.command;
        // The converter's frames went out to the board while it ran (with
        // the display off the board holds its one frame): the first of them
        // always goes, however fast the converter ends.
        EXPECT_TRUE(board.End()) << c.command;
        const std::string path = Folders().Path(std::string("work/") + c.file);
        ExpectFrames(path, frameCount_, false);
        EXPECT_EQ(probe::Probe(path).First("video")->codec, c.codec);
        EXPECT_EQ(probe::Probe(path).First("video")->frames, frameCount_) << path;
        // The flags and the device notifications are the editor's again.
        EXPECT_EQ(memory_.Load(KOVA_CAPTURE_BUSY_FLAG), 0u);
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
        EXPECT_EQ(engine.GetCurrentFrame(), 40);
        EXPECT_TRUE(PumpUntil(boardHolds, 5s)) << c.command;
    }
    EXPECT_TRUE(TakeDialogLog().empty());
}

// The tape's pictures are fields of colour with bars of the neighbouring
// hues: each export's frame decodes (by ffmpeg) to the colours the
// timeline's frame decodes to, whatever the container keeps its chroma as.
TEST_F(ExportsTest, EachExportKeepsTheTimelinesColours)
{
    CMltAvi& engine = view_->Timeline()->Sequence();
    const std::vector<std::pair<LONG, std::vector<std::uint8_t>>> sources = [&] {
        std::vector<std::pair<LONG, std::vector<std::uint8_t>>> decoded;
        for (const LONG n : {LONG{10}, LONG{40}, LONG{65}}) {
            mediatest::Frame frame(120000);
            EXPECT_TRUE(engine.ReadTimelineFrame(n, frame.data()));
            const std::string dv = Folders().Path("source" + std::to_string(n) + ".dv");
            kova::test::WriteFileBytes(dv, std::string(frame.begin(), frame.end()));
            decoded.emplace_back(n, probe::DecodeFrame(dv, 0, 720, 480));
        }
        return decoded;
    }();
    const auto confirm = ConfirmSettingsDialogs();
    for (const auto& [command, file] :
         {std::pair{ID_FILE_CREATE_MPEG, "Untitled.mpg"}, std::pair{ID_FILE_CREATE_ASF, "Untitled.asf"},
          std::pair{ID_FILE_CREATE_QUICKTIME, "Untitled.mov"}}) {
        ASSERT_TRUE(frame_->RunCommand(command)) << command;
        const std::string path = Folders().Path(std::string("work/") + file);
        for (const auto& [n, source] : sources) {
            ASSERT_FALSE(source.empty());
            const probe::BlockDifference d = probe::BlockMeanDifference(probe::DecodeFrame(path, n, 720, 480), source, 720, 480);
            // The smaller pictures of MPEG and ASF blur the bars' edges a little.
            EXPECT_LT(d.luma, 24) << file << " frame " << n;
            EXPECT_LT(d.chroma, 24) << file << " frame " << n;
        }
    }
    EXPECT_TRUE(TakeDialogLog().empty());
}

// The project's settings reach the converters and come back: a 32 kHz
// playback mode is the same mode after the export, and a 16:9 project's
// MPEG file is 16:9.
TEST_F(ExportsTest, TheProjectsAudioModeAndWideFrameCarryThroughExports)
{
    const auto confirm = ConfirmSettingsDialogs();
    for (const auto& [command, mode] :
         {std::pair{ID_SETTINGS_AUDIO_32KHZ_12BIT, 32012}, std::pair{ID_SETTINGS_AUDIO_32KHZ_16BIT, 32016}}) {
        ASSERT_TRUE(frame_->RunCommand(command));
        ASSERT_EQ(GetOutputAudioMode(), mode);
        ASSERT_TRUE(frame_->RunCommand(ID_FILE_CREATE_QUICKTIME));
        const probe::File file = probe::Probe(Folders().Path("work/Untitled.mov"));
        ASSERT_NE(file.First("audio"), nullptr);
        EXPECT_EQ(file.First("audio")->sampleRate, 32000);
        EXPECT_EQ(GetOutputAudioMode(), mode);
        std::filesystem::remove(Folders().Path("work/Untitled.mov"));
    }
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_WIDE));
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_CREATE_MPEG));
    std::string aspect;
    ASSERT_EQ(mediatest::Run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=display_aspect_ratio", "-of", "csv=p=0",
                                         Folders().Path("work/Untitled.mpg")},
                             &aspect),
              0);
    EXPECT_EQ(aspect.substr(0, aspect.find_first_of(",\r\n")), "16:9");
}

TEST_F(ExportsTest, EachSaveAsCommandWritesItsRangeAndTheBinTakesIt)
{
    ASSERT_TRUE(view_->Bin()->AddClip(clips_[1], 5, 24, true));
    struct Case {
        int command;
        const char* name;
        long frames;
        bool reference;
    };
    for (const Case& c :
         {Case{ID_TIMELINE_CREATE_AVI, "timeline.avi", 75, false},
          Case{ID_TIMELINE_CREATE_REF_AVI, "timeline_ref.avi", 75, true}, Case{ID_BIN_CREATE_AVI, "bin.avi", 20, false},
          Case{ID_BIN_CREATE_REF_AVI, "bin_ref.avi", 20, true}, Case{ID_CLIP_CREATE_AVI, "clip.avi", 25, false},
          Case{ID_CLIP_CREATE_REF_AVI, "clip_ref.avi", 25, true}}) {
        // The bin's first item and the timeline's second clip are the ones the menus chose.
        view_->Bin()->SelectAt(CellOrigin(view_->Bin()->Metrics(), view_->Bin()->Layout(), 0) + QPoint(40, 30));
        view_->Timeline()->SelectEntry(0, 1);
        const std::string path = Folders().Path(std::string("media/") + c.name);
        ScriptDialogs({DialogAnswer{IDOK, {path}}});
        ASSERT_TRUE(frame_->RunCommand(c.command)) << c.command;
        const auto log = TakeDialogLog();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].kind, DialogKind::FileDialog);
        EXPECT_EQ(
            log[0].caption,
            SaveClipTitle(c.command == ID_TIMELINE_CREATE_AVI || c.command == ID_TIMELINE_CREATE_REF_AVI, c.reference));
        ExpectFrames(path, c.frames, true);
        const std::vector<std::string> bin = BinPaths();
        EXPECT_NE(std::find(bin.begin(), bin.end(), path), bin.end()) << c.name;
        // The start lock is free again, and the notifications the frame's.
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    }
    // The folders chosen are the next saves' starting folders, and the
    // project remembers the timeline's last name, which its next save proposes.
    for (const char* key : {"OpenDir3", "OpenDir5"}) {
        char folder[1024] = {};
        GetPrivateProfileString("Config", key, "", folder, sizeof folder, "KoEdit.ini");
        EXPECT_EQ(std::string(folder), Folders().Path("media")) << key;
    }
    EXPECT_EQ(view_->Project().Document().TimelineFileName(), Folders().Path("media/timeline_ref.avi"));

    // The reference copy of the timeline still opens where its folder went.
    std::filesystem::rename(Folders().Path("media"), Folders().Path("moved"));
    ExpectFrames(Folders().Path("moved/timeline_ref.avi"), 75, true);
}

TEST_F(ExportsTest, ASaveRefusedForSpaceSaysSoAndWritesNothing)
{
    view_->Exports().SetFreeSpace([](const std::string&) { return ULONGLONG{1} << 20; });
    const std::string path = Folders().Path("media/full.avi");
    // The name, the notice, then the dialog again, cancelled.
    ScriptDialogs({DialogAnswer{IDOK, {path}}, DialogAnswer{IDOK, {}}, DialogAnswer{IDCANCEL, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_CREATE_AVI));
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].text, kNoDiskSpace);
    EXPECT_EQ(log[2].kind, DialogKind::FileDialog);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(view_->Bin()->Items().empty());
    EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));

    // An empty timeline is neither saved nor exported.
    view_->Timeline()->ClearTimeline();
    for (const int command : {ID_TIMELINE_CREATE_AVI, ID_TIMELINE_CREATE_REF_AVI, ID_FILE_CREATE_MPEG,
                              ID_FILE_CREATE_ASF, ID_FILE_CREATE_QUICKTIME})
        EXPECT_FALSE(frame_->RunCommand(command)) << command;
    EXPECT_TRUE(TakeDialogLog().empty());
}

// Cancelled while it copies: the bin takes nothing, and the device
// notifications, the start lock and the overlay setting are as before.
TEST_F(ExportsTest, ASaveCancelledWhileItCopiesAddsNothing)
{
    CMltAvi& engine = view_->Timeline()->Sequence();
    for (int n = 0; n < 12; ++n)
        ASSERT_TRUE(engine.LoadMainEntry(clips_[n % 3], 0, 29, FALSE));
    const int releaseSetting = view_->ReleaseSetting();
    ScriptDialogs({DialogAnswer{IDOK, {Folders().Path("media/long.avi")}}});
    bool shown = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
        if (shown || !dialog || dialog->windowTitle() != "Save clip")
            return;
        shown = true;
        cancel.stop();
        EXPECT_TRUE(kova::test::SaveScreenshot(dialog, KOEDIT_TEST_OUTPUT, "saveclip.png"));
        if (auto* button = dynamic_cast<QAbstractButton*>(dialog->Item(IDCANCEL)))
            button->click();
    });
    cancel.start(20);
    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_CREATE_AVI));
    cancel.stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(view_->Bin()->Items().empty());
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));
    EXPECT_EQ(view_->ReleaseSetting(), releaseSetting);
}

// An ASF or QuickTime export cancelled midway from its progress window (the
// QuickTime one asks first): the editor tells no failure, leaves neither the
// movie nor its working file, and takes the next export.
TEST_F(ExportsTest, AnExportCancelledMidwayLeavesNoFileAndTellsNoFailure)
{
    CMltAvi& engine = view_->Timeline()->Sequence();
    for (int n = 0; n < 12; ++n)
        ASSERT_TRUE(engine.LoadMainEntry(clips_[n % 3], 0, 29, FALSE));
    view_->Timeline()->Refresh();
    struct Case {
        int command;
        const char* file;
        const char* progressTitle;
        int percent; // shown before Cancel is pressed (QuickTime's bar moves once a second, from none)
        std::vector<std::string> asked; // the message boxes, in order
    } const cases[] = {
        {ID_FILE_CREATE_ASF, "Untitled.asf", "ExpWma", 5, {}},
        {ID_FILE_CREATE_QUICKTIME, "Untitled.mov", "QuickTime Conversion Progress", -1, {"Do you want to cancel it?"}},
    };
    const auto confirm = ConfirmSettingsDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptDialogs(std::vector<DialogAnswer>{{IDYES, {}}});
        // Cancel once the progress window has moved on from its start.
        bool pressed = false;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* progress = dynamic_cast<QDialog*>(w);
                if (pressed || !progress || !progress->isVisible() || progress->windowTitle() != c.progressTitle)
                    continue;
                auto* bar = progress->findChild<QProgressBar*>();
                if (!bar || bar->value() < c.percent)
                    continue;
                pressed = true;
                QTimer::singleShot(0, progress, [progress] { progress->reject(); });
            }
        });
        cancel.start(5);
        ASSERT_TRUE(frame_->RunCommand(c.command));
        cancel.stop();
        EXPECT_TRUE(pressed) << "the export ended before it could be cancelled";
        std::vector<std::string> asked;
        for (const DialogRecord& d : TakeDialogLog())
            if (d.kind == DialogKind::MessageBox)
                asked.push_back(d.text);
        EXPECT_EQ(asked, c.asked);
        const std::string path = Folders().Path(std::string("work/") + c.file);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
        EXPECT_EQ(memory_.Load(KOVA_CAPTURE_BUSY_FLAG), 0u);
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
        EndDialogScript();
    }
    // The editor takes the next export, which writes its file.
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_CREATE_QUICKTIME));
    EXPECT_TRUE(probe::Probe(Folders().Path("work/Untitled.mov")).ok);
    EXPECT_TRUE(TakeDialogLog().empty());
}

} // namespace
