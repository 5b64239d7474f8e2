/*
 * Cuts a frame's audio out of one-second blocks pulled from the caller, opens and closes the
 * overlay library, and keeps the settings and the still of the ring devices. The ring device
 * methods combine per-object members with the state that SharedState returns; Initialize and
 * PaintStill do nothing while its openCount is 0.
 */
#include "devicecommon.h"

#include "binding.h"
#include "dvaudioencoder.h"
#include "gdipaint.h"
#include "platform/lasterror.h"
#include "platform/window.h"

#include <algorithm>

void* DeviceInterface(HalDevice* device, HalAudio* audio, int id)
{
    switch (id) {
    case 0:
    case 2: return device;
    case 1:
    case 3: return audio;
    default: return nullptr;
    }
}

int ReadFrameFromBlocks(int source, LONG index, bool pal, int rate, HalBlockPull pull, PulledBlock& block,
                        std::int16_t* out)
{
    const int count = SamplesInFrame(pal, rate, index);
    const std::int64_t first = FirstSampleOfFrame(pal, rate, index);
    const int k = static_cast<int>(first / rate);
    block.samples.resize(static_cast<std::size_t>(rate) * 2);
    // The cached block is known by its number alone, so a change of source or rate needs index set
    // below 0 first.
    if (k != block.index) {
        pull(source, k, block.samples.data(), kPullUnit, rate);
        block.index = k;
    }
    const int offset = static_cast<int>(first - static_cast<std::int64_t>(k) * rate);
    // At rate 48000, a frame of 1602 samples starting at sample 46446 takes 1554 from block 0 and
    // the other 48 from block 1.
    const int here = std::min(count, rate - offset);
    std::copy_n(block.samples.data() + 2 * offset, 2 * here, out);
    if (here < count) {
        // This pull overwrites the cached block, so the first part must already be in out. The
        // next frame starts in block k + 1, so reading in order pulls no block twice.
        pull(source, k + 1, block.samples.data(), kPullUnit, rate);
        block.index = k + 1;
        std::copy_n(block.samples.data(), 2 * (count - here), out + 2 * here);
    }
    return count;
}

void KeepDeckCause(const EngineResult& deck)
{
    if (!deck)
        SetLastError(deck.code);
}

bool OpenOverlayLibrary()
{
    DWORD can = 0;
    if (!g_overlay.DDOpen(0))
        return false;
    if (!g_overlay.DDCanOverlay(&can, 0) || !can)
        return CloseOverlay(false);
    return true;
}

bool CloseOverlay(bool created)
{
    if (created)
        g_overlay.DDDestroyOverlay(0);
    g_overlay.DDClose(0);
    return false;
}

void* RingHalDevice::GetInterface(int id) { return DeviceInterface(this, this, id); }

BOOL RingHalDevice::Initialize(HWND notifyWindow, int sampleRate, int mode)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    DeviceStateCommon& s = SharedState();
    if (s.openCount == 0)
        return 0;
    // The first valid window is kept; later calls do not replace it.
    if (!s.notifyWindow && IsWindow(notifyWindow))
        s.notifyWindow = notifyWindow;
    rate_ = sampleRate;
    wide_ = (mode & 1) != 0;
    // Bit 0 of mode is the wide flag and bits 1 and 2 the quality: mode 5 gives wide with quality
    // 4.
    s.quality = mode & 6;
    return 1;
}

BOOL RingHalDevice::PaintStill()
{
    LayerLock hold(kDeviceLock);
    if (SharedState().openCount == 0)
        return 0;
    EnsureStill();
    return PaintStillInto(window_) ? 1 : 0;
}

bool RingHalDevice::PaintStillInto(HWND window)
{
    DeviceStateCommon& s = SharedState();
    return PaintStillInWindow(window, s.notifyWindow, rect_, still_, s.height, s.rgb);
}

void RingHalDevice::RepaintWhileDisabled()
{
    const DeviceStateCommon& s = SharedState();
    if (block_.index == -1 || StillNeededWhileDisabled(window_, rect_, s.overlayDest, s.enabledWindow))
        PaintStillInto(window_);
}
