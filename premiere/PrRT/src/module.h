// The loaded playback module's state and its entry: start-up and shutdown,
// the module information answer, and the table of selectors.
#pragma once

#include "prhost/playrecords.h"

#include "platform/wintypes.h"

#include <string>

class RtCutList;

// The creator code the module registers its block under: TSLX, first letter
// in the high byte.
constexpr DWORD kRtCreator = 0x54534C58;

// The whole timeline re-evaluated by the host (a 6.0 host's timeline
// function); nothing on a host without it.
void InvalidateTimeline(HostServices* services, LONG start, LONG end);

// Module load and unload: makes the module's instance (everything it keeps
// between calls) and binds what it drives, then frees both; folder is the
// module's own, ending in a slash.
void RtModuleLoad(const std::string& folder);
void RtModuleUnload();

LONG RtPlayEntry(LONG selector, HostStdRecord* record, void* p1, void* p2);
