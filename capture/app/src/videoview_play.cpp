// The view's playback: loading a clip or a sequence file, the sequence
// engine that plays the play list as one, play and pause, stop, record to
// tape, list play, repeat, the trimmed area, one-second steps, and the
// smart playback bridge's player.
#include "videoview.h"

#include "kovacore/kovaapi.h"
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "kovideo/sequenceload.h"
#include "kovideo/videotexts.h"
#include "mainframe.h"
#include "media/deckstate.h"
#include "media/dvglobals.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "settings.h"
#include "videoapp.h"
#include "videodoc.h"

#include <QApplication>
#include <QGuiApplication>

#include <filesystem>

namespace kovideo {

namespace {

// Asks for the keys' state at this moment rather than at the last event, which matters because
// play is also started by posted messages.
bool CtrlHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; }
bool ShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

} // namespace

void CMltVideoView::StopDeckAndWait() { deckPanel_->StopDeckIfRunning(true); }

// Replaces what the view has loaded, by a sequence for sequence names and by a single clip
// otherwise. During a capture it returns false and changes nothing. Callers that want a new title
// set the document's path first, as the title is taken from there.
bool CMltVideoView::LoadDocumentFile(const std::string& path, bool displayUpdate)
{
    const LONG state = engine_->GetState();
    if (captureRunning_ || state == kStateCapturing || state == kJobDeckCapture)
        return false;
    // Has to be read before WaitForJobEnd, which ends the playback it asks about.
    const bool wasPlaying = state == kStatePlaying && engine_->GetOutputState() != 0 && !engine_->IsPaused();
    WaitForJobEnd();
    // Loading the linked file again keeps the link; any other path ends it.
    if (linked_ && path != memory_.Record(jobIndex_).file)
        EndLinkedClip();
    if (servingBridge_ && path != document_->PathName())
        EndBridgeSession();
    in_ = out_ = 0;
    SetOutputAudioMode(0);
    bool result = false;
    if (IsSequenceName(path)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            result = OpenSequenceFile(path);
        } else {
            MessageBox(frame_->Hwnd(), VideoText(1022).c_str(), "KoVideo", MB_OK | MB_ICONEXCLAMATION);
            document_->SetPathName("");
        }
    } else {
        CloseSequenceEngine();
        // An empty path succeeds with nothing open: that is how a clip is closed without an error.
        result = clipEngine_.Open(path, TRUE) && (clipEngine_.IsOpen() || path.empty());
        playRangeSet_ = false;
        // The range starts as the whole clip: 250 frames give 0 to 249, and an empty clip gives 0.
        if (clipEngine_.IsOpen())
            out_ = std::max<LONG>(clipEngine_.GetFrameCount() - 1, 0);
    }
    const std::string title = document_->PathName().empty() ? std::string("Untitled") : document_->PathName();
    frame_->setWindowTitle(QString::fromStdString(title + " - KoVideo"));
    // Without a display update the slider, the play list and the picture stay as they were; only
    // title and status follow.
    if (!displayUpdate) {
        UpdateStatus(true);
        return result;
    }
    slider_->setRange(0, engine_->IsOpen() ? std::max<LONG>(engine_->GetFrameCount() - 1, 0) : 0);
    slider_->SetSelection(in_, out_);
    slider_->setValue(0);
    // A load belongs to no entry at first. Callers that load on behalf of an entry make it current
    // afterwards.
    playList_->SetCurrentClip(nullptr);
    listMode_ = false;
    if (result) {
        if (wasPlaying) {
            // Posted rather than called, so playback resumes only after the caller has finished,
            // for instance with setting a dropped clip's range.
            PostMessage(frame_->Hwnd(), WM_COMMAND, ID_PLAY_PAUSE, 0);
        } else if (engine_->IsOpen()) {
            StopDeckAndWait();
            engine_->GoToFrame(0);
            showingFile_ = true;
        }
    } else if (!path.empty()) {
        OnStop();
    }
    RefreshPlayListPanes();
    UpdateStatus(true);
    return result;
}

// ---- Sequences ----

void CMltVideoView::MakeSequenceCurrent()
{
    (void)clipEngine_.Open("", TRUE); // only closes
    playRangeSet_ = false;
    // engine_ owns nothing; it points at either clipEngine_ or the object in sequence_. It has to
    // be moved away before sequence_ is reset.
    engine_ = sequence_.get();
}

// Leaves an empty sequence engine ready for loading, reusing the existing one if there is one. It
// does not touch engine_; the caller switches with MakeSequenceCurrent once something has been
// loaded.
void CMltVideoView::ResetSequenceEngine()
{
    if (sequence_) {
        DeleteRenderedTempFiles(*sequence_);
        (void)sequence_->ClearTimeline(); // no capture runs in the player
        return;
    }
    // A new engine carries on the board's output from the clip engine at
    // once: loading a project may render its effects through the output.
    sequence_ = std::make_unique<CPlayListEngine>();
    sequence_->SetOutputState(clipEngine_.GetOutputState());
    sequence_->SetPaused(clipEngine_.IsPaused());
    sequence_->SetNextOutputFrame(clipEngine_.GetNextOutputFrame());
    sequence_->SetRepeat(repeat_);
}

// Reads either a smart play list or a project into the sequence engine and makes that engine
// current only if at least one entry was placed.
bool CMltVideoView::OpenSequenceFile(const std::string& path)
{
    ResetSequenceEngine();
    DWORD loaded = 0;
    bool read = false;
    if (IsSmartPlayListFile(path)) {
        const std::optional<SequenceFile> file = ReadSequenceFile(path);
        // A list without main entries is readable but has nothing to play, so it is reported and
        // ends in the failure path below.
        if (file && file->main.empty()) {
            MessageBox(frame_->Hwnd(), VideoText(1023).c_str(), "KoVideo", MB_OK | MB_ICONEXCLAMATION);
            document_->SetPathName("");
        } else if (file) {
            loaded = LoadSequenceIntoEngine(*file, *sequence_);
            read = true;
        }
    } else {
        std::string reason;
        read = LoadProjectIntoEngine(path, *sequence_, reason);
        if (!read)
            MessageBox(frame_->Hwnd(), reason.c_str(), "KoVideo", MB_OK | MB_ICONEXCLAMATION);
        loaded = sequence_->GetMainCount();
    }
    if (!read || loaded == 0) {
        // The engine may have been in use before this load; engine_ must be back on the clip
        // engine before the object is destroyed.
        if (engine_ == sequence_.get())
            engine_ = &clipEngine_;
        sequence_.reset();
        return false;
    }
    MakeSequenceCurrent();
    return sequence_->IsOpen();
}

// The reverse of ResetSequenceEngine: the board's output state, pause and next frame go back to
// the clip engine, which then becomes current. Without a sequence it does nothing.
void CMltVideoView::CloseSequenceEngine()
{
    if (!sequence_)
        return;
    clipEngine_.SetOutputState(sequence_->GetOutputState());
    clipEngine_.SetPaused(sequence_->IsPaused());
    clipEngine_.SetNextOutputFrame(sequence_->GetNextOutputFrame());
    // The output now belongs to the clip engine, so the sequence gives up its claim before it is
    // destroyed.
    sequence_->SetOutputState(0);
    clipEngine_.SetRepeat(repeat_);
    engine_ = &clipEngine_;
    DeleteRenderedTempFiles(*sequence_);
    sequence_.reset();
}

// Loads the play list as one timeline and returns the frame at which the selected entry begins, or
// -1 if nothing could be opened.
LONG CMltVideoView::BuildPlayListEngine()
{
    ResetSequenceEngine();
    LONG start = 0;
    const int selected = playList_->IndexOf(playList_->GetSelection());
    for (int i = 0; i < playList_->GetCount(); ++i) {
        const CClipObject* cell = playList_->GetClipAt(i);
        // The engine tells of a clip it cannot place; the play starts among those placed.
        if (!sequence_->LoadMainEntry(cell->Path(), static_cast<DWORD>(cell->in), static_cast<DWORD>(cell->out), FALSE))
            continue;
        // Both ends count, so an entry from 10 to 19 adds 10 frames. With entries of 100 and 50
        // frames before the selected one, play starts at 150.
        if (i < selected)
            start += cell->out - cell->in + 1;
    }
    SetOutputAudioMode(playSampleRate_);
    MakeSequenceCurrent();
    return sequence_->IsOpen() ? start : -1;
}

// ---- Commands ----

void CMltVideoView::OnPlayPause()
{
    if (RestartPending() || deckPanel_->Busy() || SearchRunning())
        return;
    // A scrub is ended first, so the state read next is that of play or capture.
    if (engine_->GetScrubMode())
        WaitForJobEnd();
    const LONG state = engine_->GetState();
    if (state == kStatePlaying || state == kStateCapturing) {
        engine_->TogglePause();
        return;
    }
    const bool syncRec = engine_->GetSyncRec() != 0;
    bool trimmed = false;
    // Ctrl reverses the trimmed-area setting for this one play: with the setting on it plays the
    // whole clip, with it off only the range. Sequences ignore the range.
    if (!sequence_ && ((sphere_ != 0) != CtrlHeld())) {
        if (in_ <= out_) {
            engine_->SetPlayRange(in_, out_);
            playRangeSet_ = true;
            const LONG now = engine_->GetCurrentFrame();
            // Play goes on from the current frame if that lies inside the range, but not from its
            // last frame. With 100 to 200, frame 150 stays and frame 200 starts over at 100.
            engine_->SetCurrentFrame(now >= in_ && now < out_ ? now : in_);
            trimmed = true;
        } else {
            engine_->GoToFrame(in_);
        }
    }
    // Fixes the start frame. Shift alone starts at the current frame; recording to tape starts at
    // the in point if trimmed, at the current frame for the bridge, and at 0 otherwise.
    if (ShiftHeld() || syncRec) {
        // The bridge's recording starts where the bridge asked for.
        const LONG start =
            syncRec ? (trimmed ? in_ : servingBridge_ ? engine_->GetCurrentFrame() : 0) : engine_->GetCurrentFrame();
        if (sequence_)
            sequence_->PropagateModeToClips(kJobPlay, GetEngineSettings().outputAudioRate);
        engine_->SetCurrentFrame(start);
    }
    // When recording to tape the deck is left alone, since it is the one to take the recording.
    if (!syncRec)
        StopDeckAndWait();
    if (document_->PathName().empty() && !sequence_)
        return;
    if (!engine_->StartJob(kJobPlay, document_->PathName(), 0, frame_->Hwnd()))
        return;
    jobKind_ = kJobPlay;
    SetCallbackWindowHandle(frame_->Hwnd());
    callbackRegistered_ = true;
    SetPlayButtonRunning(true);
    // Only the first play of a bridge session publishes the window; later ones find the word
    // already set.
    if (servingBridge_ && memory_.Load(kPlayerWindowWord) == 0)
        memory_.Store(kPlayerWindowWord, frame_->Hwnd());
}

// Records the loaded material to tape by way of OnPlayPause, after checking that a deck with a
// tape is connected and free.
void CMltVideoView::OnSyncRec()
{
    if (SearchRunning())
        return;
    if (!KdvIsConnectedDV2()) {
        MessageBox(frame_->Hwnd(), "ＤＶ機器が接続されていません。", "KoVideo", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if ((deckModeCheck_ && deckModeCheck_() != 0) || kovadrv::ReadDeckStatus(info_).mode == deck::kModeNoTape)
        return;
    // With the old job ended, OnPlayPause starts a new one instead of toggling pause. The
    // recording flag must be set before that call, which reads it.
    WaitForJobEnd();
    engine_->SetSyncRec(TRUE);
    engine_->GoToFrame(0);
    OnPlayPause();
}

void CMltVideoView::OnListPlay()
{
    if (RestartPending() || deckPanel_->Busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The command works both ways: in list mode it goes back to the current entry alone, otherwise
    // it plays the whole list as one.
    if (listMode_) {
        if (CClipObject* cell = playList_->GetCurrentClip())
            OpenEntry(cell);
    } else {
        StopDeckAndWait();
        WaitForJobEnd();
        const LONG start = BuildPlayListEngine();
        // A negative start means that nothing could be placed, and list mode stays off.
        if (start >= 0) {
            listMode_ = true;
            slider_->setRange(0, std::max<LONG>(engine_->GetFrameCount() - 1, 0));
            slider_->SetSelection(0, 0);
            slider_->setValue(0);
            engine_->GoToFrame(start);
            OnPlayPause();
        }
    }
    RefreshPlayListPanes();
    QApplication::restoreOverrideCursor();
}

void CMltVideoView::OnRepeat()
{
    repeat_ = 1 - repeat_;
    // Only the current engine is told; the other gets the value when ResetSequenceEngine creates a
    // sequence engine or CloseSequenceEngine returns to the clip.
    engine_->SetRepeat(repeat_);
    WriteConfigInt("Repeat", repeat_);
}

void CMltVideoView::OnSphere()
{
    sphere_ = 1 - sphere_;
    // The range is fixed when play starts, so a running playback is ended and the new setting
    // applies from the next one.
    if (engine_->GetState() == kStatePlaying)
        WaitForJobEnd();
    WriteConfigInt("Sphere", sphere_);
}

// Steps 25 frames for PAL and 30 otherwise, held within the clip: in 300 frames a step forward
// from 290 lands on 299, and one back from 10 lands on 0.
void CMltVideoView::OnSecondStep(int direction)
{
    if (RestartPending() || deckPanel_->Busy() || !engine_->IsOpen())
        return;
    StopDeckAndWait();
    const LONG second = pal_ ? 25 : 30;
    const LONG now = engine_->GetCurrentFrame();
    // The last frame, not the frame count, is as far as a step goes.
    const LONG target =
        direction < 0 ? std::max<LONG>(0, now - second) : std::min<LONG>(engine_->GetFrameCount() - 1, now + second);
    engine_->GoToFrame(target);
}

// ---- The smart playback bridge's player ----

void CMltVideoView::StartPlayer()
{
    const std::string list = GetTempPath() + "msp.dvc";
    if (!document_->OnOpenDocument(list))
        return;
    // Comes after the open because a load shows frame 0. OnPlayPause later starts the bridge's
    // recording from this position.
    engine_->GoToFrame(static_cast<LONG>(memory_.Load(kPlayerPositionWord)));
    // Set only after the list is loaded, as LoadDocumentFile can end a session that is already
    // marked.
    servingBridge_ = true;
    // The bridge plays its list to tape: recorded whenever a deck with a
    // tape is there to take it, as Sync Rec would.
    if (KdvIsConnectedDV2() && !(deckModeCheck_ && deckModeCheck_() != 0) &&
        kovadrv::ReadDeckStatus(info_).mode != deck::kModeNoTape)
        engine_->SetSyncRec(TRUE);
    PostMessage(frame_->Hwnd(), WM_COMMAND, ID_PLAY_PAUSE, 0);
}

// Clears the view's flag and the shared word together, so that the other side of the bridge can
// see the end of the session.
void CMltVideoView::EndBridgeSession()
{
    servingBridge_ = false;
    memory_.Store(kPlayerSessionWord, 0);
}

} // namespace kovideo
