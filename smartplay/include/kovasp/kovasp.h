// KovaSP, the smart playback bridge: an outside host hands a list of DV AVI
// clips (and WAVE or AVI audio clips) over with these twelve exports; KovaSP
// writes them as the play list msp.dvc in the user's temporary folder and
// starts KoVideo with "/345", which plays the list out through the board.
// Position and end come back through the common memory block.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"
#include "waveout.h"

// The host's record of what it can send; KovaSP reads only the FourCC.
struct UpbCapability {
    DWORD size;
    DWORD fourcc; // 0 is answered with 'TDVC'
    DWORD reserved[6];
};

// Called as callback(handle, 1, 1) once the player's run ended; its result is ignored.
using UpbCallback = LONG (*)(void* handle, LONG code, LONG value);

// Clip types of upbAddFile.
enum UpbClipType : LONG { kUpbVideoMuted = 1, kUpbAudio = 2, kUpbVideo = 3 };

extern "C" {
LONG upbAddFile(void* handle, LONG type, const char* path, LONG in, LONG out); // ordinal 1
LONG upbClose(void* handle);                                                    // 2
LONG upbGetCapability(UpbCapability* capability);                               // 3
LONG upbGetCurPos(void* handle);                                                // 4
LONG upbGetLastError(void* handle);                                             // 5
LONG upbInitialize();                                                           // 6
LONG upbOpen(void* handle, const BITMAPINFOHEADER* video, const WAVEFORMATEX* audio, LONG reserved); // 7
LONG upbPlay(void* handle, LONG startFrame, LONG reserved);                     // 8
LONG upbPrepare(void* handle, UpbCallback callback, LONG reserved);             // 9
LONG upbStop(void* handle);                                                     // 10
LONG upbUninitialize();                                                         // 11
LONG upbUnprepare(void* handle);                                                // 12
}
