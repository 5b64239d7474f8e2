// The live preview's rules without a display: when the board's input counts
// as live, which frames the software preview skips, and when the input's
// sound plays on the computer's output.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

#include <QSize>

#include <functional>
#include <vector>

namespace koedit {

// The deck status bytes the rules name (KovaDeckMode).
inline constexpr BYTE kDeckEject = 1, kDeckStop = 2, kDeckFastForward = 3, kDeckRewind = 4;
// Bit of the transport status byte: a stream with time code is received.
inline constexpr BYTE kStreamWithTimecode = 0x40;

// What one device notification sees of the input.
struct InputState {
    bool outputActive = false;
    bool connected = false;
    BYTE deckStatus = 0;
    BYTE streamFlags = 0;
    DWORD monitoredFrame = 0; // the board's monitored-frame counter
    bool streamRuns = false;  // the counter moved since the notification before
};

// The input counts as live once the monitored-frame counter has advanced by
// more than 5 frames of a stream with time code; output, a missing device, a
// stopped or ejected deck without a stream, and winding reset it.
class LiveLatch {
public:
    // The latch after this notification; reset tells the caller to forget
    // the input frame it showed last.
    bool Check(const InputState& input, bool* reset = nullptr);
    bool Live() const { return live_; }

private:
    bool live_ = false;
    bool counting_ = false;
    DWORD first_ = 0;
};

// "SkipFrame": with n > 0, only every n-th frame goes on (a counter that
// counts up to n and starts again at 0); n <= 0 lets every frame through.
class SkipCounter {
public:
    bool Pass(int n);

private:
    int count_ = 0;
};

// The input's sound plays for a live stream with time code while the deck
// plays (statuses 5 to 7, 11, 12, 15, 16, 18 to 21), or while a stream runs
// with the deck at stop or eject; paused (10 or 14), one frame each time
// the time code changes.
bool PlayInputAudio(const InputState& input, bool live, bool timecodeChanged);

// While the engine outputs: the board's playback frame against the one the
// preview showed last (0xFFFFFFFF none).
struct OutputState {
    DWORD frame = 0;
    DWORD lastShown = 0xFFFFFFFF;
    bool paused = false;  // the engine is paused
    DWORD nextOutput = 0; // the engine's next frame to output
};
struct OutputStep {
    bool show = false;       // show frame `frame` of the ring
    bool tellQueued = false; // tell the board the frames up to nextOutput are queued
    DWORD last = 0xFFFFFFFF; // the frame the next decision follows on from
};
// The frame the board sends is shown whenever it moved on from the last; one
// that did not move, with the engine running and frames queued beyond it,
// has the board told about the queue again. Frames the board moved past
// between two looks are dropped, never waited for: a busy machine, whose
// looks come two or more frames apart, still sees the output move.
OutputStep DecideOutputFrame(const OutputState& output);

// The frame the board sends, copied out of its ring slot for the preview,
// the overlay and the timeline's film strip. The engine queues frames up to
// the ring's size less one ahead of the board, so it fills the slot of
// frame n with frame n + ring as soon as the board is two frames past n: a
// reader that decoded the slot in place, on a busy machine, showed a frame a
// ring's length later or a mix of two. A copy is kept only when the board,
// read after it, had not gone that far; one the engine may have written
// into is dropped and the next look shows the board's new frame.
class OutputFrameCopy {
public:
    // Copies the frame of the board's standard from `slot`, the ring slot
    // of frame `shown`; board() is the board's frame now. False when the
    // copy is dropped.
    bool Take(const BYTE* slot, bool pal, DWORD shown, const std::function<DWORD()>& board);
    // Copies the frame the board sends now, `slotOf` giving a frame's ring
    // slot: a copy dropped because the board moved on is taken once more
    // from the board's newer frame. False when that one is dropped too or
    // the ring gives no slot; the caller keeps the picture it showed.
    bool TakeSent(const std::function<const BYTE*(DWORD)>& slotOf, bool pal, const std::function<DWORD()>& board);
    // The copy, room for a PAL frame whatever the standard, so that a
    // header that says otherwise never has the decoder read past it.
    const BYTE* Frame() const { return frame_.data(); }

private:
    std::vector<BYTE> frame_;
};

// The decoded size of a frame for "HalfDecode": 1 half, 2 an eighth, other full.
QSize DecodeSize(bool pal, int halfDecode);
// The decoder's header for a frame decoded straight into an overlay surface
// of size: rows top down, 16 bits a pixel in the surface's format
// (compression), pitch bytes a row.
BITMAPINFOHEADER SurfaceDecodeHeader(QSize size, DWORD compression, DWORD pitch);

// The computer's output lags so far behind the board (queued minus played
// buffers) that it is opened again.
inline bool AudioLagging(DWORD queued, DWORD played) { return static_cast<LONG>(queued - played) > 10; }

} // namespace koedit
