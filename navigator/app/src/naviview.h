// KoNavi's view: the preview monitor, the deck status strip, the deck panel
// and the index list side by side; it answers the list's data requests from
// the document, turns the list's notifications into the selection status,
// loads thumbnails in idle time and claims the device library's timer
// notification for the main frame at its first paint.
#pragma once

#include "suite/commonmem.h"
#include "konavi/indexedit.h"
#include "konavi/inoutedit.h"
#include "konavi/wheeljog.h"
#include "navicontrols/deckpanel.h"
#include "navicontrols/deckstatus.h"
#include "navicontrols/indexlistwindow.h"
#include "navidoc.h"
#include "navisearch/indexsearch.h"
#include "navisearch/jumpsearch.h"
#include "searchdialogs.h"
#include "previewmonitor.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace navi {

class CTapeNaviView : public QWidget {
public:
    // deviceCheck: NavigatorApp::CheckDeckReady.
    // mainWindow: the main frame, to which the monitor gives the device
    // library's timer notification.
    CTapeNaviView(QWidget* parent, HWND mainWindow, CTapeNaviDoc& document, koedit::CommonMem memory,
                  std::function<int()> deviceCheck);
    ~CTapeNaviView() override;

    DeckPanel* Panel() const { return panel_; }
    IndexListWindow* List() const { return list_; }
    IndexEditor& Editor() { return editor_; }
    InOutEditor& InOut() { return inout_; }
    CTapeNaviDoc& Document() { return document_; }
    // An entry's row as the list and the printer draw it.
    IndexRowData RowData(CIndexData* entry) { return AnswerRequest(entry); }
    CIndexSearchThread& Search() { return *search_; }
    // The index search settings (profile section "IndexSearch").
    void SearchSettings();
    // The index search (job 500) through its progress dialog; startHere:
    // from the tape's current position.
    void StartIndexSearch(int job, bool startHere);
    // At the session's end: the jump, the index search and the JPEG thread
    // are told to stop, and messages run until they have.
    void StopWorkers();
    CJumpSearchThread& Jump() { return *jump_; }
    // Whether IN/OUT command id (504-507) is running.
    // The DV format indicators (adjustment 264 when the monitor started).
    bool DvcproDeck() const { return dvcpro_; }
    bool DvcamDeck() const { return dvcam_; }
    bool InOutBusy(int id) const { return id >= 504 && id <= 507 && inOutBusy_[id - 504]; }
    bool JumpInProgress() const { return jumpInProgress_; }
    // The deck panel's index commands: 502 jump to a time code, 504-507 the
    // IN and OUT editing.
    void OnIndexCommand(int id);
    // Drives the tape to a frame through the jump search's progress dialog.
    void JumpTo(LONG frame);
    PreviewMonitor& Monitor() { return *monitor_; }
    DeckStatusWindow& Status() { return status_; }
    bool FirstPaintDone() const { return firstPaintDone_; }

    // The document's entries as the list's rows, then the panes.
    void OnInitialUpdate();
    // Pane 1 (selection), pane 2 (total duration) and the edit flags.
    void UpdateStatusPanes();
    // Repaints the status strip (each second timer notification).
    void RepaintStatus() { update(QRect(0, 195, 260, 110)); }
    // The view's own time-code form changed (board property sheet).
    void SetDropFrame(bool on);
    // The jog and shuttle commands: ID_JOG_STEP_TOWARD and ID_JOG_STEP_AWAY
    // (one wheel step from the keyboard), ID_JOG_TOGGLE (jog mode) and
    // ID_JOG_PLAY_PAUSE (play or pause).
    void OnJogCommand(int id);
    bool JogMode() const { return wheel_.JogMode(); }

    // The main frame's window handle (timer notifications), its panes, and
    // its Comments command.
    std::function<HWND()> frameHandle;
    std::function<void(int pane, const QString& text)> setPane;
    std::function<void()> comments;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    IndexRowData AnswerRequest(CIndexData* entry);
    tapeindex::IndexEntry* EntryOf(const CIndexData* data);
    void OnListNotify(int code, IndexListItem* row);
    void UpdateSelectionStatus();
    void LoadOneThumbnail();
    void WheelStep(bool towardUser, WheelJog::Keys keys);
    // Deck codes of the view, each after the device check.
    void SendDeckCodes(const std::vector<DWORD>& codes);
    void FollowWheelTimer();
    void RunInOutCommand(int id);
    void ReadDvFormat();

    CTapeNaviDoc& document_;
    koedit::CommonMem memory_;
    std::unique_ptr<PreviewMonitorWindow> monitor_;
    DeckStatusWindow status_;
    DeckPanel* panel_;
    IndexListModel model_;
    IndexListWindow* list_;
    IndexEditor editor_;
    InOutEditor inout_;
    std::unique_ptr<SearchDeck> searchDeck_;
    std::unique_ptr<CJumpSearchThread> jump_;
    std::unique_ptr<CIndexSearchThread> search_;
    CCreateJpegThread jpeg_;
    SearchChoice choice_;
    bool jumpInProgress_ = false;
    // The DV format indicators, read when the monitor starts.
    bool dvcpro_ = false, dvcam_ = false;
    bool inOutBusy_[4] = {};
    QTimer idle_;
    std::function<int()> deviceCheck_;
    WheelJog wheel_;
    QTimer wheelTimer_;
    bool inWheel_ = false;
    bool avcCommands_;
    bool firstPaintDone_ = false;
    bool pal_, dropFrame_;
};

} // namespace navi
