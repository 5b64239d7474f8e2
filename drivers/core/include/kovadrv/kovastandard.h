// The video standard a dual-standard board runs, as the device library saves
// it and the board service reads it when it starts: the board can take a new
// standard only when it starts again.
#pragma once

// Where the standard is saved: "tirvane.ini", section "KOVA.kovacore", key
// "VideoStandard", 0 NTSC or 1 PAL (the value of adjustment 257).
inline constexpr char KOVA_INI_FILE[] = "tirvane.ini";
inline constexpr char KOVA_INI_SECTION[] = "KOVA.kovacore";
inline constexpr char KOVA_INI_STANDARD_KEY[] = "VideoStandard";

// Board types 2 (running PAL) and 3 (running NTSC) run either standard; 0 is
// a PAL board and 1 an NTSC board for good.
inline constexpr bool KovaDualStandardBoard(int boardType) { return boardType == 2 || boardType == 3; }
