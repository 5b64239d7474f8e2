/*
 * Forwards the calls of the main frame's port to whatever does the work: the timeline window, the
 * engine behind it, the clip bin, the project commands or the deck. Nothing is cached here, so a
 * query reads the live value at the moment of the call. The work is reached through the view,
 * except that the slider step goes through the frame and the stepping flag is read from a global.
 */
#include "viewport.h"

#include "koedit/clipbinwindow.h"
#include "koedit/timelinewindow.h"
#include "mainframe.h"
#include "media/dvglobals.h"
#include "platform/ui/controls.h"
#include "projectcommands.h"
#include "trelmview.h"
#include "viewexports.h"
#include "viewdeck.h"

namespace koedit {

CMltAvi& ViewPort::Sequence() const { return view_->Timeline()->Sequence(); }

bool ViewPort::TimelinePlaying() const { return view_->Timeline()->PlayJobRunning(); }

bool ViewPort::OutputActive() const { return Sequence().GetOutputState() != 0; }

bool ViewPort::Stepping() const { return g_dvEngine.steppingIndicator != 0; }

bool ViewPort::Paused() const { return Sequence().IsPaused() != FALSE; }

DWORD ViewPort::NextOutputFrame() const { return Sequence().GetNextOutputFrame(); }

bool ViewPort::Busy() const { return Sequence().IsBusy() != FALSE; }

// The engine is idle but the worker of its last job still runs.
bool ViewPort::WaitingForJobStop() const { return view_->Timeline()->GetJobState() == -1; }

void ViewPort::StopPlayback() { view_->Timeline()->StopPlayback(true); }

// Goes straight to the engine, where StopPlayback goes through the timeline window.
void ViewPort::StopOutput() { Sequence().StopOutput(FALSE, 0); }

void ViewPort::LineStep(bool right)
{
    // Without a slider the step is dropped. With one, the slider's own action moves it, so its
    // listeners hear of the step as they do of a user's.
    if (ui::Trackbar* slider = frame_->PositionSlider())
        slider->triggerAction(right ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
}

void ViewPort::StartScrub() { view_->Timeline()->ScrubStart(); }

// The arrows and Tab go on to the accelerators (the timeline's steps).
bool ViewPort::KeyDown(int, bool, bool) { return false; }

void ViewPort::AddClipToMainTrack(const std::string& path, LONG in, LONG out)
{
    view_->Timeline()->AddClipToMainTrack(0, path, in, out);
}

void ViewPort::ApplyLinkUpdate(const LinkRecord& record)
{
    // The record's clip type picks the receiver: whatever is not kClipBin is handed to the
    // timeline.
    if (record.clipType == kClipBin)
        view_->Bin()->ApplyLinkResult(record);
    else
        view_->Timeline()->ApplyLinkUpdate(record);
}

void ViewPort::AddClipToBin(const std::string& path, LONG in, LONG out) { view_->Bin()->AddClip(path, in, out, true); }

bool ViewPort::OpenProject(const std::string& path) { return view_->Project().OpenProject(path); }

bool ViewPort::SaveModified() { return view_->Project().SaveModified(); }

bool ViewPort::BatchCaptureRunning() const { return view_->Deck().Busy(); }

// Only 1 becomes true; 0, -1 or another value gives false.
void ViewPort::DeckJog(int direction) { view_->Deck().Jog(direction == 1); }

void ViewPort::DeckPlayPause() { view_->Deck().PlayPause(); }

bool ViewPort::TitleEditorOpen() const { return view_->TitleEditorOpen(); }

ExportHost* ViewPort::Exports() { return &view_->Exports(); }

} // namespace koedit
