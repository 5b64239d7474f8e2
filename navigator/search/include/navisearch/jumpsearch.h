// The jump search: a worker thread that moves the tape to a target frame
// and leaves it paused there, by a coarse approach (wind by the deck's own
// time code, then the fastest search into the minute before the pre-roll
// point) when the target is 10 seconds or more away, and a fine approach
// (play to just before the target, then frame steps). It reports to its
// notify window: WM_COMMAND 8050 (sent) when no time code can be read,
// 163 (posted) when the jump has ended.
#pragma once

#include "navisearch/deckdriver.h"

#include <atomic>
#include <thread>

namespace navi {

inline constexpr WORD kJumpEnded = 163;
inline constexpr WORD kJumpNoTimecode = 8050;

// Profile section "Jump".
struct JumpSettings {
    int preroll = 8; // seconds
    int frameStepSec = 1, frameStepFrame = 0;
    int vr = 0, sp = 0; // deck variants
};
JumpSettings LoadJumpSettings();
// The pre-roll in frames: its seconds at the tape's own frame rate.
inline LONG PrerollFrames(const JumpSettings& settings, int frameRate) { return LONG(settings.preroll) * frameRate; }
// "Vr" and "Sp" are never written.
void SaveJumpSettings(const JumpSettings& settings);

class CJumpSearchThread : private DeckDriver {
public:
    // pal, dropFrame: the board's time-code form. Reads the settings.
    CJumpSearchThread(SearchDeck& deck, bool pal, bool dropFrame);
    // Waits for a running jump; writes the settings back.
    ~CJumpSearchThread();
    CJumpSearchThread(const CJumpSearchThread&) = delete;
    CJumpSearchThread& operator=(const CJumpSearchThread&) = delete;

    LONG target = 0;
    bool dvcpro = false;
    HWND notifyWindow = 0;
    JumpSettings& Settings() { return settings_; }
    using DeckDriver::FrameRate;
    using DeckDriver::GetTapePosition;

    // False while a jump runs.
    bool Start();
    void Cancel() { cancel_.store(true); }
    bool Running() const { return running_.load(); }
    // Whether the last jump ended on its target.
    bool Reached() const { return reached_.load(); }

private:
    void Run();
    bool JumpTo(LONG t);
    bool CoarseApproach(LONG t);
    bool Wind(LONG aim, LONG& w);
    bool SearchInto(LONG aim, LONG w);
    bool FineApproach(LONG t);
    bool PlayTowards(LONG t, LONG w);
    bool StepTo(LONG t);
    LONG PositionOrCue();

    bool CanContinue() override;

    JumpSettings settings_;
    std::thread thread_;
    std::atomic<bool> cancel_{false}, enabled_{true}, running_{false}, reached_{false};
};

} // namespace navi
