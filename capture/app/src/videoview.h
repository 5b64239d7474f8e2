// CMltVideoView: KoVideo's main view. It owns the engine that captures and
// plays, the preview of the board's frames, the status panel and level
// meter, the transport and in/out buttons, the position slider, the capture
// command, the editor's clip job and the board hand-over between programs.
#pragma once

#include "koedit/boardwait.h"
#include "koedit/commonmem.h"
#include "koedit/previewrules.h"
#include "koedit/timecodetext.h"
#include "kovideo/commandline.h"
#include "kovideo/statusdisplay.h"
#include "media/avithread.h"
#include "platform/ui/commands.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <string>

class QTimer;

namespace ui {
class Trackbar;
}

namespace kovideo {

class CMainFrame;
class DVDeckCtrl;
class MyBitmapBtn;
class CMltVideoDoc;

// The four looks of a view's button with the label drawn on it.
std::array<QImage, 4> ButtonBitmaps(const char* label);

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
    void PlaceOverlay() {}

    // The editor's clip job: the record re-read (32765), and given up.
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
    bool SearchRunning() const { return false; }
    bool BatchDialogOpen() const { return batchDialogOpen_; }
    void Shutdown();

    // Commands.
    void OnCapture();
    void OnStop();
    void OnSetIn();
    void OnSetOut();
    void OnAnswerEditor();
    void OnCaptureTimeLimit();

    // What tests and the frame read.
    bool FirstPaintDone() const { return firstPaintDone_; }
    bool CallbackRegistered() const { return callbackRegistered_; }
    bool Suspended() const { return suspended_; }
    bool RestartPending() const { return restartTimer_ != nullptr; }
    bool Linked() const { return linked_; }
    bool CaptureRunning() const { return captureRunning_; }
    LONG InPoint() const { return in_; }
    LONG OutPoint() const { return out_; }
    CAVIThread& Engine() { return engine_; }
    const QImage& Picture() const { return picture_; }
    // The preview shows a picture rather than its no-picture colour.
    bool PreviewShowing() const { return !needsClearing_ && !picture_.isNull(); }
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

private:
    void CompleteStart();
    void StartJobFromCommandLine();
    void CreateChildren();
    void AddButton(int command, const char* label, int x, int y);
    // Showing frames.
    void ShowInputFrame(bool halfRate);
    void ShowOutputFrame();
    bool ShowFrame(const BYTE* frame, bool noAudio);
    void DecodePicture(const BYTE* frame);
    koedit::InputState ReadInput(DWORD monitored) const;
    void CheckConnection();
    void ClearPreview();
    // The status panel.
    StatusTexts ComputeStatus();
    void PaintStatusPanel(QPainter& painter, QPoint origin);
    void PaintLevelMeter(QPainter& painter, QPoint origin);
    LONG GetTapeTimecode(int& hours, int& minutes, int& seconds, int& frames);
    LONG GetDeckFrame() const;
    LONG QueryDeckFrame(bool noWait) const;
    // Capture.
    bool ChooseCaptureTarget(std::string& path);
    bool CaptureAllowed() const;
    // Hand-over.
    void RestartTick();
    void RestartPreview(bool late);
    void ShowStillFrame(bool repaint);
    koedit::VideoFlags Flags() const { return {pal_, dropFrame_}; }

    CMainFrame* frame_;
    koedit::CommonMem memory_;
    CommandLine line_;
    CMltVideoDoc* document_;
    ui::CommandRouter commands_;
    VideoViewSettings settings_;
    CAVIThread engine_;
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
    koedit::BoardWait boardWait_;
    QTimer* restartTimer_ = nullptr;
    LevelHistory levels_;
    QImage picture_;
    StatusTexts status_;
    std::map<int, MyBitmapBtn*> buttons_;
    DVDeckCtrl* deckPanel_ = nullptr;
    std::function<int()> deckModeCheck_;
    ui::Trackbar* slider_ = nullptr;
};

} // namespace kovideo
