/*
 * Reads and writes single values in the "Config" section of KoVideo's profile, and reads the
 * [KOVA] section of tirvane.ini.
 */
#include "settings.h"

#include "platform/profile.h"

namespace kovideo {

std::string ConfigText(const char* key, const char* defaultValue)
{
    // The buffer bounds a value to 1023 characters and the closing zero; longer texts are cut.
    char text[1024];
    GetPrivateProfileString("Config", key, defaultValue, text, sizeof text, KoVideoProfile());
    return text;
}

int ConfigInt(const char* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt("Config", key, defaultValue, KoVideoProfile()));
}

void WriteConfigInt(const char* key, int value)
{
    WritePrivateProfileString("Config", key, std::to_string(value).c_str(), KoVideoProfile());
}

int KovaInt(const char* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt("KOVA", key, defaultValue, "tirvane.ini"));
}

} // namespace kovideo
