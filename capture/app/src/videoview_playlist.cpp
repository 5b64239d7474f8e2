// The view's play list: the strip and its notices, the .pls file read and
// written, the File menu's play list commands with their prompt, the
// playback audio rate, and the buttons beside the strip.
#include "videoview.h"

#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "kovideo/transportrules.h"
#include "mainframe.h"
#include "media/dvglobals.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/controls.h"
#include "settings.h"
#include "suite/bitmapbutton.h"
#include "videodoc.h"

#include <QPalette>

#include <filesystem>

namespace kovideo {

namespace {

// A list file marked read-only is saved under a new name.
bool MarkedReadOnly(const std::string& path)
{
    // A path whose status cannot be read counts as not marked. The test looks at the owner's write
    // bit alone, so group and other permissions have no influence.
    std::error_code error;
    const auto perms = std::filesystem::status(path, error).permissions();
    return !error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

} // namespace

// Creates the strip and loads the saved play settings. The rate goes straight into playSampleRate_
// rather than through SetPlaySampleRate, which would write the setting back to the profile.
void CMltVideoView::CreatePlayList()
{
    playList_ = new PlayListWindow(this, memory_, frame_->Hwnd());
    // These two calls name the class, not the instance: the TV standard and the drop-frame mode
    // are static settings of PlayListWindow.
    PlayListWindow::SetPal(pal_);
    PlayListWindow::SetDropFrame(dropFrame_);
    playList_->SetBackColor(palette().button().color());
    playList_->SetNotify([this](const PlayListNotify& n) { OnPlayListNotify(n); });
    playSampleRate_ = ConfigInt("PlaySampleRate", 48000);
    repeat_ = ConfigInt("Repeat", 0);
    sphere_ = ConfigInt("Sphere", 0);
    clipEngine_.SetRepeat(repeat_);
}

// Handles what the strip reports. A double click on an entry opens it, and one on empty space,
// where the cell is null, offers to add files instead.
void CMltVideoView::OnPlayListNotify(const PlayListNotify& n)
{
    switch (n.code) {
    case kListDoubleClick:
        if (n.cell) {
            StopDeckAndWait();
            OpenEntry(n.cell);
        } else {
            OnAddFiles();
        }
        break;
    case kListMoved:
        // In list mode the engine plays the entries in their old order, so after a move it is
        // rebuilt. The deck is stopped and the running job awaited first, because the rebuild must
        // not happen under a job still reading.
        if (listMode_) {
            StopDeckAndWait();
            WaitForJobEnd();
            const LONG start = BuildPlayListEngine();
            // The slider's last position is the frame count less one: 300 frames give 0 to 299.
            // The lower bound of 0 keeps the range valid for an empty sequence.
            slider_->setRange(0, std::max<LONG>(engine_->GetFrameCount() - 1, 0));
            slider_->SetSelection(0, 0);
            slider_->setValue(0);
            // A negative result from BuildPlayListEngine means there is no frame to resume from,
            // and playback is not started.
            if (start >= 0) {
                OnPlayPause();
                engine_->GoToFrame(start);
            }
        }
        MarkPlayListChanged();
        break;
    default: break;
    }
}

void CMltVideoView::RefreshPlayListPanes()
{
    frame_->SetPlayListName(playListPath_);
    frame_->ShowPlayListPosition(playList_->IndexOf(playList_->GetCurrentClip()), playList_->GetCount());
}

void CMltVideoView::MarkPlayListChanged()
{
    playListModified_ = true;
    RefreshPlayListPanes();
}

// Stores both marks as given but shows a selection on the slider only when in lies before out.
// Marks of 100 and 100 are kept in in_ and out_, while the slider shows none.
void CMltVideoView::SetInOut(LONG in, LONG out)
{
    in_ = in;
    out_ = out;
    if (in_ < out_)
        slider_->SetSelection(in_, out_);
    else
        slider_->SetSelection(0, 0);
}

// Makes an entry the loaded document, with its marks and its first frame shown. Callers that may
// have the deck running stop it beforehand with StopDeckAndWait.
void CMltVideoView::OpenEntry(CClipObject* cell)
{
    const std::string path = cell->Path();
    // The range is copied before the load and applied after it, so the entry's own marks replace
    // those the load leaves in in_ and out_.
    const LONG in = cell->in, out = cell->out;
    document_->SetPathWithRecent(path);
    LoadDocumentFile(path, true);
    playList_->SetCurrentClip(cell);
    SetInOut(in, out);
    engine_->GoToFrame(in);
    UpdateStatus(true);
    RefreshPlayListPanes();
}

// Turns the strip into file records in display order. Record i belongs to entry i, and
// WritePlayList relies on the same numbering when it names the record whose path is too long.
std::vector<PlayListRecord> CMltVideoView::PlayListRecords() const
{
    std::vector<PlayListRecord> records;
    for (int i = 0; i < playList_->GetCount(); ++i) {
        const CClipObject* cell = playList_->GetClipAt(i);
        records.push_back({cell->Path(), static_cast<DWORD>(cell->in), static_cast<DWORD>(cell->out)});
    }
    return records;
}

// ---- The file ----

bool CMltVideoView::WritePlayList(const std::string& path)
{
    // Filled in by WritePlayListFile with the index of the offending record, and read only in the
    // PathTooLong case.
    std::size_t tooLong = 0;
    const std::vector<PlayListRecord> records = PlayListRecords();
    switch (WritePlayListFile(path, records, static_cast<DWORD>(playSampleRate_), &tooLong)) {
    case PlayListWrite::Written: return true;
    case PlayListWrite::PathTooLong: {
        const std::string text = "ファイル名が長すぎるため、プレイリストを保存できません。\n\n" + records[tooLong].path;
        MessageBox(frame_->Hwnd(), text.c_str(), "KoVideo", MB_OK | MB_ICONSTOP);
        return false;
    }
    case PlayListWrite::CannotWrite: break;
    }
    const std::string text = "プレイリストを保存できません。\n\n" + path;
    MessageBox(frame_->Hwnd(), text.c_str(), "KoVideo", MB_OK | MB_ICONSTOP);
    return false;
}

// Appends the file's entries to the strip without clearing it; ResetPlayList does that first.
// False means the file could not be read as a list. Entries that are skipped, or a list cut short,
// still give true.
bool CMltVideoView::ReadPlayList(const std::string& path)
{
    const std::optional<PlayListContents> contents = ReadPlayListFile(path);
    if (!contents)
        return false;
    // Applied before any entry is opened. A rate code of 0 in the file leaves the current rate as
    // it is.
    SetPlaySampleRate(static_cast<LONG>(contents->rateCode));
    CClipObject* first = nullptr;
    for (const PlayListRecord& r : contents->records) {
        // A name that is not an AVI and a clip that AddClip refuses are reported alike. The loop
        // then goes on, so one missing file does not cost the user the rest of the list.
        CClipObject* cell = IsAviName(r.path) ? playList_->AddClip(r.path) : nullptr;
        if (!cell) {
            const std::string text = "ファイルがみつかりません。\n\n" + r.path;
            MessageBox(frame_->Hwnd(), text.c_str(), "KoVideo", MB_OK);
            continue;
        }
        cell->in = static_cast<LONG>(r.in);
        // Keeps out from lying before in: a record with in 300 and out 120 becomes 300 to 300, a
        // single frame.
        cell->out = static_cast<LONG>(std::max(r.in, r.out));
        if (!first)
            first = cell;
    }
    if (contents->cut) {
        const std::string text = "プレイリストが途中で切れています。読み込めたクリップだけを追加しました。\n\n" + path;
        MessageBox(frame_->Hwnd(), text.c_str(), "KoVideo", MB_OK | MB_ICONEXCLAMATION);
    }
    // The first usable entry is opened only when the view has no document yet; a clip already
    // loaded stays in place.
    if (document_->PathName().empty() && first) {
        StopDeckAndWait();
        OpenEntry(first);
        playList_->EnsureVisible(first);
    }
    return true;
}

// Empties the strip and, if the path names a play list, fills it again from that file. It does not
// ask about unsaved changes, so a caller that wants the question puts it first.
void CMltVideoView::ResetPlayList(const std::string& path)
{
    // The current clip is dropped before the cells go, so the strip does not keep a removed cell
    // as its current one.
    playList_->SetCurrentClip(nullptr);
    playList_->RemoveAll();
    playListModified_ = false;
    if (IsPlayListName(path)) {
        ReadPlayList(path);
        playListPath_ = path;
    } else {
        playListPath_.clear();
    }
    // Needed even after a read that opened an entry: OpenEntry refreshes the panes too, but at
    // that time playListPath_ still holds the previous name.
    RefreshPlayListPanes();
}

// Changes the playback rate code and remembers it in the profile. A code of 0 and the code already
// in use are both ignored.
void CMltVideoView::SetPlaySampleRate(LONG code)
{
    if (code == 0 || code == playSampleRate_)
        return;
    playSampleRate_ = code;
    // A sequence gets the new mode at once, after the running job has ended. While the bridge is
    // being served the output is left alone, though the code is still stored.
    if (sequence_ && !servingBridge_) {
        WaitForJobEnd();
        SetOutputAudioMode(code);
    }
    WriteConfigInt("PlaySampleRate", code);
}

// Asks for a list file name. Bit 2 of flags selects the save form, as in OnSavePlayListAs;
// OnOpenPlayList passes 0 for the open form. An empty result means that nothing was chosen.
std::string CMltVideoView::PlayListFileDialog(DWORD flags)
{
    FileDialogRequest request;
    request.owner = frame_->Hwnd();
    request.open = (flags & 2) == 0;
    request.defaultExt = "pls";
    request.fileName = playListPath_.empty() ? "kova.pls" : playListPath_;
    request.filter = "Play List Files (*.pls)|*.pls||";
    request.folder = ConfigText("OpenDir2", "");
    // Opening demands an existing file, while saving asks before one is replaced.
    request.flags = OFN_LONGNAMES | (request.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    std::vector<std::string> chosen;
    if (FileDialog(request, chosen) != IDOK || chosen.empty() || chosen.front().empty())
        return {};
    const std::string folder = std::filesystem::path(chosen.front()).parent_path().string();
    WritePrivateProfileString("Config", "OpenDir2", folder.c_str(), KoVideoProfile());
    return chosen.front();
}

// Returns true when the caller may go on: the list was saved or the user declined. False means the
// user cancelled, left the file dialog without a name, or the write failed.
bool CMltVideoView::PromptSavePlayList(const std::string& shownPath, bool withCancel)
{
    const std::string text = (shownPath.empty() ? std::string("Untitled") : shownPath) + " への変更を保存しますか?";
    const int answer = MessageBox(frame_->Hwnd(), text.c_str(), "KoVideo",
                                  (withCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL)
        return false;
    // Declining leaves playListModified_ set; clearing it is up to the command that follows, as
    // ResetPlayList does.
    if (answer != IDYES)
        return true;
    std::string target = shownPath;
    if (target.empty())
        target = PlayListFileDialog(2);
    if (target.empty())
        return false;
    // A list that could not be written keeps its changes and the command ends.
    if (!WritePlayList(target))
        return false;
    playListModified_ = false;
    return true;
}

void CMltVideoView::OnNewPlayList()
{
    if (playListModified_ && !PromptSavePlayList(playListPath_, true))
        return;
    // In list mode the current entry is reopened as a single clip. This has to precede
    // ResetPlayList, which removes the very cell being opened.
    if (listMode_)
        if (CClipObject* cell = playList_->GetCurrentClip())
            OpenEntry(cell);
    ResetPlayList("");
}

// The new file is chosen before the save question, so backing out of the file dialog leaves the
// old list untouched and asks nothing.
void CMltVideoView::OnOpenPlayList()
{
    const std::string old = playListPath_;
    const std::string chosen = PlayListFileDialog(0);
    if (chosen.empty())
        return;
    if (playListModified_ && !PromptSavePlayList(old, true))
        return;
    // Remembered for OnSavePlayList, which sends a read-only list to the Save As dialog.
    playListReadOnly_ = MarkedReadOnly(chosen);
    ResetPlayList(chosen);
}

void CMltVideoView::OnSavePlayList()
{
    if (playListPath_.empty() || playListReadOnly_) {
        OnSavePlayListAs();
        return;
    }
    if (WritePlayList(playListPath_))
        playListModified_ = false;
}

// The chosen name becomes the list's own only after the write succeeded. The read-only mark is
// then lifted, so the next plain save goes directly to the new file.
void CMltVideoView::OnSavePlayListAs()
{
    const std::string chosen = PlayListFileDialog(2);
    if (!chosen.empty() && WritePlayList(chosen)) {
        playListPath_ = chosen;
        playListReadOnly_ = false;
        playListModified_ = false;
    }
    RefreshPlayListPanes();
}

// The save question without a Cancel button. False from the prompt therefore means a failed write
// or an abandoned file dialog, and the changes count as unsaved again.
void CMltVideoView::AskSavePlayList()
{
    if (!playListModified_)
        return;
    // Cleared before the prompt opens, so a second call made while the message box is up returns
    // at once instead of asking twice.
    playListModified_ = false;
    if (!PromptSavePlayList(playListPath_, false))
        playListModified_ = true;
}

// ---- The buttons beside the strip ----

void CMltVideoView::OnMoveEntry(int step)
{
    CClipObject* cell = playList_->GetSelection();
    const int index = playList_->IndexOf(cell);
    CClipObject* neighbour = playList_->GetClipAt(index + step);
    if (!cell || !neighbour)
        return;
    if (step < 0)
        playList_->MoveBefore(neighbour, cell);
    else
        playList_->MoveAfter(neighbour, cell);
    playList_->EnsureVisible(cell);
}

// Puts the loaded clip into the strip with its present marks, at the end or at the selection.
void CMltVideoView::OnInsertEntry(bool atEnd)
{
    const std::string& path = document_->PathName();
    if (path.empty())
        return;
    CClipObject* cell = atEnd ? playList_->AddClip(path) : playList_->InsertClip(playList_->GetSelection(), path);
    if (!cell)
        return;
    playList_->SetCurrentClip(cell);
    cell->in = in_;
    // Out is raised to in where needed: marks of 50 and 20 give an entry from 50 to 50.
    playList_->SetClipOut(cell, std::max(in_, out_));
    playList_->EnsureVisible(cell);
    MarkPlayListChanged();
}

void CMltVideoView::OnDeleteEntry()
{
    CClipObject* cell = playList_->GetSelection();
    const int index = playList_->IndexOf(cell);
    if (!cell)
        return;
    // The entry to select next is worked out while the old index and count still hold; after
    // RemoveClip the later entries have moved up.
    CClipObject* next = playList_->GetClipAt(NeighbourAfterDelete(index, playList_->GetCount()));
    playList_->RemoveClip(cell);
    playList_->Select(next);
    MarkPlayListChanged();
}

// Opens the selected entry with its marks for trimming. The request is dropped while a restart is
// pending or the deck panel is busy.
void CMltVideoView::OnTrimEntry()
{
    if (RestartPending() || deckPanel_->Busy())
        return;
    if (CClipObject* cell = playList_->GetSelection()) {
        StopDeckAndWait();
        OpenEntry(cell);
    }
}

} // namespace kovideo

namespace kovideo {

void CMltVideoView::RegisterPlayListCommands()
{
    commands_.On(ID_PLAY_PAUSE, [this] { OnPlayPause(); });
    commands_.On(ID_SYNC_REC, [this] { OnSyncRec(); });
    commands_.On(ID_PLAYLIST_PLAY, [this] { OnListPlay(); });
    commands_.On(ID_PLAY_REPEAT, [this] { OnRepeat(); });
    commands_.OnUpdate(ID_PLAY_REPEAT, [this](ui::CmdUi& ui) { ui.SetCheck(repeat_ != 0); });
    commands_.On(ID_PLAY_TRIMMED, [this] { OnSphere(); });
    commands_.OnUpdate(ID_PLAY_TRIMMED, [this](ui::CmdUi& ui) { ui.SetCheck(sphere_ != 0); });
    commands_.On(ID_PLAY_SECOND_BACK, [this] { OnSecondStep(-1); });
    commands_.On(ID_PLAY_SECOND_ON, [this] { OnSecondStep(1); });
    commands_.On(ID_PLAYLIST_NEW, [this] { OnNewPlayList(); });
    commands_.On(ID_PLAYLIST_OPEN, [this] { OnOpenPlayList(); });
    commands_.On(ID_PLAYLIST_SAVE, [this] { OnSavePlayList(); });
    commands_.On(ID_PLAYLIST_SAVE_AS, [this] { OnSavePlayListAs(); });
    commands_.On(ID_PLAYLIST_CLEAR, [this] { ResetPlayList(""); });
    // These are the codes SetPlaySampleRate takes. 32016 and 32012 are no true rates in hertz:
    // they tell 32 kHz at 16 bits from 32 kHz at 12 bits.
    const std::pair<int, LONG> rates[] = {{ID_PLAY_RATE_OF_CLIP, 0},
                                          {ID_PLAY_RATE_48KHZ_16BIT, 48000},
                                          {ID_PLAY_RATE_44KHZ_16BIT, 44100},
                                          {ID_PLAY_RATE_32KHZ_16BIT, 32016},
                                          {ID_PLAY_RATE_32KHZ_12BIT, 32012}};
    for (const auto& [command, rate] : rates) {
        // The init capture gives each handler its own copy of the rate; before C++20 a structured
        // binding cannot be captured by its plain name.
        commands_.On(command, [this, rate = rate] { SetPlaySampleRate(rate); });
        commands_.OnUpdate(command, [this, rate = rate](ui::CmdUi& ui) { ui.SetCheck(playSampleRate_ == rate); });
    }
    commands_.On(ID_LIST_MOVE_UP, [this] { OnMoveEntry(-1); });
    commands_.On(ID_LIST_MOVE_DOWN, [this] { OnMoveEntry(1); });
    commands_.On(ID_LIST_INSERT, [this] { OnInsertEntry(false); });
    commands_.On(ID_LIST_ADD, [this] { OnInsertEntry(true); });
    commands_.On(ID_LIST_DELETE, [this] { OnDeleteEntry(); });
    commands_.On(ID_LIST_TRIM, [this] { OnTrimEntry(); });
    commands_.On(ID_EDIT_SEPARATE, [this] { OnSeparate(); });
    commands_.On(ui::ID_EDIT_CUT, [this] { OnCopyEntry(true); });
    commands_.On(ui::ID_EDIT_COPY, [this] { OnCopyEntry(false); });
    commands_.On(ui::ID_EDIT_PASTE, [this] { OnPasteEntry(); });
    commands_.On(ID_EDIT_DELETE_FILE, [this] { OnDeleteFile(); });
    commands_.On(ID_PLAYLIST_ADD_FILES, [this] { OnAddFiles(); });
}

} // namespace kovideo
