/*
 * Runs a list of capture clips through a CMltAvi engine while a dialog shows frame counts, deck
 * position and a progress bar. Clips are added first; OnInitDialog then hands them to the engine
 * and starts the job. From there WindowProc drives everything: timer commands refresh the display,
 * and the end command leads to JobEnded, which closes the dialog. The buttons send requests to the
 * engine and do not close the window themselves. The callback window and g_running are shared
 * outside the dialog, so they are claimed after a successful start and released at the end.
 */
#include "suite/captureprogress.h"

#include "kovadrv/deckstatus.h"
#include "suite/progresspump.h"

#include "koedit/editorprofile.h"
#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/deckstate.h"
#include "media/dvglobals.h"
#include "media/mltavi.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "suite/deckcodes.h"

#include <QProgressBar>

#include <algorithm>
#include <cstdio>

namespace koedit {

namespace {

const char kStartFailed[] = "The capture could not be started.";

// The captions carry id -1 because their text is fixed; the controls updated later need ids of
// their own.
const UiControlTemplate kProgressControls[] = {
    {UI_STATIC, CaptureProgressDialog::IDC_CLIP_NUMBER, 12, 10, 120, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_CLIP_PATH, 136, 10, 420, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 36, 60, 20, "Frame :", nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_FRAME, 76, 36, 480, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 60, 60, 20, "Total :", nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_TOTAL, 76, 60, 480, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 84, 60, 20, "Status :", nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_STATUS, 76, 84, 120, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 108, 60, 20, "Deck :", nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_DECK, 76, 108, 240, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, CaptureProgressDialog::IDC_MODE, 320, 108, 236, 20, nullptr, nullptr, 0, 0},
    {UI_PROGRESS, CaptureProgressDialog::IDC_PROGRESS, 12, 136, 544, 20, nullptr, nullptr, 0, 0},
    {UI_BUTTON, CaptureProgressDialog::IDC_SKIP, 160, 168, 90, 26, "S&kip", nullptr, 0, 0},
    {UI_BUTTON, CaptureProgressDialog::IDC_PAUSE, 260, 168, 90, 26, "&Pause", nullptr, 0, 0},
    {UI_BUTTON, CaptureProgressDialog::IDC_STOP, 360, 168, 90, 26, "&Stop", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 460, 168, 96, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kProgressTemplate = {CaptureProgressDialog::IDD,
                                            568,
                                            206,
                                            "",
                                            nullptr,
                                            kProgressControls,
                                            static_cast<int>(std::size(kProgressControls))};

// Set once a job has started. JobEnded and the destructor clear it only if it still points at
// their own dialog, so one dialog cannot wipe out another's entry.
CaptureProgressDialog* g_running = nullptr;

} // namespace

std::string ProgressTimecode(LONG frame, VideoFlags flags)
{
    // A negative frame is raised to 0 before the cast, since -1 as a DWORD would become a huge
    // frame number.
    const TimecodeParts t = FrameToTimecode(static_cast<DWORD>(std::max<LONG>(frame, 0)), flags);
    return dvformat::FormatTimecode(t.hours, t.minutes, t.seconds, t.frames, ';');
}

// Joins position and plan as timecodes followed by zero-padded frame counts, so 150 of 1800 ends
// in "( 00000150 / 00001800 )". The planned timecode comes in ready made, which lets the caller
// keep it between updates. A null lag leaves the last number out.
std::string ProgressLine(LONG done, const std::string& planned, LONG plannedFrames, VideoFlags flags, const LONG* lag)
{
    char text[160];
    int n = std::snprintf(text, sizeof text, "%s / %s ( %08ld / %08ld )", ProgressTimecode(done, flags).c_str(),
                          planned.c_str(), static_cast<long>(done), static_cast<long>(plannedFrames));
    if (lag && n > 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %d", static_cast<int>(*lag));
    return text;
}

const char* CaptureSettings::Profile() const { return profile ? profile : kEditorProfile; }

// Keeps the profile value within 5 to 25: 2 becomes 5, 40 becomes 25, and 15 passes unchanged.
DWORD BufferThreshold(int profileValue) { return static_cast<DWORD>(std::clamp(profileValue, 5, 25)); }

CaptureProgressDialog* CaptureProgressDialog::Running() { return g_running; }

CaptureProgressDialog::CaptureProgressDialog(QWidget* parent, const CaptureSettings& settings, VideoFlags flags)
    : Dialog(parent, kProgressTemplate), settings_(settings), flags_(flags), engine_(std::make_unique<CMltAvi>()),
      followCamera_(settings.syncCamcorder)
{
    BindWindow(this, "CaptureProgress");
    ChangeEngineSettings([&settings](EngineSettings& s) { s.separateCapture = settings.separateCapture; });
    engine_->SetCaptureWave(settings.trackAudio);
}

CaptureProgressDialog::~CaptureProgressDialog()
{
    if (g_running == this)
        g_running = nullptr;
}

// Clips must be added before OnInitDialog, which copies the list into the engine once. An in point
// of -1 marks a clip without a range.
void CaptureProgressDialog::AddClip(const std::string& path, LONG in, LONG out)
{
    clips_.push_back({path, in, out});
    totalFrames_ += clips_.back().Length();
}

bool CaptureProgressDialog::OnInitDialog()
{
    const bool seamless = Seamless();
    setWindowTitle(seamless ? "Seamless Capture" : "Batch Capture");
    EnableItem(IDC_PAUSE, seamless);
    (void)engine_->ClearTimeline(); // no capture runs before the dialog's
    // UpdateDisplay uses the engine's item number as an index into clips_, so both lists must keep
    // the same order.
    for (const Clip& clip : clips_) {
        // The engine tells of a file it cannot use; a clip without a range is not captured.
        (void)engine_->AppendAviFile(clip.path, static_cast<DWORD>(clip.in), static_cast<DWORD>(clip.out));
        // A single clip with an in point turns off camera following for the whole list.
        if (clip.in != -1)
            followCamera_ = false;
    }
    const int deckMode = kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())).mode;
    // This must come before StartJob. A deck that is stopped or in record pause would make
    // UpdateDisplay pause the capture anyway, so the job begins in that state.
    if (seamless && followCamera_ && (deckMode == deck::kModeStopped || deckMode == deck::kModeRecordPause))
        engine_->RequestStartPaused();
    engine_->SetCaptureLagLimit(
        BufferThreshold(GetPrivateProfileInt("Config", "BufferThreshold", 15, settings_.Profile())));
    ChangeEngineSettings([this](EngineSettings& s) { s.videoOnly = settings_.withoutAudio; });
    lastMonitored_ = 0;
    if (!engine_->StartJob(CMltAvi::kJobCaptureList, "", 0, Hwnd())) {
        // Nothing will end the dialog but this: the failure is told and
        // the capture dialog comes back.
        MessageBox(Hwnd(), kStartFailed, "KoEdit", MB_OK | MB_ICONEXCLAMATION);
        // With cancel_ set, JobEnded reports IDCANCEL and shows the parent again; with ended_ set,
        // OnCancel returns without waiting for the engine.
        cancel_ = true;
        ended_ = true;
        // Queued so that the dialog is ended from the event loop, after this initialisation has
        // returned. Qt drops the call if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { JobEnded(); }, Qt::QueuedConnection);
        return true;
    }
    SetCallbackWindowHandle(Hwnd());
    g_running = this;
    return true;
}

LRESULT CaptureProgressDialog::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    const WORD id = LOWORD(static_cast<DWORD>(wParam));
    // The timer is matched on the low word alone, while the end command below must match the whole
    // wParam.
    if (id == kDeviceTimer) {
        if (settings_.notifyParent)
            SendMessage(settings_.notifyParent, WM_COMMAND, wParam, 0);
        UpdateDisplay(false);
        const DWORD monitored = ZELGetMonitoredFrame();
        // The view's work runs only when the monitored frame has changed since the last timer
        // command, not on each one.
        if (monitored != lastMonitored_) {
            lastMonitored_ = monitored;
            if (settings_.viewTimerWork)
                settings_.viewTimerWork();
        }
    } else if (wParam == kCaptureEndedCommand) {
        JobEnded();
    }
    return 0;
}

// Reached through the end command or, after a failed start, through the queued call. Emptying
// clips_ makes a late UpdateDisplay stop at its range check instead of indexing an old clip.
void CaptureProgressDialog::JobEnded()
{
    (void)engine_->ClearTimeline(); // the capture has ended
    if (GetCallbackWindowHandle() == Hwnd())
        SetCallbackWindowHandle(0);
    if (g_running == this)
        g_running = nullptr;
    clips_.clear();
    // A write failure counts like a cancel: the parent, which UpdateDisplay may have hidden, comes
    // back. After a success its visibility is left alone.
    const bool failed = cancel_ || engine_->GetWriteFailed();
    if (failed && parentWidget())
        parentWidget()->show();
    EndDialog(failed ? IDCANCEL : IDOK);
}

bool CaptureProgressDialog::OnCommand(int id, int)
{
    switch (id) {
    case IDC_STOP:
        // The list ends first, so that the clip's end never lets the next begin.
        engine_->RequestEndList();
        // Without this setting the current clip runs on and only the clips after it are dropped.
        if (settings_.stopEndsClipNow)
            engine_->RequestEndItem();
        return true;
    case IDC_PAUSE: engine_->TogglePause(); return true;
    case IDC_SKIP: engine_->RequestEndItem(); return true;
    default: return false;
    }
}

// Does not close the dialog itself; JobEnded does that and reads cancel_ to choose the result.
void CaptureProgressDialog::OnCancel()
{
    cancel_ = true;
    if (ended_)
        return;
    // Messages are pumped during the wait, so handlers of this dialog, JobEnded included, can run
    // inside this loop.
    while (engine_->IsBusy()) {
        engine_->RequestStop();
        PumpMessages();
    }
}

void CaptureProgressDialog::UpdateDisplay(bool force)
{
    if (!isVisible())
        return;
    // Done once, on the first update with the dialog visible. A parent stays on screen if
    // notifyParent is set.
    if (hideParent_) {
        hideParent_ = false;
        if (parentWidget() && !settings_.notifyParent)
            parentWidget()->hide();
        if (QWidget* cancel = Item(IDCANCEL))
            cancel->setFocus();
    }
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress()));
    const int mode = deckState.mode;
    // TogglePause only flips the state, so it is called just when engine and deck disagree: paused
    // while the deck records, or running while it is stopped or in record pause. Other deck modes
    // change nothing.
    if (followCamera_) {
        const bool paused = engine_->IsPaused() != FALSE;
        if ((paused && mode == deck::kModeRecording) ||
            (!paused && (mode == deck::kModeStopped || mode == deck::kModeRecordPause)))
            engine_->TogglePause();
    }
    // The engine's item may lie outside the list, and then the clip texts and counters keep their
    // last content.
    const LONG i = static_cast<LONG>(engine_->GetCaptureItem());
    if (i < 0 || i >= static_cast<LONG>(clips_.size()))
        return;
    const LONG c = engine_->GetDisplayFrame();
    const Clip& clip = clips_[static_cast<std::size_t>(i)];
    // Number, path and length text change only with the clip, so they are rebuilt then or when
    // forced.
    if (force || i != shownClip_) {
        shownClip_ = i;
        char number[40];
        std::snprintf(number, sizeof number, "%ld / %ld", static_cast<long>(i + 1), static_cast<long>(clips_.size()));
        SetItemText(IDC_CLIP_NUMBER, number);
        SetItemText(IDC_CLIP_PATH, QString::fromStdString(clip.path));
        lengthText_ = ProgressTimecode(clip.Length(), flags_);
    }
    const LONG lag = engine_->GetLag();
    const LONG* shownLag = settings_.showLag ? &lag : nullptr;
    SetItemText(IDC_FRAME, QString::fromStdString(ProgressLine(c, lengthText_, clip.Length(), flags_, shownLag)));
    // The current clip's position is added to the engine's captured count, and missed frames are
    // taken off the plan: 1000 captured plus 150 shows 1150, and 3000 planned less 20 missed shows
    // 2980.
    const LONG done = static_cast<LONG>(engine_->GetFramesCaptured()) + c;
    const LONG planned = totalFrames_ - static_cast<LONG>(engine_->GetFramesMissed());
    SetItemText(IDC_TOTAL, QString::fromStdString(
                               ProgressLine(done, ProgressTimecode(planned, flags_), planned, flags_, shownLag)));
    SetItemText(IDC_STATUS, engine_->IsPaused() ? "REC PAUSE" : "REC");
    std::string modeText = deck::DeckModeName(static_cast<DWORD>(mode));
    // A trailing dot marks a deck that is present but did not answer.
    if (deckState.present && !deckState.Answered())
        modeText += ".";
    SetItemText(IDC_MODE, QString::fromStdString(modeText));
    ShowDeck();
    // Widened before multiplying, because a large frame count times 100 can overflow a LONG. Frame
    // 450 of 1800 gives 25; an empty clip gives 0 and avoids the division.
    const int percent = clip.Length() > 0 ? static_cast<int>(static_cast<long long>(c) * 100 / clip.Length()) : 0;
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        if (auto* bar = ItemAs<QProgressBar>(IDC_PROGRESS))
            bar->setValue(std::clamp(percent, 0, 100));
    }
}

// The dashes stay when there is no deck, no tape, a stopped or record-paused deck, or a negative
// frame.
void CaptureProgressDialog::ShowDeck()
{
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress()));
    const int mode = deckState.mode;
    std::string text = "--:--:--;-- ";
    if (deckState.present && mode != deck::kModeNoTape && mode != deck::kModeStopped && mode != deck::kModeRecordPause) {
        LONG frame = -1;
        // Without a position in the status, the timecode is asked for separately and converted;
        // otherwise the track number yields the frame.
        if (!deckState.HasPosition()) {
            short h = 0, m = 0, s = 0, f = 0;
            KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
            frame = DeckTimecodeFrame(h, m, s, f, flags_);
        } else {
            frame = TrackNumberToFrame(deckState.trackNumber);
        }
        if (frame >= 0) {
            char line[64];
            std::snprintf(line, sizeof line, "%s ( %08ld ) ", ProgressTimecode(frame, flags_).c_str(),
                          static_cast<long>(frame));
            text = line;
        }
    }
    SetItemText(IDC_DECK, QString::fromStdString(text));
}

} // namespace koedit
