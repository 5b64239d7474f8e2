// The board's adjustments as the engine's device link reports them, set by
// each test.
#pragma once

#include "media/devicelink.h"

#include <map>

namespace tapeindex::test {

inline std::map<DWORD, DWORD>& Adjustments()
{
    static std::map<DWORD, DWORD> values;
    return values;
}

inline DWORD FakeGetAdjustment(DWORD id)
{
    const auto it = Adjustments().find(id);
    return it == Adjustments().end() ? 0 : it->second;
}

// NTSC or PAL, drop-frame or not.
inline void SetBoard(bool pal, bool dropFrame)
{
    EngineDeviceLink link;
    link.KdvGetAdjustment = &FakeGetAdjustment;
    SetEngineDeviceLink(link);
    Adjustments()[kAdjustVideoStandard] = pal ? 1 : 0;
    Adjustments()[kAdjustDropFrame] = dropFrame ? 1 : 0;
}

} // namespace tapeindex::test
