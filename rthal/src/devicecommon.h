// What the device classes of the boards share: their interface lookup, the
// reading of one frame's audio from the playback module's pulls, and the
// base of the boards' ring devices (Initialize and the still in the window).
#pragma once

#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "rthal/haldevice.h"

#include <cstdint>
#include <vector>

// Output to tape goes on without a ready or stopped deck, as it always
// did; a deck step that failed leaves its cause as the thread's last error,
// where the device's caller finds it.
void KeepDeckCause(const EngineResult& deck);

// The samples the playback module is asked for per pull call.
constexpr int kPullUnit = 768;

// GetInterface of a device that is both HalDevice and HalAudio: 0 and 2 the
// device, 1 and 3 its audio.
void* DeviceInterface(HalDevice* device, HalAudio* audio, int id);

// The block-form pull's one cached second of audio: a frame's sample pairs
// are read from the one or two blocks (a second each) they lie in.
struct PulledBlock {
    std::vector<std::int16_t> samples;
    int index = -1; // the block held; below 0 none
};
// The samples of source frame `index` into out; their count.
int ReadFrameFromBlocks(int source, LONG index, bool pal, int rate, HalBlockPull pull, PulledBlock& block,
                        std::int16_t* out);

// The overlay library opened when the display can show an overlay; false
// (the library closed again) when it cannot.
bool OpenOverlayLibrary();
// Destroys the overlay when one was created, then closes the library, so
// that the surface is not left held for nobody; false, for a creation that
// failed to return.
bool CloseOverlay(bool created);

// The part of a board's process-wide device state that RingHalDevice reads
// and writes; each board's state adds its own.
struct DeviceStateCommon {
    int openCount = 0;
    HWND notifyWindow = 0;
    HWND enabledWindow = 0;
    int quality = 0; // the overlay quality bits of Initialize's mode
    int height = 480;
    RECT overlayDest{};
    std::vector<BYTE> rgb; // the still converted for painting
};

// The device of a board with a playback ring (the KOVA board and families A
// to C): the operations they do alike, over the per-object window, still
// and audio settings.
class RingHalDevice : public HalDevice, public HalAudio {
public:
    void* GetInterface(int id) override;
    BOOL Initialize(HWND notifyWindow, int sampleRate, int mode) override;
    BOOL PaintStill() override;

protected:
    virtual DeviceStateCommon& SharedState() const = 0;
    // Makes the still (a black picture) when there is none yet.
    virtual void EnsureStill() = 0;
    // False only when the window has no device context.
    bool PaintStillInto(HWND window);
    void RepaintWhileDisabled();

    HWND window_ = 0;
    RECT rect_{};
    bool wide_ = false;
    int rate_ = 48000;
    std::vector<BYTE> still_;
    PulledBlock block_;
};
