// The system's version record, in place of GetVersionEx. The suite stands in
// for Windows 2000 (the NT platform, version 5.0) unless KOVA_WINDOWS_VERSION
// names another system as "platform.major.minor" ("1.4.10" for Windows 98,
// "2.5.1" for Windows XP), so that what a program does on each can be shown.
#pragma once

#include "platform/wintypes.h"

constexpr DWORD ERROR_BAD_ENVIRONMENT = 10;

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// FALSE with ERROR_INVALID_PARAMETER for a null record or one whose size
// field is not sizeof(OSVERSIONINFO), and with ERROR_BAD_ENVIRONMENT when
// KOVA_WINDOWS_VERSION is set but is not three numbers.
BOOL GetVersionEx(OSVERSIONINFO* info);
