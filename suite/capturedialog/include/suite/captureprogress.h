// The capture progress dialog: runs the engine's capture of a clip list
// (batch rows cued by tape position, or seamless rows one after the other)
// and shows the clip, the frames, the deck's time code and mode while it
// runs; Stop, Skip, Pause and Cancel reach the engine's requests.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "suite/timecodetext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMltAvi;

namespace koedit {

// What the capture takes from the editor's settings.
struct CaptureSettings {
    bool separateCapture = false; // "SeparateCapture": reference AVI files
    bool trackAudio = false;      // a WAV file of tracks 3 and 4 beside each AVI
    bool syncCamcorder = false;   // "SyncCamcoder": seamless capture follows the camera
    bool withoutAudio = false;    // video only
    bool showLag = false;         // "DspBehind"
    // The view's own work on each device notification (its live preview
    // and deck status), which the progress window takes over meanwhile.
    std::function<void()> viewTimerWork;
    // The window that gets the device notifications back afterwards.
    HWND mainWindow = 0;
    // KoVideo's capture dialog: it stays shown beneath the progress window
    // and gets each device notification first (its monitor and deck status
    // keep running); 0: the editor's dialog, hidden meanwhile.
    HWND notifyParent = 0;
    // The program's settings file ("Config" section); null: the editor's.
    const char* profile = nullptr;
    // Stop ends the running clip with the frames it has (KoVideo's rule);
    // otherwise the running clip is finished first.
    bool stopEndsClipNow = false;

    const char* Profile() const;
};

// "%02d:%02d:%02d;%02d / %s ( %08ld / %08ld )" with the lag appended when
// shown; ';' before the frames in every standard.
std::string ProgressLine(LONG done, const std::string& planned, LONG plannedFrames, VideoFlags flags, const LONG* lag);
std::string ProgressTimecode(LONG frame, VideoFlags flags);
// "BufferThreshold" kept within 5..25.
DWORD BufferThreshold(int profileValue);

class CaptureProgressDialog : public ui::Dialog, public ui::MessageTarget {
public:
    enum {
        IDD = 143,
        IDC_CLIP_NUMBER = 1003,
        IDC_CLIP_PATH = 1004,
        IDC_FRAME = 1005,
        IDC_TOTAL = 1006,
        IDC_DECK = 1007,
        IDC_PROGRESS = 1008,
        IDC_MODE = 1009,
        IDC_STATUS = 1010,
        IDC_STOP = 32869,
        IDC_PAUSE = 32870,
        IDC_SKIP = 32871
    };

    CaptureProgressDialog(QWidget* parent, const CaptureSettings& settings, VideoFlags flags);
    ~CaptureProgressDialog() override;

    // in -1: a seamless clip of `out` frames; else the tape range in..out.
    void AddClip(const std::string& path, LONG in, LONG out);
    CMltAvi& Engine() { return *engine_; }
    bool Seamless() const { return !clips_.empty() && clips_[0].in == -1; }
    // The display update of a device notification.
    void UpdateDisplay(bool force);

    // The running capture's progress window, while a capture job runs.
    static CaptureProgressDialog* Running();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnCancel() override;
    void OnOK() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Clip {
        std::string path;
        LONG in, out;
        LONG Length() const { return in == -1 ? out : out - in + 1; }
    };
    void JobEnded();
    void ShowDeck();

    CaptureSettings settings_;
    VideoFlags flags_;
    std::unique_ptr<CMltAvi> engine_;
    std::vector<Clip> clips_;
    LONG totalFrames_ = 0;
    LONG shownClip_ = -1;
    std::string lengthText_;
    bool cancel_ = false;
    bool hideParent_ = true;
    bool followCamera_ = false;
    int lastPercent_ = -1;
    DWORD lastMonitored_ = 0;
    bool ended_ = false;
};

} // namespace koedit
