/*
 * Finds a folder with enough free space for a number of DV frames and reserves a unique file name
 * there by creating the file empty. MakeTempFileName drives it: ChooseFolder tries the configured
 * folders in their order, or the system's temporary folder when none is configured. If nothing has
 * room, leftover files that no program holds locked are deleted and the choice is made once more.
 * The number in the name comes from a counter kept in the profile file, so each call goes on from
 * the last name made.
 */
#include "media/tempfile.h"

#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/nobufferingfile.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/lasterror.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Free space is counted in whole 64 KB blocks, less the room an unbuffered
// file's last block and header may take.
constexpr ULONGLONG kBlock = 65536;
constexpr ULONGLONG kSlack = 2056;

// The configured folders as paths of this system, each ending in '/'.
std::vector<std::string> ConfiguredFolders()
{
    std::vector<std::string> folders;
    const std::vector<std::string>* configured = GetEngineSettings().tempFolders;
    if (!configured)
        return folders;
    for (const std::string& folder : *configured) {
        std::string path = MapDrivePath(folder);
        // A folder that maps to nothing is left out; back() below must not be called on an empty
        // string.
        if (path.empty())
            continue;
        if (path.back() != '/')
            path += '/';
        folders.push_back(path);
    }
    return folders;
}

// Free bytes of the file system the folder is on (or will be, once made).
ULONGLONG FreeBytesFor(std::string folder)
{
    // Climbs to the nearest folder that exists: for "/a/b/" with only "/a/" present, the search
    // starts before the closing slash, cuts the path to "/a/" and asks there. A path that runs out
    // of slashes counts as having no space.
    while (!folder.empty()) {
        struct stat st {};
        if (stat(folder.c_str(), &st) == 0)
            return GetDiskFreeBytes(folder);
        const std::size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
        if (slash == std::string::npos)
            break;
        folder.resize(slash + 1);
    }
    return 0;
}

bool HasRoom(const std::string& folder, ULONGLONG needed)
{
    // With 200000 bytes free, three whole blocks make 196608, and 194552 remain after the slack.
    // The first test below keeps the unsigned subtraction from wrapping when less than one block
    // is free.
    const ULONGLONG free = FreeBytesFor(folder) / kBlock * kBlock;
    return free >= kSlack && free - kSlack >= needed;
}

// The first folder with room, made when missing; empty when none has room.
std::string ChooseFolder(ULONGLONG needed)
{
    const std::vector<std::string> folders = ConfiguredFolders();
    if (folders.empty()) {
        // The system folder stands in only when no folder is configured, not when the configured
        // ones are full.
        const std::string system = GetTempPath();
        return !system.empty() && HasRoom(system, needed) ? system : std::string();
    }
    for (const std::string& folder : folders)
        if (HasRoom(folder, needed)) {
            // The result is not looked at here; a folder that could not be made shows when
            // MakeTempFileName creates its file.
            EnsureDirectory(folder);
            return folder;
        }
    return {};
}

bool MatchesPattern(const char* name, const std::string& extension)
{
    // At least one character must stand between "Kova" and the extension: "Kova01.tmp" matches,
    // "Kova.tmp" does not. The prefix is compared exactly, the extension without regard to case.
    const std::size_t length = std::strlen(name);
    const std::string suffix = "." + extension;
    return length > 4 + suffix.size() && std::strncmp(name, "Kova", 4) == 0 &&
           strcasecmp(name + length - suffix.size(), suffix.c_str()) == 0;
}

void WriteCounter(const char* key, DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    WritePrivateProfileString("KOVA", key, text, "tirvane.ini");
}

} // namespace

void EnsureDirectory(const std::string& folder)
{
    std::string path = MapDrivePath(folder);
    // The closing separator is dropped, but a lone "/" stays as it is.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\') && path.size() > 1)
        path.pop_back();
    struct stat st {};
    // Only the last level is made, and for the owner alone; missing parents are not created.
    if (!path.empty() && stat(path.c_str(), &st) != 0)
        mkdir(path.c_str(), 0700);
}

void DeleteTempFilesIn(const std::string& folder, const std::string& extension)
{
    std::string path = MapDrivePath(folder);
    if (path.empty())
        return;
    if (path.back() != '/')
        path += '/';
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || !MatchesPattern(entry->d_name, extension))
            continue;
        const std::string file = path + entry->d_name;
        // O_NONBLOCK keeps a pipe of that name from blocking the open, and O_NOFOLLOW makes a
        // symbolic link fail, so neither is deleted.
        const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A program that uses the file holds a lock on it: leave it alone.
        struct stat st {};
        // The file is unlinked while this lock is still held; the close below releases it.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(file.c_str());
        close(fd);
    }
    closedir(dir);
}

void DeleteStaleTempFiles(const std::string& extension)
{
    for (const std::string& folder : ConfiguredFolders())
        DeleteTempFilesIn(folder, extension);
    const std::string system = GetTempPath();
    if (!system.empty())
        DeleteTempFilesIn(system, extension);
}

EngineResult MakeTempFileName(std::string& nameOut, LONG frames)
{
    // Widened before multiplying: at 120000 bytes a frame, 40000 frames need about 4.8 billion
    // bytes, more than 32 bits hold.
    const ULONGLONG needed = ULONGLONG(g_dvEngine.geometry.frameSize + 8) * static_cast<ULONGLONG>(frames);
    std::string folder = ChooseFolder(needed);
    if (folder.empty()) {
        DeleteStaleTempFiles("tmp");
        folder = ChooseFolder(needed);
    }
    if (folder.empty()) {
        const EngineResult full{ERROR_DISK_FULL, {}, "ディスクの空き容量が足りません。"};
        ReportResult(0, full, MB_OK);
        return full;
    }

    DWORD low = GetPrivateProfileInt("KOVA", "TmpFileNumber1", 0, "tirvane.ini");
    DWORD high = GetPrivateProfileInt("KOVA", "TmpFileNumber2", 0, "tirvane.ini");
    for (;;) {
        // The two halves form one 64-bit counter: when the low one is about to wrap to 0, the high
        // one takes the carry.
        if (low == 0xFFFFFFFFu)
            ++high;
        ++low;
        char name[64];
        std::snprintf(name, sizeof name, "Kova%x%x.tmp", high, low);
        const std::string path = folder + name;
        // A number is passed over as well when a .dvf file of the same stem exists, as Kova01.dvf
        // for Kova01.tmp.
        if (FileExists(path.substr(0, path.size() - 3) + "dvf"))
            continue;
        // Created here and now, so that no other program takes the same name.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            nameOut = path;
            break;
        }
        // A taken name only means the next number; any other error would recur for every name, so
        // it ends the search.
        if (errno != EEXIST) {
            const EngineResult cause{Win32ErrorFromErrno(errno), path, {}};
            ReportFileFailure(0, cause);
            return cause;
        }
    }
    // Stored only after a success, so a failed call leaves the counter where it was.
    WriteCounter("TmpFileNumber1", low);
    WriteCounter("TmpFileNumber2", high);
    return {};
}
