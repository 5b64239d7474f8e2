// Editing the play list from the view: separating the loaded clip, the
// entry clipboard, deleting an entry's file (and a reference AVI's data
// files), adding files, and a clip dropped back from a drag.
#include "videoview.h"

#include "kovideo/deckctrl.h"
#include "kovideo/videotexts.h"
#include "mainframe.h"
#include "media/dvclip.h"
#include "platform/dialogs.h"
#include "suite/clipdrag.h"
#include "suite/droppedfiles.h"
#include "videodoc.h"

#include <QApplication>

#include <filesystem>
#include <strings.h>

namespace kovideo {

namespace {

constexpr int kDeleteQuestion = 1005, kFileInUse = 1006, kDeleteOriginals = 1007;

// True only when a file was really removed. A file that was not there gives false as well, though
// without an error.
bool RemoveFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::remove(path, error) && !error;
}

} // namespace

// Cuts the loaded range in two at the current frame: with in 0, out 99 and frame 40 the list ends
// up with 0 to 39 followed by 40 to 99. The second part becomes the current entry.
void CMltVideoView::OnSeparate()
{
    const std::string& path = document_->PathName();
    if (RestartPending() || deckPanel_->Busy() || path.empty() || in_ >= out_)
        return;
    const LONG a = engine_->GetCurrentFrame();
    if (a == 0 || (in_ != 0 && a < in_ - 1) || a > out_)
        return;
    CClipObject* made = nullptr;
    // Where the second part goes depends on the list. A current entry with exactly this range is
    // reused and shortened; one with another range gets a new entry after it, or at the end if it
    // is the last. With no current entry the part is inserted at the selection.
    if (CClipObject* current = playList_->GetCurrentClip()) {
        if (current->in == in_ && current->out == out_) {
            made = current;
        } else {
            CClipObject* next = playList_->GetClipAt(playList_->IndexOf(current) + 1);
            made = next ? playList_->InsertClip(next, path) : playList_->AddClip(path);
        }
    } else {
        made = playList_->InsertClip(playList_->GetSelection(), path);
    }
    if (!made)
        return;
    playList_->SetClipIn(made, a);
    playList_->SetClipOut(made, out_);
    playList_->SetCurrentClip(made);
    // Inserting at the second part puts the first part in front of it, which keeps the two in
    // playing order. The first ends at a - 1 because out points are inclusive.
    if (CClipObject* first = playList_->InsertClip(made, path)) {
        playList_->SetClipIn(first, in_);
        playList_->SetClipOut(first, a - 1);
    }
    playList_->EnsureVisible(made);
    MarkPlayListChanged();
    OnSetIn();
}

void CMltVideoView::OnCopyEntry(bool cut)
{
    CClipObject* cell = playList_->GetSelection();
    if (!cell)
        return;
    // The clipboard holds path and range by value, not the entry, so it stays usable after a cut
    // has removed that entry. The copy must therefore come before RemoveClip.
    clipboard_ = {cell->Path(), cell->in, cell->out};
    if (!cut)
        return;
    playList_->RemoveClip(cell);
    MarkPlayListChanged();
}

void CMltVideoView::OnPasteEntry()
{
    // An empty path marks an empty clipboard. A paste does not clear it, so the same entry can be
    // pasted repeatedly.
    if (clipboard_.path.empty())
        return;
    if (CClipObject* cell = playList_->InsertClip(playList_->GetSelection(), clipboard_.path)) {
        playList_->SetClipIn(cell, clipboard_.in);
        playList_->SetClipOut(cell, clipboard_.out);
        playList_->EnsureVisible(cell);
    }
    MarkPlayListChanged();
}

// Deletes the file first, then its entries, then on request the data files. The names of the data
// files are read before the delete, since they come from the file itself.
void CMltVideoView::OnDeleteFile()
{
    CClipObject* selected = playList_->GetSelection();
    if (!selected)
        return;
    if (MessageBox(frame_->Hwnd(), VideoText(kDeleteQuestion).c_str(), "KoVideo", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // This has to be a copy: the loop below removes the entry it came from and still compares
    // against it.
    const std::string path = selected->Path();
    // Only the files the reference AVI's own lists name are its data files.
    const std::vector<std::string> dataFiles = ReferencedFiles(path);
    // The entries go only once the file is gone, so that a refused delete
    // loses nothing.
    if (!RemoveFile(path)) {
        MessageBox(frame_->Hwnd(), VideoText(kFileInUse).c_str(), "KoVideo", MB_OK | MB_ICONSTOP);
        return;
    }
    playList_->Select(nullptr);
    // Runs from the end because removing an entry shifts those after it. Each entry for the file
    // goes, not just the selected one, and case is ignored in the comparison.
    for (int i = playList_->GetCount() - 1; i >= 0; --i) {
        CClipObject* cell = playList_->GetClipAt(i);
        if (strcasecmp(cell->Path().c_str(), path.c_str()) == 0)
            playList_->RemoveClip(cell);
    }
    // Otherwise a later paste would bring back an entry for the deleted file.
    if (strcasecmp(clipboard_.path.c_str(), path.c_str()) == 0)
        clipboard_ = {};
    MarkPlayListChanged();
    bool asked = false;
    for (const std::string& data : dataFiles) {
        if (!std::filesystem::exists(data))
            continue;
        // The question comes once, at the first data file that exists, and the answer holds for
        // the rest. The wait cursor is set only after a yes, so the early return has nothing to
        // restore.
        if (!asked) {
            if (MessageBox(frame_->Hwnd(), VideoText(kDeleteOriginals).c_str(), "KoVideo", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
            asked = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        // A file that cannot be removed is reported and the loop goes on with the next.
        if (!RemoveFile(data))
            MessageBox(frame_->Hwnd(), VideoText(kFileInUse).c_str(), "KoVideo", MB_OK | MB_ICONSTOP);
    }
    if (asked)
        QApplication::restoreOverrideCursor();
}

void CMltVideoView::OnAddFiles()
{
    if (document_->ClipFileDialog(kClipDialogMultiple))
        MarkPlayListChanged();
}

// Returns the first entry that was added, or null if none was; paths the list does not accept are
// skipped.
CClipObject* CMltVideoView::AppendClips(const std::vector<std::string>& paths, bool askToStop)
{
    CClipObject* first = nullptr;
    for (const std::string& path : paths) {
        if (CClipObject* cell = playList_->AddClip(path)) {
            // Out points are inclusive, so a clip of 250 frames ends at 249.
            playList_->SetClipOut(cell, cell->Clip().GetFrameCount() - 1);
            if (!first)
                first = cell;
        }
        // Asked after each file, so stopping keeps the entries added so far.
        if (askToStop && koedit::EscapeStopsAdding(frame_->Hwnd(), VideoText(1024).c_str(), "KoVideo"))
            break;
    }
    return first;
}

// The entry is made current after the load, because LoadDocumentFile clears the current entry. A
// null entry is allowed and leaves none current.
void CMltVideoView::ShowAddedEntry(const std::string& path, CClipObject* entry)
{
    document_->SetPathWithRecent(path);
    LoadDocumentFile(path, true);
    playList_->SetCurrentClip(entry);
    if (entry)
        playList_->EnsureVisible(entry);
    update();
}

void CMltVideoView::TakeDroppedClip()
{
    // Cleared before any return below; while the flag is set, LeftButton starts no new drag.
    memory_.Store(koedit::KOVA_DRAG_FLAG, 0);
    // The view's own clip dropped on its own window: nothing to load.
    if (clipDrag_->Active()) {
        clipDrag_->EndAtDrop();
        return;
    }
    const koedit::LinkHeaderClip clip = memory_.HeaderClip();
    if (clip.file.empty())
        return;
    // Fetched before the load, which itself changes the play list's state.
    CClipObject* dragged = playList_->DraggedClip();
    StopDeckAndWait();
    document_->SetPathWithRecent(clip.file);
    LoadDocumentFile(clip.file, true);
    // Must follow the load, which resets the range to the whole clip.
    SetInOut(clip.in, clip.out);
    engine_->GoToFrame(clip.in);
    UpdateStatus(true);
    // Only a clip dragged from this very window can match an entry of this list, so others leave
    // no entry current.
    if (clip.sender == frame_->Hwnd() && dragged) {
        playList_->SetCurrentClip(dragged);
        RefreshPlayListPanes();
    }
}

} // namespace kovideo
