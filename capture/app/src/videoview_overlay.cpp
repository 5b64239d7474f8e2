// The preview through the overlay library: switched on at the first paint
// and when the board is taken back, off when it is given up and at
// shutdown; placed over the picture rectangle wherever the view moves.
#include "kovideo/overlayrules.h"
#include "mainframe.h"
#include "platform/profile.h"
#include "settings.h"
#include "suite/overlaykey.h"
#include "videoview.h"

namespace kovideo {

namespace {

// "FlipDD": a missing key is written as "0".
int ReadFlipDD()
{
    const int value = KovaInt("FlipDD", -2);
    if (value != -2)
        return value;
    WritePrivateProfileString("KOVA", "FlipDD", "0", "tirvane.ini");
    return 0;
}

} // namespace

QRect CMltVideoView::ScreenPictureRect() const
{
    const QRect area = PictureArea();
    return {mapToGlobal(area.topLeft()), area.size()};
}

void CMltVideoView::ProbeColorKey()
{
    if (colorKey_ & 0xFF000000u)
        colorKey_ = ProbeVideoColorKey(koedit::ReadBackScreenColour, nullptr);
}

bool CMltVideoView::OverlayOn()
{
    const bool on = overlay_.Create(frame_->Hwnd(), colorKey_,
                                    {pal_, settings_.halfDecode, ReadFlipDD(), VideoOverlayKey}, ScreenPictureRect());
    if (!on)
        overlay_.Destroy();
    overlayFrameShown_ = false;
    lastOutputFrame_ = lastMonitoredFrame_ = -1;
    update(0, 0, previewWidth_, previewHeight_);
    return on;
}

void CMltVideoView::OverlayOff()
{
    if (!overlay_.Active())
        return;
    overlay_.Destroy();
    overlayFrameShown_ = false;
    update(0, 0, previewWidth_, previewHeight_);
}

void CMltVideoView::PlaceOverlay()
{
    if (!overlay_.Active())
        return;
    lastOutputFrame_ = lastMonitoredFrame_ = -1;
    if (!overlay_.Place(true, ScreenPictureRect()))
        OverlayOff();
}

QColor CMltVideoView::OverlayKeyColour() const
{
    const DWORD key = overlay_.DisplayKey();
    return {static_cast<int>((key >> 16) & 0xFF), static_cast<int>((key >> 8) & 0xFF), static_cast<int>(key & 0xFF)};
}

bool CMltVideoView::ShowOnOverlay(const BYTE* frame)
{
    if (!overlay_.Active())
        return false;
    if (overlay_.ShowFrame(frame) && !overlayFrameShown_) {
        overlayFrameShown_ = true;
        update(PictureArea());
    }
    return true;
}

} // namespace kovideo
