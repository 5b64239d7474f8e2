/*
 * Feeds arbitrary bytes to the registry as its file, then reads everything back through the public
 * calls and sets one value. The file lives in a per-process folder, so parallel runs do not
 * disturb each other.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "platform/registry.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The registry lives in a folder of this process's own.
const std::string& RegistryFolder()
{
    // The static initialiser runs once, so the folder is made and KOVA_WINDIR set on the first
    // input only.
    static const std::string folder = [] {
        const std::string path = GetTempPath() + "fuzz-registry-" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        setenv("KOVA_WINDIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

// Reads the values of key, then descends into its subkeys. On a damaged file the first call fails
// with ERROR_BADDB, which ends both loops at once.
void Walk(HKEY key, int depth)
{
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The call overwrites the sizes, so they are set afresh on each pass.
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        BYTE value[256];
        DWORD valueSize = sizeof value;
        const LSTATUS r = RegEnumValue(key, index, name, &nameSize, nullptr, &type, value, &valueSize);
        if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA)
            break;
        if (r == ERROR_SUCCESS) {
            DWORD size = 0;
            RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
        }
    }
    // Limits the recursion: values are read at depths 0 to 8, but subkeys of a key at depth 8 are
    // not visited.
    if (depth == 8)
        return;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        const LSTATUS r = RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA)
            continue;
        if (r != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Walk(sub, depth + 1);
            RegCloseKey(sub);
        }
    }
}

} // namespace

int FuzzRegistryFile(const std::uint8_t* data, std::size_t size)
{
    // Must come before RegistryFilePath(), so that the path is built with KOVA_WINDIR already set.
    RegistryFolder();
    const std::string path = RegistryFilePath();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written)
        return 0;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        Walk(root, 0);
    HKEY key = nullptr;
    // Creating the key parses the file again, so a value is set only when the input was well
    // formed; the tree is then formatted and written back.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const DWORD word = 7;
        RegSetValueEx(key, "Word", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
        RegCloseKey(key);
    }
    return 0;
}
