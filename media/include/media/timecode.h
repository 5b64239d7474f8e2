// Clip and tape positions as frame numbers and as time codes (hours,
// minutes, seconds, frames; NTSC optionally drop-frame), and tape positions
// from subcode time code or the absolute track number.
#pragma once

#include "platform/wintypes.h"

#include <string>

// The conversions in an explicit form: frames per second (25 or 30) and
// drop-frame (NTSC only).
void FrameToTimecodeIn(DWORD n, LONG framesPerSecond, BOOL dropFrame, WORD& hours, WORD& minutes, WORD& seconds,
                       WORD& frames);
// -1 when the result is negative or does not fit 31 bits.
LONG TimecodeToFrameIn(WORD hours, WORD minutes, WORD seconds, WORD frames, LONG framesPerSecond, BOOL dropFrame);

// In the engine's standard, drop-frame when adjustment 260 is 1 on NTSC.
void FrameToTimecode(DWORD n, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames);
LONG TimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames);
// The message that ends a capture of frames: its time code and count.
std::string CapturedTotalText(LONG frames);

// A 5-byte subcode time-code pack: valid when its header is 0x13 and no
// data byte is 0xFF.
bool IsValidTimecodePack(const BYTE* pack);
LONG TimecodePackToFrame(const BYTE* pack);

// Tape positions from the absolute track number (23 bits, 0x7FFFFF none)
// and the tape format bits of the board's DV information block, or from the
// board's time code when adjustment 265 is set.
LONG TrackNumberToFrame(DWORD trackNumber);
DWORD FrameToTrackNumber(DWORD frame);
// The board's subcode time code: the first valid time-code pack of its DV
// information block as a frame number, -1 when none.
LONG BoardTimecodeFrame();
// From a frame's subcode packs, or without a frame from the board.
LONG TapePositionFromSubcode(const BYTE* frame);
// The absolute track number a DV frame carries in its subcode IDs.
DWORD FrameTrackNumber(const BYTE* frame);
// Where a captured frame lies on the tape: its subcode time code, or the
// absolute track number its subcode IDs carry.
LONG FrameTapePosition(const BYTE* frame, bool byTimecode);

// Copies memory the driver may be writing until a copy equals its source.
void CopyUntilStable(void* destination, const void* source, DWORD length);
