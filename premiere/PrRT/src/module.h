// The loaded playback module's state and its entry: start-up and shutdown,
// the module information answer, and the table of selectors.
#pragma once

#include "prhost/playrecords.h"

#include "platform/wintypes.h"

#include <string>

class RtCutList;

// The preferences block the host keeps with each project: 256 bytes,
// tagged TSLx with a zero version word and its size.
struct RtPrefsBlock {
    char tag[4];
    DWORD version;
    DWORD size;
    DWORD decision; // how the module decides what plays in real time
    BYTE rest[240];
};
static_assert(sizeof(RtPrefsBlock) == 256);

enum RtDecision : DWORD { kRtDecideByBoard = 0, kRtDecideAllRealtime = 1 };

struct RtCpuCaps {
    BOOL mmx = FALSE;
    BOOL sseInteger = FALSE;
};

// The creator code the module registers its block under: TSLX, first letter
// in the high byte.
constexpr DWORD kRtCreator = 0x54534C58;

const RtCpuCaps& RtCpuFlags();
const RtPrefsBlock& RtPrefs();
// A block the module takes as a preferences block.
bool IsValidPrefs(const void* block);

// Module load and unload: binds and frees what the module drives; folder is
// the module's own, ending in a slash.
void RtModuleLoad(const std::string& folder);
void RtModuleUnload();

LONG RtPlayEntry(LONG selector, HostStdRecord* record, void* p1, void* p2);
