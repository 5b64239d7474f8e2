// The editor's main view: the preview pane, the clip bin and the timeline
// separated by a movable split point; the editor's settings; the board
// hand-over; the live preview of the board's frames.
#pragma once

#include "koedit/editorport.h"
#include "previewpane.h"
#include "suite/boardwait.h"
#include "suite/commonmem.h"
#include "suite/overlaypreview.h"
#include "suite/previewrules.h"
#include "suite/siblinglink.h"

#include <QWidget>

#include <deque>
#include <memory>
#include <string>

class QFrame;

namespace koedit {

class CMainFrame;
class ClipBinHost;
class ClipBinWindow;
class ProjectCommands;
class TimelineHost;
class ViewDeck;
class TimelineWindow;
class ViewTitles;
class ViewPort;
class ViewEdit;
class ClipPlacement;
class ViewExports;

// Settings the view reads at construction (section "Config" of the
// editor's profile, and "KOVA" of tirvane.ini).
struct ViewSettings {
    int releaseBoard = 1;     // "ROVL"
    int repeat = 0;           // "Repeat"
    int samplingRate = 48000; // "SamplingRate"
    int samplingBits = 16;    // "SamplingBits"
    int splitX = 363, splitY = 243;
    int halfDecode = 1;  // "HalfDecode"
    int skipFrame = 0;   // "SkipFrame"
    int flipDD = 0;      // "FlipDD"
    static ViewSettings Read(bool pal);
    // A DVCAM board (DV format 257) captures no 44.1 kHz audio: 48 kHz then.
    void FitCaptureRate(DWORD dvFormat);
};

// The split point of the full and half preview sizes.
QPoint PreviewSplitPoint(bool full, bool wide, bool pal, bool squarePixel);

class CTrelmView : public QWidget {
public:
    CTrelmView(CMainFrame* frame, CommonMem memory);
    ~CTrelmView() override;

    // Each device notification (KovaTimerNotify) and after KovaFrameNotify and
    // KovaStatusTextNotify.
    void TimerWork();
    void BoardWaitTick();
    // Deactivation and activation of the editor.
    void ReleaseBoard();
    void TakeBoardBack();
    void SetPendingOpen(const std::string& path) { pendingPath_ = path; }
    // KovaDeferredOpenNotify: the pending path goes to the timeline, the bin or the project.
    void DeferredOpen();
    // What the frame reaches of the windows built on the view: the view's
    // own port unless another is set (not owned; null for none).
    void SetPort(EditorPort* port) { port_ = port; }
    EditorPort* Port() const { return port_; }
    // "ROVL": the frame suspends it while it closes.
    int ReleaseSetting() const { return settings_.releaseBoard; }
    void SetReleaseSetting(int on) { settings_.releaseBoard = on; }
    // A wheel turn with the right button held: the next context menu is not
    // opened.
    void SuppressNextContextMenu() { rightWheel_ = true; }
    // Shift+F10: the context menu of the point 5 pixels inside the view's
    // top-left corner.
    void KeyboardContextMenu();
    // A clip dropped on the frame while the editor holds the board: the
    // header clip when a sibling's drag left one, else the file.
    void TakeDroppedClip(const std::string& path);
    bool InputLive() const { return latch_.Live(); }
    void SetLinkReread(int value) { linkReread_ = value; }
    // A drop came while a bin's drag flag was set: the link header holds
    // the dragged clip, to be taken with the next link re-read.
    void DraggedClipDropped() { draggedClip_ = true; }
    void QueueDroppedFile(const std::string& path) { droppedFiles_.push_back(path); }
    // The editor's end: callback window, link header, overlay, siblings,
    // released flag and user count.
    void Shutdown();
    void SetSplitPoint(QPoint p);
    // Moves the overlay with the pane (size, move and layout changes).
    void PlaceOverlay();
    // A running overlay preview stopped and started again in the present
    // pane (it stays stopped when the start fails); after a render showed
    // its frames on the board.
    void RestartOverlay();
    const OverlayPreview& Overlay() const { return overlay_; }
    // The overlay shows the frame the board shows now (a timeline refresh
    // or scroll put it there).
    void UpdateOverlay();
    // The position slider after a frame shown or a status text (the
    // display frame while stepping), or with its range after a capture.
    void SyncPositionSlider(bool jobEnded);
    // ID_PREVIEW_FULL "Full Preview size", ID_PREVIEW_HALF "1/2 Preview size", ID_PREVIEW_RESTORE "Restore
    // previous preview size".
    void PreviewSize(int command);
    bool Wide() const { return wide_; }
    // The input frame counter of the frame last shown (the frame before it
    // is the one shown); 0xFFFFFFFF when none.
    DWORD LastInputFrame() const { return shownFrame_; }
    QPoint SplitPoint() const { return split_; }

    bool FirstPaintDone() const { return firstPaintDone_; }
    bool BoardWaitRunning() const { return boardWaitRunning_; }
    bool Released() const { return released_; }
    // The board is still held where a release would give it up.
    bool ReleasePending() const;
    PreviewPane* Preview() const { return preview_; }
    TimelineWindow* Timeline() const { return timeline_; }
    // The input the view monitors (0xFFFF: none, the status bar says "AVI").
    DWORD InputChannel() const { return inputChannel_; }
    ClipBinWindow* Bin() const { return bin_; }
    // The document, undo and the project's commands.
    ProjectCommands& Project() { return *project_; }
    SiblingLink& Link() { return *link_; }
    const ViewSettings& Settings() const { return settings_; }
    bool Pal() const { return pal_; }
    // The deck commands, the deck bar's slider and the batch capture.
    ViewDeck& Deck() const { return *deck_; }
    // The edit commands and the context menus.
    ViewEdit& Edit() const { return *edit_; }
    // A title editor opened from the timeline is open.
    bool TitleEditorOpen() const;
    // The title commands and the title editor.
    ViewTitles& Titles() const { return *titles_; }
    // What the export and save-as-AVI commands reach of the editor.
    ViewExports& Exports() const { return *exports_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CompleteStart();
    // The bin and the timeline's placement joined to the project's commands.
    void ConnectProject();
    void Layout(bool force);
    int SplitterHit(QPoint p) const;
    void ShowInputFrame();
    void ShowOutputFrame();
    bool ShowFrame(const BYTE* frame);
    InputState ReadInput(DWORD monitored) const;
    void PlayFrameAudio(const BYTE* frame);
    void CheckConnection();
    void AddQueuedFiles();
    void TakeHeaderClip();
    void ReopenAudio();
    void TakeBoardNow(bool late);
    // The deck codes setting and the capture rate after the board's
    // settings may have changed.
    void ReadBoardSettings();
    void ApplyLinkUpdates();
    bool CreateOverlay();
    void DestroyOverlay();
    void StartBoardWait();
    void ApplyPlaybackRate();

    CMainFrame* frame_;
    CommonMem memory_;
    ViewSettings settings_;
    bool pal_ = false;
    DWORD inputChannel_ = 0;
    QPoint split_;
    QPoint splitCopy_; // the split point last set by dragging
    bool wide_ = false;
    int dragMode_ = 0;
    bool firstPaintDone_ = false;
    bool released_ = false;
    bool outputWasActive_ = false; // the engine's output ran when the board was released
    bool notify_ = false;
    bool boardWaitRunning_ = false;
    bool shutDown_ = false;
    BoardWait boardWait_;
    int linkReread_ = 0;
    bool draggedClip_ = false;
    std::deque<std::string> droppedFiles_;
    std::string pendingPath_;
    DWORD lastInputFrame_ = 0xFFFFFFFF;
    DWORD lastMonitored_ = 0;
    DWORD lastOutputFrame_ = 0xFFFFFFFF;
    OutputFrameCopy outputCopy_;
    DWORD shownFrame_ = 0xFFFFFFFF;
    LONG lastTimecode_ = -1;
    bool phase_ = false;
    bool connected_ = false;
    bool rightWheel_ = false;
    bool audioOpen_ = false;
    LiveLatch latch_;
    SkipCounter skip_;
    EditorPort* port_ = nullptr;
    std::unique_ptr<SiblingLink> link_;
    OverlayPreview overlay_;
    COLORREF colorKey_ = 0;
    bool recreateOverlay_ = false;
    PreviewPane* preview_;
    std::unique_ptr<ClipBinHost> binHost_;
    ClipBinWindow* bin_;
    std::unique_ptr<TimelineHost> timelineHost_;
    TimelineWindow* timeline_;
    std::unique_ptr<ViewTitles> titles_;
    std::unique_ptr<ViewDeck> deck_;
    std::unique_ptr<ProjectCommands> project_;
    std::unique_ptr<ViewPort> ownPort_;
    std::unique_ptr<ViewEdit> edit_;
    std::unique_ptr<ClipPlacement> placement_;
    std::unique_ptr<ViewExports> exports_;
};

} // namespace koedit
