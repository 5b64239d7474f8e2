// TimelineWindow: the editor's timeline. It owns the timeline engine and
// shows it as a film strip of thumbnails under a time scale, above the Main
// AV row with its transition band, Insert AV, Title and the two Ex Audio
// rows; it plays and steps the timeline to the board and turns mouse drags
// into edits of the engine's tracks. The geometry and the edit rules are
// TimelineGeometry's and timelineedit.h's; what the window needs of the
// view comes through TimelineHost.
#pragma once

#include "suite/commonmem.h"
#include "koedit/placementrules.h"
#include "koedit/scrollrun.h"
#include "koedit/timelineedit.h"
#include "koedit/timelinegeometry.h"
#include "koedit/trimdrag.h"
#include "media/mltavi.h"
#include "suite/previewrules.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;
class QTimer;
class QtWindowBinding;
namespace ui {
class Trackbar;
}

namespace koedit {

class SiblingLink;
class CFilePropertySheet;

// The values of the trimming dialog.
struct TrimValues {
    LONG in = 0, out = 0, duration = 0, clipLength = 0, begin = 0;
    bool beginEnabled = false;
};

// What the window asks of the view that holds it; the defaults serve a
// window on its own.
class TimelineHost {
public:
    virtual ~TimelineHost() = default;
    // The view holds the board's output (Refresh leaves it begun then).
    virtual bool HoldsOutput() const { return true; }
    // A project is being loaded: the window does not draw its tracks.
    virtual bool Loading() const { return false; }
    virtual void MarkModified() {}
    // The view's undo: a snapshot before an edit, dropped when it failed.
    virtual void TakeUndoSnapshot() {}
    virtual void DropUndoSnapshot() {}
    // The position slider: range 0 .. count - 1 and the current frame.
    virtual void PositionChanged(LONG /*frameCount*/, LONG /*current*/) {}
    // A message box of the window.
    virtual void ShowMessage(const std::string& /*text*/) {}
    // A double click: a clip in its sibling (clip types 1, 3, 4, 5), a
    // transition's settings, a title's editor.
    virtual void OpenInSibling(int /*clipType*/, const std::string& /*path*/, LONG /*index*/, DWORD /*in*/,
                               DWORD /*out*/)
    {
    }
    virtual void EditTransition(LONG /*index*/) {}
    virtual void EditTitle(LONG /*index*/) {}
    // The sibling link of the editor's main window, null without one.
    virtual SiblingLink* Link() { return nullptr; }
    // One DV frame of a still image (kind 2) or a colour clip (kind 3) for a
    // generated clip; false after a reported failure.
    virtual bool EncodeGeneratedFrame(int /*kind*/, const std::string& /*path*/, BYTE* /*frame*/) { return false; }
    // A timeline clip goes to the clip bin (a colour clip as one of out -
    // in + 1 frames).
    virtual void AddToBin(const std::string& /*path*/, LONG /*in*/, LONG /*out*/) {}
    // Writes in..out of a clip to a new AVI file, asking for its name: the
    // new path, empty when cancelled or failed.
    virtual std::string SaveClipAs(const std::string& /*path*/, LONG /*in*/, LONG /*out*/, bool /*reference*/)
    {
        return {};
    }
    // The trimming dialog on the values: true on OK.
    virtual bool EditTrim(TrimValues& values);
    // The title editor opened from the timeline is open: nothing is placed.
    virtual bool TitleEditorOpen() const { return false; }
    // A title clip file dropped on the Title row goes onto the timeline at
    // the current position; false when nothing was added.
    virtual bool LoadTitleClipFile(const std::string& /*path*/) { return false; }
    // A title was moved or its motion edges dragged on the Title row;
    // newIndex is its index after the move.
    virtual void TitleTimingChanged(LONG /*index*/, LONG /*newIndex*/) {}
    // The transition dialog on transition index of the engine: the chosen
    // variant and length on OK.
    virtual bool RunTransitionDialog(const std::vector<std::string>& names, CMltAvi& engine, LONG index,
                                     const std::string& current, std::string& chosen, LONG& length);
    // The view's overlay preview is shown: a play starts without the
    // device's callback window and waits until the engine outputs.
    virtual bool OverlayActive() const { return false; }
    // The board shows a new frame the window put there: the overlay shows it too.
    virtual void UpdateOverlay() {}
    // The first pane of the main frame's status bar.
    virtual void SetStatusText(const std::string& /*text*/) {}
    // The view lets a sibling have the board.
    virtual void ReleaseBoard() {}
    // The view takes back the board it gave up for a sibling that could not
    // be started.
    virtual void TakeBoardBack() {}
    // A render showed its frames through the board's output: the view's
    // overlay preview starts again.
    virtual void RestartOverlayPreview() {}
    // Runs the property sheet of a clip; the timeline refreshes it while it runs.
    virtual void RunPropertySheet(CFilePropertySheet& sheet);
    // The colour clip dialog on a colour clip of duration frames: the new
    // clip's name, empty when cancelled.
    virtual std::string EditColorClip(const std::string& /*name*/, LONG /*duration*/) { return {}; }
};

// The edit defaults the transition and fade commands follow.
struct TransitionDefaults {
    LONG audioFadeOutFromA = 1, audioFadeInToB = 1;
    LONG fadeInColor = 0, audioFadeIn = 1;
    LONG fadeOutColor = 0, audioFadeOut = 1;
};

// Cursors by the roles the window shows.
enum TimelineCursor : int {
    kCursorArrow = 0,
    kCursorTrimStart = 137,
    kCursorTrimEnd = 138,
    kCursorMove = 139,
    kCursorLevelPoint = 140,
    kCursorLevelLine = 141,
    kCursorTitleInEffect = 142,
    kCursorTitleOutEffect = 143,
    kCursorTransitionDrag = 144,
    kCursorLevelOffset = 145,
    kCursorLevelOffsetAll = 146,
};

// The hardware-in-use message of the output operations.
inline constexpr const char* kHardwareInUse = "他のアプリケーションでハードウェアが使用されています。";
// A play or scrub job that did not end when stopped.
inline constexpr const char* kPlaybackDidNotStop =
    "The playback did not stop in time; the output to the board was stopped.";

class TimelineWindow : public QWidget {
public:
    // The board must be open; the standard comes from its adjustment.
    explicit TimelineWindow(QWidget* parent, TimelineHost* host = nullptr);
    ~TimelineWindow() override;

    CMltAvi& Sequence() { return m_sequence; }
    const TimelineGeometry& Geometry() const { return geometry_; }
    HWND Hwnd() const;

    // ---- Layout and scale ----
    void SetSmallDisplay(bool small);
    void SetFilmStripShown(bool shown);
    void SetScale(DWORD framesPerCell);
    void FitScale();
    // A scale menu command (ID_SCALE_1_FRAME ...).
    void ScaleCommand(UINT command);
    int ScaleSliderPosition() const;
    void SetTrackScroll(int rows);

    // ---- Drawing ----
    // Re-renders the thumbnails from cell first on, with the scroll rule's
    // wanted first frame (-1 none), and shows the current frame on the board.
    void Refresh(int firstCell = 0, LONG wantedFirst = -1);
    // Repaints from the cached thumbnails.
    void RedrawAll();
    // The thumbnail shown in a cell (null image before the first render).
    const QImage& CellThumbnail(int cell) const;
    // The position line's x (0: none) and the inverted rectangle.
    int CursorX() const { return cursorX_; }
    QRect DragRect() const { return m_dragRect; }
    // The clip a context menu acts on shown inverted (empty: none).
    void ShowMenuTarget(const QRect& rect) { SetDragRect(rect); }

    // ---- Transport ----
    void Play();
    // Stop: the deck flag releases the output for the deck.
    void StopCommand(bool deck = false);
    // Stops a running play or scrub job where it is; restore shows the
    // current frame on the board again.
    void StopPlayback(bool restore);
    void StepPrevFrame();
    void StepNextFrame();
    void ScrollLeft();
    void ScrollRight();
    void PrevClip();
    void NextClip();
    void TopFrame();
    void EndFrame();
    void PageBack();
    void PageForward();
    void ClearTimeline();
    // Starts the scrub job, or ends it when it runs.
    void ScrubStart();
    // The position slider's scroll codes (0 line up ... 7 end) with its
    // position; restart posts Play again after a drag that stopped a play.
    void OnPositionScroll(int code, LONG position, bool restart);
    // The play job's end notification.
    void AfterPlay();
    // The device's periodic notification while a job runs.
    void FollowPlayback();
    // The engine's job state; -1 when it is idle but its worker still runs.
    LONG GetJobState() const;
    bool PlayJobRunning() const { return m_playJobRunning; }
    // How long StopPlayback waits for a job before giving it up.
    void SetStopWaitLimit(DWORD ms) { stopWaitLimitMs_ = ms; }
    // The scroll animation still to be shown (held keys, the wheel, a drag
    // past the edge); its timer shows one step at a time.
    const ScrollRun& PendingScroll() const { return scrollRun_; }

    // ---- Placement (timelineplacement.cpp) ----
    // Entries from files of every kind the tracks take (AVI, still image,
    // colour clip); a generated path names the file of an earlier save.
    // Each answers what the placement came to, as the engine's edits do.
    EngineResult AppendMainClipByKind(const std::string& path, DWORD in, DWORD out, const std::string* generated);
    EngineResult InsertMainClipByKind(LONG index, const std::string& path, DWORD in, DWORD out);
    EngineResult AppendInsertClipByKind(const std::string& path, DWORD in, DWORD out, DWORD start,
                                        const std::string* generated);
    EngineResult InsertInsertClipByKind(LONG index, const std::string& path, DWORD in, DWORD out, DWORD start);
    // At Main AV index (appended past the end); in and out -1: the whole clip.
    bool AddClipToMainTrack(LONG index, const std::string& path, LONG in, LONG out);
    // Places a file: with a drag from the bin at point (window coordinates)
    // by the row under it, else (a paste, an open) on Main AV at the
    // current frame. in and out -1: the whole clip.
    void DropClip(const std::string& path, LONG in, LONG out, const QPoint* point,
                  Qt::KeyboardModifiers mods = Qt::NoModifier);
    // The copy source: the selected entry, else the clip under the position.
    bool GetSelectedClip(std::string* path, DWORD* in, DWORD* out);
    // Cut and delete: the selected entry, else the one under the position.
    void CutSelected();
    // A sibling's new in and out for a timeline record.
    void ApplyLinkUpdate(const LinkRecord& record);
    // The entry the timeline menu chose (track 0 Main AV, 1 Insert AV; -1 none).
    void SelectEntry(int track, LONG index);
    void ClearSelection() { SelectEntry(-1, -1); }
    // The Ex Audio entry the Ex Audio menu chose (row 0 or 1).
    void SetExAudioMenuEntry(int row, LONG entry);
    LONG MainEntryAtPosition();
    // The entry the clip commands act on: the selected one, else Insert AV
    // then Main AV under the position (track 0 Main AV, 1 Insert AV).
    bool CommandEntry(int* track, LONG* index) { return TargetEntry(track, index); }
    void AfterArrange(LONG index);

    // ---- Clip commands (timelineclipcmds.cpp) ----
    void SetInPointHere(Qt::KeyboardModifiers mods = Qt::NoModifier);
    void SetOutPointHere();
    void SetExAudioInHere();
    void SetExAudioOutHere();
    bool CanSeparate();
    void SeparateClip();
    void SeparateExAudioClip();
    void TrimExAudioClip();
    // The trimming dialog for the selected entry, else the Insert AV then
    // the Main AV entry under the position.
    void TrimClip();
    void DeleteExAudioClip();
    // The level menu on point of entry of track (0 Main AV, 1 Insert AV,
    // 2 and 3 the Ex Audio rows); point -1 is the line itself.
    void DeleteLevelPoint(int track, LONG entry, LONG point);
    void DeleteAllLevelPoints(int track, LONG entry);
    void ZeroAllLevelPoints(int track, LONG entry);
    void AddClipToBin();
    void AddExAudioClipToBin();
    // 0: a new AVI file, 1: a reference AVI.
    void SaveClipAsFile(int kind);
    // The kind of the clip the timeline menu acts on.
    int MenuClipKind();
    // A level line, edge handle or point of an audio row under point
    // (window coordinates) becomes the level menu's target.
    bool HitLevelForMenu(QPoint point);
    int LevelMenuTrack() const { return m_pressTrack; }
    LONG LevelMenuEntry() const { return m_levelEntry; }
    LONG LevelMenuPoint() const { return m_levelPoint; }

    // ---- Clip files changed on disk, the track scroll bar, Ex Audio 2 to
    // tape (timelineupkeep.cpp) ----
    // Before the board goes to a sibling: the open clip files closed, their
    // times noted.
    void RefreshChangedClipsIfOpen();
    // From the view's timer: true when clips changed on disk since the last
    // refresh (once per refresh); the timeline then follows them as one undo
    // step.
    bool RevalidateClipsOnTimer();
    void RelayoutTrackScrollBar();
    // Ex Audio 2 recorded to the tape's audio tracks 3 and 4.
    bool GetRecordExAudio2() const { return m_sequence.GetFourChannelMode() != FALSE; }
    void SetRecordExAudio2(bool on) { m_sequence.SetFourChannelMode(on); }

    // ---- Transitions and fades (timelinetransitions.cpp) ----
    void SetTransitionDefaults(const TransitionDefaults& defaults) { transitionDefaults_ = defaults; }
    // At the cut nearest the position; with Ctrl the dialog follows and an
    // accepted transition is rendered at once.
    void AddTransitionHere(DWORD length, const CEffectParam* effect, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void TransitionFromHere();
    void TransitionToHere();
    // Length -1: up to (fade in) or from (fade out) the position.
    void FadeIn(LONG length);
    void FadeOut(LONG length);
    // On the transition the menu or a double click chose.
    void SetMenuTransition(LONG k) { m_menuTransition = k; }
    LONG MenuTransition() const { return m_menuTransition; }
    bool HitTransitionForMenu(QPoint point);
    bool EditTransitionSettings();
    void RenderMenuTransition();
    void RenderAllEffects();
    void DeleteMenuTransition();
    void CopyMenuTransition();
    bool CanPasteTransition();
    void PasteTransition();
    void SetTransitionOnAllCuts(DWORD length, const CEffectParam* effect);

    // ---- Scene and index search (timelinesearch.cpp) ----
    void JumpToPreviousScene();
    void JumpToNextScene();
    // direction 0 backward, 1 forward.
    void JumpToIndex(int direction);
    void JumpToFrame(LONG frame);
    void ReturnToPlayStart();
    // 0 idle, 1 searching, 2 cancel asked.
    int SearchState() const { return m_searchState; }

    // ---- Siblings and properties (timelinesibling.cpp) ----
    // Starts or finds the sibling of an entry (clip types 1, 3, 4, 5) at
    // timeline frame f; false when nothing was done.
    bool OpenInSibling(DWORD clipType, LONG index, const std::string& path, LONG f, DWORD in, DWORD out);
    // The timeline frame where entry index of a clip type's track starts.
    LONG EntryStart(DWORD clipType, LONG index);
    void OpenClipInKoVideo();
    void OpenExAudioInKoAudio();
    void ShowClipProperties();
    void ShowExAudioProperties();
    void UpdateRecInfoAtPosition();

    // ---- Mouse state the tests and the view read ----
    int DragMode() const { return m_dragMode; }
    int CursorId() const { return cursorId_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- Placement (timelineplacement.cpp) ----
    // The engine's calls that put a clip on a track: an AVI file by its path;
    // a still or colour clip as its DV frame (null when the engine reuses the
    // open clip) or as the file of a frame saved before.
    struct ClipPlacement {
        std::function<EngineResult()> avi;
        std::function<EngineResult(const BYTE* frame, DWORD frameSize, const std::string& saved)> generated;
    };
    // Places the clip by its kind; a saved frame (may be null) serves while
    // the clip is not open. The engine's result; ERROR_INVALID_PARAMETER
    // for a kind no video track takes, ERROR_INVALID_DATA when the frame
    // could not be made (the host has told the user why).
    EngineResult PlaceClipByKind(const std::string& path, const std::string* saved, const ClipPlacement& place);
    bool BinDragPending() const;
    bool DropOnInsertRow(const std::string& path, DWORD in, DWORD out, LONG f);
    bool DropOnExAudioRow(int row, const std::string& path, DWORD in, DWORD out, LONG f);
    bool DropOnMainRow(const std::string& path, DWORD in, DWORD out, LONG f, bool after);
    void PlaceAtCurrentFrame(const std::string& path, DWORD in, DWORD out, bool after);
    // The selected entry, else Insert AV then Main AV under the position.
    bool TargetEntry(int* track, LONG* index);
    std::vector<RowSpan> RowSpans(int track);
    void NotifyLinkedSibling(LONG index, DWORD clipType);
    // ---- Clip commands (timelineclipcmds.cpp) ----
    bool TargetClip(std::string* path, DWORD* in, DWORD* out);
    // The entry an in or out point is set on, its trim and the frame the
    // playback stopped at.
    struct TrimTarget {
        int track = 0;
        LONG entry = -1;
        LONG frame = 0;
        DWORD in = 0, out = 0, start = 0;
    };
    // The target with playback stopped and an undo step taken; false when
    // there is no entry.
    bool BeginTrimHere(TrimTarget& t);
    bool ExAudioEntryHere(LONG* entry, std::string* path, DWORD* in, DWORD* out, DWORD* start);
    void TrimExAudioHere(bool setIn);
    // The level points of an entry before a source frame, and points set
    // again on the entry that starts at start with that in point.
    std::vector<std::pair<DWORD, WORD>> LevelPointsBefore(int track, LONG entry, DWORD sourceCut);
    void SetLevelPoints(int track, DWORD start, DWORD in, const std::vector<std::pair<DWORD, WORD>>& points);
    void LevelCommand(int track, const std::function<EngineResult(LONG row)>& change);
    // True for an edit the engine took; a refused one changed nothing: its
    // undo step goes and the user learns why.
    bool EditTaken(const EngineResult& edited);
    void LinksInserted(DWORD clipType, LONG index);
    void LinksRemoved(DWORD clipType, LONG index);
    void AfterEdit();

    // ---- Transitions (timelinetransitions.cpp) ----
    bool TransitionCommandAllowed() const;
    // Playback stopped at the current frame p, with the main entry k under
    // it; false while a stop is under way.
    bool StopAtMainEntry(LONG* p, LONG* k);
    void AfterTransitionEdit(LONG position);
    void SetCrossFadeLevels(LONG k, bool onA, bool onB);
    // A fade from the fade colour at the start of the entry under the
    // position, or to it at its end: length frames, -1 up to the position.
    void Fade(bool atStart, LONG length);
    // A transition at cut a with the edit defaults' cross-fade, in an undo
    // step of its own: its index, or -1 (no step) when the engine refused.
    LONG JoinAtCut(LONG a, LONG offset, DWORD length, std::unique_ptr<CEffectParam> effect);
    // The position to transition t's first (or last) frame after an add.
    void GoToNewTransition(LONG t, bool toEnd);
    // A render that made effects ready showed them on the board.
    void AfterRender(bool rendered);
    // Renders transition t at once: true when it is ready to be read.
    bool RenderedNow(LONG t);

    // ---- Level rubber band (timelinelevels.cpp) ----
    int LevelBandTop(int track, LONG entry) const;
    // Handle code under (x, y): a point index, -1 the line, -2 the start
    // handle, -3 the end handle; -4 none.
    int HitLevelHandle(int x, int y, LONG entry, int track);
    bool BeginLevelPress(int x, int y, int track, LONG entry, Qt::KeyboardModifiers mods);
    void LevelDragMove(int x, int y, Qt::KeyboardModifiers mods);
    void SnapshotLevels();
    void FreeLevelSnapshots() { m_levelSnapshots.clear(); }
    // An entry's edge levels and point levels (and the points' frames), and
    // all of a row's as one list to compare.
    std::vector<WORD> EntryLevels(int track, LONG entry, std::vector<LONG>* frames) const;
    std::vector<LONG> RowLevels(int track) const;

    // ---- Search (timelinesearch.cpp) ----
    // One round of events; false when the search was cancelled.
    bool PumpSearch();
    // The nearest scene change from the position, one way or the other.
    void JumpToScene(bool forward);

    // ---- Drawing (timelinewindow.cpp) ----
    void DrawHeaders(QPainter& p);
    void DrawScaleLabel(QPainter& p);
    void DrawCells(QPainter& p);
    void DrawTracks(QPainter& p);
    void DrawMainRow(QPainter& p);
    void DrawFreeRow(QPainter& p, int track);
    void DrawTransitionRow(QPainter& p);
    void DrawTitleRow(QPainter& p);
    // The entry of a row over frames [start, end), where it shows.
    bool DrawSpan(QPainter& p, DWORD start, DWORD end, const RowBand& band, int track, LONG index);
    void DrawEntry(QPainter& p, const QRect& box, int track, LONG index);
    void DrawLevelCurve(QPainter& p, const QRect& box, int track, LONG index, const CMltAvi::EntryView& e);
    void DrawHeaderButton(QPainter& p, int item, int state);
    void SyncScaleSlider();
    void OnScaleSlider(WORD code, int position);
    void UpdatePositionLine();
    LONG MarkedFrame() const;
    bool HasTimeline() const { return m_sequence.IsOpen() != FALSE; }
    LONG FrameCount() const { return m_sequence.GetFrameCount(); }
    LONG CurrentFrame() const { return m_sequence.GetCurrentFrame(); }

    // ---- Refresh and output (timelinerefresh.cpp) ----
    QImage DecodeThumbnail(const BYTE* frame, bool wide) const;
    void RenderCell(int cell, LONG frame);
    bool EnsureOutputBegun(bool restore);
    void WaitOutputDrained();
    bool TakeBusyFlag();
    void ReleaseBusyFlag();
    void SeekQuiet(LONG frame);
    void RotateCells(bool forward);

    // ---- Transport (timelinetransport.cpp) ----
    void ShowPosition();
    // Stops playback before a move; false when there is nothing to move
    // (no timeline, or a stop under way).
    bool StopForMove();
    // The frames a page key moves: the whole cells in view.
    LONG PageFrames() const;
    void ScrollByCells(bool forward);
    void ScrollByFrames(bool forward);
    // Starts a step of one frame: false when none may start (no timeline, a
    // step or a stop under way); else playback stops and the output is marked.
    bool StartStep();
    // The frame a step reached; a trim being dragged takes its edge along.
    LONG StepReached();
    void StepOneForward();
    void StepOneBack();
    void ScrollCell(bool forward);
    void ScrollCellLeft();
    void ScrollCellRight();
    // A step or scroll arriving while a run goes is offered to it; true
    // when the call is done with (taken, dropped, or a step in progress).
    bool OfferToScrollRun(ScrollRun::Kind kind, bool forward);
    void BeginScrollStep(ScrollRun::Kind kind, bool forward);
    void EndScrollStep();
    void ScrollRunTick();
    bool Visible(LONG frame) const { return frame >= 0 && geometry_.Visible(static_cast<DWORD>(frame)); }

    // ---- Mouse (timelinemouse.cpp) ----
    // A press on a track switch of the header column: false when none is there.
    bool PressHeaderButton(int x, int y);
    void BeginTrackPress(int x, int y, int track, Qt::KeyboardModifiers mods);
    // A press on an item's edge starts its trim: false when none is there.
    bool BeginTrim(int x, int track, Qt::KeyboardModifiers mods);
    bool BeginMove(int x, LONG f, int track, Qt::KeyboardModifiers mods);
    void DragMove(int x, int y, Qt::KeyboardModifiers mods);
    void EndPress(int x, int y, Qt::KeyboardModifiers mods);
    void CommitTrim(int x, Qt::KeyboardModifiers mods);
    bool UpdateMove(int x, bool drop, Qt::KeyboardModifiers mods);
    void MoveMainEntry(LONG f, bool dropAtEnd, Qt::KeyboardModifiers mods);
    void MoveFreeEntry(LONG f, bool drop, Qt::KeyboardModifiers mods);
    void MoveTitle(LONG f, bool drop, Qt::KeyboardModifiers mods);
    bool UpdateTitleTrim();
    void HoverTrack(int x, int y, int track, Qt::KeyboardModifiers mods);
    void HoverFrontEntry(int x, int y);
    void OpenClipAt(const QPoint* point);
    void SetCursorId(int id);
    void SetDragRect(const QRect& rect);
    // Items of a free row or band as [start, end) with their index.
    using RowItem = TrimItem;
    std::vector<RowItem> RowItems(int track);
    LONG EntryAt(int track, LONG f);
    LONG NextStartAfter(int track, LONG index);

    TimelineHost defaultHost_;
    TimelineHost* host_;
    CommonMem memory_;
    QtWindowBinding* binding_ = nullptr;
    ui::Trackbar* m_scaleSlider = nullptr;
    QScrollBar* m_trackScrollBar = nullptr;

    CMltAvi m_sequence;
    TimelineGeometry geometry_;
    // One thumbnail per cell, rotated with the strip.
    std::vector<QImage> m_cellBitmaps;
    QImage emptyImage_;
    int cursorX_ = 0;
    DWORD stopWaitLimitMs_ = 5000;
    bool stopTimeoutReported_ = false;
    bool rippleEdit_ = false;

    // The entry the timeline menu chose, and the Ex Audio menu's.
    int m_selTrack = -1;
    LONG m_selIndex = -1;
    int m_menuExRow = 0;
    LONG m_menuExEntry = -1;

    // Drag state of a press.
    QRect m_dragRect;
    int m_dragMode = kDragNone;
    int m_pressTrack = -1;
    TrimDrag trim_;
    DWORD m_dragSavedFirst = 0;
    EntryTrim m_dragSaved; // an Insert AV entry as a move picked it up
    BOOL m_dragSavedInsertEnabled = TRUE;
    LONG m_moveEntry = -1, m_moveStartFrame = 0, m_moveTitle = 0;
    bool m_transitionDrag = false;
    bool m_dragChanged = false;
    int m_cursorShape = 0;
    int cursorId_ = kCursorArrow;
    bool m_cancelPress = false;
    int m_autoScroll = 0;
    int m_headerDrag = 0;
    bool captured_ = false;
    bool snapshotTaken_ = false;

    // Transitions: the one the menu chose, and the transition clipboard.
    LONG m_menuTransition = -1;
    bool m_transitionClipValid = false;
    DWORD m_transitionClipLength = 0;
    CEffectParam m_defaultTransition;
    TransitionDefaults transitionDefaults_;

    // Level drag: entry, point (-1 line, -2 start, -3 end), the frames
    // between its neighbours, the level at the press and each entry's
    // levels at the press (start, end, then the points).
    LONG m_levelEntry = -1;
    LONG m_levelPoint = -1;
    LONG m_levelMin = 0, m_levelMax = 0;
    int m_levelAtPress = 0;
    bool m_offsetAll = false;
    std::vector<std::vector<WORD>> m_levelSnapshots;
    std::vector<LONG> m_levelsAtPress; // RowLevels of the pressed row at the press

    // The changes of clip files since the last refresh were followed.
    bool revalidationSeen_ = false;

    // Search and the property sheet that follows the position.
    int m_searchState = 0;
    LONG m_playStart = -1;
    CFilePropertySheet* m_openPropertySheet = nullptr;

    // Playback state.
    bool m_playJobRunning = false;
    // A job was started whose end message has not arrived yet: a stop
    // waits for it, so that it never reaches the next job.
    bool jobEndPending_ = false;
    DWORD m_outputMark = 0;
    // The board's frame the strip decodes, copied out of the output ring.
    OutputFrameCopy boardFrame_;
    bool m_stopping = false;
    bool m_refreshing = false;
    bool m_stepping = false;
    ScrollRun scrollRun_;
    // Counts the steps shown, so that a timer step that showed none ends
    // the run.
    unsigned scrollSteps_ = 0;
    QTimer* scrollTimer_ = nullptr;
    // The job state and pause of a play when a slider drag began.
    bool thumbSaved_ = false;
    LONG thumbJobState_ = 0;
    bool thumbPaused_ = false;
};

} // namespace koedit
