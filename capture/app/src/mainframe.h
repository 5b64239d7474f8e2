// KoVideo's main frame: the tool bar, the status panes, the sizes the view's
// layout needs, the private command numbers that the device library, the
// engine's jobs and the editor send, activation and closing.
#pragma once

#include "suite/commonmem.h"
#include "suite/releaseretry.h"
#include "kovideo/commandline.h"
#include "kovideo/framelayout.h"
#include "platform/ui/commandids.h"
#include "platform/ui/frame.h"

#include <memory>

namespace ui {
class RecentFileList;
}

namespace kovideo {

class CMltVideoDoc;
class CMltVideoView;
class MainToolBar;

class CMainFrame : public ui::FrameWindow {
public:
    CMainFrame(koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document);
    ~CMainFrame() override;

    CMltVideoView* View() const { return view_; }
    const FrameModes& Modes() const { return modes_; }
    // Pane 1: the play list's name, "Untitled" when empty.
    void SetPlayListName(const std::string& name);
    // Pane 2: the play list's position.
    void ShowPlayListPosition(int current, int count);
    // Pane 2: frames the running job is behind, when "DspBehind" is set.
    void ShowBehindCount(LONG count);
    // The frame made as small as the view's layout allows.
    void AdjustToView();
    // The tool bar's buttons enabled as their commands are.
    void UpdateToolBar();
    MainToolBar* ToolBar() const { return toolBar_; }
    // The view's wait for the engine ended: a close that came meanwhile runs.
    void JobWaitEnded();
    // The About box (ID_APP_ABOUT), modal.
    void ShowAbout();
    // The user's session ends: the view stops and shuts down.
    void EndSession();

protected:
    bool OnCommand(int id, LPARAM lParam) override;
    void OnActivateApp(bool active) override;
    void OnDropFiles(const std::vector<std::string>& paths) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    friend std::unique_ptr<CMainFrame> CreateMainWindow(koedit::CommonMem, const CommandLine&, CMltVideoDoc*);
    void BuildBars();
    void TogglePlayList();
    void ToggleFullSize();
    void SavePlacement();
    void SetPane(int index, const std::string& text, std::string& last);

    koedit::CommonMem memory_;
    koedit::ReleaseRetry releaseRetry_;
    CommandLine line_;
    FrameModes modes_;
    CMltVideoDoc* document_;
    CMltVideoView* view_ = nullptr;
    MainToolBar* toolBar_ = nullptr;
    bool showBehind_ = false;
    bool closeRequested_ = false;
    std::string pane1_, pane2_;
};

// The frame with its view, as the document template's first new document
// makes them, shown.
std::unique_ptr<CMainFrame> CreateMainWindow(koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document);

} // namespace kovideo
