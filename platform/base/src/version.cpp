/*
 * Fills the caller's version record from built-in numbers or an environment variable, and leaves
 * it untouched on failure.
 */
#include "platform/version.h"

#include "platform/lasterror.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    unsigned platform = VER_PLATFORM_WIN32_NT, major = 5, minor = 0;
    if (const char* named = std::getenv("KOVA_WINDOWS_VERSION")) {
        int end = 0;
        // %n does not count towards the 3 and gives where the match ended, so "2.5.1x" is refused
        // for its last character.
        if (std::sscanf(named, "%u.%u.%u%n", &platform, &major, &minor, &end) != 3 || named[end] != '\0') {
            SetLastError(ERROR_BAD_ENVIRONMENT);
            return FALSE;
        }
    }
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = 0;
    info->dwPlatformId = platform;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}
