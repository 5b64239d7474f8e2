/*
 * A widget that monitors a DV stream: it plays the sound and shows the picture on a hardware
 * overlay, or draws it in the window when no overlay is in use. Create opens the overlay at once
 * or, for builds that start stopped, leaves that to StartMonitor, where a timer may first wait for
 * the board. UpdateMonitor does the work of one tick, from the newest frame to DisplayFrame, and
 * paintEvent paints the key colour, the picture or a placeholder to match. The flags libraryOpen_,
 * surfaceCreated_ and shown_ record how far opening got, so that CloseOverlay undoes just that
 * much.
 */
#include "suite/abandonedboard.h"
#include "suite/overlaypreviewwindow.h"

#include "kovadrv/deckstatus.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "media/audioplayer.h"
#include "media/copythread.h"
#include "media/deckstate.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "suite/dvpicture.h"
#include "suite/overlaykey.h"
#include "zrsoftdv.h"

#include <QApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QTimer>

#include <cstring>

namespace overlaywnd {

namespace {

constexpr DWORD kAdjustStandard = 257;
constexpr DWORD kAdjustDropFrame = 260;
// COLORREF keeps blue in its high byte, so this is blue 128.
constexpr COLORREF kNavy = 0x800000;
constexpr int kRetryMs = 100;

DWORD InfoWord(const BYTE* info, int offset)
{
    DWORD v;
    std::memcpy(&v, info + offset, 4);
    return v;
}

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Black bars above and below the picture band of a letterboxed area.
void FillBars(QPainter& painter, const QRect& area, const QRect& band)
{
    painter.fillRect(QRect(area.left(), area.top(), area.width(), band.top() - area.top()), Qt::black);
    // QRect::bottom() is the last row inside, hence the + 1. With an area of 240 rows and a band
    // of 202 from row 19, the band ends at row 220 and both bars are 19 rows high.
    painter.fillRect(QRect(area.left(), band.bottom() + 1, area.width(), area.bottom() - band.bottom()), Qt::black);
}

// A tirvane.ini [KOVA] key that is written as "0" when missing.
int KovaKeyOrZero(const char* key)
{
    // The default of -2 stands for a missing key, so that -1 remains usable as a stored value;
    // Create gives it a meaning for "OvlStretch".
    int value = static_cast<int>(GetPrivateProfileInt("KOVA", key, -2, "tirvane.ini"));
    if (value == -2) {
        WritePrivateProfileString("KOVA", key, "0", "tirvane.ini");
        value = 0;
    }
    return value;
}

} // namespace

OverlayPreviewWindow::OverlayPreviewWindow(QWidget* parent, HWND mainWindow, MonitorBuild build)
    : QWidget(parent), mainWindow_(mainWindow), build_(build), memory_(KdvGetCommonMem())
{
    // Qt no longer clears the background, so every branch of paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    standard_.pal = KdvGetAdjustment(kAdjustStandard) == 1;
    standard_.dropFrame = !standard_.pal && KdvGetAdjustment(kAdjustDropFrame) == 1;
    frameHeight_ = standard_.pal ? 576 : 480;
    info_ = static_cast<const BYTE*>(GetCordaxAddress());
    stopped_ = StartsStopped();
    monitoring_ = !stopped_;
    // A missing key gives -1 and lets the processor speed decide: below 320 MHz the value is 2,
    // otherwise 0. Unlike the keys read by KovaKeyOrZero, the result is not written back.
    skipFrame_ = static_cast<int>(GetPrivateProfileInt("KOVA", "SkipFrame", -1, "tirvane.ini"));
    if (skipFrame_ == -1)
        skipFrame_ = CCopyThread::MeasureCpuMhz() < 320 ? 2 : 0;
    if (build_ != MonitorBuild::Record)
        DvAudioOutOpen(0, 48000, 2, 16);
}

OverlayPreviewWindow::~OverlayPreviewWindow()
{
    // After a failed Create or OpenOverlay the library can be open with inUse_ still false, so
    // both flags are tested.
    if (inUse_ || libraryOpen_)
        CloseOverlay();
    DvAudioOutClose();
}

bool OverlayPreviewWindow::Create(const QRect& geometry)
{
    setGeometry(geometry);
    BindWindow(this, "OverlayPreviewWindow");
    // The deck dialog's and the record module's overlays wait for the board.
    const bool deferred = StartsStopped();
    if (!deferred && !DDOpen(0))
        return false;
    stretch_ = KovaKeyOrZero("OvlStretch");
    flipDD_ = KovaKeyOrZero("FlipDD");
    // -1 leaves the choice to the library: stretching is on if the query succeeds and the third
    // value lies between 1 and 499.
    if (stretch_ == -1) {
        DWORD caps[4] = {};
        stretch_ = DDGetMiniCaps(caps, 0) && caps[2] != 0 && caps[2] < 500 ? 1 : 0;
    }
    colorKey_ = FindColorKey();
    if (deferred) {
        show();
        return true;
    }
    // Set before the surface is tried, because CloseOverlay closes the library only when this flag
    // is on.
    libraryOpen_ = true;
    // Having no overlay is not an error: the window is shown all the same, and with inUse_ false
    // DisplayFrame draws the pictures in it.
    if (!CreateOverlaySurface()) {
        CloseOverlay();
        show();
        return true;
    }
    surfaceCreated_ = true;
    if (!SetOverlayColorKey(colorKey_))
        return false;
    // Only the Navigator build treats a failed first show as fatal. The others carry on as shown,
    // and a later Reposition(false) goes through the full show again.
    if (!ShowOverlay(true, false) && build_ == MonitorBuild::Navigator)
        return false;
    shown_ = true;
    inUse_ = true;
    show();
    return true;
}

COLORREF OverlayPreviewWindow::FindColorKey() { return koedit::ProbeScreenColorKey(); }

bool OverlayPreviewWindow::CreateOverlaySurface()
{
    format_ = kFormatNone;
    DWORD possible = 0;
    if (DDCanOverlay(&possible, 0) && possible) {
        if (DDCreateOverlay(Hwnd(), frameWidth_, frameHeight_, 2))
            format_ = kFormatUyvy;
        else if (DDCreateOverlay(Hwnd(), frameWidth_, frameHeight_, 0))
            format_ = kFormatYuy2;
        else if (ScalesInHardware() && DDCreateOverlay(Hwnd(), frameWidth_, frameHeight_, 3))
            format_ = kFormatRgb16;
    }
    if (format_ == kFormatNone)
        DDDestroyOverlay(0);
    return format_ != kFormatNone;
}

bool OverlayPreviewWindow::SetOverlayColorKey(COLORREF key)
{
    BYTE info[80] = {};
    if (!DDGetInformation(info, 0))
        return false;
    const koedit::DisplayFormat display{InfoWord(info, KOVADD_INFO_BITS), InfoWord(info, KOVADD_INFO_RED_MASK),
                                        InfoWord(info, KOVADD_INFO_RED_MASK + 4),
                                        InfoWord(info, KOVADD_INFO_RED_MASK + 8)};
    DWORD possible = 0;
    DDCanOverlay(&possible, 0);
    const std::optional<DWORD> value = koedit::OverlayColorKey(key, display, possible);
    return value && DDSetColorKey(*value, *value, 0);
}

// The size that the codec is asked for. In mode 1 the software reducers may still shrink the
// result before it reaches the surface.
QSize OverlayPreviewWindow::OutputSize() const
{
    switch (displayMode) {
    case 1: return {360, frameHeight_ / 2};
    case 2: return {90, standard_.pal ? 72 : 60};
    default: return {frameWidth_, frameHeight_};
    }
}

// Bit 1 of the index selects the right half and bit 0 the lower one. In PAL, quarter 3 is 360, 288
// to 720, 576.
RECT OverlayPreviewWindow::FlipQuarter() const
{
    const int w = 360, h = frameHeight_ / 2;
    const int x = (flipQuarter_ & 2) ? w : 0, y = (flipQuarter_ & 1) ? h : 0;
    return {x, y, x + w, y + h};
}

// Hides the overlay, moves it, or shows it in full. Only the full show reads the pitch and the
// surface address, so it has to succeed once before frames can be decoded into the surface;
// moveOnly just sends new rectangles.
bool OverlayPreviewWindow::ShowOverlay(bool show, bool moveOnly)
{
    const bool flipping = flipDD_ && ScalesInHardware() && displayMode == 1;
    if (!show) {
        shownOnce_ = false;
        RECT source = flipping ? FlipQuarter() : lastSource_;
        const bool hidden = DDDisableOverlay(&source, &destination_, 0);
        // Emptied so that the next move finds a difference and is sent to the library.
        lastSource_ = lastDestination_ = RECT{};
        return hidden;
    }
    QRect client = ScreenClient();
    letterbox_ = IsWideFrame();
    if (letterbox_)
        client = Letterbox(client);
    const RECT destination{client.left(), client.top(), client.left() + client.width(), client.top() + client.height()};
    RECT source{0, 0, frameWidth_, frameHeight_};
    // The source is the part of the surface that DecodeIntoSurface fills: a half picture where the
    // hardware scales, the fixed area of ReduceToNavigatorArea in the Navigator build, otherwise
    // an area as large as the client, into which ShrinkToMonitorBox centres its picture.
    if (displayMode == 1 && ScalesInHardware())
        source = flipping ? FlipQuarter() : RECT{0, 0, 360, frameHeight_ / 2};
    else if (displayMode == 1 && build_ == MonitorBuild::Navigator)
        source = {0, 0, kNavigatorAreaWidth, kNavigatorAreaHeight};
    else if (displayMode == 1)
        source = {0, 0, client.width(), client.height()};
    else if (displayMode == 2)
        source = {0, 0, 90, standard_.pal ? 72 : 60};
    // The record module's overlay shrinks the picture only with "OvlStretch".
    if (build_ == MonitorBuild::Record && !stretch_ &&
        (client.width() < source.right - source.left || client.height() < source.bottom - source.top))
        return false;
    // RECT is four integers of equal size without padding, so comparing the bytes compares the
    // values.
    auto same = [](const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (moveOnly) {
        if ((!same(source, lastSource_) || !same(destination, lastDestination_)) &&
            !DDEnableOverlay(&source, &destination, 0))
            return false;
    } else {
        BYTE info[80] = {};
        if (!DDGetInformation(info, 0))
            return false;
        if (!shownOnce_ && format_ == kFormatYuy2) {
            // Shown one pixel lower first, so that the display redraws it.
            RECT lower = destination;
            ++lower.top;
            ++lower.bottom;
            DDEnableOverlay(&source, &lower, 0);
        }
        if (!DDEnableOverlay(&source, &destination, 0))
            return false;
        pitch_ = InfoWord(info, KOVADD_INFO_PITCH);
        surface_ = static_cast<BYTE*>(DDGetSurfaceLinearAddress());
        // Allocated once, with the pitch just read, and kept when the overlay closes. While it has
        // a size, frames are decoded here first and then copied or reduced.
        if (systemBuffer_.empty())
            systemBuffer_.resize(static_cast<std::size_t>(frameHeight_) * pitch_);
        shownOnce_ = true;
    }
    lastSource_ = source;
    lastDestination_ = destination;
    destination_ = destination;
    return true;
}

QRect OverlayPreviewWindow::Letterbox(const QRect& client) const
{
    return build_ == MonitorBuild::Record ? EvenLetterbox(client) : LetterboxDestination(client);
}

// Each flag is set as soon as its step succeeds. On failure nothing is undone here; the next
// CloseOverlay does that from the flags.
bool OverlayPreviewWindow::OpenOverlay()
{
    if (!DDOpen(0))
        return false;
    libraryOpen_ = true;
    if (!CreateOverlaySurface())
        return false;
    surfaceCreated_ = true;
    if (!SetOverlayColorKey(colorKey_) || !ShowOverlay(true, false))
        return false;
    shown_ = true;
    inUse_ = true;
    update();
    return true;
}

// Undoes opening in reverse, each step guarded by its own flag, so it can be called after a
// partial opening or twice in a row.
void OverlayPreviewWindow::CloseOverlay()
{
    if (shown_)
        ShowOverlay(false, false);
    shown_ = false;
    if (surfaceCreated_)
        DDDestroyOverlay(0);
    surfaceCreated_ = false;
    if (libraryOpen_)
        DDClose(0);
    libraryOpen_ = false;
    inUse_ = false;
    surface_ = nullptr;
}

bool OverlayPreviewWindow::SetDisplayMode(int mode, bool muteAudio)
{
    // Closing comes before the mode changes, because ShowOverlay uses displayMode to choose the
    // rectangle it hides.
    CloseOverlay();
    displayMode = mode;
    muted_ = muteAudio;
    inUse_ = OpenOverlay();
    // With -1 the next frame is shown whatever its number, as no earlier frame is left for it to
    // follow.
    lastFrame_ = -1;
    return inUse_;
}

void OverlayPreviewWindow::FollowMove()
{
    if (shown_)
        ShowOverlay(true, true);
}

bool OverlayPreviewWindow::Reposition(bool moveOnly)
{
    lastFrame_ = -1;
    if (!shown_ && StartsStopped()) {
        // The picture drawn in the window follows the stream's shape.
        letterbox_ = IsWideFrame();
        update();
        return true;
    }
    return shown_ && ShowOverlay(true, moveOnly);
}

bool OverlayPreviewWindow::IsWideFrame() const
{
    const DWORD n = ZELGetMonitoredFrame();
    if (n == 0xFFFFFFFF)
        return false;
    // The frame before the monitored one is examined, as in UpdateMonitor; at 0 there is none
    // before it, and frame 0 itself is used.
    const BYTE* frame = ZELGetMonitoredFrameAddr(n == 0 ? 0 : n - 1);
    return frame && IsWideDvFrame(frame, standard_.pal);
}

// Does nothing, yet reports success, while the start lock is set, a capture is busy or a wait for
// the board is already running. From the stopped state it begins that wait; otherwise it only
// turns monitoring on and claims the notifications again.
bool OverlayPreviewWindow::StartMonitor()
{
    if (OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)) || memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG))
        return true;
    if (retryTimer_)
        return true;
    if (monitorEnabled && stopped_) {
        // Cleared before the board is obtained, so StopPending is true during the wait and
        // StopMonitor can cancel it.
        stopped_ = false;
        // The record module has taken the board and opens the overlay itself.
        if (build_ == MonitorBuild::Record) {
            BeginMonitoring();
            return true;
        }
        boardWait_.Start();
        retryTimer_ = new QTimer(this);
        connect(retryTimer_, &QTimer::timeout, this, [this] { RetryTick(); });
        retryTimer_->start(kRetryMs);
    } else if (mainWindow_) {
        monitoring_ = true;
        ClaimNotification();
    }
    return true;
}

void OverlayPreviewWindow::ClaimNotification()
{
    if (!ClaimsNotification())
        return;
    SetCallbackWindowHandle(mainWindow_);
    if (monitoringStarted)
        monitoringStarted();
}

bool OverlayPreviewWindow::StopPending() const { return monitorEnabled && !stopped_; }

// False means refused, because of the start lock or a busy capture. Being stopped already counts
// as success.
bool OverlayPreviewWindow::StopMonitor()
{
    if (OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)) || memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG))
        return false;
    if (!monitorEnabled || stopped_)
        return true;
    // Outside the Record build the callback is released only if it is this monitor's own, so
    // another window that has claimed it since keeps it.
    if (build_ == MonitorBuild::Record || GetCallbackWindowHandle() == mainWindow_) {
        monitoring_ = false;
        if (ClaimsNotification())
            SetCallbackWindowHandle(0);
    }
    // A timer still present means that monitoring never got going, so cancelling the wait is
    // enough and no placeholder is called for.
    if (retryTimer_) {
        delete retryTimer_;
        retryTimer_ = nullptr;
    } else {
        if (build_ != MonitorBuild::Record)
            placeholder_ = true;
        update();
    }
    if (inUse_)
        CloseOverlay();
    DvAudioOutClose();
    stopped_ = true;
    // The record module hands the board back itself, by its owner word.
    if (build_ != MonitorBuild::Record)
        memory_.FreeBoard();
    return true;
}

// Runs every 100 ms until BoardWait stops asking to wait. On Take the board is held and the
// overlay opened; any other outcome goes on to BeginMonitoring without either, and pictures are
// then drawn in the window unless an overlay is in use.
void OverlayPreviewWindow::RetryTick()
{
    const koedit::BoardWait::Step step =
        boardWait_.Tick(memory_.Load(koedit::KOVA_USER_COUNT), memory_.BoardReleased());
    if (step == koedit::BoardWait::Step::Wait)
        return;
    if (step == koedit::BoardWait::Step::Take || memory_.BoardHolderGone())
        koedit::EndAbandonedOutput(memory_);
    // KoNavi keeps the timer until the overlay is back.
    if (build_ == MonitorBuild::Capture) {
        delete retryTimer_;
        retryTimer_ = nullptr;
    }
    if (step == koedit::BoardWait::Step::Take) {
        memory_.HoldBoard();
        // The deck dialog leaves an overlay that another part of the
        // process shows (the realtime layer's) alone.
        const bool overlayFree = build_ != MonitorBuild::DeckControl || !DDGetOpenStatus();
        // A failed opening is cleared away at once, and monitoring goes on without an overlay.
        if (!inUse_ && overlayFree && !OpenOverlay())
            CloseOverlay();
    }
    // In the Capture build the pointer is already null here, and deleting null does nothing.
    delete retryTimer_;
    retryTimer_ = nullptr;
    BeginMonitoring();
}

void OverlayPreviewWindow::BeginMonitoring()
{
    KdvSetInputChannel(KdvGetInputChannel());
    if (mainWindow_) {
        monitoring_ = true;
        ClaimNotification();
    }
    DvAudioOutOpen(0, 0, 2, 16);
    lastFrame_ = -1;
    update();
}

// Gathers the board, deck and stream state at one moment. UpdateMonitor takes it twice, once for
// the validity check and again after the frame has been fetched.
koedit::InputState OverlayPreviewWindow::ReadInput() const
{
    koedit::InputState input;
    input.connected = KdvIsConnectedDV2() != 0;
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(info_);
    input.deckStatus = deckState.mode;
    input.streamFlags = deckState.flags;
    input.monitoredFrame = ZELGetMonitoredFrame();
    input.streamRuns = ZELIsDVStreamRunning() != 0;
    return input;
}

bool OverlayPreviewWindow::IsPictureValid() { return latch_.Check(ReadInput()); }

void OverlayPreviewWindow::SetPlaceholder()
{
    // Repaints only on the change, as UpdateMonitor may call this on every tick without a picture.
    if (placeholder_)
        return;
    placeholder_ = true;
    update();
}

// False means only that monitoring is off; a missing connection, an unchanged frame or a missing
// address all return true.
bool OverlayPreviewWindow::UpdateMonitor()
{
    if (!monitoring_)
        return false;
    const bool valid = IsPictureValid();
    const int connected = KdvIsConnectedDV2() != 0;
    // When the cable is plugged in or pulled out, the callback window is taken away while the
    // input channel is selected again, and the same window is put back at the end.
    if (connected != lastConnected_) {
        lastConnected_ = connected;
        const HWND callback = GetCallbackWindowHandle();
        SetCallbackWindowHandle(0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (connected)
            KdvSetInputChannel(KdvGetInputChannel());
        placeholder_ = true;
        update();
        QApplication::restoreOverrideCursor();
        SetCallbackWindowHandle(callback);
    }
    if (!connected) {
        SetPlaceholder();
        return true;
    }
    const DWORD monitored = ZELGetMonitoredFrame();
    const LONG n = static_cast<LONG>(monitored);
    // No new frame since the last tick, so there is nothing to decode; only a picture that has
    // become invalid still needs the placeholder.
    if (n == lastFrame_) {
        if (!valid)
            SetPlaceholder();
        return true;
    }
    if (koedit::AudioLagging(DvAudioOutQueuedCount(), DvAudioOutPlayedCount())) {
        DvAudioOutClose();
        DvAudioOutOpen(0, 0, 2, 16);
    }
    const BYTE* frame = ZELGetMonitoredFrameAddr(monitored - 1);
    if (!frame)
        return true;
    LONG tc = ReadSubcodeTimecode(frame, standard_);
    if (tc == -1)
        tc = static_cast<LONG>(KdvGetTimecodeNoWait());
    const koedit::InputState input = ReadInput();
    // Compared before the stored value is updated. That value changes only in the two pause modes,
    // so a still frame counts as changed the first time and as unchanged when its timecode comes
    // again.
    const bool changed = tc != lastPauseTimecode_;
    if (input.deckStatus == deck::kModeForwardPause || input.deckStatus == deck::kModeReversePause)
        lastPauseTimecode_ = tc;
    const bool noAudio = !koedit::PlayInputAudio(input, valid, changed);
    if (!valid) {
        SetPlaceholder();
    } else {
        // Outside the Record build a frame is shown only if it directly follows the last one.
        // After 10, frame 13 is passed over with its sound but remembered, so 14 is shown again.
        if (build_ == MonitorBuild::Record || lastFrame_ == -1 || n == lastFrame_ + 1)
            DisplayFrame(frame, surface_, noAudio);
        const bool stopped = input.deckStatus == deck::kModeNoTape || input.deckStatus == deck::kModeStopped;
        // The placeholder goes once a timecode is known. Without one it goes only if the stream
        // runs while the deck is stopped or has no tape.
        if (placeholder_ && !(tc == -1 && (!input.streamRuns || !stopped))) {
            placeholder_ = false;
            update();
        }
    }
    lastFrame_ = n;
    return true;
}

void OverlayPreviewWindow::DisplayFrame(const BYTE* frame, BYTE* surface, bool noAudio)
{
    // Sound is queued before the skip test, so leaving out pictures on a slow machine does not
    // leave gaps in the audio.
    if (!noAudio && !muted_)
        DvAudioOutQueueFrame(standard_.pal, frame, TRUE);
    if (!skip_.Pass(skipFrame_))
        return;
    const QSize size = OutputSize();
    // With the overlay in use but no surface address yet, the frame is dropped rather than drawn
    // over the key colour.
    if (inUse_) {
        if (surface)
            DecodeIntoSurface(frame, surface, size);
        return;
    }
    DrawInWindow(frame, size);
}

void OverlayPreviewWindow::DecodeIntoSurface(const BYTE* frame, BYTE* surface, QSize size)
{
    const DWORD compression = format_ == kFormatUyvy ? ZRSOFTDV_UYVY : format_ == kFormatYuy2 ? ZRSOFTDV_YUY2 : 0;
    BITMAPINFOHEADER header = koedit::SurfaceDecodeHeader(size, compression, pitch_);
    if (flipDD_ && displayMode == 1 && ScalesInHardware()) {
        // Moves to the next quarter, decodes there and only then points the overlay at it, so the
        // quarter on display is not overwritten while it is being shown.
        flipQuarter_ = (flipQuarter_ + 1) % 4;
        const RECT quarter = FlipQuarter();
        SoftCodecDecodeDV(frame, &header, surface + static_cast<std::size_t>(quarter.top) * pitch_ + 2 * quarter.left);
        DDEnableOverlay(&quarter, &destination_, 0);
        return;
    }
    // Without a system buffer the codec writes straight to the surface, and no software reduction
    // takes place.
    if (systemBuffer_.empty()) {
        SoftCodecDecodeDV(frame, &header, surface);
        return;
    }
    SoftCodecDecodeDV(frame, &header, systemBuffer_.data());
    if (displayMode == 1 && !ScalesInHardware() && build_ == MonitorBuild::Navigator) {
        ReduceToNavigatorArea(systemBuffer_.data(), static_cast<int>(pitch_), standard_.pal, format_, surface,
                              static_cast<int>(pitch_));
    } else if (displayMode == 1 && !ScalesInHardware()) {
        // The reducer centres its picture in an area of this size, so the letterbox choice made by
        // ShowOverlay or Reposition is followed here.
        const QRect box = letterbox_ ? LetterboxDestination(rect()) : rect();
        ShrinkToMonitorBox(systemBuffer_.data(), static_cast<int>(pitch_), standard_.pal, format_, surface,
                           static_cast<int>(pitch_), box.width(), box.height());
    } else if (displayMode == 1 || displayMode == 2) {
        // Rows are copied as whole pixel pairs of four bytes, and the rest of each pitch is left
        // alone.
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(surface + static_cast<std::size_t>(y) * pitch_,
                        systemBuffer_.data() + static_cast<std::size_t>(y) * pitch_,
                        static_cast<std::size_t>(size.width() / 2) * 4);
    } else {
        std::memcpy(surface, systemBuffer_.data(), static_cast<std::size_t>(frameHeight_) * pitch_);
    }
}

void OverlayPreviewWindow::DrawInWindow(const BYTE* frame, QSize size)
{
    // The picture has to match the decode size before the codec writes into it; if it cannot be
    // fitted, the old one stays on the window.
    if (!suite::FitPicture(picture_, size))
        return;
    // A refused frame repaints what the picture holds, as a late frame would.
    suite::DecodeDvPicture(frame, picture_);
    update();
}

void OverlayPreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The overlay appears only where the window has the key colour. Painting navy instead covers
    // it, which is how the placeholder hides a picture while the overlay stays enabled.
    if (inUse_ && pictureOn) {
        QRect band = rect();
        if (letterbox_) {
            const int h = PaintedPictureHeight(width());
            band = build_ == MonitorBuild::Record ? EvenLetterbox(rect()) : QRect(0, (height() - h) / 2, width(), h);
            FillBars(painter, rect(), band);
        }
        painter.fillRect(band, FromColorRef(placeholder_ ? kNavy : colorKey_));
        return;
    }
    if (monitoring_ && pictureOn) {
        // Until a first frame has been fitted picture_ is null, and navy is shown just as for a
        // placeholder.
        if (placeholder_ || picture_.isNull()) {
            painter.fillRect(rect(), FromColorRef(kNavy));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (letterbox_ && StartsStopped()) {
            const QRect band = EvenLetterbox(rect());
            FillBars(painter, rect(), band);
            painter.drawImage(band, picture_);
            return;
        }
        painter.drawImage(rect(), picture_);
        return;
    }
    const QColor face = palette().color(QPalette::Button);
    // Neither overlay nor picture is shown from here on. Only the Record build keeps the letterbox
    // and the navy placeholder in this state; the others show the plain button colour.
    if (build_ != MonitorBuild::Record) {
        painter.fillRect(rect(), face);
        return;
    }
    QRect band = rect();
    if (letterbox_) {
        band = EvenLetterbox(rect());
        FillBars(painter, rect(), band);
    }
    painter.fillRect(band, placeholder_ ? FromColorRef(kNavy) : face);
}

void OverlayPreviewWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The overlay lies at screen coordinates and does not move with the widget, so each move has
    // to be passed on.
    FollowMove();
}

LRESULT OverlayPreviewWindow::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace overlaywnd
