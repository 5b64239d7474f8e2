// The deck steps of output to tape on board families A to D: the cue
// that brings the deck into recording position before a run, the deck
// command that waits for the deck, one command sent, and the tape's time
// code as a frame number. All commands pass through the core library's
// KdvDeckControl; the codes are the core library's.
#pragma once

#include "binding.h"
#include "media/enginemessages.h"

namespace famdeck {

// Brings the deck into recording position: every step is taken, and the
// answer is the first step's cause that failed (the device's caller hears
// of it through KeepDeckCause; a run goes on without a ready deck).
EngineResult Cue(int record);
// Sends the code and watches the deck mode (at most 20 s): DeckTimedOut
// when the deck did not do as told in that time, NoDvDevice when a code
// sent once (time-code control on) found no device to take it.
EngineResult CommandAndWait(int record, DWORD code, BYTE expectedMode, bool wait);
// 1 once the core library took the code, 0 after 10 s.
bool Send(int record, DWORD code);
// The tape position as a frame number; -1 when the tape gives none.
LONG TapeTimecode(int record);

// The deck's time-code control adjustment of the family.
DWORD DeckControlAdjustment(int record);

} // namespace famdeck
