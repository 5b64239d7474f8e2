// Clocks and timers the programs take from the Windows multimedia services.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

using MMRESULT = UINT;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// The only timer kind the programs start: a callback every period.
constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

// Called on the timer's own thread with (timer id, 0, user value, 0, 0).
using LPTIMECALLBACK = void (*)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

// Milliseconds of a monotonic clock; wraps at 2^32 like the originals, so
// callers compare differences, never absolute values.
DWORD timeGetTime();
DWORD GetTickCount();

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD ms);

// Periods from 1 ms to 1,000,000 ms.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);

// Starts a periodic timer (TIME_PERIODIC must be set; the resolution is only a
// hint). Returns its id, or 0 when the period is out of range, the callback is
// missing or no thread could be started. Ticks that fall due while the
// callback still runs are skipped, not queued.
MMRESULT timeSetEvent(UINT period, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);

// Stops the timer. From any other thread it returns only after a running
// callback has finished; from the timer's own callback it returns at once and
// the callback is not called again.
MMRESULT timeKillEvent(UINT id);
