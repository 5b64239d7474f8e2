// Changes made directly in a DV frame's compressed bytes: the 16:9 flag and
// the paused field in the VAUX source-control packs, and a time code burnt
// into the picture as white 8×8 dots (DC coefficients of luminance blocks).
// Columns and rows count 8×8 luminance blocks: 0..89 across, 0..59 (525/60)
// or 0..71 (625/50) down; blocks outside the frame are left alone.
#pragma once

#include "platform/wintypes.h"

#include <string>

bool IsFrameWide(const BYTE* frame);
// The newest complete frame the board monitors.
bool IsLiveFrameWide();
void MarkFrameWide(BYTE* frame);

// The pause field mode from adjustment 261 into the engine's globals.
void LoadPauseFieldMode();
void ApplyPauseFieldMode(BYTE* frame);
void SetPauseFieldMode(BYTE* frame, LONG mode);

// Digits, ':', '.' and '-'; other characters leave a gap of a digit's width.
void DrawTextIntoDvFrame(LONG column, LONG row, const std::string& text, BYTE* frame);
void WhitenDvBlock(LONG column, LONG row, BYTE* frame);
DWORD DvBlockOffset525(LONG column, LONG row);
DWORD DvBlockOffset625(LONG column, LONG row);
