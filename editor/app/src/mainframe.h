// The editor's main frame: tool bars, the position slider, the status bar's
// panes, the private command numbers, activation and dropped files.
#pragma once

#include "suite/commonmem.h"
#include "koedit/inputroute.h"
#include "suite/releaseretry.h"
#include "platform/ui/frame.h"

#include <functional>
#include <memory>

class SharedSection;

#include <QString>

namespace ui {
class RecentFileList;
class Trackbar;
} // namespace ui

namespace koedit {

class CTrelmView;

class CMainFrame : public ui::FrameWindow {
public:
    explicit CMainFrame(CommonMem memory);
    ~CMainFrame() override;

    void SetView(CTrelmView* view) { view_ = view; }
    CTrelmView* View() const { return view_; }
    ui::Trackbar* PositionSlider() const { return slider_; }
    bool AppActive() const { return appActive_; }
    // Pane 1: "AVI" for input 0xFFFF, else "DV"; rewritten only on change.
    void SetInputText(DWORD inputChannel);
    void SetModeText(const QString& text);
    // Panes 3 and 4 show the frame (-1 empties them); panes 5 and 6 follow
    // the timeline's length when it changed.
    void UpdatePosition(LONG frame);
    // Pane 8 (with "DspBehind"): the engine's lag.
    void ShowLag(LONG lag);
    // A new project: the position and total panes as at the start.
    void ResetStatus();
    // The framework's open-document path: the project opens and goes to the
    // recent-file list.
    bool OpenDocumentFile(const std::string& path);
    // The list of the File menu (not owned).
    void SetRecentFiles(ui::RecentFileList* list);
    // A project saved under a new name goes to the list, as an opened one.
    void NoteRecentFile(const std::string& path);
    // Told of every frame the engine reports shown (a render's progress);
    // empty for none.
    // Set while a render runs: the engine's frame notices go to it alone and
    // the view's periodic work waits.
    void SetFrameShownHook(std::function<void(LONG)> hook) { frameShown_ = std::move(hook); }
    // The timeline's stop-and-wait ended: a close that came meanwhile is
    // posted again.
    void JobStopWaitEnded();
    // The end of the session asks first: refused while a modified project is
    // not saved or the view is busy; otherwise the timeline stops.
    bool QueryEndSession();

protected:
    void PeriodicWork();
    bool OnCommand(int id, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnActivateApp(bool active) override;
    void OnDropFiles(const std::vector<std::string>& paths) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    bool PreTranslateWheel(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RouteTimelineCommands();
    void BuildBars();
    void ArrangeBars();
    void ShowAbout();
    bool CloseSteps();
    // The framework's question for a modified project: false on Cancel or
    // a failed save.
    bool SaveModified();
    void SavePlacement();
    void DropClip(const std::string& path);
    void ShowTotal(LONG total);
    CommonMem memory_;
    CTrelmView* view_ = nullptr;
    ui::Trackbar* slider_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QToolBar* deckBar_ = nullptr;
    bool appActive_ = false;
    ReleaseRetry releaseRetry_;
    LONG lastPosition_ = 0;
    LONG lastTotal_ = 0;
    bool inWheel_ = false;
    bool closeRequested_ = false;
    MiddleButton middle_;
    ui::RecentFileList* recentFiles_ = nullptr;
    std::unique_ptr<SharedSection> restorePosition_;
    std::function<void(LONG)> frameShown_;
};

// The main frame with its view, shown (maximized when "Maximize" says so),
// with the splash over it: File New of the start.
std::unique_ptr<CMainFrame> CreateMainWindow(CommonMem memory, const std::string& pendingPath);

// "%s   [ %08ld frame ]": the capture time that fits free bytes.
std::string CaptureTimeText(unsigned long long freeBytes);
// Free bytes of the file system a path lies on (statvfs); 0 when unknown.
unsigned long long GetDiskFreeBytes(const std::string& path);

} // namespace koedit
