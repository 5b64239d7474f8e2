// The board wait: after the editor is activated it takes the board back
// once no other application holds it, or after 50 ticks of 100 ms at most.
#pragma once

#include "platform/wintypes.h"
#include "suite/commonmem.h"

namespace koedit {

class BoardWait {
public:
    enum class Step {
        Wait,      // another application still holds the board
        Take,      // the board is free: take it
        TakeLate,  // 5 seconds passed: take it without waiting longer
    };
    void Start() { ticks_ = 0; }
    // One tick of timer 2 with the common memory's user count and released flag.
    Step Tick(DWORD userCount, DWORD boardReleased);
    // A tick on the common memory's words as KoVideo and KoAudio take it:
    // taken when free, or from a holder that has ended, the output it left is
    // ended and this program marks itself the holder; taken late from a
    // living holder, the flag stays as that holder left it.
    Step TickAndTake(CommonMem& memory);
    int Ticks() const { return ticks_; }

    static constexpr int kTickMs = 100;
    static constexpr int kMaxTicks = 50;

private:
    int ticks_ = 0;
};

} // namespace koedit
