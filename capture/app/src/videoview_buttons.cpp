// The view's own buttons enabled by its state, the prompt of a held button,
// and the settings commands of the View menu: the square-pixel preview and
// the board's properties.
#include "videoview.h"

#include "kovaconf/kovaconf.h"
#include "kovacore/kovaapi.h"
#include "kovideo/buttonrules.h"
#include "kovideo/commandids.h"
#include "kovideo/videotexts.h"
#include "mainframe.h"
#include "media/audioplayer.h"
#include "media/packedit.h"
#include "platform/ui/controls.h"
#include "settings.h"
#include "suite/bitmapbutton.h"

namespace kovideo {

void CMltVideoView::RegisterSettingsCommands()
{
    commands_.On(ID_OPTIONS_SQUARE_PIXEL, [this] {
        settings_.squarePixel = !settings_.squarePixel;
        WriteConfigInt("SquarePixel", settings_.squarePixel);
        update();
    });
    commands_.OnUpdate(ID_OPTIONS_SQUARE_PIXEL, [this](ui::CmdUi& ui) { ui.SetCheck(settings_.squarePixel != 0); });
    commands_.On(ID_OPTIONS_BOARD_PROPERTIES, [this] { OnBoardProperties(); });
    // The slider's trough in the view's own colour.
    QPalette palette = slider_->palette();
    palette.setColor(QPalette::Window, kSliderColour);
    slider_->setPalette(palette);
    slider_->setAutoFillBackground(true);
}

void CMltVideoView::OnBoardProperties()
{
    DvAudioOutClose();
    WaitForJobEnd();
    boardPropertiesOpen_ = true;
    // The sheet's handle is 0 until it runs: it is passed on as it is.
    const HWND sheet = KDVConfigConstruct(nullptr, frame_->Hwnd());
    KDVConfigDoModal(sheet);
    KDVConfigDestruct(sheet);
    boardPropertiesOpen_ = false;
    dropFrame_ = !pal_ && KdvGetAdjustment(260) == 1;
    PlayListWindow::SetDropFrame(dropFrame_);
    DvAudioOutOpen(0, 0, 2, 16);
    update();
    LoadPauseFieldMode();
}

void CMltVideoView::UpdateButtons()
{
    if (!playList_)
        return;
    const ViewConditions c = Conditions();
    ButtonConditions b;
    b.captureAllowed = CaptureAllowed();
    if (CClipObject* selected = playList_->GetSelection()) {
        const int index = playList_->IndexOf(selected);
        b.hasPredecessor = index > 0;
        b.hasSuccessor = index + 1 < playList_->GetCount();
    }
    for (const auto& [id, on] : ViewButtonStates(c, b))
        if (MyBitmapBtn* button = Button(id); button && button->isEnabled() != on)
            button->setEnabled(on);
    frame_->UpdateToolBar();
}

void CMltVideoView::UpdateButtonPrompt()
{
    if (heldButton_ == shownPrompt_)
        return;
    shownPrompt_ = heldButton_;
    frame_->SetPaneText(0, shownPrompt_ ? CommandPrompt(shownPrompt_) : QString());
}

} // namespace kovideo
