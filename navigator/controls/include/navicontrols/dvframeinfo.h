// What the navigator reads out of one DV frame: the subcode time code, the
// recording date and time, and the patch of the VAUX source control pack made
// before a thumbnail is decoded.
#pragma once

#include "kovadrv/deckstatus.h"
#include "media/indexdata.h"
#include "suite/recdate.h"

#include <optional>

namespace navi {

inline constexpr DWORD kNtscFrameBytes = 120000;
inline constexpr DWORD kPalFrameBytes = 144000;

// The first time-code pack (header 0x13) of the frame's subcode; none when
// there is no such pack or its four data bytes are all 0xFF.
std::optional<CTimeCode> FrameTimecode(const BYTE* frame, bool pal);
// The first recording date and time pair (VAUX packs at their places, then
// the subcode's packs, sequence by sequence); none without a pair or when
// the pair is out of range (year above 2038, month 1-12, day 1-31...).
std::optional<tapeindex::RecordingDate> FrameRecordingDate(const BYTE* frame, bool pal);
// The VAUX source pack (header 0x60) of the first sequence that has one, its
// four data bytes as a little-endian word masked with 0xFFC00FFF: two
// recordings of one source give the same signature.
std::optional<DWORD> FrameSourceSignature(const BYTE* frame, bool pal);
// Sets the VAUX source control pack's fourth byte to 0xFC in every sequence.
void PatchSourceControl(BYTE* frame, bool pal);
// The deck's time code and recording date in the navigator's own forms.
std::optional<CTimeCode> DeckTimecode(const kovadrv::DeckStatus& deck);
std::optional<tapeindex::RecordingDate> DeckRecordingDate(const kovadrv::DeckStatus& deck);

// Frame numbers of time codes and back: 25 frames a second on PAL, 30 on
// NTSC, drop-frame numbering when dropFrame on NTSC; -1 when it cannot be.
LONG TimecodeToFrameNumber(const CTimeCode& tc, bool pal, bool dropFrame);
CTimeCode FrameNumberToTimecode(DWORD frame, bool pal, bool dropFrame);
// "%02d:%02d:%02d%c%02d" with ';' for drop frame.
std::string TimecodeText(const CTimeCode& tc, bool dropFrame);

} // namespace navi
