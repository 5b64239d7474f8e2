/*
 * Stands in for a board when there is no output: it hands out one still picture buffer, paints it
 * into the caller's window by GDI and tells the user once that the hardware is not working. A
 * caller writes into the buffer from NextFrameBuffer, and CommitFrames paints it at the window and
 * rectangle last set. All devices share one NullState, whose mutex is not recursive, so a method
 * holding it calls only helpers that do not lock.
 */
#include "nulldevice.h"

#include "binding.h"
#include "gdipaint.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

const char kNullBoxTitle[] = "Tirvane DV Hardware";
// Used as a printf format with the board's name as its single argument, so it must keep exactly
// one %s.
const char kNullBoxBoardText[] =
    "There is a possibility that %s does not work properly in the system.\nIf the same message appears after "
    "rebooting Wndows, please check whether the hardware and software have been installed properly.";
const char kNullBoxNoBoardText[] = "The hardware was not correctly installed in the system.\nPlease check if the "
                                   "hardware and software were properly installed.";

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 480;

struct NullState {
    std::mutex lock;
    int openCount = 0;
    int enabledCount = 0;
    HWND notifyWindow = 0;
    HWND enabledWindow = 0;
    bool diagnostic = false;
    bool boxShown = false;
    std::vector<BYTE> rgb;
    HFONT font = nullptr;
};

NullState& Null()
{
    // Built on the first call, which C++ makes thread-safe, so no start-up order matters.
    static NullState state;
    return state;
}

// Once per process: every later Initialize would only repeat it.
void ShowErrorBoxOnce()
{
    {
        std::lock_guard hold(Null().lock);
        // The flag is set before the box appears, so a second caller returns at once even while
        // the first box is still open.
        if (std::exchange(Null().boxShown, true))
            return;
    }
    const int record = BoundRecord();
    std::string text = kNullBoxNoBoardText;
    if (record >= 0) {
        // A long board name is cut off at 511 characters, not written past the end.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, kNullBoxBoardText, DescriptionOf(record)->name);
        text = buffer;
    }
    MessageBox(0, text.c_str(), kNullBoxTitle, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

bool Open() { return Null().openCount > 0; }

} // namespace

NullHalDevice::NullHalDevice()
{
    std::lock_guard hold(Null().lock);
    // The first device creates the shared font and the last one to go deletes it.
    if (Null().openCount++ == 0)
        Null().font = CreateDiagnosticFont();
}

NullHalDevice::~NullHalDevice()
{
    std::lock_guard hold(Null().lock);
    if (--Null().openCount == 0) {
        Null().rgb.clear();
        DeleteObject(std::exchange(Null().font, nullptr));
    }
}

void* NullHalDevice::GetInterface(int id)
{
    switch (id) {
    // The two bases may lie at different addresses, so the caller must cast the pointer back to
    // exactly the type its id stands for.
    case 0: return static_cast<HalDevice*>(this);
    case 1: return static_cast<HalAudio*>(this);
    default: return nullptr;
    }
}

BOOL NullHalDevice::Initialize(HWND notifyWindow, int, int)
{
    if (!Open())
        return 0;
    {
        std::lock_guard hold(Null().lock);
        // The first valid window stays for the whole process; later calls do not replace it.
        if (!Null().notifyWindow && IsWindow(notifyWindow))
            Null().notifyWindow = notifyWindow;
    }
    // Called after the lock is released: it takes the same mutex, and the box blocks until the
    // user answers.
    ShowErrorBoxOnce();
    return 1;
}

void NullHalDevice::EnsureStill()
{
    // Two bytes a pixel, 720 * 2 * 480 = 691200 bytes. Filled only once, so a picture the caller
    // wrote survives later calls.
    if (still_.empty())
        still_.assign(static_cast<std::size_t>(kWidth) * 2 * kHeight, 128);
}

bool NullHalDevice::PaintStillByGdi()
{
    // The caller holds the lock, since the RGB buffer is shared by all devices. True can also mean
    // that nothing needed painting: no still yet, or the window is the notify window.
    NullState& s = Null();
    if (!IsWindow(window_))
        return false;
    if (still_.empty() || window_ == s.notifyWindow)
        return true;
    return PaintPictureByGdi(window_, rect_, still_.data(), kHeight, s.rgb);
}

BOOL NullHalDevice::Enable(HWND window, BOOL on)
{
    std::lock_guard hold(Null().lock);
    NullState& s = Null();
    if (!Open() || (on != 0) == enabled_)
        return 0;
    if (on) {
        window_ = window;
        EnsureStill();
        enabled_ = true;
        ++s.enabledCount;
        s.enabledWindow = window;
        return 1;
    }
    // Leaves the last picture in the window. Switching off returns 0, just like a call that
    // changes nothing.
    PaintStillByGdi();
    enabled_ = false;
    --s.enabledCount;
    s.enabledWindow = 0;
    return 0;
}

BOOL NullHalDevice::CommitFrames(BOOL)
{
    std::lock_guard hold(Null().lock);
    if (!Open())
        return 0;
    PaintStillByGdi();
    // Drawn after the picture, which would otherwise cover it.
    if (Null().diagnostic)
        DrawTextByGdi(window_, rect_, Null().font, "SafeMode", RGB(255, 255, 255));
    return 1;
}

BOOL NullHalDevice::Release()
{
    if (!Open())
        return 0;
    // The destructor takes the lock, so it must not be held here.
    delete this;
    return 1;
}

void NullHalDevice::Destroy() { delete this; }

BOOL NullHalDevice::SetVideoWindow(HWND window, const RECT* rect)
{
    std::lock_guard hold(Null().lock);
    if (!Open())
        return 0;
    window_ = window;
    // A null rectangle moves the device to the new window but keeps the previous rectangle.
    if (rect)
        rect_ = *rect;
    return 1;
}

BOOL NullHalDevice::PaintStill()
{
    std::lock_guard hold(Null().lock);
    if (!Open())
        return 0;
    EnsureStill();
    return PaintStillByGdi() ? 1 : 0;
}

BOOL NullHalDevice::Mute(BOOL) { return Open() ? 1 : 0; }

void* NullHalDevice::NextFrameBuffer()
{
    std::lock_guard hold(Null().lock);
    if (!Open())
        return nullptr;
    EnsureStill();
    return still_.data();
}

// With a single buffer and no ring there is no position to catch up with.
void* NullHalDevice::ResyncFrameBuffer() { return NextFrameBuffer(); }

void* NullHalDevice::GetStillBuffer()
{
    std::lock_guard hold(Null().lock);
    EnsureStill();
    return still_.data();
}

int NullHalDevice::ShowFrameCounter(BOOL on)
{
    std::lock_guard hold(Null().lock);
    // Shared by all devices; the text appears or goes at the next CommitFrames.
    Null().diagnostic = on != 0;
    return 1;
}

const BoardDescription* NullHalDevice::GetBoardDescription()
{
    return Open() ? DescriptionOf(BoundRecord()) : nullptr;
}

// Takes no lock itself because NextFrameBuffer does. The DV pointer is always null, so callers
// must check it.
int NullHalDevice::GetLastFrameBuffers(void** picture, void** dvFrame)
{
    *picture = NextFrameBuffer();
    *dvFrame = nullptr;
    return 0;
}

// These four report success while open but never call the pull function, so the caller's audio
// source does not advance.
BOOL NullHalDevice::PumpAudio(HalBlockPull) { return Open() ? 1 : 0; }
BOOL NullHalDevice::IsAudioReady(int, int, int) { return Open() ? 1 : 0; }
BOOL NullHalDevice::BeginAudio(int, int, HalBlockPull) { return Open() ? 1 : 0; }
BOOL NullHalDevice::WriteFrameAudio(int, int, HalBlockPull) { return Open() ? 1 : 0; }

// No output: nothing plays, queues or is counted.
BOOL NullHalDevice::Play(int, int, int) { return 0; }
BOOL NullHalDevice::Stop() { return 0; }
BOOL NullHalDevice::Pause() { return 0; }
int NullHalDevice::GetQueuedFrames() { return 0; }
BOOL NullHalDevice::IsSyncRec() { return 0; }
int NullHalDevice::GetFramesPlayed() { return 0; }
int NullHalDevice::WriteAudio(const short*, int, int, BOOL) { return 0; }
int NullHalDevice::GetVideoStandard() { return 0; }
int NullHalDevice::QueryReserved() { return 0; }
// Zero here does not stop NextFrameBuffer from handing out the still buffer.
int NullHalDevice::GetFreeFrames() { return 0; }
int NullHalDevice::GetPauseFieldMode() { return 0; }
int NullHalDevice::AdvanceFrames(int) { return 0; }
int NullHalDevice::GetDVFormat() { return 0; }
BOOL NullHalDevice::PumpAudioBuffer(HalFramePull, int) { return 0; }
BOOL NullHalDevice::BeginAudioBuffer(int, int, HalFramePull, int) { return 0; }
BOOL NullHalDevice::WriteFrameAudioBuffer(int, int, HalFramePull, int) { return 0; }
int NullHalDevice::SetVolume(int) { return 0; }
int NullHalDevice::SetAudioRange(int, int, int, int, int) { return 0; }
