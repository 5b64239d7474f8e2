// CAudioRecView, KoAudio's only view: it owns the WAVE clip object of the
// engine and drives it (recording the board's audio into the document's
// file, playing that file out through the board, trimming), paints the four
// panels (meter, input, output, trimming), follows the board on every device
// notification, hands the board over between the suite's programs, serves
// the editor's job and drives the deck.
#pragma once

#include "audiodoc.h"
#include "koaudio/decktalk.h"
#include "koaudio/displays.h"
#include "koaudio/editorjob.h"
#include "suite/boardwait.h"
#include "suite/commonmem.h"
#include "suite/levelhold.h"
#include "media/sndthread.h"
#include "settings.h"

#include <QMimeData>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QPushButton;

namespace koedit {
class CFilePropertySheet;
}

namespace ui {
class Trackbar;
}

namespace koaudio {

class CMainFrame;

// What the panels show: worked out at each update, painted by paintEvent.
struct PanelTexts {
    std::string deckState, tapeTime, tapeFrame, inputLine;
    std::string fileName, position, total, formatLine;
    bool statusRed = true;
    std::string trimIn, trimOut, duration;
    std::array<int, 2> levels{0, 0}, peaks{0, 0};
    bool outputOn = false;
    bool operator==(const PanelTexts&) const = default;
};

class CAudioRecView : public QWidget, public DocumentView {
public:
    CAudioRecView(CMainFrame* frame, CAudioRecDoc* doc, koedit::CommonMem memory, bool editorJob, LONG jobFrame);
    ~CAudioRecView() override;

    // ---- DocumentView ----
    bool Capturing() const override { return engine_.GetState() == kStateCapturing; }
    void StopJob() override { Stop(); }
    bool Reopen() override;

    // ---- Recording (ID_CAPTURE_START, ID_CAPTURE_SYNC_START, ID_CAPTURE_STORED_LIST) ----
    void StartRecording(bool sync, bool shift);
    void RecordStoredList();
    bool CanStartRecording(bool sync) const;

    // ---- Playback and trims ----
    void Play(bool shift, bool ctrl);
    void Stop();
    void SetInPoint();
    void SetOutPoint();
    void GoTo(LONG frame);
    void Home();
    void End();
    void ToggleFrameCounter();
    // Slider codes (0..7) with their position; fromSlider posts Play again
    // when a playback was interrupted.
    void ScrollPosition(int code, int position, bool fromSlider);
    // ID_PLAY_SEND_IN_OUT: the trim to the editor.
    void SendPoints();
    // koedit::KovaLinkUpdateNotify from the editor.
    void ReceiveLinkUpdate();

    // ---- Notifications from the frame ----
    void PeriodicUpdate(bool full);
    void JobEnded(bool captured);
    // Deactivation and activation of the application; timer 2.
    void ReleaseBoard();
    void ReacquireBoard();
    void ReacquireTick();
    // The board property sheet; the Esc of the end search.
    void BoardProperties();
    void SetRecordingLevel(int percent);
    int RecordingLevel() const { return recLevel_; }
    void SelectInput(DWORD input);
    void SetAnalogSampling(LONG rate, LONG bits);
    // The end of the session or of the view: callback window, job, output,
    // editor record, first-user flag and user count.
    void Shutdown();

    // ---- Deck ----
    void DeckTransport(int command);
    void SyncRec();
    void EndSearch();
    // Wheel, koedit::ID_DECK_STEP_BACK and koedit::ID_DECK_STEP_ON with the output off.
    void DeckStep(bool forward, bool fromKeys);
    void DeckStepTimer();
    // koedit::ID_DECK_SHUTTLE_OR_JOG / middle button; koedit::ID_DECK_STOP_SHUTTLE / right button.
    void ToggleShuttleOrJog();
    // The DeckJog slider: its first drag pauses the deck in playback, each
    // position -5..5 sets a speed in the direction of its sign.
    void JogStart();
    void JogSpeed(int position);
    void StopShuttleOrStep();

    // ---- State the frame and the command updates read ----
    CSNDThread& Engine() { return engine_; }
    const CSNDThread& Engine() const { return engine_; }
    AudioSettings& Settings() { return settings_; }
    bool OutputOn() const { return engine_.GetOutputState() != 0; }
    bool Recording() const { return recording_; }
    int JobFlag() const { return jobFlag_; }
    bool EndSearching() const { return endSearch_; }
    bool ReacquireTimerRunning() const { return reacquireTimer_; }
    bool ServesEditorJob() const { return job_.Serving(); }
    bool Stopping() const { return stopping_; }
    void RequestCloseAfterStop() { closeRequested_ = true; }
    bool Released() const { return released_; }
    // The board is still held where a release would give it up.
    bool ReleasePending() const;
    koedit::CommonMem Memory() const { return memory_; }
    bool DeviceActive() const { return deviceActive_; }
    LONG InPoint() const { return in_; }
    LONG OutPoint() const { return out_; }
    bool Avc() const { return avc_; }
    bool JogMode() const { return jogMode_; }
    HWND EditorWindow() const { return job_.EditorWindow(); }
    const PanelTexts& Panels() const { return panels_; }
    const TimeBase& Base() const { return base_; }
    DeckInfo Deck() const { return DeckInfo{info_}; }
    void MarkSheetOpen(bool open) { sheetOpen_ = open; }
    // The open Rec Information sheet, which the periodic update refreshes.
    void SetRecSheet(koedit::CFilePropertySheet* sheet) { recSheet_ = sheet; }
    // What a drag out of the view carries: the document's file as a file
    // drop (null without a file and while a capture runs).
    std::unique_ptr<QMimeData> FileDragData() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FirstPaint();
    std::string ChooseRecordingPath();
    void SetSliderToFile();
    void ShowFrameMuted(LONG frame);
    void ApplyPoints();
    void TakeCallbackWindow();
    void GiveUpCallbackWindow();
    bool HoldsCallbackWindow() const;
    void SelectStoredInput();
    void TakeBoardNow(bool late);
    void MonitorOutput();
    void MonitorInput();
    bool InputLive(DWORD monitored);
    LONG TapeFrame() const;
    void UpdatePanels(bool full);
    void PaintMeter(QPainter& p);
    void PaintTexts(QPainter& p);
    void ServeEditorJob();
    bool RunDeckPlan(const DeckPlan& plan);

    CMainFrame* frame_;
    CAudioRecDoc* doc_;
    koedit::CommonMem memory_;
    CSNDThread engine_;
    AudioSettings settings_;
    TimeBase base_;
    bool avc_ = false;
    const BYTE* info_ = nullptr;
    DeckTalk deck_;
    DeckStepper stepper_;
    EditorJob job_;
    bool jobRequested_;
    LONG jobFrame_;

    int jobFlag_ = 0;
    bool recording_ = false;
    bool endSearch_ = false;
    LONG in_ = 0, out_ = 0;
    int recLevel_ = 100;

    // The board hand-over.
    bool deviceActive_ = false;
    bool firstPaintDone_ = false;
    bool released_ = false;
    bool outputWasOn_ = false;
    bool reacquireTimer_ = false;
    koedit::BoardWait boardWait_;
    bool sheetOpen_ = false;
    koedit::CFilePropertySheet* recSheet_ = nullptr;

    // The periodic update.
    bool stopping_ = false;
    bool closeRequested_ = false;
    DWORD connected_ = 0;
    DWORD lastSent_ = 0xFFFFFFFF;
    DWORD lastMonitored_ = 0xFFFFFFFF;
    LONG lastPausedTapeFrame_ = -1;
    DWORD liveFirst_ = 0xFFFFFFFF;
    bool deckLinkStopped_ = false;
    int blink_ = 0;
    suite::LevelHold meter_;
    PanelTexts panels_;

    // The deck.
    bool jogMode_ = false;
    bool stepTimer_ = false;
    bool thumbTracking_ = false;
    LONG trackedState_ = 0;
    BOOL trackedPaused_ = FALSE;

    ui::Trackbar* levelSlider_;
    QPushButton* levelReset_;
};

} // namespace koaudio
