// KoAudio against a private board service on Qt's offscreen platform, its
// windows built in this process: it records the tape's audio into numbered
// WAVE files (while the deck plays, from the paused tape, sound-activated),
// plays a WAVE to the board while the deck records it, and serves the
// editor's job through the link block. Screenshots of the main window while
// it records and while it plays land in the test output folder.
#include "audioapp.h"
#include "audiodoc.h"
#include "audioview.h"
#include "avitest.h"
#include "koaudio/commandids.h"
#include "kovideo/commandids.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/audioplayer.h"
#include "media/corelink.h"
#include "media/dvaudio.h"
#include "media/dvglobals.h"
#include "media/timecode.h"
#include "mediatest.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "suite/commonmem.h"
#include "suite/deckcommands.h"
#include "suite/filepropsheet.h"
#include "suite/siblinglink.h"

#include "kova/boardholder.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace koaudio;
using namespace std::chrono_literals;
using kova::test::WaitUntil;

namespace {

const QString kOutput = KOAUDIO_TEST_OUTPUT;

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s)
{
    return WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            mediatest::DispatchMessages();
            return condition();
        },
        timeout);
}

void Save(QWidget* widget, const QString& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, kOutput, name)) << name.toStdString();
}

using mediatest::AudioBytes;
using mediatest::IsBlackPicture;
using mediatest::TapeStart;

class KoAudioTest : public kova::test::KovaTest {
protected:
    // The board service with a tape of 14 s; silentEdges: only frames 150 to
    // 299 carry sound.
    void StartBoard(bool silentEdges = false, int clockRate = 1)
    {
        if (silentEdges) {
            const std::string tapePath = Folders().Path("board-tape-ntsc.dv");
            mediatest::MakeTape(tapePath, false, 14);
            ASSERT_EQ(mediatest::SilenceTapeOutside(tapePath, 150, 300), "");
        }
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 14;
        options.clockRate = clockRate;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
        opened_ = true;
        memory_ = koedit::CommonMem(KdvGetCommonMem());
        ASSERT_TRUE(memory_.Valid());
        ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        InstallEngineReporter(&engineMessages_);
    }

    void TearDown() override
    {
        frame_.reset();
        doc_.reset();
        InstallEngineReporter(nullptr);
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    void Config(const char* key, const std::string& value)
    {
        WritePrivateProfileString("Config", key, value.c_str(), kProfile);
    }

    void OpenKoAudio(bool editorJob = false, LONG jobFrame = -1)
    {
        if (!service_) {
            ASSERT_NO_FATAL_FAILURE(StartBoard());
        }
        doc_ = std::make_unique<CAudioRecDoc>();
        frame_ = CreateMainWindow(memory_, *doc_, editorJob, jobFrame, nullptr);
        view_ = frame_->View();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        ASSERT_TRUE(PumpUntil([&] { return view_->DeviceActive(); }));
    }

    void Deck(DWORD code, DWORD mode)
    {
        ASSERT_TRUE(WaitUntil([code] { return KdvDeckControl(code) != FALSE; }, 30s));
        ASSERT_TRUE(PumpUntil([mode] { return KdvDeckStatus() == mode; }, 60s)) << code;
    }

    // A recording by command, ended by the frame limit.
    void Record(int command, LONG frames, const char* screenshot = nullptr)
    {
        view_->Settings().limitOn = 1;
        view_->Engine().SetFrameLimit(static_cast<DWORD>(frames));
        ASSERT_TRUE(frame_->RunCommand(command));
        ASSERT_TRUE(view_->Recording());
        if (screenshot) {
            ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetDisplayFrame() > 20; }));
            Save(frame_.get(), screenshot);
            EXPECT_EQ(view_->FileDragData(), nullptr); // no drag out of a running capture
            // The panels follow the deck and the input while it records.
            EXPECT_EQ(view_->Panels().deckState, "PLAY BACK");
            EXPECT_EQ(view_->Panels().inputLine.rfind("input:  DV  48 kHz  16 Bit", 0), 0u)
                << view_->Panels().inputLine;
            EXPECT_NE(view_->Panels().formatLine.find("48 kHz 16 Bit"), std::string::npos);
        }
        ASSERT_TRUE(PumpUntil([&] { return !view_->Recording(); }, 120s));
    }

    // A recording into a file the system cannot make: the system's reason
    // said, nothing running.
    void ExpectRecordingSaysThePathIsMissing()
    {
        ASSERT_NO_FATAL_FAILURE(Record(ID_CAPTURE_START, 30));
        std::vector<std::string> said;
        for (const DialogRecord& r : TakeDialogs())
            said.push_back(r.text);
        EXPECT_EQ(said, std::vector<std::string>{"The system cannot find the path specified."});
        EXPECT_FALSE(view_->Engine().IsBusy());
    }

    // KoAudio open on a clip it has just recorded from the playing tape, the
    // deck stopped.
    void OpenRecordedClip(const std::string& path)
    {
        ASSERT_NO_FATAL_FAILURE(OpenKoAudio());
        doc_->OnOpenDocument(path);
        ASSERT_NO_FATAL_FAILURE(Deck(135, 7));
        ASSERT_NO_FATAL_FAILURE(Record(ID_CAPTURE_START, 40));
        ASSERT_NO_FATAL_FAILURE(Deck(130, 2));
        ASSERT_TRUE(doc_->OnOpenDocument(path));
    }

    // A clip recorded from the playing tape, the program closed, and a window
    // standing in for the editor's, the common record's target, that keeps
    // the commands it is sent.
    void RecordClipForTheEditor(const std::string& path, std::vector<WPARAM>& received, HWND& editor)
    {
        OpenKoAudio();
        Deck(135, 7);
        doc_->OnOpenDocument(path);
        Record(ID_CAPTURE_START, 120);
        Deck(130, 2);
        frame_.reset();
        doc_.reset();
        editor = RegisterWindow("KoEditStandIn", "", [&received](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND)
                received.push_back(wParam);
            return 0;
        });
        memory_.SetTargetWindow(editor);
    }

    MessageBoxReporter engineMessages_;
    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    koedit::CommonMem memory_{nullptr};
    std::unique_ptr<CAudioRecDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    CAudioRecView* view_ = nullptr;
};

// Record from the playing tape into the next free numbered name, then play
// that file to the board while the deck records: the tape then holds black
// frames carrying the file's samples.
TEST_F(KoAudioTest, RecordsTheTapeIntoNumberedFilesAndPlaysThemBackToTape)
{
    Config("CreateNewFileName", "1");
    Config("NewFileName", "Clip0000.wav");
    Config("OpenDir", Folders().Base());
    // Without the frame counter the played frames carry the plain black picture.
    Config("DrawSMPTE", "0");
    std::ofstream(Folders().Path("Clip0001.wav")) << "taken";
    OpenKoAudio();
    EXPECT_EQ(view_->FileDragData(), nullptr); // no file yet
    Deck(135, 7);
    Record(ID_CAPTURE_START, 100, "koaudio-recording.png");
    const std::string path = Folders().Path("Clip0002.wav");
    EXPECT_EQ(doc_->PathName(), path);
    // Dragged out of the view, the recording goes as a file drop.
    const std::unique_ptr<QMimeData> drag = view_->FileDragData();
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->hasFormat("text/uri-list"));
    EXPECT_EQ(drag->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
    Deck(130, 2);

    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("codec_name=pcm_s16le"), std::string::npos) << streams[0];
    EXPECT_NE(streams[0].find("sample_rate=48000"), std::string::npos) << streams[0];
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::size_t start = TapeStart(tape, wave);
    ASSERT_LE(start + 100, tape.size());
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 100));
    // The new file is the trim range, the slider spans it.
    EXPECT_EQ(view_->Engine().GetFrameCount(), 100);
    EXPECT_EQ(view_->InPoint(), 0);
    EXPECT_EQ(view_->OutPoint(), 99);
    EXPECT_EQ(frame_->PositionSlider()->maximum(), 99);

    // Sync Rec: the deck records what the board plays.
    ASSERT_TRUE(frame_->RunCommand(koedit::ID_DECK_SYNC_REC));
    ASSERT_EQ(view_->JobFlag(), 2);
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetDisplayFrame() > 30; }));
    Save(frame_.get(), "koaudio-playing.png");
    ASSERT_TRUE(PumpUntil([&] { return view_->JobFlag() == 0; }, 120s));
    Deck(130, 2);
    view_->Stop();
    frame_.reset();
    VPClose();
    opened_ = false;
    ASSERT_TRUE(service_->Stop());

    // SRDelay's default sends the deck's RECORD five frames before the board
    // releases the file, whose first frame reaches the tape two periods
    // later: the deck, recording once its mechanism has moved (200 ms), may
    // take some of the black, silent frames the board holds in between.
    // After them, the file's sound from its first sample.
    constexpr int kMostHeldFrames = 6;
    std::vector<BYTE> played;
    int held = 0;
    int black = 0;
    for (const mediatest::Frame& f : mediatest::ReadFrames(service_->TapePath(), 120000)) {
        if (!IsBlackPicture(f))
            continue;
        const std::vector<BYTE> a = AudioBytes(f);
        if (played.empty() && std::all_of(a.begin(), a.end(), [](BYTE b) { return b == 0; })) {
            ++held;
            continue;
        }
        played.insert(played.end(), a.begin(), a.end());
        if (++black == 80)
            break;
    }
    ASSERT_EQ(black, 80) << "the deck recorded too few of the board's frames";
    EXPECT_LE(held, kMostHeldFrames) << "the deck recorded too early";
    ASSERT_LE(played.size(), wave.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), wave.begin()))
        << "the tape's sound is not the file's from its start (" << held << " held frames before it)";
}

// Start capture while the deck is paused in playback records from the
// paused tape frame (the engine cues the deck); the samples are the tape's
// from that frame on.
TEST_F(KoAudioTest, RecordsFromThePausedTapeFrame)
{
    Config("ChkOverwrite", "0");
    OpenKoAudio();
    const std::string path = Folders().Path("paused.wav");
    doc_->OnOpenDocument(path); // not there yet: the recording's target
    Deck(135, 7);
    ASSERT_TRUE(PumpUntil(
        [&] { return view_->Deck().HasPosition() && TrackNumberToFrame(view_->Deck().TrackNumber()) > 200; }));
    Deck(138, 10);
    ASSERT_TRUE(PumpUntil([&] { return view_->Deck().Stable(); }));
    const LONG paused = TrackNumberToFrame(view_->Deck().TrackNumber());
    Record(ID_CAPTURE_START, 60);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 60);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);
    const std::size_t start = TapeStart(tape, wave);
    ASSERT_LT(start, tape.size());
    EXPECT_NEAR(static_cast<double>(start), static_cast<double>(paused), 1.0);
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 60));
}

// The folder of the open, not yet recorded file goes away (a drive taken
// out): the recording says the system cannot find the path and nothing runs;
// once the folder is back the same command records the tape into the file.
TEST_F(KoAudioTest, RecordingIntoAFolderThatWentAwaySaysThePathIsMissing)
{
    OpenKoAudio();
    const std::string folder = Folders().Path("drive");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/take.wav";
    doc_->OnOpenDocument(path); // not there yet: the recording's target
    std::filesystem::remove_all(folder);
    Deck(135, 7);
    TakeDialogs();
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingSaysThePathIsMissing());

    std::filesystem::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(Record(ID_CAPTURE_START, 30));
    EXPECT_EQ(view_->Engine().GetFrameCount(), 30);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);
    const std::size_t start = TapeStart(tape, wave);
    ASSERT_LE(start + 30, tape.size());
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 30));
}

// A WAVE name too long for the system, dropped on the window, is the target
// of the next recording as a new name is: the recording says the system
// cannot find the path and runs nothing.
TEST_F(KoAudioTest, RecordingIntoANameTooLongForTheSystemSaysThePathIsMissing)
{
    OpenKoAudio();
    const std::string tooLong = Folders().Path(std::string(300, 'w').append(".wav"));
    TakeDialogs();
    std::unique_ptr<QMimeData> mime(ui::MimeForPaths({tooLong}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &drop);
    EXPECT_EQ(doc_->PathName(), tooLong);
    Deck(135, 7);
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingSaysThePathIsMissing());
}

// Start Sync Capture waits for sound, never cues the deck and ends a second
// after the sound; the recording from the stored list ("Bach Capture")
// takes exactly its range of the tape.
TEST_F(KoAudioTest, RecordsSoundActivatedAndFromTheStoredList)
{
    StartBoard(true);
    OpenKoAudio();
    const std::string sound = Folders().Path("sound.wav");
    doc_->OnOpenDocument(sound);
    Deck(135, 7);
    Record(ID_CAPTURE_SYNC_START, 1000);
    Deck(130, 2);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(sound);
    EXPECT_TRUE(wave == AudioBytes(tape, 150, 330))
        << "begins at tape frame " << TapeStart(tape, wave) << ", " << wave.size() << " bytes";
    EXPECT_EQ(view_->Engine().GetFrameCount(), 180);

    WritePrivateProfileString("Bach Capture", "Cap0_in", "300", kProfile);
    WritePrivateProfileString("Bach Capture", "Cap0_out", "359", kProfile);
    WritePrivateProfileString("Bach Capture", "Cap1_in", "400", kProfile); // no out: not a range
    const std::string listed = Folders().Path("listed.wav");
    doc_->OnOpenDocument(listed);
    view_->Stop();
    view_->Engine().SetFrameLimit(0xFFFFFFFFu);
    ASSERT_TRUE(frame_->RunCommand(ID_CAPTURE_STORED_LIST));
    ASSERT_TRUE(view_->Recording());
    ASSERT_TRUE(PumpUntil([&] { return !view_->Recording(); }, 200s));
    EXPECT_TRUE(mediatest::FfmpegAudio(listed) == AudioBytes(tape, 300, 360));
    EXPECT_EQ(view_->Engine().GetFrameCount(), 60);
}

// A stored range whose out point lies past the tape's end is recorded up to
// the tape's last frame, where the deck stops; the recording then ends.
TEST_F(KoAudioTest, AStoredRangeRunningOffTheTapesEndEndsWithItsLastFrame)
{
    OpenKoAudio();
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::size_t last = tape.size() - 1;
    WritePrivateProfileString("Bach Capture", "Cap0_in", std::to_string(last - 20).c_str(), kProfile);
    WritePrivateProfileString("Bach Capture", "Cap0_out", std::to_string(last + 40).c_str(), kProfile);
    const std::string listed = Folders().Path("listed.wav");
    doc_->OnOpenDocument(listed);
    view_->Engine().SetFrameLimit(0xFFFFFFFFu);
    ASSERT_TRUE(frame_->RunCommand(ID_CAPTURE_STORED_LIST));
    ASSERT_TRUE(view_->Recording());
    ASSERT_TRUE(PumpUntil([&] { return !view_->Recording(); }, 120s))
        << "still recording with the deck in mode " << KdvDeckStatus();
    EXPECT_EQ(view_->Engine().GetFrameCount(), 21);
    // The file holds the sound of those 21 frames, sample for sample: the
    // short second says nothing of the tape's rate and is not resampled.
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(listed);
    const std::vector<BYTE> heard = AudioBytes(tape, last - 20, last + 1);
    EXPECT_TRUE(wave == heard) << wave.size() << " bytes of " << heard.size() << ", from tape frame "
                               << TapeStart(tape, wave);
}

// The editor starts "koaudio /335 n": KoAudio serves the record, stands at
// frame n, sends its trim back into the record, and follows the editor's
// trims; after another file opened, the record is free and the trim goes
// through the header.
TEST_F(KoAudioTest, ServesTheEditorsJob)
{
    // The editor's side: a record and its window.
    std::vector<WPARAM> received;
    HWND editor = 0;
    ASSERT_NO_FATAL_FAILURE(RecordClipForTheEditor(Folders().Path("job.wav"), received, editor));
    memory_.SetNextRecordIndex(2);
    koedit::LinkRecord record;
    record.editor = editor;
    record.clipType = koedit::kClipExAudio1;
    record.state = koedit::kRecordStarting;
    record.file = Folders().Path("job.wav");
    record.in = 10;
    record.out = 80;
    memory_.WriteRecord(2, record);

    OpenKoAudio(true, 50);
    EXPECT_EQ(memory_.RecordState(2), frame_->Hwnd());
    EXPECT_TRUE(view_->ServesEditorJob());
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), 50);
    EXPECT_EQ(view_->InPoint(), 10);
    EXPECT_EQ(view_->OutPoint(), 80);
    EXPECT_EQ(frame_->PositionSlider()->SelectionStart(), 10);
    EXPECT_FALSE(frame_->Commands().Update(ID_CAPTURE_START).enabled); // no recording while serving

    ASSERT_TRUE(frame_->RunCommand(ID_PLAY_SET_IN)); // in at 50
    ASSERT_TRUE(frame_->RunCommand(ID_PLAY_SEND_IN_OUT));
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), static_cast<WPARAM>(koedit::KovaLinkUpdateNotify));
    EXPECT_EQ(memory_.Record(2).in, 50);
    EXPECT_EQ(memory_.Record(2).out, 80);
    EXPECT_EQ(memory_.Record(2).changed, 1u);

    // The editor trimmed the clip and tells KoAudio.
    memory_.SetRecordInOut(2, 20, 30);
    PostMessage(frame_->Hwnd(), WM_COMMAND, koedit::KovaLinkUpdateNotify, 0);
    ASSERT_TRUE(PumpUntil([&] { return view_->InPoint() == 20; }));
    EXPECT_EQ(view_->OutPoint(), 30);
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), 50);

    view_->ReacquireBoard();
    ASSERT_TRUE(PumpUntil([&] { return !view_->ReacquireTimerRunning(); }, 10s));
    std::filesystem::copy_file(Folders().Path("job.wav"), Folders().Path("other.wav"));
    ASSERT_TRUE(doc_->OnOpenDocument(Folders().Path("other.wav")));
    EXPECT_EQ(memory_.RecordState(2), 0u);
    ASSERT_TRUE(frame_->RunCommand(ID_PLAY_SEND_IN_OUT));
    EXPECT_EQ(memory_.HeaderClip().file, Folders().Path("other.wav"));
    EXPECT_EQ(memory_.HeaderClip().sender, frame_->Hwnd());
    frame_.reset();
    DestroyWindow(editor);
}

// Deactivated while it shows a frame, KoAudio stops the output and marks the
// board free; activated again it takes the board back at the next tick and
// shows its frame again. While it records, deactivation keeps the board.
// The transport commands drive the deck.
TEST_F(KoAudioTest, HandsTheBoardOverAndDrivesTheDeck)
{
    ASSERT_NO_FATAL_FAILURE(OpenRecordedClip(Folders().Path("hand.wav")));
    ASSERT_TRUE(view_->OutputOn());
    frame_->RunCommand(ID_PLAY_NEXT_FRAME); // one frame on

    view_->ReleaseBoard();
    EXPECT_TRUE(view_->Released());
    EXPECT_FALSE(view_->OutputOn());
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 1u);
    EXPECT_EQ(KdvGetDriverState(), 0u);
    view_->ReacquireBoard();
    EXPECT_TRUE(view_->ReacquireTimerRunning());
    ASSERT_TRUE(PumpUntil([&] { return !view_->ReacquireTimerRunning(); }, 10s));
    EXPECT_TRUE(view_->OutputOn());
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 0u);

    view_->Stop();
    ASSERT_TRUE(frame_->RunCommand(koedit::ID_DECK_PLAY));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }));
    ASSERT_TRUE(frame_->RunCommand(ID_CAPTURE_START));
    view_->ReleaseBoard();
    EXPECT_FALSE(view_->Released());
    view_->Stop();
    ASSERT_TRUE(frame_->RunCommand(koedit::ID_DECK_STOP));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }));
}

// The board between KoAudio and the real KoVideo and KoEdit: released, the
// other program takes it (its window gets the device's notification);
// KoAudio's wait holds off while the other holds it and takes it once the
// other is deactivated; released again, the other takes it back, and its
// close gives its share back.
TEST_F(KoAudioTest, HandsTheBoardToTheRealKoVideoAndKoEdit)
{
    ASSERT_NO_FATAL_FAILURE(OpenRecordedClip(Folders().Path("hand.wav")));
    std::vector<std::string> env = ChildDialogEnvironment({});
    env.push_back("QT_QPA_PLATFORM=offscreen");
    for (const char* program : {"kovideo", "koedit"}) {
        SCOPED_TRACE(program);
        if (view_->Released()) {
            view_->ReacquireBoard();
            ASSERT_TRUE(PumpUntil([&] { return !view_->ReacquireTimerRunning(); }, 10s));
        }
        ASSERT_TRUE(view_->OutputOn());
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());

        view_->ReleaseBoard();
        ASSERT_TRUE(view_->Released());
        kova::test::ChildProcess child = kova::test::ChildProcess::Spawn(program, {}, env);
        HWND other = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                other = GetCallbackWindowHandle();
                return other != 0 && other != frame_->Hwnd() && memory_.Load(koedit::KOVA_USER_COUNT) == 2 &&
                       memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG) == 0;
            },
            60s));

        // The other holds the board: KoAudio's wait goes on.
        view_->ReacquireBoard();
        QTest::qWait(1000);
        EXPECT_TRUE(view_->ReacquireTimerRunning());
        EXPECT_FALSE(view_->OutputOn());
        EXPECT_EQ(GetCallbackWindowHandle(), other);
        // Deactivated, the other lets go and KoAudio takes the board well
        // before its wait would give up.
        ASSERT_TRUE(PostMessage(other, WM_ACTIVATEAPP, 0, 0));
        ASSERT_TRUE(PumpUntil([&] { return !view_->ReacquireTimerRunning(); }, 3s));
        EXPECT_TRUE(view_->OutputOn());
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
        EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 0u);

        // And back to the other.
        view_->ReleaseBoard();
        ASSERT_TRUE(PostMessage(other, WM_ACTIVATEAPP, 1, 0));
        EXPECT_TRUE(WaitUntil([&] { return GetCallbackWindowHandle() == other; }, 20s));
        EXPECT_TRUE(PostMessage(other, WM_CLOSE, 0, 0));
        int code = -1;
        ASSERT_TRUE(child.Wait(20s, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 1u);
        EXPECT_TRUE(ChildDialogs().empty());
    }
}

// KoNavi, the real program, holds the board when KoAudio starts beside it:
// KoAudio records the playing tape's sound; back in KoNavi, KoNavi takes the
// board again and closes cleanly.
TEST_F(KoAudioTest, RecordsTheTapeAfterKoNaviHeldTheBoard)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    kova::test::BoardHolder konavi(memory_);
    const HWND navigator = konavi.Start("konavi", {}, ChildDialogEnvironment({}));
    ASSERT_NE(navigator, 0u);

    // KoAudio's window comes to the front while its start lock is held.
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    kova::test::Deactivate(navigator);
    ASSERT_NO_FATAL_FAILURE(OpenKoAudio());
    kova::test::Activate(frame_->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return kova::test::HoldsBoard(memory_, frame_->Hwnd(), getpid()); },
                          kova::test::kBoardWait))
        << "callback " << GetCallbackWindowHandle() << ", released " << memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG)
        << ", holder " << memory_.Load(koedit::KOVA_BOARD_HOLDER);

    const std::string path = Folders().Path("beside.wav");
    doc_->OnOpenDocument(path); // not there yet: the recording's target
    Deck(135, 7);
    Record(ID_CAPTURE_START, 100, "koaudio-beside-konavi.png");
    Deck(130, 2);
    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("codec_name=pcm_s16le"), std::string::npos) << streams[0];
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::size_t start = TapeStart(tape, wave);
    ASSERT_LE(start + 100, tape.size()) << "the recording is not the tape's sound";
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 100));

    // Back to KoNavi, which takes the board once KoAudio let it go.
    kova::test::Deactivate(frame_->Hwnd());
    kova::test::Activate(navigator);
    EXPECT_TRUE(PumpUntil([&] { return konavi.HoldsBoard(); }, kova::test::kBoardWait))
        << "callback " << GetCallbackWindowHandle() << " of " << navigator << ", released "
        << memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG) << ", users " << memory_.Load(koedit::KOVA_USER_COUNT)
        << ", KoAudio released " << view_->Released();
    int code = -1;
    ASSERT_TRUE(konavi.Close(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ChildDialogs().empty());
}

// KoVideo, the real program, closed from its window while it captures the
// playing tape: it stops, keeps the frames it took in a whole clip and ends;
// KoAudio, started after it, records the tape's sound.
TEST_F(KoAudioTest, RecordsTheTapeAfterKoVideoWasClosedWhileCapturing)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    const std::string clips = Folders().Path("clips");
    std::filesystem::create_directory(clips);
    WritePrivateProfileString("Config", "OpenDir", clips.c_str(), "KoVideo.ini");
    WritePrivateProfileString("Config", "CreateNewFileName", "1", "KoVideo.ini");
    kova::test::BoardHolder kovideo(memory_);
    const HWND video = kovideo.Start("kovideo", {}, ChildDialogEnvironment({}));
    ASSERT_NE(video, 0u);
    Deck(135, 7);
    ASSERT_TRUE(PostMessage(video, WM_COMMAND, kovideo::ID_CAPTURE, 0));
    const std::string clip = clips + "/Clip0001.avi";
    ASSERT_TRUE(WaitUntil([&] {
        std::error_code e;
        return std::filesystem::file_size(clip, e) > 2048 + 30 * 120008 && !e;
    })) << "driver state " << KdvGetDriverState();
    int code = -1;
    ASSERT_TRUE(kovideo.Close(&code));
    EXPECT_EQ(code, 0);
    const std::vector<DialogRecord> said = ChildDialogs();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].text.find("] captured"), std::string::npos) << said[0].text;
    CAVIThread captured;
    ASSERT_TRUE(captured.Open(clip, TRUE));
    const LONG frames = captured.GetFrameCount();
    EXPECT_GE(frames, 30);
    const auto streams = mediatest::FfprobeStreams(clip);
    ASSERT_FALSE(streams.empty());
    EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(frames)), std::string::npos) << streams[0];

    const std::string path = Folders().Path("after.wav");
    ASSERT_NO_FATAL_FAILURE(OpenKoAudio());
    doc_->OnOpenDocument(path); // not there yet: the recording's target
    Record(ID_CAPTURE_START, 60);
    Deck(130, 2);
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::size_t start = TapeStart(tape, wave);
    ASSERT_LE(start + 60, tape.size()) << "the recording is not the tape's sound";
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 60));
}

// The end search of a tape recorded to its end stops with its message when
// the deck stops (the board's clock runs fast: the search only winds).
TEST_F(KoAudioTest, EndSearchOfAFullTapeEndsWhenTheDeckStops)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(false, 4));
    OpenKoAudio();
    TakeDialogs();
    ASSERT_TRUE(frame_->RunCommand(ID_DECK_END_SEARCH));
    EXPECT_FALSE(view_->EndSearching());
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "テープのエンドが見つかりません。");
}

// The program itself: a start while another program holds the start lock
// ends silently; started by the editor with "/335 75" it serves the record
// and ends on WM_CLOSE, giving its user count back.
TEST_F(KoAudioTest, TheProgramHonoursTheStartLockAndServesAJob)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    const std::vector<std::string> env = ChildDialogEnvironment({});
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    kova::test::ChildProcess refused = kova::test::ChildProcess::Spawn("koaudio", {}, env);
    int code = -1;
    ASSERT_TRUE(refused.Wait(20s, &code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ChildDialogs().empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 0u);
    OwnerWordRelease(memory_.Word(koedit::KOVA_START_LOCK_FLAG));

    const HWND editor = 0x7001;
    memory_.SetTargetWindow(editor);
    memory_.SetNextRecordIndex(5);
    koedit::LinkRecord record;
    record.editor = editor;
    record.clipType = koedit::kClipExAudio2;
    record.state = koedit::kRecordStarting;
    record.file = Folders().Path("missing.wav");
    memory_.WriteRecord(5, record);
    kova::test::ChildProcess koaudio = kova::test::ChildProcess::Spawn("koaudio", {"/335", "75"}, env);
    ASSERT_TRUE(WaitUntil([&] { return memory_.Record(5).Attached(); }, 60s));
    // The first paint serves the job, then frees the start lock.
    EXPECT_TRUE(WaitUntil([&] { return !OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)); }, 20s));
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 1u);
    EXPECT_TRUE(PostMessage(memory_.Record(5).state, WM_CLOSE, 0, 0));
    ASSERT_TRUE(koaudio.Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 0u);
    EXPECT_EQ(memory_.RecordState(5), 0u);
    EXPECT_TRUE(ChildDialogs().empty());
}

// The editor's own link starts the real program on an Ex Audio clip with
// "/335 50": KoAudio serves the record, takes the editor's trim, and its
// In at the job frame and In/Out message come back into the record with
// koedit::KovaLinkUpdateNotify to the editor's window; the editor's close ends it.
TEST_F(KoAudioTest, TheEditorsLinkStartsTheProgramAndTrimsGoBothWays)
{
    const std::string clip = Folders().Path("exaudio.wav");
    std::vector<WPARAM> received;
    HWND editor = 0;
    ASSERT_NO_FATAL_FAILURE(RecordClipForTheEditor(clip, received, editor));
    const std::vector<std::string> env = ChildDialogEnvironment({});
    std::optional<kova::test::ChildProcess> koaudio;
    std::vector<std::string> started;
    koedit::SiblingLink link(memory_, editor, [&](const std::string& program, const std::vector<std::string>& args) {
        started = args;
        koaudio.emplace(kova::test::ChildProcess::Spawn(program, args, env));
        return koaudio->Pid();
    });
    ASSERT_EQ(link.StartJob("koaudio", {koedit::kClipExAudio1, 3, clip, 10, 80, 50}), koedit::JobStart::Started);
    EXPECT_EQ(started, (std::vector<std::string>{"/335", "50"}));
    int index = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < koedit::kLinkRecordCount; ++i)
                if (memory_.Record(i).file == clip && memory_.Record(i).Attached())
                    index = i;
            return index != -1;
        },
        60s));
    const HWND served = memory_.Record(index).state;

    // The editor trims the clip; KoAudio sets its In at the job frame and
    // sends the points: In 50 from its position, Out 90 from the editor.
    ASSERT_TRUE(link.SendTrim(koedit::kClipExAudio1, 3, clip, 20, 90));
    ASSERT_TRUE(PostMessage(served, WM_COMMAND, ID_PLAY_SET_IN, 0));
    ASSERT_TRUE(PostMessage(served, WM_COMMAND, ID_PLAY_SEND_IN_OUT, 0));
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }, 30s));
    EXPECT_EQ(received.back(), static_cast<WPARAM>(koedit::KovaLinkUpdateNotify));
    std::vector<std::pair<LONG, LONG>> applied;
    EXPECT_EQ(link.ApplyUpdates([&](const koedit::LinkRecord& r) { applied.emplace_back(r.in, r.out); }), 1);
    EXPECT_EQ(applied, (std::vector<std::pair<LONG, LONG>>{{50, 90}}));

    EXPECT_EQ(link.CloseAttached(0), 1);
    int code = -1;
    ASSERT_TRUE(koaudio->Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_.RecordState(index), 0u);
    EXPECT_TRUE(ChildDialogs().empty());
    DestroyWindow(editor);
}

// A file name that is no WAVE name is refused with "Wrong File" and the
// document keeps its path.
// The meter's scale under its two rows: eight labels, each standing apart
// from its neighbours (white text on the black panel).
TEST_F(KoAudioTest, TheMeterScaleLabelsStandApart)
{
    OpenKoAudio();
    const QImage view = view_->grab().toImage();
    Save(frame_.get(), "koaudio-meter-scale.png");
    std::vector<std::pair<int, int>> labels; // first and last column of each
    int blank = 0;
    for (int x = 6; x < 331; ++x) {
        bool text = false;
        for (int y = 76; y < 90 && !text; ++y)
            text = qGray(view.pixel(x, y)) > 128;
        if (!text) {
            ++blank;
            continue;
        }
        // Letters of one label lie at most two columns apart.
        if (labels.empty() || blank > 2)
            labels.push_back({x, x});
        labels.back().second = x;
        blank = 0;
    }
    ASSERT_EQ(labels.size(), 8u) << "-36 -24 -18 -12 -9 -6 -3 0";
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].first - labels[i - 1].second, 6) << i;
}

TEST_F(KoAudioTest, RefusesNamesThatAreNoWaveFiles)
{
    OpenKoAudio();
    ASSERT_TRUE(doc_->OnOpenDocument(Folders().Path("a.wav")) || doc_->PathName() == Folders().Path("a.wav"));
    TakeDialogs();
    for (const char* bad : {"b.wave", ".wav", "nodot"}) {
        EXPECT_FALSE(doc_->OnOpenDocument(Folders().Path(bad))) << bad;
        EXPECT_EQ(doc_->PathName(), Folders().Path("a.wav"));
        const auto dialogs = TakeDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << bad;
        EXPECT_EQ(dialogs[0].text, "Wrong File");
    }
}

// Answers the next modal property sheet once it shows: check runs on it,
// then it closes.
void CheckNextSheet(std::function<void(koedit::CFilePropertySheet&)> check)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        auto* sheet = dynamic_cast<koedit::CFilePropertySheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        poll->stop();
        poll->deleteLater();
        check(*sheet);
        sheet->done(IDCANCEL);
    });
    poll->start(20);
}

// The file's Properties and the deck bar's Properties show the editor's
// property sheet: the WAVE's File Information page alone, and the deck's
// Rec Information page alone, whose position follows the playing tape.
TEST_F(KoAudioTest, PropertySheetsShowTheFileAndTheDecksRecording)
{
    const std::string path = Folders().Path("props.wav");
    ASSERT_NO_FATAL_FAILURE(OpenRecordedClip(path));
    using S = koedit::CFilePropertySheet;
    const TimeBase base = view_->Base();
    bool checked = false;
    CheckNextSheet([&](S& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "props.wav Properties");
        ASSERT_EQ(sheet.PageCount(), 1);
        ui::PropertyPage* page = sheet.Page(0);
        EXPECT_EQ(page, sheet.PageOf(S::kFilePage));
        EXPECT_EQ(page->ItemText(S::IDC_NAME), "props.wav");
        EXPECT_EQ(page->ItemText(S::IDC_AUDIO), "48kHz, 16bit");
        EXPECT_EQ(page->ItemText(S::IDC_PLAY_TIME).toStdString(), FrameWithCountText(40, base));
        EXPECT_EQ(page->ItemText(S::IDC_POSITION).toStdString(),
                  FrameWithCountText(view_->Engine().GetCurrentFrame(), base));
        EXPECT_FALSE(page->ItemText(S::IDC_SIZE).isEmpty());
        Save(&sheet, "koaudio_file_properties.png");
        checked = true;
    });
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_PROPERTIES));
    EXPECT_TRUE(checked);

    // Stop takes the file off the board's output, where the deck's sheet opens.
    ASSERT_TRUE(frame_->RunCommand(ID_PLAY_STOP));
    ASSERT_TRUE(PumpUntil([&] { return !view_->OutputOn(); }));
    Deck(135, 7);
    checked = false;
    CheckNextSheet([&](S& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "DV Properties");
        ASSERT_EQ(sheet.PageCount(), 1);
        ui::PropertyPage* page = sheet.Page(0);
        EXPECT_EQ(page, sheet.PageOf(S::kRecPage));
        for (int id : {S::IDC_REC_IN, S::IDC_REC_OUT}) {
            EXPECT_EQ(page->ItemText(id), "No Information") << id;
            EXPECT_FALSE(page->Item(id)->isEnabled()) << id;
        }
        // The open sheet follows the tape's frames as the board receives
        // them: the recording's date and a time code that moves on.
        ASSERT_TRUE(PumpUntil([&] { return page->ItemText(S::IDC_REC_POSITION) != "No Information"; }, 10s));
        const QString date = page->ItemText(S::IDC_REC_DATE);
        EXPECT_TRUE(date.startsWith("2024/01/01")) << date.toStdString();
        EXPECT_NE(page->ItemText(S::IDC_REC_SOURCE), "");
        const QString first = page->ItemText(S::IDC_REC_POSITION);
        EXPECT_TRUE(PumpUntil([&] { return page->ItemText(S::IDC_REC_POSITION) != first; }, 10s))
            << first.toStdString();
        Save(&sheet, "koaudio_rec_information.png");
        checked = true;
    });
    ASSERT_TRUE(frame_->RunCommand(ID_REC_INFORMATION));
    EXPECT_TRUE(checked);
    Deck(130, 2);
}

} // namespace
