// The running editor's remaining menus and settings: the level and
// transition menus of the timeline, the bin's Properties, clip files changed
// while a sibling had the board, the temporary-file commands, the preview's
// split points, the timeline's thumbnail size and film strip, Ex Audio 2 to
// tape and the keyboard's context menu.
#include "koedit/clipbinwindow.h"
#include "koedit/colorclip.h"
#include "koedit/commandids.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "media/tempfile.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/commands.h"
#include "projectcommands.h"
#include "suite/filepropsheet.h"
#include "suite/timecodetext.h"
#include "viewdeck.h"
#include "viewedit.h"
#include "viewsettings.h"

#include "koedit_fixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>

#include <filesystem>
#include <sys/time.h>

namespace {

int ConfigValue(const char* key) { return static_cast<int>(GetPrivateProfileInt("Config", key, -1, kEditorProfile)); }

// The ids of a menu's entries that are enabled, in order.
std::vector<int> EnabledIds(const QMenu& menu)
{
    std::vector<int> ids;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator() && a->isEnabled())
            ids.push_back(a->data().toInt());
    return ids;
}

// Sets a file's modification time seconds away from now.
void Touch(const std::string& path, int seconds)
{
    timeval times[2] = {};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

} // namespace

// A right click on a level point, on a level line and on a transition opens
// their menus; each command acts on what the click hit, as one undo step.
TEST_F(KoEditTest, LevelAndTransitionMenusActOnWhatTheClickHit)
{
    std::vector<std::string> c;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(2, 30, c));
    TimelineWindow* t = view_->Timeline();
    CMltAvi& engine = t->Sequence();
    ASSERT_TRUE(t->AddClipToMainTrack(0, c[0], -1, -1));
    ASSERT_TRUE(t->AddClipToMainTrack(1, c[1], -1, -1));
    ASSERT_GE(engine.SetMainLevelAtFrame(6, 40), 0);
    ASSERT_EQ(engine.AddTransition(0, -1, 10, nullptr), 0);
    engine.GoToFrame(0);
    t->ScaleCommand(ID_SCALE_10_FRAMES); // ten frames a cell: 12 pixels a frame, both entries in view
    const TimelineGeometry& g = t->Geometry();
    const int top = g.EntryBand(kTrackMainAV, engine.GetEntryTransitionSide(0) != 0).top;
    const auto at = [&](LONG frame, int level) {
        return t->mapTo(view_, QPoint(g.FrameToX(static_cast<DWORD>(frame)), TimelineGeometry::LevelY(top, level)));
    };
    ProjectCommands& project = view_->Project();

    struct Case {
        const char* what;
        QPoint point;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {"point", at(6, 40), {ID_LEVEL_DELETE_POINT, ID_LEVEL_DELETE_ALL, ID_LEVEL_ALL_TO_ZERO}},
        {"line", at(3, engine.GetMainLevelAtFrame(3)), {ID_LEVEL_DELETE_ALL, ID_LEVEL_ALL_TO_ZERO}},
        {"transition",
         t->mapTo(view_, QPoint(g.FrameToX(static_cast<DWORD>(engine.GetTransitionView(0)->start + 5)),
                                g.EntryBand(kTrackTransitions).top + 2)),
         {ID_TRANSITION_SETTINGS, ID_TRANSITION_RENDER, ID_TRANSITION_COPY, ID_TRANSITION_DELETE}},
    };
    for (const Case& k : cases) {
        std::unique_ptr<QMenu> menu = view_->Edit().ContextMenuAt(k.point);
        ASSERT_NE(menu, nullptr) << k.what;
        EXPECT_EQ(EnabledIds(*menu), k.enabled) << k.what;
        view_->Edit().EndContextMenu();
    }

    // Delete level point on the point: gone, one undo step, Ctrl+Z brings it back.
    std::size_t undo = project.History().UndoCount();
    ASSERT_NE(view_->Edit().ContextMenuAt(at(6, 40)), nullptr);
    ASSERT_TRUE(frame_->RunCommand(ID_LEVEL_DELETE_POINT));
    view_->Edit().EndContextMenu();
    EXPECT_EQ(engine.GetMainLevelPointCount(0), 0u);
    EXPECT_EQ(project.History().UndoCount(), undo + 1);
    EXPECT_TRUE(project.Document().IsModified());
    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(engine.GetMainLevelPointCount(0), 1u);
    // Set all levelpoints to 0 % from the line of the second entry.
    const LONG second = engine.GetMainEntryStart(1) + 20;
    const int secondTop = g.EntryBand(kTrackMainAV, engine.GetEntryTransitionSide(1) != 0).top;
    ASSERT_NE(view_->Edit().ContextMenuAt(t->mapTo(
                  view_, QPoint(g.FrameToX(static_cast<DWORD>(second)), TimelineGeometry::LevelY(secondTop, 100)))),
              nullptr);
    ASSERT_TRUE(frame_->RunCommand(ID_LEVEL_ALL_TO_ZERO));
    view_->Edit().EndContextMenu();
    EXPECT_EQ(engine.GetMainLevelAtFrame(second), 0);
    EXPECT_EQ(engine.GetMainLevelAtFrame(6), 40); // the first entry keeps its own
    // Delete transition from the transition's menu.
    undo = project.History().UndoCount();
    ASSERT_NE(view_->Edit().ContextMenuAt(cases[2].point), nullptr);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_DELETE));
    view_->Edit().EndContextMenu();
    EXPECT_EQ(engine.GetTransitionCount(), 0);
    EXPECT_EQ(project.History().UndoCount(), undo + 1);
    EXPECT_TRUE(t->DragRect().isNull()); // the menu's target no longer shown
}

// The bin's Properties opens the clip's property sheet named after it.
TEST_F(KoEditTest, BinPropertiesOpenTheClipsSheet)
{
    std::vector<std::string> c;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(1, 10, c));
    ClipBinWindow* bin = view_->Bin();
    ASSERT_TRUE(bin->AddClip(c[0], -1, -1, false));
    std::unique_ptr<QMenu> menu = view_->Edit().ContextMenuAt(bin->mapTo(view_, QPoint(20, 20)));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ui::FindMenuAction(menu.get(), ID_BIN_PROPERTIES)->isEnabled());
    QString caption;
    AnswerNextDialog<CFilePropertySheet>(IDCANCEL, [&](CFilePropertySheet& sheet) { caption = sheet.windowTitle(); });
    ASSERT_TRUE(frame_->RunCommand(ID_BIN_PROPERTIES));
    view_->Edit().EndContextMenu();
    EXPECT_TRUE(caption.contains("clip0.avi")) << caption.toStdString();
}

// A clip file rewritten while a sibling had the board: the next timer tick
// shortens its entry as one undo step, moves the position inside the
// timeline, marks the project and closes the siblings; later ticks leave it.
TEST_F(KoEditTest, ClipsChangedWhileASiblingHadTheBoardAreFollowedOnce)
{
    const std::vector<std::string> c = WriteClips(Folders(), 1, 30);
    ASSERT_EQ(c.size(), 1u);
    // The clip as a sibling leaves it: its first 12 frames.
    const std::string shorter = Folders().Path("shorter.avi");
    const auto tape = mediatest::ReadFrames(Folders().Path("clips.dv"), 120000);
    ASSERT_GE(tape.size(), 12u);
    ASSERT_NE(mediatest::WriteClipFile(shorter, {tape.begin(), tape.begin() + 12}), 0u);
    StartBoard("ntsc");
    OpenEditor("", true);
    TimelineWindow* t = view_->Timeline();
    CMltAvi& engine = t->Sequence();
    ASSERT_TRUE(t->AddClipToMainTrack(0, c[0], -1, -1));
    engine.GoToFrame(25);
    ProjectCommands& project = view_->Project();
    const std::size_t undo = project.History().UndoCount();

    t->RefreshChangedClipsIfOpen();
    std::filesystem::copy_file(shorter, c[0], std::filesystem::copy_options::overwrite_existing);
    Touch(c[0], 10);
    view_->TimerWork();
    EXPECT_EQ(engine.GetFrameCount(), 12);
    EXPECT_EQ(engine.GetCurrentFrame(), 11);
    EXPECT_EQ(project.History().UndoCount(), undo + 1);
    EXPECT_TRUE(project.Document().IsModified());
    EXPECT_EQ(frame_->PositionSlider()->maximum(), 11);
    view_->TimerWork();
    EXPECT_EQ(project.History().UndoCount(), undo + 1);
}

// Clear all temporary files asks first and deletes the rendered transition's
// file; Clear unused deletes a stale one and leaves the file the timeline
// holds open.
TEST_F(KoEditTest, TemporaryFileCommands)
{
    std::vector<std::string> c;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(2, 30, c));
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(0, c[0], -1, -1));
    ASSERT_TRUE(view_->Timeline()->AddClipToMainTrack(1, c[1], -1, -1));
    EXPECT_FALSE(frame_->Commands().Update(ID_EDIT_CLEAR_TEMP_FILES).enabled);
    engine.GoToFrame(35);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_1_SEC));
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    ASSERT_TRUE(engine.RenderTransition(0, TRUE));
    const std::string rendered = engine.GetTransitionView(0)->fileName;
    ASSERT_FALSE(rendered.empty());
    ASSERT_TRUE(std::filesystem::exists(rendered));
    EXPECT_TRUE(frame_->Commands().Update(ID_EDIT_CLEAR_TEMP_FILES).enabled);

    // A stale file of an earlier run beside it.
    const std::string stale = std::filesystem::path(rendered).replace_filename("Kova1ff.tmp").string();
    std::ofstream(stale) << "old";
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CLEAR_UNUSED_TEMP_FILES));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(rendered));

    ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}, {IDYES, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CLEAR_TEMP_FILES));
    EXPECT_TRUE(std::filesystem::exists(rendered));
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_CLEAR_TEMP_FILES));
    EXPECT_FALSE(std::filesystem::exists(rendered));
    EXPECT_FALSE(engine.GetTransitionView(0)->rendered);
    EXPECT_FALSE(frame_->Commands().Update(ID_EDIT_CLEAR_TEMP_FILES).enabled);
    const auto asked = TakeDialogLog();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, kClearTempFilesQuestion);
    EndDialogScript();
}

// The settings of the view from their keys and menu entries.
TEST_F(KoEditTest, ViewSettingsSplitPointsThumbnailsAndFilmStrip)
{
    StartBoard("ntsc");
    OpenEditor("", true);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(view_, k, mods); };

    // Square pixels change the full preview size at once (NTSC: 640 wide).
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_SQUARE_PIXEL));
    EXPECT_EQ(ConfigValue("SquarePixel"), 1);
    ASSERT_TRUE(frame_->RunCommand(ID_PREVIEW_FULL));
    EXPECT_EQ(view_->SplitPoint(), QPoint(643, 483));
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_SQUARE_PIXEL));
    ASSERT_TRUE(frame_->RunCommand(ID_PREVIEW_FULL));
    EXPECT_EQ(view_->SplitPoint(), QPoint(723, 483));

    // Q keeps the split point, R brings it back.
    view_->SetSplitPoint(QPoint(400, 250));
    key(Qt::Key_Q, Qt::NoModifier);
    EXPECT_EQ(ConfigValue("PrivateSplitPointX"), 400);
    EXPECT_EQ(ConfigValue("PrivateSplitPointY"), 250);
    ASSERT_TRUE(frame_->RunCommand(ID_PREVIEW_HALF));
    EXPECT_NE(view_->SplitPoint(), QPoint(400, 250));
    key(Qt::Key_R, Qt::NoModifier);
    EXPECT_EQ(view_->SplitPoint(), QPoint(400, 250));

    // Small thumbnails in the timeline (Alt+M), then the film strip off
    // (Alt+K): the track scroll bar starts 4 pixels below the tracks' top.
    TimelineWindow* t = view_->Timeline();
    const QScrollBar* bar = t->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    struct Step {
        Qt::Key key;
        bool small, filmStrip;
        int tracksTop;
    };
    const Step steps[] = {
        {Qt::Key_M, true, true, 79},
        {Qt::Key_K, true, false, 30},
        {Qt::Key_M, false, false, 30},
        {Qt::Key_K, false, true, 118},
    };
    EXPECT_TRUE(frame_->Commands().Update(ID_SETTINGS_FILM_STRIP).checked);
    for (const Step& s : steps) {
        key(s.key, Qt::AltModifier);
        EXPECT_EQ(t->Geometry().SmallDisplay(), s.small);
        EXPECT_EQ(t->Geometry().FilmStrip(), s.filmStrip);
        EXPECT_EQ(t->Geometry().TracksTop(), s.tracksTop);
        EXPECT_EQ(bar->geometry().top(), s.tracksTop + 4);
        EXPECT_EQ(frame_->Commands().Update(ID_SETTINGS_SMALL_TIMELINE_THUMBNAILS).checked, s.small);
        EXPECT_EQ(frame_->Commands().Update(ID_SETTINGS_FILM_STRIP).checked, s.filmStrip);
        EXPECT_EQ(ConfigValue("TimelineSmallDsp"), s.small ? 1 : 0);
    }
    EXPECT_EQ(ConfigValue("ShowFilmStrip"), 1);

    // Ex Audio 2 to tracks 3 and 4 reaches the engine.
    EXPECT_FALSE(t->GetRecordExAudio2());
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_RECORD_TRACKS_3_4));
    EXPECT_TRUE(t->GetRecordExAudio2());
    EXPECT_EQ(ConfigValue("TransitChnnel34"), 1);
    // An undo clears and reloads the timeline; the engine keeps the setting.
    view_->Project().SaveUndo();
    ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
    EXPECT_TRUE(t->GetRecordExAudio2());

    // KOVA Properties: the board's drop-frame setting, switched since the
    // editor read it, reaches the editor's time codes once the sheet closes.
    const bool dropFrame = GetVideoFlags().dropFrame;
    ASSERT_TRUE(KdvSetAdjustment(260, dropFrame ? 0 : 1));
    bool sheetShown = false;
    AnswerNextDialog<QDialog>(IDCANCEL, [&](QDialog&) { sheetShown = true; });
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_BOARD_PROPERTIES));
    EXPECT_TRUE(sheetShown);
    EXPECT_NE(GetVideoFlags().dropFrame, dropFrame);

    // Shift+F10 asks the view for the menu of its corner, from the keyboard.
    struct MenuSpy : QObject {
        std::optional<QPoint> asked;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ContextMenu) {
                auto* menu = static_cast<QContextMenuEvent*>(e);
                if (menu->reason() == QContextMenuEvent::Keyboard)
                    asked = menu->pos();
            }
            return false;
        }
    } spy;
    view_->installEventFilter(&spy);
    QTest::keyClick(view_, Qt::Key_F10, Qt::ShiftModifier);
    view_->removeEventFilter(&spy);
    ASSERT_TRUE(spy.asked.has_value());
    EXPECT_EQ(*spy.asked, QPoint(5, 5));
}

// KOVA Properties: what the editor keeps of the board's settings is read
// again once the sheet closes, not before: the deck codes setting the deck
// buttons follow, and a 44.1 kHz capture rate that a DVCAM board cannot
// take becomes 48 kHz (the 44.1 kHz playback entry goes off as well).
TEST_F(KoEditTest, KovaPropertiesRereadTheDeckCodesAndFitTheCaptureRate)
{
    StartBoard("ntsc");
    ASSERT_TRUE(WritePrivateProfileString("Config", "SamplingRate", "44100", kEditorProfile));
    OpenEditor("", true);
    EXPECT_EQ(view_->Settings().samplingRate, 44100);
    ASSERT_TRUE(view_->Deck().ExtendedCodes());
    EXPECT_TRUE(frame_->Commands().Update(ID_SETTINGS_AUDIO_44KHZ_16BIT).enabled);

    ASSERT_TRUE(KdvSetAdjustment(266, 0));
    ASSERT_TRUE(KdvSetAdjustment(264, 257));
    EXPECT_TRUE(view_->Deck().ExtendedCodes());
    EXPECT_EQ(view_->Settings().samplingRate, 44100);

    AnswerNextDialog<QDialog>(IDCANCEL);
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_BOARD_PROPERTIES));
    EXPECT_FALSE(view_->Deck().ExtendedCodes());
    EXPECT_EQ(view_->Settings().samplingRate, 48000);
    EXPECT_FALSE(frame_->Commands().Update(ID_SETTINGS_AUDIO_44KHZ_16BIT).enabled);

    // Switched back on: the next sheet brings the device-independent codes
    // back; the capture rate stays at 48 kHz.
    ASSERT_TRUE(KdvSetAdjustment(266, 1));
    AnswerNextDialog<QDialog>(IDCANCEL);
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_BOARD_PROPERTIES));
    EXPECT_TRUE(view_->Deck().ExtendedCodes());
    EXPECT_EQ(view_->Settings().samplingRate, 48000);
}

// The scene and index searches from their keys, and Open KoAudio from the
// Ex Audio menu, reach the timeline window: on a clip of two recordings of
// 30 frames the searches meet the second recording's start, and the index
// search past it ends on the last frame; the Ex Audio entry under the click
// starts KoAudio.
TEST_F(KoEditTest, SearchKeysAndTheExAudioSiblingReachTheTimeline)
{
    mediatest::ResetEngine();
    const auto tape =
        mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("breaks.dv"), false, 2,
                                                  {"--recordings", "2", "--scenes", "1", "--timecode-jump", "10"}),
                              120000);
    ASSERT_EQ(tape.size(), 60u);
    const std::string clip = Folders().Path("breaks.avi");
    ASSERT_NE(mediatest::WriteClipFile(clip, tape), 0u);
    const std::string wave = timelinetest::WriteWaveFile(Folders().Path("w.wav"), 48000, 1000, -1000);
    StartBoard("ntsc");
    OpenEditor("", true);
    TimelineWindow* t = view_->Timeline();
    CMltAvi& engine = t->Sequence();
    ASSERT_TRUE(t->AddClipToMainTrack(0, clip, -1, -1));
    ASSERT_TRUE(engine.LoadExAudioEntry(0, wave, 0, 19, 5));
    t->FitScale();

    struct Jump {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        LONG from, to;
    };
    const Jump jumps[] = {
        {Qt::Key_End, Qt::ShiftModifier, 5, 30},   // next scene
        {Qt::Key_Home, Qt::ShiftModifier, 45, 30}, // previous scene
        {Qt::Key_End, Qt::AltModifier, 35, 59},    // next index: none, the last frame
        {Qt::Key_Home, Qt::AltModifier, 45, 30},   // previous index
    };
    for (const Jump& j : jumps) {
        engine.GoToFrame(j.from);
        QTest::keyClick(view_, j.key, j.mods);
        EXPECT_EQ(engine.GetCurrentFrame(), j.to) << j.key << " " << j.mods;
    }

    std::vector<std::string> programs;
    view_->Link() =
        SiblingLink(memory_, frame_->Hwnd(), [&programs](const std::string& program, const std::vector<std::string>&) {
            programs.push_back(program);
            return pid_t(-1); // nothing started: the record is freed again
        });
    const TimelineGeometry& g = t->Geometry();
    const QPoint onWave(g.FrameToX(12), g.HitBand(kTrackExAudio1).top + 2);
    std::unique_ptr<QMenu> menu = view_->Edit().ContextMenuAt(t->mapTo(view_, onWave));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(ui::FindMenuAction(menu.get(), ID_EXAUDIO_OPEN_IN_KOAUDIO), nullptr);
    EXPECT_TRUE(ui::FindMenuAction(menu.get(), ID_EXAUDIO_OPEN_IN_KOAUDIO)->isEnabled());
    ASSERT_TRUE(frame_->RunCommand(ID_EXAUDIO_OPEN_IN_KOAUDIO));
    view_->Edit().EndContextMenu();
    EXPECT_EQ(programs, std::vector<std::string>{"koaudio"});
}

// The film strip's thumbnails: a red colour clip fills its cell with a
// black line along the picture's first and last rows; in 16:9 the picture
// is letterboxed between black bands and the lines follow it.
TEST_F(KoEditTest, FilmStripThumbnailsAreLinedAndLetterboxed)
{
    StartBoard("ntsc");
    OpenEditor("", true);
    TimelineWindow* t = view_->Timeline();
    const std::string red = FormatColorClipName({1, {0x0000FF}, 0});
    struct Case {
        bool wide;
        int top, height; // the picture's rows in the 120 x 80 cell
    };
    for (const Case& k : {Case{false, 0, 80}, Case{true, 6, 67}}) {
        ASSERT_TRUE(t->Sequence().ClearTimeline());
        if (k.wide) {
            ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS_WIDE));
        }
        ASSERT_TRUE(t->AppendMainClipByKind(red, 0, 14, nullptr));
        t->Refresh();
        const QImage cell = t->CellThumbnail(0);
        ASSERT_EQ(cell.size(), QSize(120, 80));
        const auto at = [&](int y) { return QColor(cell.pixel(60, y)); };
        for (int y = 0; y < k.top; ++y)
            EXPECT_EQ(at(y), QColor(Qt::black)) << k.wide << " band " << y;
        EXPECT_EQ(at(k.top), QColor(Qt::black)) << k.wide;
        EXPECT_EQ(at(k.top + k.height - 1), QColor(Qt::black)) << k.wide;
        for (int y : {k.top + 1, k.top + k.height / 2, k.top + k.height - 2}) {
            EXPECT_GT(at(y).red(), 200) << k.wide << " row " << y;
            EXPECT_LT(at(y).green(), 60) << k.wide << " row " << y;
        }
    }
}

// The device's notices reach the main frame, not the timeline: while a play
// runs, the view's periodic work keeps the timeline with the output. Under
// the overlay preview, as the editor starts, the position line moves with
// the play and the strip stays where it was.
TEST_F(KoEditTest, TheViewsPeriodicWorkKeepsTheTimelineWithThePlay)
{
    std::vector<std::string> clips;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(2, 30, clips));
    ASSERT_TRUE(view_->Overlay().Active());
    ASSERT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    TimelineWindow* t = view_->Timeline();
    CMltAvi& engine = t->Sequence();
    for (const std::string& clip : clips)
        ASSERT_TRUE(engine.LoadMainEntry(clip, 0, 29, FALSE));
    t->Refresh();
    ASSERT_EQ(t->Geometry().FirstFrame(), 0u);
    const int start = t->CursorX();
    ASSERT_GT(start, 0);
    // Sampled at every turn of any event loop while the play runs, the
    // editor's own waits included.
    DWORD furthest = 0;
    bool lineMoved = false;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (!t->PlayJobRunning())
            return;
        furthest = std::max(furthest, t->Geometry().FirstFrame());
        lineMoved = lineMoved || t->CursorX() != start;
    });
    sample.start(2);
    t->Play();
    ASSERT_TRUE(t->PlayJobRunning());
    ASSERT_TRUE(PumpUntil([&] { return !t->PlayJobRunning(); }, 60s));
    sample.stop();
    EXPECT_TRUE(lineMoved) << "the position line follows the play";
    EXPECT_EQ(furthest, 0u) << "the strip stays under the overlay";
    EXPECT_EQ(engine.GetCurrentFrame(), 59);
    EXPECT_FALSE(engine.IsBusy());
}
