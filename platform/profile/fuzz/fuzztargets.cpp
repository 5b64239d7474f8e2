/*
 * Stores the input in a file and runs the profile functions on it: it lists the sections, lists
 * the keys of each, reads the values as text and as numbers, then writes one key and reads it
 * back. Input that cannot be stored is skipped.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "platform/profile.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The names of a NUL-separated list ending in a second NUL.
std::vector<std::string> Names(const std::vector<char>& list)
{
    std::vector<std::string> names;
    // Each step passes a name and its NUL; landing on another NUL ends the list.
    for (const char* p = list.data(); *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

} // namespace

int FuzzProfile(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-profile-", data, size);
    if (path.empty())
        return 0;
    const char* file = path.c_str();
    std::vector<char> buffer(4096);
    GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), file);
    for (const std::string& section : Names(buffer)) {
        std::vector<char> keys(4096);
        GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), static_cast<DWORD>(keys.size()), file);
        for (const std::string& key : Names(keys)) {
            char value[64];
            GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, file);
            GetPrivateProfileInt(section.c_str(), key.c_str(), 0, file);
        }
    }
    // The write may fail, as on input that is not UTF-8. After a success the read must give 5, the
    // length of "value".
    if (WritePrivateProfileString("Fuzz", "Key", "value", file)) {
        char value[8];
        if (GetPrivateProfileString("Fuzz", "Key", "", value, sizeof value, file) != 5)
            __builtin_trap();
    }
    unlink(path.c_str());
    unlink((path + ".lock").c_str());
    return 0;
}
