// The Search menu (jump, index and scene searches), saving the selected
// entry's range as a new file, and the enabling of the view's commands.
#include "videoview.h"

#include "kovideo/commandids.h"
#include "kovideo/videotexts.h"
#include "mainframe.h"
#include "settings.h"
#include "videodoc.h"

#include "kovideo/jumpdialog.h"
#include "kovacore/kovaapi.h"
#include "kovideo/clipsearch.h"
#include "kovideo/commandrules.h"
#include "kovideo/deckctrl.h"
#include "kovideo/saveclipdialog.h"
#include "media/dvglobals.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "suite/numberedpath.h"

#include <QApplication>

#include <filesystem>
#include <strings.h>

namespace kovideo {

namespace {

constexpr DWORD kAdjustDvFormat = 264, kDvcam = 257;
constexpr int kStopCommand = ID_STOP;
constexpr int kSameName = 1008;

// The view's reads for a search: the engine-wide partial read around
// each index read, one waiting message (the wheel dropped) per frame.
class ViewSearchIo : public SearchIo {
public:
    ViewSearchIo(CMltVideoView& view, CMainFrame* frame) : view_(view), frame_(frame) {}
    bool ReadFrame(LONG n, BYTE* buffer, bool partial) override { return view_.ReadEngineFrame(n, buffer, partial); }
    // Lets messages through between frame reads, which is how a cancel command can arrive while
    // the search holds the thread. Returns true once the search is to stop.
    bool PumpOne() override
    {
        PumpOneMessage();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return view_.SearchCancelled();
    }
    void Status(const std::string& text) override { frame_->SetPaneText(0, QString::fromStdString(text)); }

private:
    CMltVideoView& view_;
    CMainFrame* frame_;
};

} // namespace

// A job may use the board only when the driver is in none of these three states and no
// synchronised recording is on.
bool CMltVideoView::CanUseBoardJob() const
{
    const DWORD state = KdvGetDriverState();
    return !(state == 256 || state == 257 || state == 258) && !KdvIsSyncRec();
}

// Reads frame n from whichever engine is active; for the sequence, n counts along the timeline. A
// partial read fetches just the leading kSearchPartialBytes, and a part of 0 asks the sequence for
// the whole frame, so the buffer must then hold one.
bool CMltVideoView::ReadEngineFrame(LONG n, BYTE* buffer, bool partial)
{
    const DWORD part = partial ? kSearchPartialBytes : 0;
    if (sequence_ && engine_ == sequence_.get())
        return sequence_->ReadTimelineFrame(n, buffer, part).Ok();
    return partial ? engine_->ReadFrameStart(n, buffer, part).Ok() : engine_->GetFrame(n, buffer).Ok();
}

// Runs one search and jumps to its result. searchState_ is 0 when idle, 1 while searching and 2
// once a cancel was requested. As messages are handled during the search, the test for 0 also
// keeps a second search from starting inside the first.
void CMltVideoView::RunSearch(const std::function<std::optional<LONG>(SearchIo&, const SearchStart&)>& search)
{
    if (searchState_ != 0 || !engine_->IsOpen())
        return;
    WaitForJobEnd();
    // The callback window is detached for the duration of the search and the same handle is put
    // back afterwards.
    const HWND callback = GetCallbackWindowHandle();
    SetCallbackWindowHandle(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    searchState_ = 1;
    ViewSearchIo io(*this, frame_);
    const std::optional<LONG> target =
        search(io, {engine_->GetCurrentFrame(), engine_->GetFrameCount(), Flags()});
    // Without a result the deck is not stopped and the position stays where it was.
    if (target) {
        StopDeckAndWait();
        engine_->GoToFrame(*target);
    }
    QApplication::restoreOverrideCursor();
    SetCallbackWindowHandle(callback);
    frame_->SetPaneText(0, QString());
    // Reset last, so the view still counts as searching while the deck stops and the engine moves
    // to the target.
    searchState_ = 0;
}

void CMltVideoView::OnSearchIndex(bool forward)
{
    RunSearch([forward](SearchIo& io, const SearchStart& start) { return SearchIndex(io, start, forward); });
}

void CMltVideoView::OnSearchScene(bool forward)
{
    RunSearch([forward](SearchIo& io, const SearchStart& start) { return SearchScene(io, start, forward); });
}

void CMltVideoView::OnJump()
{
    if (RestartPending() || !engine_->IsOpen())
        return;
    koedit::JumpDialog dialog(frame_, Flags(), kJumpDialogIds);
    dialog.currentFrame = engine_->GetCurrentFrame();
    // Frames count from 0, so a clip of 300 frames can be jumped to 299 at most.
    dialog.maximumFrame = engine_->GetFrameCount() - 1;
    if (dialog.DoModal() != IDOK)
        return;
    StopDeckAndWait();
    // The dialog's currentFrame serves both ways: the present position going in, the chosen frame
    // coming out.
    engine_->GoToFrame(dialog.currentFrame);
}

// Asks for the new file's name until one is accepted, and returns an empty string if the user
// gives up. The dialog passed in is prepared for the accepted path.
std::string CMltVideoView::ChooseSaveTarget(SaveClipDialog& dialog, const std::string& source, LONG in, LONG out,
                                            SaveKind kind)
{
    std::string folder = ConfigText("OpenDir3", "");
    if (folder.empty())
        folder = std::filesystem::current_path().string();
    // A folder that cannot be read may hold any name: the user is told so
    // and gives one (the file dialog asks before a file is replaced).
    const std::optional<std::string> proposed = MakeCopyName(folder, source, kind);
    if (!proposed)
        MessageBox(frame_->Hwnd(), koedit::kNoFreeFileName, "KoVideo", MB_OK | MB_ICONEXCLAMATION);
    FileDialogRequest request;
    request.owner = frame_->Hwnd();
    request.open = false;
    request.defaultExt = "avi";
    request.filter = "AVI File (*.avi)|*.avi||";
    request.fileName = proposed.value_or(std::string());
    request.folder = folder;
    request.title = kind == SaveKind::Copy ? "クリップをＡＶＩファイルに保存" : "クリップを参照ＡＶＩとして保存";
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_LONGNAMES;
    std::string kept;
    std::vector<std::string> chosen;
    // Each further round opens with the folder and name chosen last, so a rejected name can be
    // corrected instead of typed again.
    while (FileDialog(request, chosen) == IDOK && !chosen.empty()) {
        const std::string path = chosen.front();
        request.folder = std::filesystem::path(path).parent_path().string();
        request.fileName = std::filesystem::path(path).filename().string();
        // The source must not be its own target. Case is ignored, so clip.avi and CLIP.AVI count
        // as the same file.
        if (strcasecmp(path.c_str(), source.c_str()) == 0) {
            MessageBox(frame_->Hwnd(), VideoText(kSameName).c_str(), "KoVideo", MB_OK | MB_ICONSTOP);
            continue;
        }
        if (dialog.Prepare(source, in, out, path, kind)) {
            kept = path;
            break;
        }
    }
    // The folder is remembered even when nothing was saved.
    WritePrivateProfileString("Config", "OpenDir3", request.folder.c_str(), KoVideoProfile());
    return kept;
}

// Saves frames in to out of the source under a name the user picks. newPath is written only on
// success and otherwise keeps the caller's value.
bool CMltVideoView::SaveClip(const std::string& source, LONG in, LONG out, SaveKind kind, std::string& newPath)
{
    if (!CanUseBoardJob())
        return false;
    // Noted before StopOutput, which would hide whether there was output to bring back at the end.
    const bool outputBegun = engine_->GetOutputState() != 0;
    const bool previewAllowed = previewAllowed_;
    // Previews are held off while the dialogs are up. The earlier value is put back below, and no
    // return may be added in between without restoring it.
    previewAllowed_ = false;
    WaitForJobEnd();
    engine_->StopOutput(FALSE, 0);
    SaveClipDialog dialog(frame_, Flags());
    const std::string path = ChooseSaveTarget(dialog, source, in, out, kind);
    bool saved = false;
    if (!path.empty() && dialog.Prepare(source, in, out, path, kind)) {
        // The flag in shared memory is raised just while the save dialog runs, and it is lowered
        // whatever the dialog's result.
        memory_.Store(koedit::KOVA_START_LOCK_FLAG, 1);
        saved = dialog.DoModal() == IDOK;
        memory_.Store(koedit::KOVA_START_LOCK_FLAG, 0);
        // If the save left no callback window, the frame window takes that role again.
        if (!GetCallbackWindowHandle())
            SetCallbackWindowHandle(frame_->Hwnd());
    }
    if (outputBegun) {
        StopDeckAndWait();
        // Going to the frame already current shows it again after the output was stopped.
        engine_->GoToFrame(engine_->GetCurrentFrame());
    }
    previewAllowed_ = previewAllowed;
    if (saved)
        newPath = path;
    return saved;
}

// Saves the selected entry's range as a file, loads that file and places it in the strip directly
// after its source.
void CMltVideoView::OnSaveClip(SaveKind kind)
{
    CClipObject* source = playList_->GetSelection();
    if (!source || !CanUseBoardJob())
        return;
    std::string path;
    if (!SaveClip(source->Path(), source->in, source->out, kind, path))
        return;
    document_->SetPathWithRecent(path);
    LoadDocumentFile(path, true);
    const int at = playList_->IndexOf(source);
    // Insertion works before a given cell, so the entry after the source is looked up. With five
    // entries and the source at index 2, the new one goes before index 3; a source at index 4 has
    // no successor and the clip is appended.
    CClipObject* next = at + 1 < playList_->GetCount() ? playList_->GetClipAt(at + 1) : nullptr;
    CClipObject* cell = next ? playList_->InsertClip(next, path) : playList_->AddClip(path);
    if (!cell)
        return;
    playList_->SetCurrentClip(cell);
    // By now in_ and out_ belong to the newly loaded file, not to the source entry's range.
    playList_->SetClipIn(cell, in_);
    playList_->SetClipOut(cell, std::max(in_, out_));
    playList_->EnsureVisible(cell);
    update();
    MarkPlayListChanged();
}

// Takes a snapshot of everything the enabling rules ask about. The strip may not exist yet, hence
// the null tests on playList_. Note that serving comes from linked_ and bridge from
// servingBridge_.
ViewConditions CMltVideoView::Conditions() const
{
    ViewConditions c;
    c.listMode = listMode_;
    c.serving = linked_;
    c.bridge = servingBridge_;
    c.searching = searchState_ != 0;
    c.capturing = captureRunning_;
    c.syncRec = engine_->GetSyncRec() != FALSE;
    c.restartPending = RestartPending();
    c.open = engine_->IsOpen() != FALSE;
    c.sequence = sequence_ != nullptr;
    c.playListShown = playList_ && playList_->isVisible();
    c.selection = playList_ && playList_->GetSelection();
    const DWORD state = KdvGetDriverState();
    // The same three driver states as in CanUseBoardJob; the two lists have to stay in step.
    c.driverBusy = state == 256 || state == 257 || state == 258;
    c.dvConnected = KdvIsConnectedDV2() != 0;
    c.listEmpty = !playList_ || playList_->GetCount() == 0;
    c.clipboardHasPath = !clipboard_.path.empty();
    c.hasPath = !document_->PathName().empty();
    c.canUseBoardJob = CanUseBoardJob();
    c.streamRunning = ZELIsDVStreamRunning() != 0;
    c.fileFrameShown = showingFile_;
    c.dvcam = KdvGetAdjustment(kAdjustDvFormat) == kDvcam;
    c.in = in_;
    c.out = out_;
    c.current = engine_->GetCurrentFrame();
    return c;
}

void CMltVideoView::RegisterSearchCommands()
{
    commands_.On(ID_SEARCH_JUMP, [this] { OnJump(); });
    commands_.On(ID_SEARCH_PREV_SCENE, [this] { OnSearchScene(false); });
    commands_.On(ID_SEARCH_NEXT_SCENE, [this] { OnSearchScene(true); });
    commands_.On(ID_SEARCH_PREV_INDEX, [this] { OnSearchIndex(false); });
    commands_.On(ID_SEARCH_NEXT_INDEX, [this] { OnSearchIndex(true); });
    commands_.On(ID_EDIT_CREATE_AVI, [this] { OnSaveClip(SaveKind::Copy); });
    commands_.On(ID_EDIT_CREATE_REF_AVI, [this] { OnSaveClip(SaveKind::Reference); });
    for (int id : ConditionalCommands())
        commands_.OnUpdate(id, [this, id](ui::CmdUi& ui) {
            // The conditions are gathered afresh at each update. A command for which the rules
            // give no answer stays enabled.
            ui.Enable(CommandEnabled(id, Conditions()).value_or(true));
            if (id == ID_OPTIONS_CAPTURE_REF_AVI)
                ui.SetCheck(settings_.separateCapture != 0);
            else if (id == ID_PLAY_RATE_44KHZ_16BIT)
                ui.SetCheck(playSampleRate_ == 44100);
        });
}

// Only a running search can be cancelled. Setting 2 while idle would make RunSearch refuse every
// later search, since it starts only from 0.
void CMltVideoView::RequestSearchCancel()
{
    if (searchState_ == 1)
        searchState_ = 2;
}

} // namespace kovideo
