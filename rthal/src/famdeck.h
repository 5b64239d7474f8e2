// The deck steps of output to tape on board families A, B and C: the cue
// that brings the deck into recording position before a run, the deck
// command that waits for the deck, one command sent, and the tape's time
// code as a frame number. All commands pass through the core library's
// KdvDeckControl; the codes are the core library's.
#pragma once

#include "famdevice.h"

namespace famdeck {

// Brings the deck into recording position; no caller uses its result.
void Cue(const FamilyTraits& traits);
// Sends the code and watches the deck mode (at most 20 s).
void CommandAndWait(const FamilyTraits& traits, DWORD code, BYTE expectedMode, bool wait);
// 1 once the core library took the code, 0 after 10 s.
bool Send(const FamilyTraits& traits, DWORD code);
// The tape position as a frame number; -1 when the tape gives none.
LONG TapeTimecode(const FamilyTraits& traits);

// The adjustments of the deck steps, by family.
DWORD DeckControlAdjustment(const FamilyTraits& traits);

} // namespace famdeck
