// LpxGui's registry helpers: values addressed by a key path and a value name
// that may itself carry key parts ("a\b" under K is value b of key K\a).
#pragma once

#include <cstddef>
#include <string>

#include "platform/registry.h"

namespace lpxgui {

// Where the settings dialog keeps its values, under HKEY_LOCAL_MACHINE.
inline constexpr const char *kTessalyKey = "Software\\Tirvane\\Tessaly";
inline constexpr const char *kKeyFramePresetKey = "Software\\Tirvane\\Tessaly\\KeyFramePreset";
inline constexpr const char *kCustomColorsValue = "CustomColors";

struct ValuePath {
    std::string key;
    std::string value;
};

// Joins path and name with a backslash (none after a backslash or a colon)
// and splits the whole at its last backslash or colon; the separating
// backslash goes unless it follows a colon. Texts are UTF-8, whose bytes
// after the first of a character are never taken for separators.
ValuePath SplitValuePath(const std::string &path, const std::string &name);

// The bytes read, 0 on any failure.
std::size_t RegReadValue(HKEY root, const std::string &path, const std::string &name, void *buffer,
                         std::size_t size);
// Stores the bytes as REG_BINARY, creating the key when missing.
bool RegWriteValue(HKEY root, const std::string &path, const std::string &name, const void *data, std::size_t size);
bool RegDeleteValueAt(HKEY root, const std::string &path, const std::string &name);
// The index-th value name of the key (at most 259 characters); false past the last.
bool RegEnumValueName(HKEY root, const std::string &path, int index, std::string &name);

} // namespace lpxgui
