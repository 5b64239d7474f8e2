// The editor's settings file, which its dialogs read and write.
#pragma once

namespace koedit {

inline constexpr const char* kProfile = "KoEdit.ini";

} // namespace koedit
