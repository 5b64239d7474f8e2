// Profile files (.ini) with the semantics the programs expect of Windows:
//
//   [Section]
//   Key=Value
//
// Section and key names match without regard to ASCII case; values come back
// as written, less surrounding blanks and one pair of matching quotes. A file
// name without a folder names a file in KovaWinDir() ("tirvane.ini").
// Files are UTF-8 text. A file that cannot be read or is not valid UTF-8 is
// never rewritten: reads then give the defaults and writes fail, both with
// the reason as the last error. Writes are safe between processes.
#pragma once

#include "platform/wintypes.h"

#include <string>

// Copies the value of key in section into buf (nSize bytes), or the default
// (null: "", trailing blanks removed) when the key is absent. Returns the
// bytes copied without the terminating NUL; a value that does not fit is
// cut to nSize - 1 bytes and nSize - 1 is returned.
// key null: the section's key names; section null: the file's section names.
// Each name ends with a NUL and the list with a second one; a list that does
// not fit is cut, ends with two NULs and nSize - 2 is returned. A missing or
// empty section gives the default for its key list.
// Last error: ERROR_FILE_NOT_FOUND when the file does not exist,
// ERROR_INVALID_DATA when it is not UTF-8 text, else as the read gave it.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buf, DWORD nSize, const char* fileName);

// The value as an integer: optional sign and the leading decimal digits
// (0 when there are none), wrapped to 32 bits; the default when the key is
// absent or its value empty.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);

// Sets key in section to value, creating the file, section and key as
// needed. value null deletes the key; key null deletes the section. Fails
// (FALSE, last error) when the file cannot be read, is not UTF-8 text or
// cannot be written, and for names or values that would change the file's
// structure (line breaks; "]" in a section name; "=" in a key name, or a key
// name starting with "[" or ";").
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// The file a profile name stands for: a name without "/" lives in
// KovaWinDir(); empty when that folder cannot be made.
std::string ProfilePath(const char* fileName);
