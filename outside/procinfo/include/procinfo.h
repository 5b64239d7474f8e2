// procinfo: what the processor offers the pixel routines. The record says
// whether MMX and the SSE integer extensions may be used; with the
// environment variable KOVA_PROCINFO_PLAIN set to 1 it says neither, so
// that tests run the plain routines on any machine.
#pragma once

#include "platform/wintypes.h"

struct ProcInfoCaps {
    DWORD size;       // sizeof(ProcInfoCaps)
    DWORD mmx;        // 1: MMX
    DWORD sseInteger; // 1: the SSE integer extensions
};
static_assert(sizeof(ProcInfoCaps) == 12);

extern "C" {

// The record, read anew at every call; never null.
const ProcInfoCaps* procinfo_GetCaps2();

} // extern "C"
