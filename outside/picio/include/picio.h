// picio: the image file library, over Qt's image classes.
#pragma once

#include "platform/wintypes.h"

extern "C" {

// Starts the library: non-zero when ready. Calls nest; each start is ended
// by one IMG_Terminate.
BOOL IMG_Initialize();
void IMG_Terminate();
// A file dialog filter for a kind of list: pairs of description and
// patterns separated by "|", patterns by ";". Kind 1: one entry with every
// readable extension; any other kind: one entry per readable format. The
// text lives until IMG_Terminate; null before IMG_Initialize.
const char* IMG_GetExtensionList(int kind);

} // extern "C"
