// KoVideo's play lists against a private board service on Qt's offscreen
// platform: the .pls file read and written by the view's commands, the list
// editing commands, the play list recorded to tape with sync rec, and the
// bridge's msp.dvc played in player mode ("/345").
#include "kovideotest.h"

#include "editorproject.h"
#include "kova/picturecheck.h"
#include "kovadd.h"
#include "kovasp/playlist.h"
#include "kovideo/commandids.h"
#include "kovideo/sequenceload.h"
#include "media/dvaudio.h"
#include "media/packedit.h"
#include "platform/dialogscript.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "suite/playlistfile.h"
#include "videodoc.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace kovideo;
using kova::test::PumpUntil;
using kovideo::test::kOutput;
using kovideo::test::KoVideoTest;
using mediatest::Frame;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFrameSize = 120000;

class PlayListTest : public KoVideoTest {
protected:
    // Three clips of 30 frames, each frame with its number burnt in.
    void MakeClips()
    {
        // The AVI header the clips are written with, for the board's standard.
        BuildAviHeader();
        source = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 4), kFrameSize);
        ASSERT_GE(source.size(), 90u);
        for (std::size_t n = 0; n < 90; ++n)
            DrawTextIntoDvFrame(2, 2, std::to_string(n), source[n].data());
        for (int c = 0; c < 3; ++c) {
            clips[c] = Folders().Path("clip" + std::to_string(c) + ".avi");
            ASSERT_NE(mediatest::WriteClipFile(clips[c], {source.begin() + 30 * c, source.begin() + 30 * (c + 1)}), 0u);
        }
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        PlayListWindow* list = view_->PlayList();
        for (int i = 0; i < list->GetCount(); ++i) {
            const CClipObject* cell = list->GetClipAt(i);
            out.push_back(std::filesystem::path(cell->Path()).stem().string() + " " + std::to_string(cell->in) + "-" +
                          std::to_string(cell->out));
        }
        return out;
    }

    std::string Bytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    void TearDown() override
    {
        EndDialogScript();
        KoVideoTest::TearDown();
    }

    std::vector<Frame> source;
    std::string clips[3];
};

TEST_F(PlayListTest, PlayListFilesReadWriteAndTheirFaults)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    WriteConfigInt("PlaySampleRate", 48000);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    std::vector<DialogRecord> boxes;
    ScriptDialogs([&](const DialogRecord& r) {
        boxes.push_back(r);
        return DialogAnswer{IDOK, {}};
    });

    // A list with a missing clip, an out before its in, and rate code 0.
    const std::string list = Folders().Path("in.pls");
    ASSERT_EQ(WritePlayListFile(list, {{clips[1], 5, 20}, {Folders().Path("gone.avi"), 0, 3}, {clips[0], 9, 4}}, 0),
              PlayListWrite::Written);
    view_->ResetPlayList(list);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip1 5-20", "clip0 9-9"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルがみつかりません。\n\n" + Folders().Path("gone.avi"));
    EXPECT_EQ(view_->PlaySampleRate(), 48000) << "rate code 0 leaves the rate";
    // The first clip is loaded with its range, as the current entry.
    EXPECT_EQ(app_->Document()->PathName(), clips[1]);
    EXPECT_EQ(view_->InPoint(), 5);
    EXPECT_EQ(view_->OutPoint(), 20);
    EXPECT_EQ(view_->PlayList()->GetCurrentClip(), view_->PlayList()->GetClipAt(0));
    EXPECT_FALSE(view_->PlayListModified());
    EXPECT_EQ(view_->PlayListPath(), list);

    // Another rate code changes the profile; a second list only appends.
    ASSERT_EQ(WritePlayListFile(Folders().Path("more.pls"), {{clips[2], 1, 2}}, 44100), PlayListWrite::Written);
    EXPECT_TRUE(view_->ReadPlayList(Folders().Path("more.pls")));
    EXPECT_EQ(view_->PlaySampleRate(), 44100);
    EXPECT_EQ(ConfigInt("PlaySampleRate", 0), 44100);
    EXPECT_EQ(app_->Document()->PathName(), clips[1]);
    EXPECT_EQ(Entries().size(), 3u);

    // A file cut inside its last record: the records before it, and a word.
    std::string bytes = Bytes(Folders().Path("more.pls"));
    const std::string cut = Folders().Path("cut.pls");
    ASSERT_TRUE(WritePlayListFile(cut, {{clips[0], 1, 2}, {clips[2], 3, 4}}, 48000) == PlayListWrite::Written);
    bytes = Bytes(cut);
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 5);
    boxes.clear();
    view_->ResetPlayList(cut);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 1-2"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(cut), std::string::npos);

    // Saved: the view's list in the file's layout, 12 + 1 + path + 8 bytes.
    view_->OnInsertEntry(true);
    EXPECT_TRUE(view_->PlayListModified());
    view_->OnSavePlayList();
    EXPECT_FALSE(view_->PlayListModified());
    const std::optional<PlayListContents> saved = ReadPlayListFile(cut);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->records.size(), 2u);
    EXPECT_EQ(Bytes(cut).size(), 12 + 2 * (1 + clips[0].size() + 8));

    // A list that cannot be written says so and keeps its changes.
    boxes.clear();
    view_->OnInsertEntry(true);
    ScriptDialogs([&](const DialogRecord& r) {
        boxes.push_back(r);
        return DialogAnswer{IDOK, {Folders().Path("missing/new.pls")}};
    });
    view_->OnSavePlayListAs();
    EXPECT_TRUE(view_->PlayListModified());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "プレイリストを保存できません。\n\n" + Folders().Path("missing/new.pls"));

    // A list opened read-only asks for a new name on Save.
    std::filesystem::permissions(list, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    boxes.clear();
    const std::string renamed = Folders().Path("renamed.pls");
    ScriptDialogs([&](const DialogRecord& r) {
        boxes.push_back(r);
        if (r.kind == DialogKind::FileDialog)
            return DialogAnswer{IDOK, {boxes.size() == 1 ? list : renamed}};
        return DialogAnswer{IDNO, {}};
    });
    view_->OnOpenPlayList();
    EXPECT_EQ(view_->PlayListPath(), list);
    view_->OnInsertEntry(true);
    view_->OnSavePlayList();
    ASSERT_EQ(boxes.back().kind, DialogKind::FileDialog) << "Save asked for a new name";
    EXPECT_EQ(view_->PlayListPath(), renamed);
    EXPECT_TRUE(std::filesystem::exists(renamed));
    ASSERT_TRUE(PumpUntil([&] { return !view_->PlayList()->LoadNextThumbnail(); }));
    view_->PlayList()->viewport()->repaint();
    Save(frame_, "kovideo-playlist.png");
}

TEST_F(PlayListTest, SeparateCutCopyPasteAndDeleteFile)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    ScriptDialogs([](const DialogRecord&) { return DialogAnswer{IDYES, {}}; });
    ASSERT_TRUE(app_->Document()->OnOpenDocument(clips[0]));
    // Separating at frame 0 or outside the range does nothing.
    view_->Engine().GoToFrame(12);
    view_->OnSetIn();
    view_->Engine().GoToFrame(25);
    view_->OnSetOut();
    view_->Engine().GoToFrame(0);
    view_->OnSeparate();
    view_->Engine().GoToFrame(27);
    view_->OnSeparate();
    EXPECT_TRUE(Entries().empty());
    // In 12, out 25 at 18: two entries 12-17 and 18-25, the second current,
    // and the view's in point 18.
    view_->Engine().GoToFrame(18);
    view_->OnSeparate();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 12-17", "clip0 18-25"}));
    EXPECT_EQ(view_->PlayList()->GetCurrentClip(), view_->PlayList()->GetClipAt(1));
    EXPECT_EQ(view_->InPoint(), 18);
    EXPECT_TRUE(view_->PlayListModified());

    // Pasting with an empty clipboard does nothing; cut and paste move an
    // entry; copy leaves it.
    view_->OnPasteEntry();
    EXPECT_EQ(Entries().size(), 2u);
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
    view_->OnCopyEntry(true);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 18-25"}));
    view_->PlayList()->Select(nullptr);
    view_->OnPasteEntry();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 18-25", "clip0 12-17"}));
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
    view_->OnCopyEntry(false);
    view_->OnPasteEntry();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 18-25", "clip0 18-25", "clip0 12-17"}));

    // The loaded clip dragged out of the view: the link header names it with
    // in and out while the drag flag is up; nobody takes it, so the flag
    // drops half a second later.
    koedit::LinkHeaderClip offered;
    DWORD flagDuringDrag = 0;
    QList<QUrl> urls;
    view_->ClipDrag().SetDragLoop([&](QMimeData* mime) {
        offered = memory_.HeaderClip();
        flagDuringDrag = memory_.Load(koedit::KOVA_DRAG_FLAG);
        urls = mime->urls();
    });
    QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(flagDuringDrag, 1u);
    EXPECT_EQ(offered.file, clips[0]);
    EXPECT_EQ(std::make_pair(offered.in, offered.out), std::make_pair(LONG{18}, LONG{25}));
    EXPECT_EQ(offered.sender, frame_->Hwnd());
    EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(clips[0]))});
    EXPECT_TRUE(view_->ClipDrag().Active());
    EXPECT_EQ(memory_.Load(koedit::KOVA_DRAG_FLAG), 1u);
    ASSERT_TRUE(PumpUntil([&] { return memory_.Load(koedit::KOVA_DRAG_FLAG) == 0; }, 3s));
    EXPECT_FALSE(view_->ClipDrag().Active());
    // Dropped on its own window, the drag ends and nothing is loaded.
    view_->ClipDrag().SetDragLoop([&](QMimeData*) {
        memory_.SetHeaderClip({clips[1], 1, 2, frame_->Hwnd()});
        view_->TakeDroppedClip();
    });
    QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::qWait(600);
    EXPECT_FALSE(view_->ClipDrag().Active());
    EXPECT_EQ(memory_.Load(koedit::KOVA_DRAG_FLAG), 0u);
    EXPECT_EQ(app_->Document()->PathName(), clips[0]);
    EXPECT_EQ(view_->InPoint(), 18);
    // The editor's clip dropped on KoVideo loads with its range.
    memory_.SetHeaderClip({clips[1], 3, 9, 0});
    memory_.Store(koedit::KOVA_DRAG_FLAG, 1);
    view_->TakeDroppedClip();
    EXPECT_EQ(memory_.Load(koedit::KOVA_DRAG_FLAG), 0u);
    EXPECT_EQ(app_->Document()->PathName(), clips[1]);
    EXPECT_EQ(std::make_pair(view_->InPoint(), view_->OutPoint()), std::make_pair(LONG{3}, LONG{9}));
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), 3);

    // Deleting the file removes all three of its entries and the clipboard.
    ASSERT_NE(view_->PlayList()->AddClip(clips[1]), nullptr);
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(1));
    view_->OnDeleteFile();
    EXPECT_FALSE(std::filesystem::exists(clips[0]));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip1 0-0"}));
    EXPECT_TRUE(view_->Clipboard().path.empty());
}

TEST_F(PlayListTest, AddedFilesAskToStopWhileEscIsHeld)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    std::vector<std::string> chosen{clips[2], Folders().Path("gone.avi"), clips[1], clips[0]};
    std::vector<DialogRecord> questions;
    ScriptDialogs([&](const DialogRecord& r) {
        if (r.kind != DialogKind::MessageBox)
            return DialogAnswer{IDOK, chosen};
        questions.push_back(r);
        return DialogAnswer{questions.size() < 3 ? IDNO : IDYES, {}};
    });
    // Esc held: asked after every file, a file that does not open too; the
    // third answer Yes ends the adding before the last file.
    SetAsyncKeyState(VK_ESCAPE, true);
    ASSERT_TRUE(frame_->RunCommand(ID_PLAYLIST_ADD_FILES));
    SetAsyncKeyState(VK_ESCAPE, false);
    ASSERT_EQ(questions.size(), 3u);
    for (const DialogRecord& q : questions) {
        EXPECT_EQ(q.text, "Stop adding clips?");
        EXPECT_EQ(q.flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip2 0-29", "clip1 0-29"}));
    // The first entry added is loaded and current.
    EXPECT_EQ(app_->Document()->PathName(), clips[2]);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 30);
    EXPECT_EQ(view_->PlayList()->GetCurrentClip(), view_->PlayList()->GetClipAt(0));
    EXPECT_TRUE(view_->PlayListModified());

    // Without Esc nothing is asked; files that do not open add nothing and
    // leave the document.
    questions.clear();
    chosen = {clips[0]};
    ASSERT_TRUE(frame_->RunCommand(ID_PLAYLIST_ADD_FILES));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(app_->Document()->PathName(), clips[0]);
    chosen = {Folders().Path("gone.avi")};
    ASSERT_TRUE(frame_->RunCommand(ID_PLAYLIST_ADD_FILES));
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(app_->Document()->PathName(), clips[0]);
}

TEST_F(PlayListTest, AddedFilesAfterACaptureStoppedWithEscAskNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(10));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    app_->Document()->SetPathName(Folders().Path("capture.avi"));

    // The capture's closing box shown, and answered with Esc: the box goes
    // on the key's press, and its release goes to a window that is gone.
    EndDialogScript();
    bool answered = false;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !answered) {
                answered = true;
                Save(box, "kovideo_capture_total.png");
                QTest::keyPress(box, Qt::Key_Escape);
            }
    });
    boxWatch.start(20);
    QTest::keyClick(view_, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(view_->CaptureRunning());
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetDisplayFrame() > 10; }, 30s));
    // Esc stops the capture; let go at once, before the box comes.
    QCoreApplication::postEvent(view_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    QTest::keyPress(view_, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return answered && !view_->CaptureRunning(); }, 30s));
    boxWatch.stop();

    // Ctrl+P and one file: added, and nothing asked.
    std::vector<DialogRecord> asked;
    ScriptDialogs([&](const DialogRecord& r) {
        asked.push_back(r);
        return DialogAnswer{r.kind == DialogKind::FileDialog ? IDOK : IDYES, {clips[0]}};
    });
    QTest::keyClick(view_, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u) << asked.back().text;
    EXPECT_EQ(asked[0].kind, DialogKind::FileDialog);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip0 0-29"}));
}

TEST_F(PlayListTest, DeletingAReferenceAviDeletesOnlyTheDataFilesItNames)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    // A reference AVI over three data files of 10 frames (.000 to .002), and
    // a file of the same pattern that it does not name.
    const std::string ref = Folders().Path("ref.avi");
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
    ASSERT_NE(mediatest::WriteClipFile(ref, {source.begin(), source.begin() + 30}, 10), 0u);
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
    const std::vector<std::string> data = ReferencedFiles(ref);
    ASSERT_EQ(data.size(), 3u);
    const std::string stranger = data[0].substr(0, data[0].size() - 3) + "003";
    std::ofstream(stranger) << "not the clip's";
    std::vector<DialogRecord> boxes;
    ScriptDialogs([&](const DialogRecord& r) {
        boxes.push_back(r);
        return DialogAnswer{IDYES, {}};
    });
    ASSERT_NE(view_->PlayList()->AddClip(ref), nullptr);
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
    view_->OnDeleteFile();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The file will be deleted completely. Continue?");
    EXPECT_EQ(boxes[1].text, "Original files will be deleted completely. Continue?");
    EXPECT_FALSE(std::filesystem::exists(ref));
    for (const std::string& file : data)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(stranger));
    EXPECT_EQ(view_->PlayList()->GetCount(), 0);
}

TEST_F(PlayListTest, TheListRecordedToTapeWithSyncRec)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(12));
    ASSERT_TRUE(KdvSetAdjustment(270, 10));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    const struct {
        int clip;
        LONG in, out;
    } ranges[] = {{2, 3, 12}, {0, 20, 29}, {1, 0, 7}};
    std::vector<std::vector<BYTE>> expected;
    for (const auto& r : ranges) {
        CClipObject* cell = view_->PlayList()->AddClip(clips[r.clip]);
        ASSERT_NE(cell, nullptr);
        cell->in = r.in;
        cell->out = r.out;
        for (LONG n = r.in; n <= r.out; ++n)
            expected.push_back(mediatest::NtscVideoPayload(source[static_cast<std::size_t>(30 * r.clip + n)]));
    }
    // The list played as one, then stopped and recorded from its start.
    view_->OnListPlay();
    ASSERT_TRUE(view_->ListMode());
    ASSERT_NE(view_->Sequence(), nullptr);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 28);
    view_->OnStop();
    view_->OnSyncRec();
    ASSERT_TRUE(PumpUntil([&] { return KdvIsSyncRec() != 0; }, 60s));
    ASSERT_TRUE(PumpUntil([&] { return !view_->Engine().IsBusy(); }, 120s));
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), 27);
    view_->OnStop();
    ASSERT_NO_FATAL_FAILURE(Deck(130));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 60s));
    app_.reset();
    VPClose();
    opened_ = false;
    ASSERT_TRUE(service_->Stop());

    const std::vector<Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
    std::size_t start = 0;
    while (start + 1 < tape.size() && (mediatest::NtscVideoPayload(tape[start]) != expected[0] ||
                                       mediatest::NtscVideoPayload(tape[start + 1]) != expected[1]))
        ++start;
    ASSERT_LE(start + expected.size(), tape.size()) << "the deck did not record the list from its first frame";
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_TRUE(mediatest::NtscVideoPayload(tape[start + f]) == expected[f]) << "frame " << f;
        std::int16_t samples[2 * kMaxFrameSamples];
        LONG rate = 0;
        EXPECT_GE(GetFrameAudio(tape[start + f].data(), samples, &rate) / 4, 1600) << "frame " << f;
        EXPECT_EQ(rate, 48000) << f;
    }
}

TEST_F(PlayListTest, ShiftSteppingThroughTheListPausesTheTimerNotification)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    for (int c = 0; c < 3; ++c)
        ASSERT_NE(view_->PlayList()->AddClip(clips[c]), nullptr);
    view_->PlayList()->SetClipOut(view_->PlayList()->GetClipAt(2), 29);
    view_->OnListPlay();
    view_->OnStop();
    ASSERT_NE(view_->Sequence(), nullptr);
    view_->Engine().GoToFrame(0);

    // The board's periodic notification, watched from a window of the test.
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> ticks;
    const HWND probe = RegisterWindow("TickProbe", "TickProbe", [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == 0x7FFF)
            ticks.push_back(Clock::now());
        return LRESULT(0);
    });
    SetCallbackWindowHandle(probe);
    ASSERT_TRUE(PumpUntil([&] { return ticks.size() >= 3; }, 5s)) << "the notification runs before the stepping";

    // Shift held for 700 ms while the list steps on.
    SetAsyncKeyState(VK_SHIFT, true);
    const Clock::time_point start = Clock::now();
    Clock::time_point released;
    std::thread hand([&] {
        std::this_thread::sleep_for(700ms);
        released = Clock::now();
        SetAsyncKeyState(VK_SHIFT, false);
    });
    ASSERT_TRUE(frame_->RunCommand(ID_PLAY_NEXT_FRAME));
    hand.join();
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), view_->Engine().GetFrameCount() - 1) << "stepped in runs, to the end";
    // Ticks queued before the first step may still arrive in its first
    // messages; none is made while Shift is held.
    const auto during = std::count_if(ticks.begin(), ticks.end(),
                                      [&](Clock::time_point t) { return t > start + 150ms && t < released; });
    EXPECT_EQ(during, 0);
    // Resumed once the stepping ends.
    const std::size_t before = ticks.size();
    EXPECT_TRUE(PumpUntil([&] { return ticks.size() >= before + 3; }, 2s));
    SetCallbackWindowHandle(frame_->Hwnd());
    DestroyWindow(probe);
}


namespace {

// The picture the overlay shows on the display; null when none shows.
QImage OverlayPicture()
{
    KovaddShown shown;
    if (!KovaddReadShown(shown))
        return {};
    return QImage(reinterpret_cast<const uchar*>(shown.pixels.data()), shown.width, shown.height,
                  QImage::Format_ARGB32)
        .copy();
}

} // namespace

TEST_F(PlayListTest, APlayListStartedFromEachOfItsControlsPlaysToTheEndWithThePreviewFollowing)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    for (int c = 0; c < 3; ++c) {
        CClipObject* cell = view_->PlayList()->AddClip(clips[c]);
        ASSERT_NE(cell, nullptr);
        view_->PlayList()->SetClipOut(cell, 29);
    }
    const std::string last = Folders().Path("last.dv");
    kova::test::WriteFileBytes(last, std::string(source[89].begin(), source[89].end()));

    // The Play menu's item from a clip; the transport's top and play buttons
    // in the list that played; the list's own button after the first entry
    // was trimmed back to a clip.
    const struct {
        const char* name;
        std::function<void()> start;
    } controls[] = {
        {"menu", [&] { EXPECT_TRUE(PickMenuItem(ID_PLAYLIST_PLAY)); }},
        {"transport",
         [&] {
             Click(ID_PLAY_TOP_FRAME);
             Click(ID_PLAY_PAUSE);
         }},
        {"button",
         [&] {
             view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
             ASSERT_TRUE(PumpUntil([&] { return view_->Button(ID_LIST_TRIM)->isEnabled(); }, 5s));
             Click(ID_LIST_TRIM);
             EXPECT_TRUE(PumpUntil([&] { return !view_->ListMode(); }, 5s));
             Click(ID_PLAYLIST_PLAY);
         }},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        control.start();
        ASSERT_TRUE(PumpUntil([&] { return view_->ListMode() && view_->Engine().GetState() == kStatePlaying; }, 10s));
        EXPECT_EQ(view_->Engine().GetFrameCount(), 90);
        // Every picture the display showed while the list played.
        std::vector<QImage> shown;
        bool saved = false;
        const bool ended = PumpUntil(
            [&] {
                const QImage picture = OverlayPicture();
                if (!picture.isNull() && (shown.empty() || shown.back() != picture))
                    shown.push_back(picture);
                if (!saved && view_->Engine().GetDisplayFrame() >= 45) {
                    Save(frame_, QString("kovideo_listplay_%1.png").arg(control.name));
                    saved = true;
                }
                return view_->Engine().GetState() == 0 && !view_->Engine().IsBusy();
            },
            60s);
        ASSERT_TRUE(ended);
        EXPECT_EQ(view_->Engine().GetCurrentFrame(), 89);
        // The preview followed the frames (a late tick may pass one over)
        // and stays on the list's last frame.
        EXPECT_GE(shown.size(), 20u);
        EXPECT_TRUE(PumpUntil(
            [&] {
                const QImage picture = OverlayPicture();
                return !picture.isNull() && kova::test::PictureError(picture, last, Folders().Path("last.rgb")) < 6.0;
            },
            5s));
    }
}

TEST_F(PlayListTest, TheBridgesListIsRecordedToTapeInPlayerMode)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(12));
    ASSERT_TRUE(KdvSetAdjustment(270, 10));
    SelectDvStandard();
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    const std::string bytes = kovasp::EncodePlayList({{clips[1], 2, 9, 100, 100}, {clips[0], 10, 14, 100, 100}}, {});
    ASSERT_TRUE(kovasp::WritePlayList(GetTempPath() + "/", bytes));
    memory_.Store(kPlayerPositionWord, 3);
    memory_.Store(kPlayerSessionWord, 1);
    CommandLine line;
    line.mode = StartMode::Player;
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo(line));
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetState() == kStatePlaying; }, 30s));
    ASSERT_NE(view_->Sequence(), nullptr);
    EXPECT_TRUE(view_->Engine().GetSyncRec());
    std::string path;
    DWORD in = 0, out = 0;
    ASSERT_TRUE(view_->Sequence()->GetMainEntryInfo(0, &path, &in, &out));
    EXPECT_EQ(path, clips[1]);
    EXPECT_EQ(in, 2u);
    ASSERT_TRUE(view_->Sequence()->GetMainEntryInfo(1, &path, &in, &out));
    EXPECT_EQ(path, clips[0]);
    EXPECT_EQ(memory_.Load(kPlayerWindowWord), frame_->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return KdvIsSyncRec() != 0; }, 60s));
    // The bridge follows the position to the list's last frame.
    ASSERT_TRUE(PumpUntil([&] { return !view_->Engine().IsBusy(); }, 120s));
    EXPECT_TRUE(PumpUntil([&] { return memory_.Load(kPlayerPositionWord) == 12; }, 5s))
        << memory_.Load(kPlayerPositionWord);
    app_.reset();
    EXPECT_EQ(memory_.Load(kPlayerSessionWord), 0u);
    ASSERT_NO_FATAL_FAILURE(Deck(130));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 60s));
    VPClose();
    opened_ = false;
    ASSERT_TRUE(service_->Stop());

    // The tape holds the list from the bridge's position 3 on: frames 5-9
    // of the first clip (source 35-39), then 10-14 of the second.
    std::vector<std::vector<BYTE>> expected;
    for (std::size_t n : {35, 36, 37, 38, 39, 10, 11, 12, 13, 14})
        expected.push_back(mediatest::NtscVideoPayload(source[n]));
    const std::vector<Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
    std::size_t start = 0;
    while (start + 1 < tape.size() && (mediatest::NtscVideoPayload(tape[start]) != expected[0] ||
                                       mediatest::NtscVideoPayload(tape[start + 1]) != expected[1]))
        ++start;
    ASSERT_LE(start + expected.size(), tape.size()) << "the deck did not record the list from the bridge's frame";
    for (std::size_t f = 0; f < expected.size(); ++f)
        EXPECT_TRUE(mediatest::NtscVideoPayload(tape[start + f]) == expected[f]) << "frame " << f;
}

// A damaged project is refused with its name; the editor's projects load
// through its own reader (tested with the reader).
// An editor's project with a dissolve plays in KoVideo as the editor
// renders it: the board shows the editor's blended frame, and the file
// KoVideo rendered goes when another file is opened.
TEST_F(PlayListTest, AnEditorsProjectPlaysItsDissolve)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(MakeClips());
    CMltAvi editor;
    ASSERT_NO_FATAL_FAILURE(test::LoadDissolve(editor, clips[0], clips[1], 10));
    const std::string film = Folders().Path("film.dvc");
    test::SaveProject(editor, film);
    ASSERT_TRUE(editor.RenderPendingEffects());
    Frame blended(kFrameSize);
    ASSERT_TRUE(editor.ReadTimelineFrame(25, blended.data()));
    // The editor's render showed its frames on the board: its output ends.
    editor.StopOutput(TRUE, KdvGetInputChannel());

    ASSERT_TRUE(app_->Document()->OnOpenDocument(film));
    ASSERT_NE(view_->Sequence(), nullptr);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 50);
    const std::string rendered = view_->Sequence()->GetTransitionView(0)->fileName;
    EXPECT_TRUE(std::filesystem::exists(rendered)) << rendered;
    // The board shows the editor's blended picture.
    view_->Engine().GoToFrame(25);
    const std::vector<BYTE> expected = mediatest::NtscVideoPayload(blended);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const BYTE* shown = KdvGetPlaybackFrameAddr(KdvGetPlaybackFrame());
            return shown && mediatest::NtscVideoPayload(Frame(shown, shown + kFrameSize)) == expected;
        },
        5s));
    EXPECT_NE(expected, mediatest::NtscVideoPayload(source[25]));

    ASSERT_TRUE(app_->Document()->OnOpenDocument(clips[2]));
    EXPECT_EQ(view_->Sequence(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(rendered));
    DeleteRenderedTempFiles(editor);
}

TEST_F(PlayListTest, ADamagedEditorProjectIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(3));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    std::vector<DialogRecord> boxes;
    ScriptDialogs([&](const DialogRecord& r) {
        boxes.push_back(r);
        return DialogAnswer{IDOK, {}};
    });
    const std::string project = Folders().Path("film.dvc");
    std::ofstream(project, std::ios::binary) << std::string(3, '\0');
    EXPECT_FALSE(app_->Document()->OnOpenDocument(project));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("film.dvc"), std::string::npos);
    EXPECT_EQ(view_->Sequence(), nullptr);
    // A missing sequence file is named as such.
    boxes.clear();
    EXPECT_FALSE(view_->LoadDocumentFile(Folders().Path("gone.dvc"), true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File not found");
}

} // namespace
