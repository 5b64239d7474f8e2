// A stand-in for the board's playback ring behind the engine's device link,
// for the timeline's output tests. The board shows one more queued frame
// each time the engine reads its count (unless the test holds it still), so
// the engine's own pace drives the test. Frames are told apart by the tape
// frame their subcode track number gives.
#pragma once

#include "mediatest.h"

#include "media/devicelink.h"
#include "media/timecode.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace timelinetest {

// The tape frame a DV frame came from, by the track number in its subcode.
inline LONG TapeFrame(const BYTE* frame) { return TrackNumberToFrame(FrameTrackNumber(frame)); }

class FakeOutput {
public:
    static constexpr DWORD kSlots = 32;

    // Binds the playback exports of the device link to this object.
    void Install()
    {
        Self() = this;
        EngineDeviceLink link = GetEngineDeviceLink();
        link.GetDmaBufferLength = []() -> DWORD { return kSlots * 120000; };
        link.KdvGetDriverState = []() -> DWORD { return Self()->state; };
        link.KdvGetActualDriverState = link.KdvGetDriverState;
        link.KdvBeginPlayback = []() -> BOOL { return Self()->Set(kDriverPlaybackBegun); };
        link.KdvBeginPlayback2 = link.KdvBeginPlayback;
        link.KdvStartPlayback = []() -> BOOL { return Self()->Set(kDriverPlaying); };
        link.KdvPausePlayback = [](BOOL pause) -> BOOL {
            return Self()->Set(pause ? kDriverPlaybackPaused : kDriverPlaying);
        };
        link.KdvStopPlayback = []() -> BOOL { return Self()->Set(kDriverPlaybackBegun); };
        link.KdvEndPlayback = []() -> BOOL { return Self()->Set(kDriverIdle); };
        link.KdvGetPlaybackFrame = []() -> DWORD { return Self()->Advance(); };
        link.KdvGetPlaybackFrameAddr = [](DWORD n) -> BYTE* { return Self()->ring[n % kSlots].data(); };
        link.KdvSetPlaybackFrame = [](DWORD frames) { Self()->Queue(frames); };
        SetEngineDeviceLink(link);
    }

    // Tape positions of the frames queued, in order, and of those the board
    // put out.
    std::vector<LONG> Written()
    {
        std::lock_guard<std::mutex> hold(lock);
        return written;
    }
    std::vector<LONG> Shown()
    {
        std::lock_guard<std::mutex> hold(lock);
        return shown;
    }
    // The position of the frame the board shows now.
    LONG OnBoard() { return TapeFrame(ring[board % kSlots].data()); }

    std::vector<mediatest::Frame> ring = std::vector<mediatest::Frame>(kSlots, mediatest::Frame(120000));
    std::atomic<DWORD> state{kDriverIdle};
    std::atomic<DWORD> board{0};
    std::atomic<DWORD> queued{1}; // the board starts on frame 0
    std::atomic<bool> held{false};       // the board does not move
    std::atomic<DWORD> withdrawals{0};   // the queue was cut back

private:
    static FakeOutput*& Self()
    {
        static FakeOutput* self = nullptr;
        return self;
    }
    BOOL Set(DWORD s)
    {
        state = s;
        return TRUE;
    }
    DWORD Advance()
    {
        if (state == kDriverPlaying && !held && board + 1 < queued) {
            std::lock_guard<std::mutex> hold(lock);
            board = board + 1;
            shown.push_back(TapeFrame(ring[board % kSlots].data()));
        }
        return board;
    }
    void Queue(DWORD frames)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (frames < queued)
            ++withdrawals;
        for (DWORD n = queued; n < frames; ++n)
            written.push_back(TapeFrame(ring[n % kSlots].data()));
        queued = frames;
    }

    std::mutex lock;
    std::vector<LONG> written;
    std::vector<LONG> shown;
};

} // namespace timelinetest
