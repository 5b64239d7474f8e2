// The capture command: its checks, the target's name, the overwrite
// question, the job (from the running input, or from the deck standing in
// playback pause) and the end of the job.
#include "videoview.h"

#include "kovacore/kovaapi.h"
#include "kovideo/capturelimitdialog.h"
#include "kovideo/capturerules.h"
#include "kovideo/capturename.h"
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "mainframe.h"
#include "media/deckstate.h"
#include "media/enginemessages.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "settings.h"
#include "suite/capturedialog.h"
#include "suite/numberedpath.h"
#include "suite/thumbcodec.h"
#include "videodoc.h"

#include <filesystem>

namespace kovideo {

namespace {

// The folder automatic names go to: the document's, when it exists (a
// drive root always does), else the current folder.
std::string CaptureFolder(const std::string& documentFolder)
{
    // The overloads that take an error code report failure as false or an empty path instead of
    // throwing, so a folder that cannot be examined falls through to the current one.
    std::error_code error;
    if (!documentFolder.empty() && std::filesystem::is_directory(documentFolder, error))
        return documentFolder;
    return std::filesystem::current_path(error).string();
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// Gathers the view's state into plain values and leaves the decision to CaptureTaken. The values
// are positional and nearly all flags, so swapping two of them would still compile and change the
// rule silently.
bool CMltVideoView::CaptureAllowed() const
{
    return CaptureTaken({callbackRegistered_, KdvIsConnectedDV2() != 0, RestartPending(), EngineState() == 0, linked_,
                         engine_->GetScrubMode() != 0, engine_->GetOutputState() != 0, SearchRunning()});
}

// Compares the files themselves, not their names, so an entry that spells the path differently or
// reaches it through a link still counts. An entry whose file is gone gives an error, which reads
// as no match, and the search goes on.
bool CMltVideoView::PlayListHolds(const std::string& path) const
{
    std::error_code error;
    for (int i = 0; i < playList_->GetCount(); ++i)
        if (std::filesystem::equivalent(playList_->GetClipAt(i)->Path(), path, error))
            return true;
    return false;
}

// On true, path holds the name to write to; on false, the user declined or no name could be had,
// and OnCapture gives up before it has stopped anything. CaptureTargetFor picks the step from the
// facts and the settings; this method only carries it out.
bool CMltVideoView::ChooseCaptureTarget(std::string& path)
{
    path = document_->PathName();
    const bool hasPath = !path.empty();
    const bool exists = hasPath && FileExists(path);
    // The play list is searched only when the file exists, since PlayListHolds needs a real file
    // to compare with.
    const CaptureTargetFacts facts{hasPath, exists, exists && PlayListHolds(path)};
    switch (CaptureTargetFor(facts, {settings_.createNewFileName != 0, settings_.chkOverwrite != 0})) {
    case CaptureTargetStep::Write: return true;
    case CaptureTargetStep::NumberedInFolder:
        return TakeFreeCaptureName(
            (std::filesystem::path(CaptureFolder(document_->OpenFolder())) / settings_.newFileName).string(), path);
    // The same string is both pattern and result here. This works because TakeFreeCaptureName
    // writes path only after its last use of pattern; keep that order.
    case CaptureTargetStep::NumberedBeside: return TakeFreeCaptureName(path, path);
    case CaptureTargetStep::AskForFile:
        // The dialog leaves its choice in the document, so the name is read back from there, and
        // an empty one counts as a cancel.
        if (!document_->ClipFileDialog(kClipDialogCapture))
            return false;
        path = document_->PathName();
        UpdateStatus(true);
        return !path.empty();
    case CaptureTargetStep::RefuseHeldOpen:
        // Nothing has been opened at this point: the sharing violation is put together by hand, so
        // that a file held by the play list is reported in the same form as an engine error.
        ReportResult(frame_->Hwnd(), EngineResult{ERROR_SHARING_VIOLATION, path, {}}, MB_OK | MB_ICONEXCLAMATION);
        return false;
    case CaptureTargetStep::AskOverwrite:
        return MessageBox(frame_->Hwnd(), OverwriteQuestion(path).c_str(), "KoVideo", MB_YESNO | MB_ICONEXCLAMATION) ==
               IDYES;
    }
    return false;
}

// Makes the first free numbered name the document's path and loads it. When no free name is found
// the document stays untouched and the capture is dropped.
bool CMltVideoView::TakeFreeCaptureName(const std::string& pattern, std::string& path)
{
    const std::optional<std::string> free = koedit::NextFreeNumberedPath(pattern, IncrementFileNumber);
    if (!free)
        return false;
    // The path is set before the load because LoadDocumentFile takes the window title from the
    // document. The load's result is not used: the name was chosen for being free, and the call
    // serves to drop the old clip and its range.
    document_->SetPathWithRecent(*free);
    LoadDocumentFile(*free, true);
    path = *free;
    return true;
}

// Works in a fixed order: permission, target name, stopping what runs, planning, starting. The
// view's own state changes to capturing only once the job has started.
void CMltVideoView::OnCapture()
{
    if (!CaptureAllowed())
        return;
    // Shift is read before any dialog opens, because the user may have let go of it by the time a
    // question is answered. The high bit tells that the key is down now.
    const bool startPaused = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    std::string path;
    if (!ChooseCaptureTarget(path))
        return;
    // The running job is stopped before the engines are switched. CloseSequenceEngine leaves
    // engine_ on the clip engine and carries the output state over, so the plan below still sees
    // whether output is on.
    OnStop();
    CloseSequenceEngine();
    const CaptureJob job =
        PlanCaptureJob(kovadrv::ReadDeckStatus(info_), {engine_->GetOutputState() != 0, startPaused, GetDeckFrame()},
                       [this] { return QueryDeckFrame(false); });
    // A start frame from the plan becomes the only range of the job; the list is cleared first so
    // that ranges of an earlier job do not join in.
    if (job.deckStart) {
        engine_->ClearCaptureList();
        engine_->AddCaptureRange(static_cast<DWORD>(*job.deckStart), static_cast<DWORD>(-2));
    }
    if (job.startPaused)
        engine_->RequestStartPaused();
    if (!engine_->StartJob(job.mode, path, 0, frame_->Hwnd()))
        return;
    in_ = out_ = 0;
    slider_->ClearSelection();
    slider_->setValue(0);
    slider_->setRange(0, 0);
    jobKind_ = 1;
    // While this is set, LoadDocumentFile refuses to load and JogDeck and MiddleButton leave the
    // deck alone.
    captureRunning_ = true;
    // The registered window and callbackRegistered_ are changed together here, as in
    // SuspendPreview and Shutdown; CaptureAllowed relies on the flag.
    SetCallbackWindowHandle(frame_->Hwnd());
    callbackRegistered_ = true;
    SetPlayButtonRunning(true);
}

// Does one of three things. A running search is only asked to cancel, a busy deck panel makes the
// call do nothing, and otherwise the job is ended and then the output. In the first two cases job
// and output are left as they are.
void CMltVideoView::OnStop()
{
    if (SearchRunning()) {
        RequestSearchCancel();
        return;
    }
    if (deckPanel_->Busy())
        return;
    // The wait has to finish before the output state is read below, since a job may still change
    // it while it winds down.
    if (engine_->IsBusy()) {
        engine_->Stop();
        WaitForJobEnd();
    }
    // After a play the input is shown again.
    if (engine_->GetOutputState() != 0) {
        if (KdvIsConnectedDV2())
            engine_->StopOutput(TRUE, KdvGetInputChannel());
        else
            engine_->StopOutput(FALSE, 0);
    }
}

// An accepted limit goes to three places: the settings in memory, the stored configuration and the
// current engine. Cancelling changes none of them.
void CMltVideoView::OnCaptureTimeLimit()
{
    CaptureLimitDialog dialog(frame_, {pal_, dropFrame_});
    dialog.enabled = settings_.enableCapEndFrame;
    dialog.endFrame = settings_.captureEndFrame;
    if (dialog.DoModal() != IDOK)
        return;
    settings_.enableCapEndFrame = dialog.enabled;
    settings_.captureEndFrame = dialog.endFrame;
    WriteConfigInt("EnableCapEndFrame", dialog.enabled);
    WriteConfigInt("CaptureEndFrame", dialog.endFrame);
    // A disabled limit reaches the engine as the largest DWORD, while the frame number itself
    // stays in the settings, so the dialog offers it again next time.
    engine_->SetFrameLimit(dialog.enabled ? static_cast<DWORD>(dialog.endFrame) : 0xFFFFFFFFu);
}

void CMltVideoView::OnBatchCapture()
{
    // A command for which no rule gives an answer counts as disabled.
    if (!CommandEnabled(ID_FILE_BATCH_CAPTURE, Conditions()).value_or(false))
        return;
    OnStop();
    captureRunning_ = true;
    // The dialog's monitor takes the board and the overlay meanwhile.
    SuspendPreview();
    // Cleared only after SuspendPreview, which does nothing when the flag is already false. While
    // it is false, ResumePreview starts no restart, so the board stays with the dialog.
    const bool previewAllowed = previewAllowed_;
    previewAllowed_ = false;
    batchDialogOpen_ = true;
    koedit::CaptureDialogHost host;
    host.capture.separateCapture = settings_.separateCapture != 0;
    host.capture.showLag = ConfigInt("DspBehind", 0) != 0;
    host.capture.mainWindow = frame_->Hwnd();
    host.capture.profile = KoVideoProfile();
    host.capture.stopEndsClipNow = true;
    // The host gets the address of the view's own flag, so dialog and view share one wheel mode
    // and a change made in the dialog remains afterwards.
    host.shuttleMode = &shuttleWheel_;
    host.freeBytes = [](const std::string& folder) { return GetDiskFreeBytes(folder); };
    host.confirmCancel = false;
    host.dvcproJogTiming = DvcproBoard;
    host.requiredCodec = tapeindex::kStillCodecLibrary;
    host.createDeckPanel = [this](QWidget* dialog, HWND owner, QPoint topLeft) {
        auto* panel = new DVDeckCtrl(dialog, topLeft, owner, [this] { return deckModeCheck_ ? deckModeCheck_() : 0; });
        panel->SetSyncRecEnabled(false);
        return panel;
    };
    host.deckModeText = [](int mode) { return DeckModeText(mode, false, DvcproBoard()); };
    std::vector<std::string> captured;
    {
        // The inner block destroys the dialog before the preview is resumed, so the two do not
        // compete for the board.
        koedit::CaptureDialog dialog(frame_, host);
        if (dialog.DoModal() == IDOK)
            captured = dialog.CapturedPaths();
    }
    // Both flags must be back before the calls below: ResumePreview restarts only when
    // previewAllowed_ is true, and LoadDocumentFile, reached through ShowAddedEntry, refuses while
    // captureRunning_ is set.
    previewAllowed_ = previewAllowed;
    captureRunning_ = false;
    batchDialogOpen_ = false;
    ResumePreview();
    if (!captured.empty()) {
        // This is null when no captured file could be added; ShowAddedEntry accepts that and still
        // loads the first path.
        CClipObject* first = AppendClips(captured, false);
        ShowAddedEntry(captured.front(), first);
        MarkPlayListChanged();
    }
}

} // namespace kovideo
