// KoVideo's private profile (section "Config") and tirvane.ini's [KOVA].
#pragma once

#include <string>

namespace kovideo {

inline const char* KoVideoProfile() { return "KoVideo.ini"; }
std::string ConfigText(const char* key, const char* defaultValue);
int ConfigInt(const char* key, int defaultValue);
void WriteConfigInt(const char* key, int value);
int KovaInt(const char* key, int defaultValue);

} // namespace kovideo
