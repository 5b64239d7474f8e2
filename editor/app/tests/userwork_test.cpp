// The running editor as a user works with it: every tool button in reach at
// the window's default size, a project saved under a new name in the recent
// list, the preview without input, and where the editor keeps its temporary
// files and what it leaves behind: colour clips and rendered effects go into
// a folder of the run's own inside the temporary drive chosen in Edit
// Setting (the user's cache folder when none is chosen), and an unsaved
// project's files go when the editor ends.
#include "avitest.h"
#include "editorapptest.h"
#include "koedit/colorclip.h"
#include "koedit/commandids.h"
#include "koedit/runtempfolders.h"
#include "koedit/timelinewindow.h"
#include "media/mltavi.h"
#include "mediatest.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/recentfiles.h"
#include "platform/ui/strings.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/progress.h"
#include "previewpane.h"
#include "viewtransitions.h"
#include "projectcommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

using namespace koedit;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void Save(QWidget* widget, const QString& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, KOEDIT_TEST_OUTPUT, name)) << name.toStdString();
}

// Every "Kova*" file under a folder, with its path.
std::vector<std::string> KovaFilesUnder(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().filename().string().rfind("Kova", 0) == 0)
            found.push_back(it->path().string());
    return found;
}

class SessionFilesTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        mediatest::ResetEngine();
        const auto tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 3), 120000);
        ASSERT_GE(tape.size(), 60u);
        for (int c = 0; c < 2; ++c) {
            clips_.push_back(Folders().Path("clip" + std::to_string(c) + ".avi"));
            ASSERT_NE(mediatest::WriteClipFile(clips_.back(), {tape.begin() + c * 30, tape.begin() + (c + 1) * 30}),
                      0u);
        }
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 3;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options));
    }

    // Two clips, a fade in on the first and a transition between them: two
    // files the engine makes (the colour clip and the rendered transition).
    void EditWithEffects()
    {
        TimelineWindow* timeline = view_->Timeline();
        ASSERT_TRUE(timeline->AddClipToMainTrack(0, clips_[0], -1, -1));
        ASSERT_TRUE(timeline->AddClipToMainTrack(1, clips_[1], -1, -1));
        CMltAvi& engine = timeline->Sequence();
        engine.GoToFrame(5);
        ASSERT_TRUE(frame_->RunCommand(ID_FADE_IN_HALF_SEC)); // fade in, half a second
        engine.GoToFrame(engine.GetFrameCount() - 10);
        ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_HALF_SEC)); // a half-second transition
        ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS));  // render all effects
        ASSERT_TRUE(engine.GetTransitionView(engine.GetTransitionCount() - 1)->rendered);
    }

    // Save As, its file dialog answered with path.
    void SaveAs(const std::string& path)
    {
        ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {path}}});
        const bool ran = frame_->RunCommand(ui::ID_FILE_SAVE_AS);
        EndDialogScript();
        TakeDialogLog();
        ASSERT_TRUE(ran);
        ASSERT_TRUE(fs::exists(path));
    }

    // The editor with the first clip on Main AV, saved under each of paths
    // in turn with the recent list following.
    void SaveOneClipAs(ui::RecentFileList& recent, const std::vector<std::string>& paths)
    {
        OpenEditor(nullptr);
        frame_->SetRecentFiles(&recent);
        ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(0, clips_[0], -1, -1));
        for (const std::string& path : paths)
            ASSERT_NO_FATAL_FAILURE(SaveAs(path));
    }

    // The File menu as it is about to show.
    QMenu* FileMenu() const
    {
        for (QAction* a : frame_->menuBar()->actions())
            if (a->text() == "&File") {
                emit a->menu()->aboutToShow();
                return a->menu();
            }
        return nullptr;
    }

    std::vector<std::string> clips_;
};

TEST_F(SessionFilesTest, EveryToolButtonIsInReachAtTheDefaultSize)
{
    OpenEditor(nullptr);
    ASSERT_EQ(frame_->size(), QSize(1007, 736));
    for (const int width : {1007, 1600}) {
        frame_->resize(width, 736);
        ASSERT_TRUE(kova::test::PumpUntil([&] { return frame_->width() == width; }, 5s));
        QApplication::processEvents();
        for (QToolBar* bar : frame_->findChildren<QToolBar*>()) {
            const QToolButton* more = bar->findChild<QToolButton*>("qt_toolbarext_button");
            EXPECT_FALSE(more && more->isVisible()) << bar->windowTitle().toStdString() << " overflows at " << width;
            for (QAction* action : bar->actions()) {
                if (action->isSeparator() || action->data().toInt() == 0)
                    continue;
                const QWidget* button = bar->widgetForAction(action);
                EXPECT_TRUE(button && button->isVisible() && bar->rect().contains(button->geometry()))
                    << action->toolTip().toStdString() << " out of reach at " << width;
                EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString() << " has no picture";
                EXPECT_FALSE(action->toolTip().isEmpty());
            }
        }
    }
    Save(frame_.get(), "koedit_toolbars.png");
}

TEST_F(SessionFilesTest, SaveAsPutsTheProjectOnTheRecentList)
{
    ui::RecentFileList recent("KoEdit.ini", 4);
    const std::string first = Folders().Path("first.dvc"), second = Folders().Path("second.dvc");
    ASSERT_NO_FATAL_FAILURE(SaveOneClipAs(recent, {first, second}));
    EXPECT_EQ(recent.Entries(), (std::vector<std::string>{second, first}));
    // The File menu shows them, and each opens from there.
    QMenu* file = FileMenu();
    ASSERT_NE(file, nullptr);
    QAction* entry = ui::FindMenuAction(file, ui::RecentFileList::kFirstCommand + 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "&2 first.dvc");
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(view_->Project().Document().PathName(), first);
}

// A project opened from the recent list or dropped on the window while the
// timeline holds unsaved edits: the editor asks first, Cancel keeps the edits
// (and the list's entry), No opens the project; a listed file that is gone
// says so, leaves the list and keeps the edits.
TEST_F(SessionFilesTest, AProjectOpenedOverUnsavedEditsAsksFirst)
{
    ui::RecentFileList recent("KoEdit.ini", 4);
    const std::string saved = Folders().Path("saved.dvc"), gone = Folders().Path("gone.dvc");
    ASSERT_NO_FATAL_FAILURE(SaveOneClipAs(recent, {gone, saved}));
    fs::remove(gone);
    const auto fromList = [&](const std::string& path) {
        QMenu* file = FileMenu();
        ASSERT_NE(file, nullptr);
        const auto entries = recent.Entries();
        const auto at = std::find(entries.begin(), entries.end(), path) - entries.begin();
        QAction* entry = ui::FindMenuAction(file, ui::RecentFileList::kFirstCommand + static_cast<int>(at));
        ASSERT_NE(entry, nullptr) << path;
        entry->trigger();
    };
    const auto dropped = [&](const std::string& path) {
        std::unique_ptr<QMimeData> mime(ui::MimeForPaths({path}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_.get(), &drop);
    };
    struct Case {
        const char* how;
        std::function<void(const std::string&)> open;
        std::string path;
        int answer;          // to "Save changes to ...?"
        std::string said;    // what follows the question; empty: nothing
        bool opened;         // the saved project (one clip) replaced the edits
        bool listed;         // the path is still on the recent list
    } cases[] = {
        {"list, Cancel", fromList, saved, IDCANCEL, "", false, true},
        {"drop, Cancel", dropped, saved, IDCANCEL, "", false, true},
        {"list, gone", fromList, gone, IDNO, "ファイルがみつかりません。", false, false},
        {"list, No", fromList, saved, IDNO, "", true, true},
        {"drop, No", dropped, saved, IDNO, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Unsaved edits: a second clip after the saved one.
        ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(1, clips_[1], -1, -1));
        ASSERT_TRUE(view_->Project().Document().IsModified());
        ScriptDialogs(std::vector<DialogAnswer>{{c.answer, {}}, {IDOK, {}}});
        c.open(c.path);
        EndDialogScript();
        const auto asked = TakeDialogLog();
        ASSERT_GE(asked.size(), 1u);
        EXPECT_NE(asked[0].text.find("Save changes to"), std::string::npos) << asked[0].text;
        ASSERT_EQ(asked.size(), c.said.empty() ? 1u : 2u);
        if (!c.said.empty()) {
            EXPECT_EQ(asked[1].text, c.said);
        }
        EXPECT_EQ(view_->Timeline()->Sequence().GetRowEntryCount(0), c.opened ? 1u : 2u);
        EXPECT_EQ(view_->Project().Document().IsModified(), !c.opened);
        const auto entries = recent.Entries();
        EXPECT_EQ(std::find(entries.begin(), entries.end(), c.path) != entries.end(), c.listed);
        if (!c.opened)
            (void)view_->Timeline()->Sequence().RemoveMainEntry(1);
    }
}

// A project whose second clip was moved away, opened from the File menu: the
// editor asks for another file; No leaves the clip out with the notice of
// missing media (not the system's error) and the transition with it, a file
// chosen instead takes the clip's place.
TEST_F(SessionFilesTest, AProjectWhoseClipWasMovedOpensWithWhatIsLeftOrWithTheFileChosen)
{
    OpenEditor(nullptr);
    TimelineWindow* timeline = view_->Timeline();
    CMltAvi& engine = timeline->Sequence();
    ASSERT_TRUE(timeline->AddClipToMainTrack(0, clips_[0], -1, -1));
    ASSERT_TRUE(timeline->AddClipToMainTrack(1, clips_[1], -1, -1));
    engine.GoToFrame(engine.GetFrameCount() - 10);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_HALF_SEC));
    const std::string project = Folders().Path("moved.dvc"), moved = Folders().Path("moved.avi");
    ASSERT_NO_FATAL_FAILURE(SaveAs(project));
    fs::rename(clips_[1], moved);
    const std::string question = MissingMediaQuestion(clips_[1], ui::JapaneseTexts());
    const std::string notice = "プロジェクトで指定されたメディアファイルの一部が見つかりません。\n"
                               "これらのファイルを無視して読み込みを続けます。";
    struct Case {
        std::vector<DialogAnswer> answers; // after the open's file dialog
        std::vector<std::string> asked;    // the texts of the message boxes
        std::vector<std::string> main;     // the Main AV entries' files
        LONG transitions;
    } cases[] = {
        {{{IDNO, {}}, {IDOK, {}}}, {question, notice}, {clips_[0]}, 0},
        {{{IDYES, {}}, {IDOK, {moved}}}, {question}, {clips_[0], moved}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main.size());
        ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}});
        ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_NEW));
        EndDialogScript();
        std::vector<DialogAnswer> answers{{IDOK, {project}}};
        answers.insert(answers.end(), c.answers.begin(), c.answers.end());
        ScriptDialogs(answers);
        ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_OPEN));
        EndDialogScript();
        std::vector<std::string> asked;
        for (const DialogRecord& d : TakeDialogLog())
            if (d.kind == DialogKind::MessageBox)
                asked.push_back(d.text);
        EXPECT_EQ(asked, c.asked);
        std::vector<std::string> main;
        for (LONG i = 0; i < static_cast<LONG>(engine.GetRowEntryCount(0)); ++i)
            main.push_back(engine.GetRowEntry(0, i)->path);
        EXPECT_EQ(main, c.main);
        EXPECT_EQ(engine.GetTransitionCount(), c.transitions);
        EXPECT_EQ(view_->Project().Document().PathName(), project);
    }
}

// A project from elsewhere whose colour clip names, as the frames made for
// it, a file too long for this system: the editor makes the frames again and
// opens the whole project, saying nothing.
TEST_F(SessionFilesTest, AProjectNamingMadeFramesTooLongForTheSystemMakesThemAgain)
{
    OpenEditor(nullptr);
    TimelineWindow* timeline = view_->Timeline();
    CMltAvi& engine = timeline->Sequence();
    const std::string red = FormatColorClipName({1, {0x0000FF}, 0});
    ASSERT_TRUE(timeline->AppendMainClipByKind(clips_[0], 0, 19, nullptr));
    ASSERT_TRUE(timeline->AppendMainClipByKind(red, 0, 14, nullptr));
    const std::string project = Folders().Path("colour.dvc");
    ASSERT_NO_FATAL_FAILURE(SaveAs(project));

    // The colour entry's name, its in and out, then the made frames' file.
    std::string bytes = kova::test::ReadFileBytes(project);
    const std::size_t name = bytes.find(static_cast<char>(red.size()) + red);
    ASSERT_NE(name, std::string::npos);
    const std::size_t made = name + 1 + red.size() + 8;
    const std::size_t madeLength = static_cast<unsigned char>(bytes[made]);
    ASSERT_LT(madeLength, 255u);
    const std::string tooLong = Folders().Path(std::string(300, 'm').append(".dvf"));
    std::string longString = "\xFF";
    longString += static_cast<char>(tooLong.size() & 0xFF);
    longString += static_cast<char>(tooLong.size() >> 8);
    bytes.replace(made, 1 + madeLength, longString + tooLong);
    kova::test::WriteFileBytes(project, bytes);

    ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_NEW));
    EndDialogScript();
    TakeDialogLog();
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {project}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_OPEN));
    EndDialogScript();
    const auto said = TakeDialogLog();
    ASSERT_EQ(said.size(), 1u) << said.back().text; // the open's file dialog
    ASSERT_EQ(engine.GetRowEntryCount(0), 2u);
    EXPECT_EQ(engine.GetRowEntry(0, 1)->path, red);
    EXPECT_EQ(engine.GetFrameCount(), 35);
    EXPECT_EQ(view_->Project().Document().PathName(), project);
}

TEST_F(SessionFilesTest, WithoutInputThePreviewShowsNoSignalNotTheOverlaysKey)
{
    OpenEditor(nullptr);
    PreviewPane* preview = view_->Preview();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return preview->NoSignal(); }, 10s));
    preview->repaint();
    const QImage shown = preview->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(0, 0, 128));
    Save(preview, "koedit_preview_nosignal.png");
}

TEST_F(SessionFilesTest, RenderAllEffectsShowsItsProgressAndSaysWhenItEnds)
{
    OpenEditor(nullptr);
    TimelineWindow* timeline = view_->Timeline();
    ASSERT_TRUE(timeline->AddClipToMainTrack(0, clips_[0], -1, -1));
    ASSERT_TRUE(timeline->AddClipToMainTrack(1, clips_[1], -1, -1));
    CMltAvi& engine = timeline->Sequence();
    engine.GoToFrame(5);
    ASSERT_TRUE(frame_->RunCommand(ID_FADE_IN_HALF_SEC)); // a fade in: 15 frames
    engine.GoToFrame(engine.GetFrameCount() - 10);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_HALF_SEC)); // a transition: 15 frames
    ASSERT_EQ(PendingEffectFrames(engine), 30);
    // What the progress window shows while the render runs.
    std::vector<int> percents;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = frame_->findChild<ui::ProgressWindow*>();
        if (progress && progress->isVisible() && (percents.empty() || percents.back() != progress->Percent())) {
            if (percents.empty())
                Save(progress, "koedit_render_progress.png");
            percents.push_back(progress->Percent());
        }
    });
    watch.start(0);
    ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS));
    watch.stop();
    ASSERT_GE(percents.size(), 3u) << "the bar moved while the render ran";
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.back(), 90);
    EXPECT_EQ(frame_->findChild<ui::ProgressWindow*>(), nullptr);
    EXPECT_EQ(PendingEffectFrames(engine), 0);
    EXPECT_EQ(frame_->PaneText(0), "Effects rendered: 30 frames.");
}

TEST_F(SessionFilesTest, TheMpegFileGoesWhereTheUserChoseAndTheEndIsSaid)
{
    OpenEditor(nullptr);
    ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(0, clips_[0], -1, -1));
    ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(1, clips_[1], -1, -1));
    const std::string chosen = Folders().Path("elsewhere.mpg");
    // The browse button's file dialog answers with another file; then the
    // encoder's dialog is confirmed.
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {chosen}}});
    bool browsed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != "MPEG Encoder")
            return;
        answer.stop();
        auto* browse = dynamic_cast<QAbstractButton*>(dialog->Item(104));
        ASSERT_NE(browse, nullptr);
        browse->click();
        browsed = dialog->ItemText(103).toStdString() == chosen;
        Save(dialog, "koedit_mpeg_dialog.png");
        if (auto* ok = dynamic_cast<QAbstractButton*>(dialog->Item(IDOK)))
            ok->click();
    });
    answer.start(20);
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_CREATE_MPEG));
    answer.stop();
    EndDialogScript();
    EXPECT_TRUE(browsed) << "the chosen file shows in the dialog";
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(Folders().Path("Untitled.mpg")));
    EXPECT_EQ(frame_->PaneText(0).toStdString(), "MPEG file written: " + chosen);
}

TEST_F(SessionFilesTest, RenderFilesGoIntoTheRunsOwnFolderOfTheChosenDrive)
{
    const std::string drive = Folders().Path("drive-e");
    fs::create_directories(drive);
    setenv("KOVA_DRIVE_E", drive.c_str(), 1);
    struct Case {
        const char* tempPath; // EditInit TempPath0; null: none chosen
        std::string folder;   // where the run's folder lies
    } cases[] = {
        {nullptr, Folders().CacheDir() + "/Kova_Tmp/"},
        {"E:\\Kova_Tmp\\", drive + "/Kova_Tmp/"},
    };
    for (const Case& c : cases) {
        WritePrivateProfileString("EditInit", "TempPath0", c.tempPath, "KoEdit.ini");
        OpenEditor(nullptr);
        ASSERT_NO_FATAL_FAILURE(EditWithEffects());
        const std::vector<std::string> made = KovaFilesUnder(Folders().Base());
        ASSERT_GE(made.size(), 2u) << c.folder;
        const std::string runFolder = fs::path(made[0]).parent_path().string() + "/";
        EXPECT_EQ(fs::path(runFolder).parent_path().parent_path().string() + "/", c.folder);
        EXPECT_EQ(fs::path(runFolder).parent_path().filename().string().rfind("KoEdit-", 0), 0u) << runFolder;
        for (const std::string& file : made)
            EXPECT_EQ(file.rfind(runFolder, 0), 0u) << file << " lies outside " << runFolder;
        EXPECT_TRUE(KovaFilesUnder(Folders().TempDir()).empty()) << "nothing in the shared temporary folder";
        ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}});
        frame_->close();
        frame_.reset();
        EndDialogScript();
    }
    unsetenv("KOVA_DRIVE_E");
}

TEST_F(SessionFilesTest, AnUnsavedProjectsTemporaryFilesGoWhenTheEditorEnds)
{
    OpenEditor(nullptr);
    ASSERT_NO_FATAL_FAILURE(EditWithEffects());
    const std::vector<std::string> made = KovaFilesUnder(Folders().Base());
    ASSERT_GE(made.size(), 2u);
    const fs::path runFolder = fs::path(made[0]).parent_path();
    // Exit, and No to the save question.
    ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}});
    frame_->close();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return !frame_->isVisible(); }, 5s));
    frame_.reset();
    const auto asked = TakeDialogLog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("Save changes"), std::string::npos) << asked[0].text;
    EndDialogScript();
    EXPECT_EQ(KovaFilesUnder(Folders().Base()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(runFolder)) << "the run's folder goes once empty";
}

TEST(RunTempFolders, EachRunHasItsOwnFolderAndLeavesOnlyKeptFiles)
{
    kova::test::PrivateFolders folders;
    const std::string cache = folders.CacheDir() + "/Kova_Tmp/";
    RunTempFolders first(RunTempFolders::UniqueName()), second(RunTempFolders::UniqueName());
    ASSERT_EQ(first.Apply({}).size(), 1u);
    ASSERT_EQ(second.Apply({"Q:\\Kova_Tmp\\"}).size(), 1u) << "a drive that does not exist is left out";
    const std::string a = first.Folders()[0], b = second.Folders()[0];
    EXPECT_NE(a, b);
    for (const std::string& folder : {a, b}) {
        EXPECT_EQ(folder.rfind(cache, 0), 0u) << folder;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
    std::ofstream(a + "Kova01.tmp") << "colour";
    std::ofstream(a + "Kova02.dvf") << "kept by a saved project";
    std::ofstream(b + "Kova01.tmp") << "the other run's";
    first.Release();
    EXPECT_FALSE(fs::exists(a + "Kova01.tmp"));
    EXPECT_TRUE(fs::exists(a + "Kova02.dvf")) << "a kept file stays, and its folder with it";
    EXPECT_TRUE(fs::exists(b + "Kova01.tmp")) << "another run's files are not this run's to clean";
    second.Release();
    EXPECT_FALSE(fs::exists(b)) << "an emptied folder goes";
}

} // namespace
