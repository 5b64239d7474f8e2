// CMltVideoView: KoVideo's main view. It owns the engine that captures and
// plays, the preview of the board's frames, the status panel and level
// meter, the transport and in/out buttons, the position slider, the capture
// command, the editor's clip job and the board hand-over between programs.
#pragma once

#include "kovadrv/deckstatus.h"
#include "kovideo/clipsearch.h"
#include "kovideo/commandline.h"
#include "kovideo/commandrules.h"
#include "kovideo/playlistengine.h"
#include "kovideo/playlistwindow.h"
#include "kovideo/saveclipdialog.h"
#include "kovideo/statusdisplay.h"
#include "media/avithread.h"
#include "platform/ui/commands.h"
#include "suite/boardwait.h"
#include "suite/commonmem.h"
#include "suite/deckcodes.h"
#include "suite/deckslider.h"
#include "suite/levelhold.h"
#include "suite/overlaypreview.h"
#include "suite/playlistfile.h"
#include "suite/previewrules.h"
#include "suite/timecodetext.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QTimer;

namespace ui {
class Trackbar;
}

namespace kovideo {

// The smart playback bridge's words of the common memory: the player's
// window, the session flag and the play position.
inline constexpr std::size_t kPlayerWindowWord = 4828, kPlayerSessionWord = 4832, kPlayerPositionWord = 4836;

class CMainFrame;
class DVDeckCtrl;
class MyBitmapBtn;
class CMltVideoDoc;
class StillCaptureDialog;
class FilePropertySheet;
class ClipDragSource;

// Frames 0 and, when second is given, 1 of a fresh capture of the board's
// input; false when they did not arrive within a second.
bool TakeLiveFrames(std::size_t bytes, BYTE* first, BYTE* second);
// The board's DV format is DVCPRO (adjustment 264 is 258).
bool DvcproBoard();

// The four looks of a view's button with the label drawn on it, or with
// the picture that draws the face's content.
std::array<QImage, 4> ButtonBitmaps(const char* label);
std::array<QImage, 4> ButtonBitmaps(const std::function<void(QPainter&)>& picture);

// What the status panel shows, as last computed.
struct StatusTexts {
    std::string file, time, total, audio, state;
    std::string in, out, duration;
    std::string deckMode, tapeTime, deckAudio, dvFormat;
    bool live = false; // "DV" lit: the preview shows the board's input
    bool operator==(const StatusTexts&) const = default;
};

// Settings read when the view is made.
struct VideoViewSettings {
    int squarePixel = 1;       // "SquarePixel"
    int createNewFileName = 0; // "CreateNewFileName"
    std::string newFileName;   // "NewFileName", with its extension
    int enableCapEndFrame = 0; // "EnableCapEndFrame"
    int captureEndFrame = 1800;
    int chkOverwrite = 1;    // "ChkOverwrite"
    int separateCapture = 0; // "SeparateCapture"
    int halfDecode = 1;      // [KOVA] "HalfDecode"
    int skipFrame = 0;       // [KOVA] "SkipFrame"
    static VideoViewSettings Read();
};

class CMltVideoView : public QWidget {
public:
    CMltVideoView(CMainFrame* frame, koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document);
    ~CMltVideoView() override;

    CMainFrame* Frame() const { return frame_; }
    ui::CommandRouter& Commands() { return commands_; }

    // The document's file into the engine: an AVI clip, or nothing for an
    // empty path. False when the clip does not open.
    bool LoadDocumentFile(const std::string& path, bool displayUpdate);
    // 1 capture, 2 play, 4 scrub, 5 copy; -1 while the job's thread ends; 0.
    LONG EngineState() const;
    // The periodic step (KovaTimerNotify and the jobs' notices).
    void UpdateStatus(bool redraw);
    void OnFrameNotify();
    void RefreshPositionRange();
    void EndJobDisplay();
    void SetPlayButtonRunning(bool running);
    void SetFullSize(bool on);
    // The overlay placed again after the frame or view moved.
    void PlaceOverlay();
    const koedit::OverlayPreview& Overlay() const { return overlay_; }

    // The editor's clip job: the record re-read (KovaLinkUpdateNotify), and
    // given up.
    void LinkUpdate();
    void EndLinkedClip();

    // The board given up (deactivation, an answer to the editor) and taken
    // back after the other program freed it, or after 5 seconds.
    void SuspendPreview();
    void ResumePreview();

    // Waits, dispatching messages, until the engine's job ended.
    void WaitForJobEnd();
    bool WaitingForEngine() const { return waitingForEngine_; }
    void RequestClose();
    bool SearchRunning() const { return searchState_ != 0; }
    bool SearchCancelled() const { return searchState_ == 2; }
    bool BatchDialogOpen() const { return batchDialogOpen_; }
    void Shutdown();

    // Commands.
    void OnCapture();
    // Stop (ID_STOP): the job waited for, the output stopped.
    void OnStop();
    void OnSetIn();
    void OnSetOut();
    void OnAnswerEditor();
    void OnCaptureTimeLimit();
    // Batch or seamless capture of a list; the captured files join the play list.
    void OnBatchCapture();

    // ---- The play list and its file (videoview_playlist.cpp) ----
    PlayListWindow* PlayList() const { return playList_; }
    // Appends the file's clips; false when it does not open.
    bool ReadPlayList(const std::string& path);
    // False, with the reason shown, when it could not be written.
    bool WritePlayList(const std::string& path);
    // Emptied, then the path read when it names a ".pls" file.
    void ResetPlayList(const std::string& path);
    void SetPlaySampleRate(LONG code);
    // The close-time prompt.
    void AskSavePlayList();
    const std::string& PlayListPath() const { return playListPath_; }
    bool PlayListModified() const { return playListModified_; }
    LONG PlaySampleRate() const { return playSampleRate_; }
    bool ListMode() const { return listMode_; }
    void OnNewPlayList();
    void OnOpenPlayList();
    void OnSavePlayList();
    void OnSavePlayListAs();
    // The play-list buttons.
    void OnMoveEntry(int step);
    void OnInsertEntry(bool atEnd);
    void OnDeleteEntry();
    void OnTrimEntry();

    // ---- Playback and output to tape (videoview_play.cpp) ----
    void OnPlayPause();
    void OnSyncRec();
    void OnListPlay();
    void OnRepeat();
    void OnSphere();
    void OnSecondStep(int direction);
    // The sequence engine in use for a list or a sequence file, or null.
    CPlayListEngine* Sequence() const { return sequence_.get(); }
    bool ServingBridge() const { return servingBridge_; }

    // ---- Editing the play list (videoview_listedit.cpp) ----
    struct EntryClipboard {
        std::string path;
        LONG in = 0, out = 0;
    };
    void OnSeparate();
    void OnCopyEntry(bool cut);
    void OnPasteEntry();
    void OnDeleteFile();
    void OnAddFiles();
    // The files' clips appended whole; with askToStop, Esc held after a
    // file asks whether to stop. The first entry added, or null.
    CClipObject* AppendClips(const std::vector<std::string>& paths, bool askToStop);
    // The path loaded as the document, the entry made current and shown.
    void ShowAddedEntry(const std::string& path, CClipObject* entry);
    // A clip dragged from a KoVideo dropped on the frame: loaded with the
    // link header's in and out.
    void TakeDroppedClip();
    const EntryClipboard& Clipboard() const { return clipboard_; }
    // The drag of the loaded clip (videoview_drag.cpp).
    ClipDragSource& ClipDrag() { return *clipDrag_; }

    // ---- Searches, saving a range, command enabling (videoview_search.cpp) ----
    void OnSearchIndex(bool forward);
    void OnSearchScene(bool forward);
    void OnJump();
    // Stop during a search: the search ends where it was.
    void RequestSearchCancel();
    void OnSaveClip(SaveKind kind);
    // The range saved into a file the user names; its path in newPath.
    bool SaveClip(const std::string& source, LONG in, LONG out, SaveKind kind, std::string& newPath);
    // No capture or playback begun at the driver and no record to tape.
    bool CanUseBoardJob() const;
    ViewConditions Conditions() const;
    // Frame n of the clip or sequence; partial: the engine-wide partial
    // read of the first 480 bytes around it.
    bool ReadEngineFrame(LONG n, BYTE* buffer, bool partial);
    // The file property sheet of the clip, or of the sequence's entry
    // under the current frame (ID_FILE_PROPERTIES).
    void OnFileProperties();
    // The open sheet's "Rec Information" page for the frame; taken off the
    // sheet while a job runs.
    void UpdateRecordingInfo(LONG position, bool refresh);
    // The position slider's scroll codes (SB_*); fromSlider: the slider sent
    // it, and a playback it interrupted resumes.
    void OnPositionScroll(WORD code, int position, bool fromSlider);

    // ---- Still pictures (videoview_still.cpp) ----
    // Save as still image (ID_FILE_SAVE_STILL).
    void OnSaveStill();
    // Two consecutive frames of the shown clip, or of the board's input
    // (a paused deck is stepped one frame for the second).
    bool GrabFramePair(BYTE* first, BYTE* second);
    StillCaptureDialog& StillCapture() const { return *still_; }

    // ---- Buttons and settings commands (videoview_buttons.cpp) ----
    // The position slider's colour.
    static constexpr QColor kSliderColour{0, 20, 85};
    // The view's buttons enabled by its state (the periodic step).
    void UpdateButtons();
    // A button of the view, the tool bar or the deck panel held (its
    // command) or let go (0); the periodic step shows its prompt in pane 0.
    void OnButtonNotify(int command) { heldButton_ = command; }
    void UpdateButtonPrompt();
    // Board properties (ID_OPTIONS_BOARD_PROPERTIES): the board's configuration sheet, then the
    // settings it may have changed read again.
    void OnBoardProperties();
    bool BoardPropertiesOpen() const { return boardPropertiesOpen_; }

    // ---- The deck from keys, wheel and buttons (videoview_deck.cpp) ----
    // One wheel notch or jog key: the deck jogs, or shuttles one step.
    void JogDeck(bool forward, koedit::DeckJog::Keys keys);
    bool ShuttleWheel() const { return shuttleWheel_; }
    const koedit::DeckJog& Jog() const { return *jog_; }

    // What tests and the frame read.
    bool FirstPaintDone() const { return firstPaintDone_; }
    bool CallbackRegistered() const { return callbackRegistered_; }
    bool Suspended() const { return suspended_; }
    // The board is still held where a suspend would give it up.
    bool SuspendPending() const;
    bool RestartPending() const { return restartTimer_ != nullptr; }
    bool Linked() const { return linked_; }
    bool CaptureRunning() const { return captureRunning_; }
    LONG InPoint() const { return in_; }
    LONG OutPoint() const { return out_; }
    CAVIThread& Engine() { return *engine_; }
    const QImage& Picture() const { return picture_; }
    // The preview shows a picture rather than its no-picture colour.
    bool PreviewShowing() const
    {
        return !needsClearing_ && (overlay_.Active() ? overlayFrameShown_ : !picture_.isNull());
    }
    QRect PictureArea() const;
    const StatusTexts& Status() const { return status_; }
    ui::Trackbar* Slider() const { return slider_; }
    MyBitmapBtn* Button(int command) const;
    DVDeckCtrl* DeckPanel() const { return deckPanel_; }
    // The application's deck-mode check, which the deck panel asks.
    void SetDeckModeCheck(std::function<int()> check) { deckModeCheck_ = std::move(check); }
    const VideoViewSettings& Settings() const { return settings_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CompleteStart();
    void StartPlayer();
    void EndBridgeSession();
    // The play list.
    void CreatePlayList();
    void PlaceListControls();
    void RegisterPlayListCommands();
    void RegisterSearchCommands();
    void RegisterDeckCommands();
    void RegisterStillCommands();
    void RegisterSettingsCommands();
    void RegisterTransportCommands();
    // In or out set to the current frame; a play in a range goes on in the new one.
    void SetPoint(LONG& point);
    void KeyboardJog(bool forward);
    // Scrubs a shown clip, or switches the wheel between jog and shuttle.
    void MiddleButton();
    // Drags the loaded clip out, or stops the shuttle.
    void LeftButton();
    void StartScrub();
    void RightButton(DWORD pauseCode);
    void RunSearch(const std::function<std::optional<LONG>(SearchIo&, const SearchStart&)>& search);
    // The save dialog's target, asked until it passes the checks; empty when cancelled.
    std::string ChooseSaveTarget(SaveClipDialog& dialog, const std::string& source, LONG in, LONG out,
                                 SaveKind kind);
    void OnPlayListNotify(const PlayListNotify& notify);
    void MarkPlayListChanged();
    void RefreshPlayListPanes();
    std::vector<PlayListRecord> PlayListRecords() const;
    // Save-changes prompt: false when the command is to end.
    bool PromptSavePlayList(const std::string& shownPath, bool withCancel);
    // The play list file dialog (open, or save with flags 2); empty when cancelled.
    std::string PlayListFileDialog(DWORD flags);
    // The entry as the view's single clip: loaded, current, its range the
    // view's in and out, the engine on its in frame.
    void OpenEntry(CClipObject* cell);
    void SetInOut(LONG in, LONG out);
    // Sequences. The engine made (taking over the clip engine's output) or emptied.
    void ResetSequenceEngine();
    bool OpenSequenceFile(const std::string& path);
    void CloseSequenceEngine();
    // The play list into the sequence engine; the selected entry's first
    // frame, -1 when nothing opened.
    LONG BuildPlayListEngine();
    void MakeSequenceCurrent();
    void StopDeckAndWait();
    void StartJobFromCommandLine();
    void CreateChildren();
    void AddButton(int command, const char* label, int x, int y);
    // Showing frames.
    void ShowInputFrame(bool halfRate);
    void ShowOutputFrame();
    bool ShowFrame(const BYTE* frame, bool noAudio);
    void DecodePicture(const BYTE* frame);
    void AddLevels(const BYTE* frame);
    koedit::InputState ReadInput(DWORD monitored) const;
    void CheckConnection();
    void ClearPreview();
    // The overlay (videoview_overlay.cpp): on with the colour key, else
    // the software picture; false when it could not be used.
    // "KeyColor" unchosen: probed once, at the first paint.
    void ProbeColorKey();
    bool OverlayOn();
    void OverlayOff();
    QRect ScreenPictureRect() const;
    QColor OverlayKeyColour() const;
    // The frame decoded into the overlay; false when none runs.
    bool ShowOnOverlay(const BYTE* frame);
    // The status panel.
    StatusTexts ComputeStatus();
    void PaintStatusPanel(QPainter& painter, QPoint origin);
    void PaintLevelMeter(QPainter& painter, QPoint origin);
    LONG GetTapeTimecode(int& hours, int& minutes, int& seconds, int& frames);
    LONG GetDeckFrame() const;
    LONG QueryDeckFrame(bool noWait) const;
    // Capture.
    bool ChooseCaptureTarget(std::string& path);
    // A free numbered name from the pattern becomes the document's file.
    bool TakeFreeCaptureName(const std::string& pattern, std::string& path);
    // An entry of the play list is the file at path.
    bool PlayListHolds(const std::string& path) const;
    bool CaptureAllowed() const;
    // Hand-over.
    void RestartTick();
    void RestartPreview(bool late);
    // The input channel set again, unless the driver plays to the board.
    void ReselectInput();
    // The deck stopped and the file's frame shown again, or the input reselected.
    void RestorePicture(bool late);
    void ShowStillFrame(bool repaint);
    koedit::VideoFlags Flags() const { return {pal_, dropFrame_}; }

    CMainFrame* frame_;
    koedit::CommonMem memory_;
    CommandLine line_;
    CMltVideoDoc* document_;
    ui::CommandRouter commands_;
    VideoViewSettings settings_;
    // The clip engine, or the sequence engine while a list or sequence plays.
    CAVIThread clipEngine_;
    CAVIThread* engine_ = &clipEngine_;
    // The clip engine was given a play range (until it opens another file).
    bool playRangeSet_ = false;
    bool pal_ = false, dropFrame_ = false, fullSize_ = false;
    int previewWidth_ = 480, previewHeight_ = 360;
    const BYTE* info_ = nullptr;
    // Clip job of the editor.
    int jobIndex_ = -1;
    bool linked_ = false;
    LONG in_ = 0, out_ = 0;
    // State.
    bool firstPaintDone_ = false;
    bool callbackRegistered_ = false;
    bool previewAllowed_ = true;
    bool suspended_ = false;
    bool showingFile_ = false;
    bool needsClearing_ = true;
    bool waitingForEngine_ = false, closeRequested_ = false;
    bool captureRunning_ = false, batchDialogOpen_ = false;
    bool wide_ = false;
    bool halfRate_ = false;
    bool inStatus_ = false;
    bool shutDown_ = false;
    int jobKind_ = 0;
    int lastConnected_ = -1;
    LONG lastOutputFrame_ = -1, lastMonitoredFrame_ = -1;
    LONG lastPauseTimecode_ = -1;
    int blink_ = 0;
    koedit::LiveLatch latch_;
    koedit::SkipCounter skip_;
    koedit::OutputFrameCopy outputCopy_;
    koedit::BoardWait boardWait_;
    QTimer* restartTimer_ = nullptr;
    suite::LevelHold levels_;
    QImage picture_;
    koedit::OverlayPreview overlay_;
    COLORREF colorKey_ = 0xFFFFFFFF; // "KeyColor"; a bit in 0xFF000000: probed at the first paint
    bool overlayFrameShown_ = false;
    StatusTexts status_;
    std::map<int, MyBitmapBtn*> buttons_;
    DVDeckCtrl* deckPanel_ = nullptr;
    std::function<int()> deckModeCheck_;
    ui::Trackbar* slider_ = nullptr;
    // The play list.
    PlayListWindow* playList_ = nullptr;
    std::string playListPath_;
    bool playListReadOnly_ = false;
    bool playListModified_ = false;
    bool listMode_ = false;
    LONG playSampleRate_ = 48000;
    int repeat_ = 0, sphere_ = 0;
    EntryClipboard clipboard_;
    ClipDragSource* clipDrag_ = nullptr;
    std::unique_ptr<CPlayListEngine> sequence_;
    bool servingBridge_ = false;
    // 0 idle, 1 a search runs, 2 Stop asked it to end.
    int searchState_ = 0;
    // The wheel drives the deck's shuttle rather than its jog.
    bool shuttleWheel_ = false;
    koedit::BoardDeck boardDeck_;
    std::unique_ptr<koedit::DeckJog> jog_;
    QTimer* jogTimer_ = nullptr;
    bool suppressContextMenu_ = false;
    std::unique_ptr<StillCaptureDialog> still_;
    bool boardPropertiesOpen_ = false;
    int heldButton_ = 0, shownPrompt_ = 0;
    // The property sheet while it is shown, with its recording range.
    struct OpenSheet {
        FilePropertySheet* sheet = nullptr;
        LONG in = 0, out = 0;
        bool hasRange = false, recRemoved = false;
    } sheet_;
    // Engine state and pause flag when a slider drag began.
    std::optional<std::pair<LONG, bool>> sliderDrag_;
};

} // namespace kovideo
