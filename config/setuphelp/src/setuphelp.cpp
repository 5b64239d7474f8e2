// SetupHelp: what the installer of the board's software asks of the system.
#include "platform/module.h"
#include "platform/version.h"

namespace {

// The system's version record, or nothing when it cannot be had.
bool ReadVersion(OSVERSIONINFO& info)
{
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionEx(&info) != FALSE;
}

} // namespace

extern "C" {

// Windows 2000 and every later NT 5 system (XP is 5.1).
__attribute__((visibility("default"))) BOOL SetupHelp_IsWindows2000()
{
    OSVERSIONINFO info;
    if (!ReadVersion(info))
        return 0;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 ? 1 : 0;
}

// The installer asks before any board is open: the answer is always NTSC.
__attribute__((visibility("default"))) BOOL SetupHelp_IsPAL(DWORD /*unused*/) { return 0; }

// which 0: the platform id; 1: the major version; 2: the minor version.
__attribute__((visibility("default"))) DWORD SetupHelp_GetVersion(DWORD which)
{
    OSVERSIONINFO info;
    if (!ReadVersion(info))
        return 0;
    switch (which) {
    case 0: return info.dwPlatformId;
    case 1: return info.dwMajorVersion;
    case 2: return info.dwMinorVersion;
    default: return 0;
    }
}

extern __attribute__((visibility("default"))) const KovaOrdinalEntry KovaOrdinalTable[] = {
    {1, reinterpret_cast<FARPROC>(&SetupHelp_IsWindows2000)},
    {2, reinterpret_cast<FARPROC>(&SetupHelp_IsPAL)},
    {3, reinterpret_cast<FARPROC>(&SetupHelp_GetVersion)},
    {0, nullptr},
};

} // extern "C"
