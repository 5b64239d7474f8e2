// In place of restarting the machine: what must start again for a board's
// new video standard is the board service.
#pragma once

#include "platform/wintypes.h"

// EWX_REBOOT asks the service that serves the board (NT or 9x binding) to
// restart: it ends every connection, as the programs end at a shutdown, and
// starts again with the standard the device library saved. Only a service of
// the calling user is asked (its socket's peer credentials say so). Nonzero
// when one was asked; ERROR_FILE_NOT_FOUND when none of this user serves,
// ERROR_INVALID_PARAMETER for other flags.
constexpr UINT EWX_REBOOT = 0x00000002;
BOOL ExitWindowsEx(UINT flags, DWORD reason);
