// The Search menu over the loaded clip without a display: the next or
// previous index (a jump of the recording time or of the tape time code
// between neighbouring frames) and the next or previous scene change, frame
// by frame, with one waiting message handled per frame so that Stop can
// cancel, and the view's time code text.
#pragma once

#include "platform/wintypes.h"
#include "suite/timecodetext.h"

#include <optional>
#include <string>

namespace kovideo {

// Where sequence 0 of a stored DV frame keeps the packs a search reads.
inline constexpr int kRecDatePackOffset = 458; // date (0x62), then time (0x63)
inline constexpr int kSubcodeTimecodeOffset = 110;
// The part of a frame an index search reads: the first six DIF blocks.
inline constexpr DWORD kSearchPartialBytes = 480;

// Seconds of the day of the recording time, when both the date and the
// time packs are there and their values are not 0xFF.
std::optional<LONG> FrameRecordingSeconds(const BYTE* frame);
// The frame number of the subcode time code, when its pack is there.
std::optional<LONG> FrameSubcodeNumber(const BYTE* frame, koedit::VideoFlags flags);

// What a search needs of the view.
class SearchIo {
public:
    virtual ~SearchIo() = default;
    // Frame n into the buffer (partial: the first 480 bytes suffice).
    virtual bool ReadFrame(LONG n, BYTE* buffer, bool partial) = 0;
    // Handles one waiting message; true when Stop asked to cancel.
    virtual bool PumpOne() = 0;
    virtual void Status(const std::string& text) = 0;
};

struct SearchStart {
    LONG current = 0;
    LONG count = 0; // frames of the clip
    koedit::VideoFlags flags;
};

// The frame to go to; nothing when the search was cancelled or there is
// nowhere to go. Without a break the search ends on the clip's last frame
// (forward) or frame 0 (backward).
std::optional<LONG> SearchIndex(SearchIo& io, const SearchStart& start, bool forward);
// The first frame of the next or previous scene; nothing when cancelled or
// when no change lies that way.
std::optional<LONG> SearchScene(SearchIo& io, const SearchStart& start, bool forward);

} // namespace kovideo
