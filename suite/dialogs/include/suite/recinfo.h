// The recording information of the DV stream the board receives, or of a
// clip's frames: the position (subcode time code), the source and the
// recording date and time, as texts of the Rec Information page.
#pragma once

#include "kovadrv/deckstatus.h"
#include "platform/wintypes.h"

#include <string>

namespace koedit {

inline constexpr const char* kNoInformation = "No Information";

struct RecInfoTexts {
    std::string position, source, date, time;
    bool operator==(const RecInfoTexts&) const = default;
};

// From the packs the board's DV information block shows.
RecInfoTexts ReadRecInfo(const kovadrv::DeckStatus& deck, bool dropFrame);
// The bytes of a DV frame that hold every pack read here.
inline constexpr DWORD kRecInfoBytes = 480;
// From the first kRecInfoBytes bytes of a DV frame.
RecInfoTexts ReadFrameRecInfo(const BYTE* frame, bool dropFrame);

// The four 5-byte packs wherever they lie (a stored DV frame keeps them in
// its subcode and video auxiliary blocks).
struct RecInfoPacks {
    const BYTE *timecode, *source, *date, *time;
};
RecInfoTexts ReadRecInfoPacks(const RecInfoPacks& packs, bool dropFrame);

} // namespace koedit
