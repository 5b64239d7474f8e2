// Board family D's differences from the KOVA board.
#include "famddevice.h"

#include "famdeck.h"

// The settings KovaHalDevice works from when it is built as a FamilyDHalDevice. The lambdas read
// g_core when they are called, so the table itself needs no bound core library.
const DvRingBoard kFamilyDBoard = {
    .open = [] { return g_core.VPOpen(0); },
    .close = [] { return g_core.VPClose(); },
    .begin = [] { return g_core.KdvBeginPlayback(); },
    .begun = 17,
    .playing = 18,
    .paused = 19,
    .adjustStandard = 1,
    .adjustPauseField = 7,
    .adjustDvFormat = 8,
    .adjustOverlayFormat = 2,
    .dvcam = 0,
    .dvcpro = 0x40,
    .dvcproAudio = false,
    .queueCalls = 1,
    .exclusiveJob = false,
    .claimPolls = 50,
    .encodesBlank = false,
    .reselectsInput = false,
    .fillsRing = true,
    .watchdog = false,
    .workerMonitors = false,
    .familyOverlay = true,
    .cue = [] { return famdeck::Cue(kRecordFamilyD); },
    .cueUnderLocks = false,
    .deckStop =
        [] {
            // The stop code depends on the deck's time-code control: 130 with it on, 2 without.
            // CommandAndWait reads the same adjustment to choose how it watches the deck.
            const bool timecode = g_core.KdvGetAdjustment(famdeck::DeckControlAdjustment(kRecordFamilyD)) != 0;
            return famdeck::CommandAndWait(kRecordFamilyD, timecode ? 130 : 2, 2, true);
        },
};
