// The playback module's string table, in English and Japanese; the language
// follows the user's locale (LANG beginning with "ja": Japanese).
#pragma once

#include "platform/wintypes.h"

const char* RtString(int id);
// A message box with the string, the module's caption and the icon.
void RtMessage(int id, UINT icon);
