#include "preview.h"

#include "recordapp.h"

#include "dv/dvformat.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "media/audioplayer.h"
#include "media/deckstate.h"
#include "overlaywnd/monitorframe.h"
#include "platform/gdi.h"
#include "platform/timer.h"
#include "zrsoftdv.h"

#include <cstring>

namespace {

constexpr COLORREF kNavy = 0x800000;
constexpr COLORREF kButtonFace = 0xF0F0F0;
constexpr COLORREF kBlack = 0;
// The overlay's key: pure blue of the lowest level, as the display shows it.
constexpr COLORREF kKeyColour = 0x010000;
constexpr DWORD kKeyPixel = 0x000001;
constexpr DWORD kAdjustOverlayFormat = 258;
constexpr int kFrameWidth = 720;

DWORD InfoWord(const BYTE* info, int offset)
{
    DWORD value;
    std::memcpy(&value, info + offset, sizeof value);
    return value;
}

void FillArea(HWND window, const RECT& rect, COLORREF colour)
{
    HDC dc = GetDC(window);
    if (!dc)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}

} // namespace

bool PreviewSoundPlays(const PreviewSoundState& s, LONG& lastPaused)
{
    if (!s.stable || !s.valid)
        return false;
    switch (deck::InputSoundRule(s.deckMode)) {
    case deck::InputSound::Plays: return true;
    case deck::InputSound::WhileStreamRuns: return s.streamRunning;
    case deck::InputSound::WhenTimecodeChanges:
        if (s.timecode == lastPaused)
            return false;
        lastPaused = s.timecode;
        return true;
    case deck::InputSound::Silent: return false;
    }
    return false;
}

// ---- PreviewTimer ----

UINT PreviewTimer::Start(UINT periodMs, Callback callback, void* data)
{
    if (id_ != 0)
        return id_;
    if (periodMs == 0 || !callback)
        return 0;
    callback_ = callback;
    data_ = data;
    TIMECAPS caps{};
    timeGetDevCaps(&caps, sizeof caps);
    id_ = timeSetEvent(periodMs, caps.wPeriodMin <= 1 ? caps.wPeriodMin : 0, &Event, reinterpret_cast<DWORD_PTR>(this),
                       TIME_PERIODIC);
    return id_;
}

void PreviewTimer::Kill()
{
    // The platform's kill waits for a running callback, or from inside it
    // keeps it from being called again.
    if (const UINT id = id_.exchange(0))
        timeKillEvent(id);
}

void PreviewTimer::Event(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* timer = reinterpret_cast<PreviewTimer*>(user);
    if (!timer || !timer->enabled_ || !timer->callback_ || timer->id_ == 0 || timer->inCallback_.exchange(true))
        return;
    timer->callback_(id, timer->data_);
    timer->inCallback_ = false;
}

// ---- RecordPreview ----

RecordPreview::RecordPreview(RecordModuleApp& app) : app_(app) {}

RecordPreview::~RecordPreview() { Stop(); }

RecordPreview::Size RecordPreview::DecodedSize() const
{
    const int height = app_.FrameHeight();
    switch (app_.PreviewSettings().halfDecode) {
    case 1: return {360, height / 2};
    case 2: return {90, app_.IsPal() ? 72 : 60};
    default: return {kFrameWidth, height};
    }
}

void RecordPreview::Start()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!active_) {
        active_ = true;
        if (!overlayOpen_ && !OpenOverlay()) {
            CloseOverlay();
            PaintArea(0);
        }
        if (DeviceConnected())
            KdvSetInputChannel(KdvGetInputChannel());
        app_.ReadDropFrame();
        DvAudioOutOpen(0, 0, 2, 16);
        timer_.Start(
            static_cast<UINT>(app_.PreviewTickMs()),
            [](UINT, void* data) { static_cast<RecordPreview*>(data)->Tick(); }, this);
    } else if (!overlayOpen_ && !OpenOverlay()) {
        CloseOverlay();
    }
    lastShown_ = -1;
}

bool RecordPreview::DeviceConnected() { return KdvIsConnectedDV2() != 0; }

void RecordPreview::Stop()
{
    timer_.Kill();
    std::lock_guard<std::mutex> hold(lock_);
    if (!active_)
        return;
    DvAudioOutClose();
    if (overlayOpen_)
        CloseOverlay();
    PaintArea(0);
    active_ = false;
}

bool RecordPreview::OpenOverlay()
{
    overlayMode_ = -1;
    DWORD possible = 0;
    if (!window_ || !DDOpen(0) || !DDCanOverlay(&possible, 0) || !possible)
        return false;
    const int height = app_.FrameHeight();
    if (DDCreateOverlay(window_, kFrameWidth, height, 2)) {
        KdvSetAdjustment(kAdjustOverlayFormat, 1);
        overlayMode_ = 2;
    } else if (DDCreateOverlay(window_, kFrameWidth, height, 0)) {
        overlayMode_ = 0;
    } else if (DDCreateOverlay(window_, kFrameWidth, height, 3)) {
        KdvSetAdjustment(kAdjustOverlayFormat, 0);
        overlayMode_ = 1;
    } else {
        return false;
    }
    alignas(8) BYTE info[80] = {};
    if (!DDGetInformation(info, 0) || InfoWord(info, KOVADD_INFO_BITS) == 0 || !DDSetColorKey(kKeyPixel, kKeyPixel, 0))
        return false;
    pitch_ = InfoWord(info, KOVADD_INFO_PITCH);
    surface_ = static_cast<BYTE*>(DDGetSurfaceLinearAddress());
    overlayOpen_ = true;
    return PlaceOverlay();
}

void RecordPreview::CloseOverlay()
{
    if (overlayOpen_) {
        DDDisableOverlay(&source_, &screen_, 0);
        DDDestroyOverlay(0);
    }
    DDClose(0);
    overlayOpen_ = false;
    surface_ = nullptr;
    overlayMode_ = -1;
}

RECT RecordPreview::ClientBand() const
{
    RECT band{placement_.left, placement_.top, placement_.left + placement_.width, placement_.top + placement_.height};
    if (wide_) {
        const LONG height = (placement_.width * 9 / 16) & ~1;
        band.top += (placement_.height - height) / 2;
        band.bottom = band.top + height;
    }
    return band;
}

RECT RecordPreview::ScreenRect(POINT origin) const
{
    RECT band = ClientBand();
    band.left += origin.x;
    band.right += origin.x;
    band.top += origin.y;
    band.bottom += origin.y;
    return band;
}

bool RecordPreview::PlaceOverlay()
{
    if (!overlayOpen_)
        return false;
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    origin_ = origin;
    screen_ = ScreenRect(origin);
    const Size decoded = DecodedSize();
    source_ = {0, 0, decoded.width, decoded.height};
    const bool smaller = screen_.right - screen_.left < decoded.width || screen_.bottom - screen_.top < decoded.height;
    if (app_.PreviewSettings().ovlStretch == 0 && smaller) {
        CloseOverlay(); // drawn by GDI instead
        return true;
    }
    if (!DDEnableOverlay(&source_, &screen_, 0)) {
        CloseOverlay();
        return false;
    }
    PaintArea(1);
    return true;
}

void RecordPreview::Place()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!active_)
        return;
    if (overlayOpen_)
        PlaceOverlay();
    else if (!OpenOverlay())
        CloseOverlay();
    lastShown_ = -1;
    Repaint();
}

void RecordPreview::Idle()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!active_)
        return;
    if (IsWideFrame() != wide_) {
        wide_ = !wide_;
        if (overlayOpen_)
            PlaceOverlay();
    } else {
        POINT origin{0, 0};
        ClientToScreen(window_, &origin);
        if (origin.x == origin_.x && origin.y == origin_.y)
            return;
        if (overlayOpen_)
            PlaceOverlay();
    }
    lastShown_ = -1;
}

void RecordPreview::PaintArea(int mode)
{
    if (!window_)
        return;
    COLORREF colour = noSignal_ || (mode != 0 && mode != 1) ? kNavy : mode == 0 ? kButtonFace : kKeyColour;
    const RECT area{placement_.left, placement_.top, placement_.left + placement_.width,
                    placement_.top + placement_.height};
    FillArea(window_, area, wide_ ? kBlack : colour);
    if (wide_)
        FillArea(window_, ClientBand(), colour);
}

void RecordPreview::Repaint()
{
    if (noSignal_)
        PaintArea(-1);
    else if (overlayOpen_)
        PaintArea(1);
    else
        lastShown_ = -1;
}

bool RecordPreview::IsStreamValid()
{
    const BYTE mode = app_.DeckMode();
    const bool running = ZELIsDVStreamRunning() != 0;
    if (!DeviceConnected() || (!running && (mode == 1 || mode == 2)) || mode == 3 || mode == 4) {
        valid_ = false;
        firstMonitored_ = -1;
        return valid_;
    }
    if (valid_)
        return true;
    const DWORD n = ZELGetMonitoredFrame();
    if ((app_.DeckStatus() & kDeckStatusStable) && running && n != 0xFFFFFFFFu) {
        if (firstMonitored_ == -1)
            firstMonitored_ = static_cast<LONG>(n);
        else if (n - static_cast<DWORD>(firstMonitored_) > 5)
            valid_ = true;
    }
    return valid_;
}

bool RecordPreview::IsWideFrame() const
{
    if (!DeviceConnected())
        return false;
    const DWORD n = ZELGetMonitoredFrame();
    if (n == 0xFFFFFFFFu)
        return false;
    const BYTE* frame = ZELGetMonitoredFrameAddr(n == 0 ? 0 : n - 1);
    if (!frame)
        return false;
    const int sequences = app_.IsPal() ? 12 : 10;
    for (int s = 0; s < sequences; ++s) {
        const BYTE* pack = frame + dvformat::VauxControlOffset(s);
        if (pack[0] == 0x61)
            return (pack[2] & 7) == (app_.IsPal() ? 7 : 2);
    }
    return false;
}

void RecordPreview::Tick()
{
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (!hold.owns_lock() || !active_)
        return;
    const bool valid = IsStreamValid();
    const int connected = DeviceConnected() ? 1 : 0;
    if (connected != lastConnection_) {
        lastConnection_ = connected;
        if (connected)
            KdvSetInputChannel(KdvGetInputChannel());
        Repaint();
    }
    if (!connected) {
        if (!noSignal_) {
            noSignal_ = true;
            Repaint();
        }
        return;
    }
    const LONG n = static_cast<LONG>(ZELGetMonitoredFrame());
    if (n == lastShown_ || n == -1) {
        if (!valid && !noSignal_) {
            noSignal_ = true;
            Repaint();
        }
        return;
    }
    // The computer's sound is reset when it lags more than ten frames.
    if (DvAudioOutPlayedCount() + 10 < DvAudioOutQueuedCount()) {
        DvAudioOutClose();
        DvAudioOutOpen(0, 0, 2, 16);
    }
    const BYTE* frame = ZELGetMonitoredFrameAddr(static_cast<DWORD>(n - 1));
    if (valid && frame) {
        PreviewSoundState sound;
        sound.stable = (app_.DeckStatus() & kDeckStatusStable) != 0;
        sound.valid = valid;
        sound.streamRunning = ZELIsDVStreamRunning() != 0;
        sound.deckMode = app_.DeckMode();
        // A frame without a time code of its own takes the deck's.
        sound.timecode = overlaywnd::ReadSubcodeTimecode(frame, {app_.IsPal() != 0, app_.DropFrame() != 0});
        if (sound.timecode == -1)
            sound.timecode = static_cast<LONG>(KdvGetTimecodeNoWait());
        DrawFrame(frame, !PreviewSoundPlays(sound, lastPausedTimecode_));
        // The signal is back once a time code is read, or the deck plays.
        if (noSignal_ && (sound.timecode != -1 || (sound.deckMode == 1 && sound.streamRunning))) {
            noSignal_ = false;
            Repaint();
        }
    } else if (!noSignal_) {
        noSignal_ = true;
        Repaint();
    }
    lastShown_ = n;
}

void RecordPreview::DrawFrame(const BYTE* frame, bool mute)
{
    if (!mute)
        DvAudioOutQueueFrame(app_.IsPal(), frame, TRUE);
    const LONG skip = app_.PreviewSettings().skipFrame;
    if (skip != 0) {
        if (++skipCount_ < skip)
            return;
        skipCount_ = 0;
    }
    if (!overlayOpen_ || !surface_) {
        DrawByGdi(frame);
        return;
    }
    const Size decoded = DecodedSize();
    BITMAPINFOHEADER target{};
    target.biSize = ZRSOFTDV_SURFACE_HEADER;
    target.biWidth = decoded.width;
    target.biHeight = -decoded.height;
    target.biPlanes = 1;
    target.biBitCount = 16;
    target.biCompression = overlayMode_ == 2 ? ZRSOFTDV_UYVY : overlayMode_ == 0 ? ZRSOFTDV_YUY2 : 0;
    target.biSizeImage = pitch_;
    std::lock_guard<std::mutex> codec(app_.CodecLock());
    SoftCodecDecodeDV(frame, &target, surface_);
}

void RecordPreview::DrawByGdi(const BYTE* frame)
{
    const Size decoded = DecodedSize();
    gdiBuffer_.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = decoded.width;
    info.bmiHeader.biHeight = decoded.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    {
        std::lock_guard<std::mutex> codec(app_.CodecLock());
        SoftCodecDecodeDV(frame, &info.bmiHeader, gdiBuffer_.data());
    }
    HDC dc = GetDC(window_);
    if (!dc)
        return;
    const RECT band = ClientBand();
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, 0, 0, decoded.width,
                  decoded.height, gdiBuffer_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window_, dc);
}
