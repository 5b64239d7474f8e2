// The board-information library bound by name: the forwarders behind this
// library's BIX exports, also used by board detection.
#pragma once

#include "bixapi.h"

namespace bixforward {

DWORD Open(int reserved, const char* tag, const char** identity);
DWORD GetInformation(int item, DWORD* size, void* buffer);
DWORD GetBoardInformation(DWORD a, DWORD b, DWORD c, DWORD d);
DWORD EnumBoard(int op, void* record);
DWORD GetVersion(DWORD* version, DWORD* reserved);
// Forwards, then unloads the library and clears every slot.
DWORD Close(int reserved);

} // namespace bixforward
