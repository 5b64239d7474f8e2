// The registry tree in memory and its file form:
//
//   KOVA Registry 1
//   [HKEY_LOCAL_MACHINE\SOFTWARE\TIRVANE\KOVA\Settings\1]
//   "NumFrames"=dword:00000020
//   @="KOVA Component"
//   "CustomColors"=hex(3):ff,ff,ff,00
//   End
//
// A key line names the full path of a key; the value lines below it belong
// to it. "@" is the default value. Quoted text escapes \, " and control bytes
// (\\, \", \xHH). A string form stands for a REG_SZ whose data is that text
// and one NUL; every other value is written as hex(type). The closing "End"
// line tells a complete file from a cut one.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegKey {
    std::string name;
    std::vector<RegValue> values;  // in the order first set
    std::vector<RegKey> subkeys;   // sorted by name, without regard to case

    RegKey* FindSubkey(std::string_view subName);
    RegKey& AddSubkey(std::string_view subName);
    void RemoveSubkey(std::string_view subName);
    RegValue* FindValue(std::string_view valueName);
    void RemoveValue(std::string_view valueName);
};

constexpr int kRegistryRootCount = 3;

struct RegTree {
    RegKey roots[kRegistryRootCount]; // classes root, current user, local machine

    RegTree();
    // The key at path below a root, or null.
    RegKey* Find(int root, const std::vector<std::string>& path);
};

bool NameLess(std::string_view a, std::string_view b);
bool NameEqual(std::string_view a, std::string_view b);

// A key name the tree accepts: 1 to 255 bytes, no backslash, no control byte.
bool IsValidKeyName(std::string_view name);

// Reads the file form into tree; false with a description of the first fault.
bool ParseRegistry(const std::string& text, RegTree& tree, std::string& problem);
std::string FormatRegistry(const RegTree& tree);
