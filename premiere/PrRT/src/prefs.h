// The preferences block the host stores with each project: 256 bytes of
// little-endian 32-bit words, tagged TSLx with a zero word 4 and its size.
// The module reads its options from its own copy (RtPrefs), adopted from a
// valid project block. The block's entry words (the device factory and the
// services) cannot hold a 64-bit address: the stored block carries 0 there.
#pragma once

#include "platform/wintypes.h"

#include <array>

constexpr std::size_t kRtPrefsSize = 256;
using RtPrefsBytes = std::array<BYTE, kRtPrefsSize>;

enum RtColourSpace : DWORD { kRtYCbCr = 0, kRtRgbEmulation = 1 };
enum RtPerformance : DWORD { kRtStandard = 0, kRtQuickResponse = 1 };
enum RtDecision : DWORD { kRtDecideAllRendering = 0, kRtDecideAllRealtime = 1 };

struct RtPrefs {
    BOOL tagged = FALSE; // the module's copy: while the playback engine exists
    DWORD monitorOut = 0;
    DWORD bufferStatus = 0;
    DWORD stopAtFrameDrop = 1;
    DWORD paintStill = 0;
    DWORD quickTransparency = 0;
    DWORD colourSpace = kRtYCbCr;
    DWORD performance = kRtStandard;
    DWORD decision = kRtDecideAllRendering;

    bool operator==(const RtPrefs&) const = default;
};

// The entry words name the module's services by their place in the table
// the module exports (xRtServices), counted from 1; 0 where an entry is
// missing. Words 12, 16 and 52 (device factory, stop, single frame) are
// written at every open of a timeline, words 60 to 68 (the DRI services)
// into the module's own block at start-up.
enum RtEntryWord : DWORD {
    kEntryDeviceFactory = 1,
    kEntryStop = 2,
    kEntrySingleFrame = 3,
    kEntryDriBegin = 4,
    kEntryDriGetFrame = 5,
    kEntryDriEnd = 6,
};
void RefreshEntryWords(void* block, BOOL deviceFactory);
void WriteDriEntryWords(void* block);

// The stored form, field by field; the entry words are written 0.
RtPrefsBytes EncodePrefs(const RtPrefs& prefs);
// FALSE (and prefs untouched) unless the block is tagged TSLx, word 4 is 0
// and word 8 is 256. A stored block is tagged, so the result is tagged.
BOOL DecodePrefs(const void* block, RtPrefs& prefs);
BOOL IsValidPrefs(const void* block);

