// The per-thread last-error value through which flat exports report results.
#pragma once

#include "platform/wintypes.h"

void SetLastError(DWORD code);
DWORD GetLastError();
