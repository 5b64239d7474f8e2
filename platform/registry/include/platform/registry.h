// The registry: one tree per predefined root, kept in the file
// KovaWinDir()/registry.dat and shared by every process of the user.
//
// Key paths use backslashes; key and value names match without regard to
// ASCII case and keep the spelling they were created with. Subkeys are
// enumerated in name order, values in the order they were first set.
// Every change is written to the file at once (under a lock, by rename); every
// call reads the file anew, so changes made by other processes are seen.
// A damaged registry file is never rewritten: every call then fails with
// ERROR_BADDB and the file is left for the user to repair.
// Results are Win32 error codes (ERROR_SUCCESS on success).
#pragma once

#include "platform/wintypes.h"

#include <string>

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// Macros, as on Windows, so that they are usable in static initialisers.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u}))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u}))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u}))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights; a handle opened without a right fails the calls that need it
// with ERROR_ACCESS_DENIED.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Win32 errors of the registry beside those of wintypes.h.
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Opens (creating when missing, with its parents) subKey under key.
// disposition (optional) says which happened.
LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                       REGSAM access, const void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. A null
// or empty subKey opens key itself again.
LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Closing a predefined root does nothing.
LSTATUS RegCloseKey(HKEY key);

// Reads a value (name null or "": the key's default value). data null asks
// for the size only. A buffer smaller than the value gives ERROR_MORE_DATA,
// leaves data untouched and puts the needed size in *size.
LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Stores size bytes of data as the value, replacing an older value of the name.
LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValue(HKEY key, const char* name);
// Deletes subKey, which must have no subkeys of its own (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKey(HKEY key, const char* subKey);

// The index-th subkey's name; *nameSize is the buffer size in, the name's
// length without its NUL out. keyClass, classSize and lastWriteTime must be
// null (classes and times are not kept). ERROR_NO_MORE_ITEMS past the last.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                     DWORD* classSize, void* lastWriteTime);
// The index-th value's name, and optionally its type and data (sizes as for
// RegQueryValueEx). A name or data buffer that is too small gives
// ERROR_MORE_DATA with the needed sizes.
LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                     BYTE* data, DWORD* dataSize);

// The registry file of the current KovaWinDir().
std::string RegistryFilePath();
