// KoNavi's private profile file.
#pragma once

namespace navi {

inline constexpr const char* kNaviProfile = "KoNavi.ini";

} // namespace navi
