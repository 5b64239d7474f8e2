/*
 * Answers board questions from the settings file, which is read anew on each call, so edits take
 * effect without reopening. What persists between calls is an open flag and one enumeration
 * position, both behind a single lock. A client must open with the right tag before the
 * information, board and enumeration calls answer; closing resets both.
 */
#include "bixapi.h"

#include "platform/module.h"
#include "platform/profile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char kSettingsFile[] = "bixapi.ini";
constexpr char kSimulatedBoard[] = "KOVA";

// Guards g_open and g_cursor. It is not recursive, so the helpers below take no lock and may be
// called while it is held.
std::mutex g_lock;
bool g_open = false;
DWORD g_cursor = 0;

std::string Setting(const char* section, const char* key)
{
    char value[1024] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, kSettingsFile);
    return value;
}

// A null key asks for the section's key names, so an empty answer means no keys and selects the
// simulated board. Count=0 still has a key and gives an empty list; Count=100 stops at 64.
std::vector<std::string> Boards()
{
    char sections[256] = {};
    GetPrivateProfileString("Boards", nullptr, "", sections, sizeof sections, kSettingsFile);
    if (!sections[0])
        return {kSimulatedBoard};
    std::vector<std::string> boards;
    const UINT count = GetPrivateProfileInt("Boards", "Count", 0, kSettingsFile);
    for (UINT i = 1; i <= count && i <= 64; ++i)
        boards.push_back(Setting("Boards", ("Board" + std::to_string(i)).c_str()));
    return boards;
}

// The address of a function in this library identifies the file it was loaded from.
std::string OwnFolder()
{
    const std::string path = LibraryFileOf(reinterpret_cast<const void*>(&OwnFolder));
    return path.substr(0, path.find_last_of('/'));
}

std::string InstallFolder()
{
    const std::string folder = Setting("Install", "Folder");
    return folder.empty() ? OwnFolder() : folder;
}

} // namespace

DWORD BIXOpen(int, const char* tag, const char** identity)
{
    if (!tag || !identity || std::strcmp(tag, kBixClientTag) != 0)
        return kBixRefused;
    std::lock_guard hold(g_lock);
    g_open = true;
    *identity = kBixIdentity;
    return kBixSuccess;
}

DWORD BIXGetInformation(int item, DWORD* size, void* buffer)
{
    std::lock_guard hold(g_lock);
    if (!g_open || !size || item != kBixItemInstallFolder)
        return kBixRefused;
    const std::string text = InstallFolder();
    const DWORD need = static_cast<DWORD>(text.size() + 1);
    if (!buffer) {
        *size = need;
        return kBixSuccess;
    }
    // A refusal leaves *size unchanged. For "/opt/x" need is 7, terminator included.
    if (*size < need)
        return kBixRefused;
    std::memcpy(buffer, text.c_str(), need);
    return kBixSuccess;
}

DWORD BIXGetBoardInformation(DWORD board, DWORD, DWORD, DWORD)
{
    std::lock_guard hold(g_lock);
    if (!g_open)
        return kBixRefused;
    return board < Boards().size() ? kBixSuccess : kBixNoMoreBoards;
}

DWORD BIXEnumBoard(int op, void* record)
{
    std::lock_guard hold(g_lock);
    if (!g_open)
        return kBixRefused;
    switch (op) {
    case kBixEnumBegin:
        g_cursor = 0;
        return kBixSuccess;
    case kBixEnumEnd:
        g_cursor = 0;
        return kBixSuccess;
    case kBixEnumNext: {
        auto* board = static_cast<BixEnumRecord*>(record);
        if (!board || board->size < sizeof(BixEnumRecord))
            return kBixRefused;
        const std::vector<std::string> boards = Boards();
        if (g_cursor >= boards.size())
            return kBixNoMoreBoards;
        board->index = g_cursor;
        board->flags = 0;
        std::memset(board->shortName, 0, sizeof board->shortName);
        // copy() writes no terminator; the zero fill and the 31-character limit provide it.
        boards[g_cursor].copy(board->shortName, sizeof board->shortName - 1);
        ++g_cursor;
        return kBixSuccess;
    }
    default:
        return kBixRefused;
    }
}

// Touches no shared state, so it needs neither the lock nor an open library.
DWORD BIXGetVersion(DWORD* version, DWORD* reserved)
{
    if (!version)
        return kBixRefused;
    // An installation may carry an older library: [Library] Version says
    // which version it reports.
    *version = GetPrivateProfileInt("Library", "Version", kBixVersion, kSettingsFile);
    if (reserved)
        *reserved = 0;
    return kBixSuccess;
}

DWORD BIXClose(int)
{
    std::lock_guard hold(g_lock);
    if (!g_open)
        return kBixRefused;
    g_open = false;
    g_cursor = 0;
    return kBixSuccess;
}
