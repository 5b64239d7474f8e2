#include "viewport.h"

#include "koedit/clipbinwindow.h"
#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/dvglobals.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "projectcommands.h"
#include "trelmview.h"
#include "viewdeck.h"

#include <unistd.h>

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

void ViewPort::StopPlayback() { view_->Timeline()->StopWithRedisplay(); }

void ViewPort::LineStep(bool right)
{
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
    if (record.clipType == kClipBin)
        view_->Bin()->ApplyLinkResult(record);
    else
        view_->Timeline()->ApplyLinkUpdate(record);
}

void ViewPort::AddClipToBin(const std::string& path, LONG in, LONG out) { view_->Bin()->AddClip(path, in, out, true); }

bool ViewPort::OpenProject(const std::string& path) { return view_->Project().OpenProject(path); }

bool ViewPort::SaveModified() { return view_->Project().SaveModified(); }

bool ViewPort::BatchCaptureRunning() const { return view_->Deck().Busy(); }

void ViewPort::DeckJog(int direction) { view_->Deck().Jog(direction == 1); }

void ViewPort::DeckPlayPause() { view_->Deck().PlayPause(); }

bool ViewPort::TitleEditorOpen() const { return view_->TitleEditorOpen(); }

CMltAvi* ViewPort::Engine() { return &Sequence(); }

bool ViewPort::Pal() const { return view_->Pal(); }

bool ViewPort::Wide() const { return ProjectWideFlag != FALSE; }

std::string ViewPort::ProjectPath() const { return view_->Project().Document().PathName(); }

std::string ViewPort::CurrentFolder() const
{
    char folder[4096] = {};
    return getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

HWND ViewPort::MainWindow() const { return frame_->Hwnd(); }

DWORD ViewPort::OverScanWidth() const { return GetPrivateProfileInt("KOVA", "OverScanX", 672, "tirvane.ini"); }

DWORD ViewPort::OverScanHeight() const
{
    return GetPrivateProfileInt("KOVA", "OverScanY", view_->Pal() ? 538 : 452, "tirvane.ini");
}

void ViewPort::RedisplayCurrentFrame()
{
    CMltAvi& engine = Sequence();
    if (engine.IsOpen())
        engine.GoToFrame(engine.GetCurrentFrame());
}

void ViewPort::ShowFrame(const BYTE* dv) { Sequence().OutputRenderedFrame(dv, FALSE); }

void ViewPort::SetCaptureBusy(bool on) { memory_.Store(KOVA_CAPTURE_BUSY_FLAG, on ? 1 : 0); }

void ViewPort::SetStartLock(bool on)
{
    if (on)
        OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG));
    else
        OwnerWordRelease(memory_.Word(KOVA_START_LOCK_FLAG));
}

HWND ViewPort::CallbackWindow() const { return GetCallbackWindowHandle(); }

void ViewPort::SetCallbackWindow(HWND window) { SetCallbackWindowHandle(window); }

} // namespace koedit
