// KoNavi's private profile file, and its whole-number keys.
#pragma once

#include "platform/profile.h"

#include <string>

namespace navi {

inline constexpr const char* kNaviProfile = "KoNavi.ini";

inline int NaviProfileInt(const char* section, const char* key, int fallback)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, static_cast<UINT>(fallback), kNaviProfile));
}

inline void WriteNaviProfileInt(const char* section, const char* key, int value)
{
    WritePrivateProfileString(section, key, std::to_string(value).c_str(), kNaviProfile);
}

} // namespace navi
