// The view's Search menu and saving a range, on a private board service:
// the index and scene commands over a clip cut from a tape of three
// recordings, Stop cancelling a search, the jump dialog typed into, and the
// play list entry's range saved as a copy and as a reference AVI.
#include "kovideotest.h"

#include "kovadrv/deckstatus.h"
#include "kovideo/commandids.h"
#include "kovideo/filepropertysheet.h"
#include "kovideo/jumpdialog.h"
#include "platform/dialogscript.h"
#include "platform/ui/commandids.h"
#include "platform/window.h"
#include "suite/jumpdialogs.h"
#include "suite/numberedpath.h"
#include "videodoc.h"

#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QWheelEvent>
#include <QTimer>

#include <filesystem>
#include <map>
#include <optional>

using namespace kovideo;
using kova::test::PumpUntil;
using kovideo::test::KoVideoTest;
using namespace std::chrono_literals;

namespace {

class SearchViewTest : public KoVideoTest {
protected:
    // A clip of 90 frames: three recordings an hour apart, each of two
    // pictures (new pictures at 15, 30, 45, 60 and 75).
    std::string MakeClip()
    {
        BuildAviHeader();
        const auto frames = mediatest::ReadFrames(
            mediatest::MakeTape(Folders().Path("source.dv"), false, 3, {"--recordings", "3", "--scenes", "2"}),
            120000);
        tape = frames;
        const std::string path = Folders().Path("Clip0001.avi");
        EXPECT_NE(mediatest::WriteClipFile(path, frames), 0u);
        return path;
    }
    void TearDown() override
    {
        EndDialogScript();
        KoVideoTest::TearDown();
    }
    LONG Current() { return view_->Engine().GetCurrentFrame(); }
    std::vector<mediatest::Frame> tape;
};

TEST_F(SearchViewTest, SearchCommandsMoveTheClipAndStopCancels)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const std::string clip = MakeClip();
    ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
    ASSERT_EQ(view_->Engine().GetFrameCount(), 90);

    struct Step {
        int command;
        LONG target;
    };
    // Command 0: the clip put on the frame first. Previous scene from a
    // scene's first frame stays there (the change lies behind it).
    const Step steps[] = {{ID_SEARCH_NEXT_INDEX, 30}, {ID_SEARCH_NEXT_INDEX, 60}, {ID_SEARCH_NEXT_INDEX, 89},
                          {ID_SEARCH_PREV_INDEX, 60}, {ID_SEARCH_PREV_INDEX, 30}, {ID_SEARCH_NEXT_SCENE, 45},
                          {ID_SEARCH_NEXT_SCENE, 60}, {ID_SEARCH_PREV_SCENE, 60}, {0, 59},
                          {ID_SEARCH_PREV_SCENE, 45}, {ID_SEARCH_PREV_INDEX, 30}, {ID_SEARCH_PREV_INDEX, 0}};
    for (const Step& s : steps) {
        if (s.command == 0) {
            view_->Engine().GoToFrame(s.target);
            continue;
        }
        ASSERT_TRUE(frame_->RunCommand(s.command)) << s.command;
        EXPECT_EQ(Current(), s.target) << "after " << s.command;
        EXPECT_EQ(frame_->PaneText(0), "");
        EXPECT_FALSE(view_->SearchRunning());
    }

    // The searches' keys, with the wait cursor while each runs.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        LONG target;
    } keys[] = {{Qt::Key_End, Qt::AltModifier, 30},
                {Qt::Key_End, Qt::ShiftModifier, 45},
                {Qt::Key_Home, Qt::AltModifier, 30},
                {Qt::Key_Home, Qt::AltModifier, 0}};
    for (const auto& k : keys) {
        std::optional<Qt::CursorShape> during;
        QTimer::singleShot(0, [&] {
            if (const QCursor* cursor = QApplication::overrideCursor())
                during = cursor->shape();
        });
        QTest::keyClick(view_, k.key, k.modifiers);
        EXPECT_TRUE(PumpUntil([&] { return Current() == k.target && !view_->SearchRunning(); }, 10s))
            << k.key << " " << Current();
        EXPECT_EQ(during, Qt::WaitCursor) << k.key;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // Stop waiting in the queue reaches the search at its first frame.
    PostMessage(frame_->Hwnd(), WM_COMMAND, ID_STOP, 0);
    ASSERT_TRUE(frame_->RunCommand(ID_SEARCH_NEXT_INDEX));
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(frame_->PaneText(0), "");
    // The search gave the device notifications back.
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
}

TEST_F(SearchViewTest, JumpDialogTakesATimecodeAndCapsAFrameCount)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_TRUE(app_->Document()->OnOpenDocument(MakeClip()));
    struct Case {
        int edit;
        const char* text;
        LONG target;
    };
    const Case cases[] = {{kJumpDialogIds.timecode, "00:00:02:05", 65},
                          {kJumpDialogIds.frame, "99999999", 89},
                          {kJumpDialogIds.timecode, "1:2", 32}};
    for (const Case& c : cases) {
        bool shown = false, stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<koedit::JumpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->windowTitle() == "Jump";
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            auto* edit = dialog->ItemAs<QLineEdit>(c.edit);
            ASSERT_TRUE(PumpUntil(
                [&] {
                    edit->setFocus();
                    return edit->hasFocus();
                },
                5s));
            edit->selectAll();
            QTest::keyClicks(edit, c.text);
            QTest::keyClick(edit, Qt::Key_Return); // commits, the dialog stays
            stayedOpen = dialog->isVisible();
            QTest::keyClick(dialog->Item(IDOK), Qt::Key_Return);
        });
        ASSERT_TRUE(frame_->RunCommand(ID_SEARCH_JUMP));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_EQ(Current(), c.target) << c.text;
    }
}

TEST_F(SearchViewTest, MenusAndKeysReachTheirCommands)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const std::string clip = MakeClip();
    ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
    std::vector<DialogRecord> asked;
    ScriptDialogs([&](const DialogRecord& r) {
        asked.push_back(r);
        return DialogAnswer{IDCANCEL, {}};
    });

    // The keys of the marks and the transport, each from where the one
    // before left the clip.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        LONG current, in, out;
    } keys[] = {{Qt::Key_Right, Qt::NoModifier, 1, 0, 89},    {Qt::Key_End, Qt::ControlModifier, 89, 0, 89},
                {Qt::Key_Left, Qt::NoModifier, 88, 0, 89},    {Qt::Key_Home, Qt::ControlModifier, 0, 0, 89},
                {Qt::Key_I, Qt::ControlModifier, 0, 0, 89},   {Qt::Key_End, Qt::NoModifier, 89, 0, 89},
                {Qt::Key_Left, Qt::NoModifier, 88, 0, 89},    {Qt::Key_O, Qt::ControlModifier, 88, 0, 88},
                {Qt::Key_Home, Qt::NoModifier, 0, 0, 88},     {Qt::Key_Right, Qt::NoModifier, 1, 0, 88},
                {Qt::Key_I, Qt::ControlModifier, 1, 1, 88},   {Qt::Key_End, Qt::NoModifier, 88, 1, 88},
                {Qt::Key_Home, Qt::NoModifier, 1, 1, 88}};
    for (const auto& k : keys) {
        QTest::keyClick(view_, k.key, k.modifiers);
        EXPECT_TRUE(PumpUntil([&] { return Current() == k.current; }, 5s)) << k.key << " at " << Current();
        EXPECT_EQ(view_->InPoint(), k.in) << k.key;
        EXPECT_EQ(view_->OutPoint(), k.out) << k.key;
    }
    EXPECT_TRUE(asked.empty()) << "no key opened a dialog";

    // Ctrl+F opens a clip, and the File menu says so.
    QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, DialogKind::FileDialog);
    EXPECT_EQ(asked[0].caption, "ﾌｧｲﾙの設定");
    QAction* open = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (!open && top->menu())
            open = ui::FindMenuAction(top->menu(), ui::ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "&Open...");
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+F"));

    // The menus' items: the file property sheet, the jump dialog, the two
    // saves of the selected entry's range, and the Search popup's items.
    asked.clear();
    ASSERT_NE(view_->PlayList()->AddClip(clip), nullptr);
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
    std::string modal;
    const auto closeModal = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            modal = w->windowTitle().toStdString();
            static_cast<QDialog*>(w)->reject();
        });
    };
    closeModal();
    ASSERT_TRUE(PickMenuItem(ID_FILE_PROPERTIES));
    EXPECT_EQ(modal, "Clip0001.avi Properties");
    closeModal();
    ASSERT_TRUE(PickMenuItem(ID_SEARCH_JUMP));
    EXPECT_EQ(modal, "Jump");
    ASSERT_TRUE(PickMenuItem(ID_EDIT_CREATE_AVI));
    ASSERT_TRUE(PickMenuItem(ID_EDIT_CREATE_REF_AVI));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, "クリップをＡＶＩファイルに保存");
    EXPECT_EQ(asked[1].caption, "クリップを参照ＡＶＩとして保存");
    const std::pair<int, LONG> searches[] = {
        {ID_SEARCH_NEXT_INDEX, 30}, {ID_SEARCH_NEXT_SCENE, 45}, {ID_SEARCH_PREV_SCENE, 45}, {ID_SEARCH_PREV_INDEX, 30}};
    view_->Engine().GoToFrame(0);
    for (const auto& search : searches) {
        ASSERT_TRUE(PickMenuItem(search.first)) << search.first;
        EXPECT_TRUE(PumpUntil([&] { return Current() == search.second && !view_->SearchRunning(); }, 10s))
            << search.first;
    }
}

TEST_F(SearchViewTest, SavedRangesFollowTheirSourceEntry)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const std::string clip = MakeClip();
    const std::string other = Folders().Path("Other.avi");
    ASSERT_NE(mediatest::WriteClipFile(other, {tape.begin(), tape.begin() + 10}), 0u);
    view_->AppendClips({clip, other}, false);
    PlayListWindow* list = view_->PlayList();
    ASSERT_EQ(list->GetCount(), 2);
    list->SetClipIn(list->GetClipAt(0), 20);
    list->SetClipOut(list->GetClipAt(0), 49);
    list->Select(list->GetClipAt(0));
    WritePrivateProfileString("Config", "OpenDir3", Folders().Path("").c_str(), KoVideoProfile());

    std::vector<DialogRecord> asked;
    std::vector<DialogAnswer> answers = {
        {IDOK, {clip}},                                      // the source itself: refused
        {IDOK, {}},                                          // the refusal's message
        {IDOK, {Folders().Path("Clip0001_CPY0.avi")}},       // the copy
        {IDOK, {Folders().Path("Clip0001_REF0.avi")}},       // the reference copy
    };
    ScriptDialogs([&](const DialogRecord& r) {
        asked.push_back(r);
        DialogAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CREATE_AVI));
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, DialogKind::FileDialog);
    EXPECT_EQ(asked[0].caption, "クリップをＡＶＩファイルに保存");
    EXPECT_EQ(asked[1].text,
              "Can't save file. The new file name has to be different from the original file name.");
    // The copy follows its source, is current and holds the 30 frames.
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetClipAt(1)->Path(), Folders().Path("Clip0001_CPY0.avi"));
    EXPECT_EQ(list->GetCurrentClip(), list->GetClipAt(1));
    EXPECT_EQ(list->GetClipAt(1)->out, 29);
    EXPECT_EQ(app_->Document()->PathName(), Folders().Path("Clip0001_CPY0.avi"));

    // The last entry's reference copy goes to the end.
    list->SetClipIn(list->GetClipAt(2), 2);
    list->SetClipOut(list->GetClipAt(2), 6);
    list->Select(list->GetClipAt(2));
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CREATE_REF_AVI));
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetClipAt(3)->Path(), Folders().Path("Clip0001_REF0.avi"));
    for (const auto& [path, from, count] : {std::tuple{std::string("Clip0001_CPY0.avi"), 20, 30},
                                            std::tuple{std::string("Clip0001_REF0.avi"), 2, 5}}) {
        CAVIThread saved;
        ASSERT_TRUE(saved.Open(Folders().Path(path), FALSE)) << path;
        ASSERT_EQ(saved.GetFrameCount(), count) << path;
        mediatest::Frame got(120000);
        for (LONG n = 0; n < count; ++n) {
            ASSERT_TRUE(saved.GetFrame(n, got.data()));
            EXPECT_TRUE(mediatest::SameVideoBlocks(got, tape[from + n])) << path << " frame " << n;
        }
    }

    // A folder that can be written but not listed may hold any name: none
    // is proposed, the user is told so before the file dialog, and a
    // cancelled dialog saves nothing.
    if (kova::test::UnlistedFolder::Listable())
        GTEST_SKIP() << "root lists every folder";
    const kova::test::UnlistedFolder unlisted(Folders().Path("unlisted"));
    const std::string taken = unlisted.Path() + "/Clip0001_CPY0.avi";
    kova::test::WriteFileBytes(taken, "x");
    WritePrivateProfileString("Config", "OpenDir3", unlisted.Path().c_str(), KoVideoProfile());
    asked.clear();
    answers = {{IDOK, {}}, {IDCANCEL, {}}};
    list->Select(list->GetClipAt(0));
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CREATE_AVI));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, koedit::kNoFreeFileName);
    EXPECT_EQ(asked[1].kind, DialogKind::FileDialog);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(kova::test::ReadFileBytes(taken), "x");
}

TEST_F(SearchViewTest, FilePropertiesShowTheClipAndItsRecording)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_TRUE(app_->Document()->OnOpenDocument(MakeClip()));
    view_->Engine().GoToFrame(45);
    std::map<int, std::string> file, rec;
    std::string stepped;
    int pages = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<FilePropertySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        pages = sheet->PageCount();
        title = sheet->windowTitle();
        for (int id : {FilePropertySheet::IDC_FILE_NAME, FilePropertySheet::IDC_AUDIO, FilePropertySheet::IDC_PLAY_TIME,
                       FilePropertySheet::IDC_IN, FilePropertySheet::IDC_OUT, FilePropertySheet::IDC_DURATION,
                       FilePropertySheet::IDC_POSITION})
            file[id] = sheet->PageOf(FilePropertySheet::FileInfo)->Text(id);
        for (int id : {FilePropertySheet::IDC_REC_DATE, FilePropertySheet::IDC_REC_TIME, FilePropertySheet::IDC_REC_IN,
                       FilePropertySheet::IDC_REC_OUT, FilePropertySheet::IDC_REC_POSITION})
            rec[id] = sheet->PageOf(FilePropertySheet::RecInfo)->Text(id);
        kova::test::SaveScreenshot(sheet, kovideo::test::kOutput, "kovideo_properties.png");
        sheet->SetActivePage(1);
        kova::test::SaveScreenshot(sheet, kovideo::test::kOutput, "kovideo_properties_rec.png");
        // A step of the position slider while the sheet is open follows on its page.
        view_->Slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        stepped = sheet->PageOf(FilePropertySheet::RecInfo)->Text(FilePropertySheet::IDC_REC_POSITION);
        sheet->PressCancel();
    });
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_PROPERTIES));
    EXPECT_EQ(pages, 2) << "File and Rec Information for a single clip";
    EXPECT_EQ(title, "Clip0001.avi Properties");
    EXPECT_EQ(file[FilePropertySheet::IDC_FILE_NAME], "Clip0001.avi");
    EXPECT_EQ(file[FilePropertySheet::IDC_AUDIO], "48kHz, 16bit");
    EXPECT_EQ(file[FilePropertySheet::IDC_PLAY_TIME], "00:00:03;00   [ 00000090 frame ]");
    EXPECT_EQ(file[FilePropertySheet::IDC_IN], "00:00:00;00   [ 00000000 frame ]");
    EXPECT_EQ(file[FilePropertySheet::IDC_OUT], "00:00:02;29   [ 00000089 frame ]");
    EXPECT_EQ(file[FilePropertySheet::IDC_DURATION], "00:00:03;00   [ 00000090 frame ]");
    EXPECT_EQ(file[FilePropertySheet::IDC_POSITION], "00:00:01;15   [ 00000045 frame ]");
    // Frame 45 lies in the second recording, begun an hour after the first ended.
    EXPECT_EQ(rec[FilePropertySheet::IDC_REC_DATE], "2024/01/01  月曜日");
    EXPECT_EQ(rec[FilePropertySheet::IDC_REC_TIME], "11:00:01");
    EXPECT_EQ(rec[FilePropertySheet::IDC_REC_POSITION], "00:00:01;15");
    EXPECT_EQ(rec[FilePropertySheet::IDC_REC_IN], "00:00:00;00");
    EXPECT_EQ(rec[FilePropertySheet::IDC_REC_OUT], "00:00:02;29");
    EXPECT_EQ(stepped, "00:00:01;16");

    // The slider's other actions, from frame 46.
    const struct {
        QAbstractSlider::SliderAction action;
        LONG frame;
    } moves[] = {{QAbstractSlider::SliderSingleStepSub, 45}, {QAbstractSlider::SliderToMinimum, 0},
                 {QAbstractSlider::SliderPageStepAdd, 89},   {QAbstractSlider::SliderSingleStepSub, 88},
                 {QAbstractSlider::SliderPageStepSub, 0},    {QAbstractSlider::SliderToMaximum, 89}};
    for (const auto& m : moves) {
        view_->Slider()->triggerAction(m.action);
        EXPECT_TRUE(PumpUntil([&] { return view_->Engine().GetCurrentFrame() == m.frame; }, 5s))
            << m.action << " " << view_->Engine().GetCurrentFrame();
    }
}

// The deck's tape position as the device answers it; fresh waits for an
// answer to a new request rather than taking the last one.
LONG DeckPosition(bool fresh = false)
{
    short h = 0, m = 0, s = 0, f = 0;
    if (fresh)
        KdvGetTimecodePtr(&h, &m, &s, &f);
    else
        KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    return ((h * 60 + m) * 60 + s) * 30 + f;
}

// The deck has reported the mode itself, not the mode foreseen from a command.
bool DeckSettledIn(int mode)
{
    const kovadrv::DeckStatus deck = kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress()));
    return deck.mode == mode && deck.Answered();
}

TEST_F(SearchViewTest, FunctionKeysAndTheWheelDriveTheDeck)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(20));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const auto wheel = [&](int notches, std::chrono::milliseconds apart) {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view_, &event);
            if (i + 1 < notches)
                QTest::qWait(static_cast<int>(apart.count()));
        }
    };
    const auto mode = [] { return static_cast<int>(KdvDeckStatus()); };
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_PLAY)); // F2
    ASSERT_TRUE(PumpUntil([&] { return mode() == 7; }, 20s));
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_PAUSE)); // F3
    ASSERT_TRUE(PumpUntil([&] { return DeckSettledIn(10); }, 20s));
    // One slow notch steps one frame and the jog ends at the timer's tick.
    const LONG before = DeckPosition(true);
    wheel(1, 0ms);
    EXPECT_TRUE(PumpUntil([&] { return DeckPosition() == before + 1; }, 5s)) << DeckPosition() - before;
    EXPECT_TRUE(PumpUntil([&] { return !view_->Jog().TimerRunning(); }, 2s));
    EXPECT_EQ(mode(), 10);
    // Fast notches play the deck; it pauses again once the wheel rests.
    wheel(4, 20ms);
    EXPECT_TRUE(PumpUntil([&] { return mode() == 7; }, 5s)) << mode();
    EXPECT_TRUE(PumpUntil([&] { return mode() == 10; }, 5s)) << mode();
    // The middle button makes the wheel shuttle: from play, forward is x2.
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_SHUTTLE_OR_JOG));
    EXPECT_TRUE(view_->ShuttleWheel());
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_PLAY));
    ASSERT_TRUE(PumpUntil([&] { return mode() == 7; }, 20s));
    wheel(1, 0ms);
    EXPECT_TRUE(PumpUntil([&] { return mode() == 13; }, 5s)) << mode();
    // Leaving shuttle pauses the deck; F1 stops it.
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_SHUTTLE_OR_JOG));
    EXPECT_FALSE(view_->ShuttleWheel());
    EXPECT_TRUE(PumpUntil([&] { return mode() == 10; }, 5s)) << mode();
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_STOP));
    EXPECT_TRUE(PumpUntil([&] { return mode() == 2; }, 20s)) << mode();
}

} // namespace
