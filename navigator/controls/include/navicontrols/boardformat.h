// The board's video standard and time-code form as KoNavi reads them (the
// adjustments as signed 16-bit values).
#pragma once

namespace navi {

bool BoardPal();
// Drop-frame time code: NTSC with adjustment 260 at 1.
bool BoardDropFrame();

} // namespace navi
