// KoNavi's private profile file, and its whole-number keys.
#pragma once

#include "platform/profile.h"

#include <cstddef>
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

// One whole-number key of a settings record: its name, the record's member,
// its default, and whether it is written back (deck variants are only read).
template <class Record> struct NaviProfileKey {
    const char* key;
    int Record::*member;
    int fallback;
    bool written = true;
};

// A section's keys read into a record: one table per section.
template <class Record, std::size_t N>
Record LoadNaviProfileKeys(const char* section, const NaviProfileKey<Record> (&keys)[N])
{
    Record record;
    for (const NaviProfileKey<Record>& k : keys)
        record.*k.member = NaviProfileInt(section, k.key, k.fallback);
    return record;
}

template <class Record, std::size_t N>
void SaveNaviProfileKeys(const char* section, const NaviProfileKey<Record> (&keys)[N], const Record& record)
{
    for (const NaviProfileKey<Record>& k : keys)
        if (k.written)
            WriteNaviProfileInt(section, k.key, record.*k.member);
}

} // namespace navi
