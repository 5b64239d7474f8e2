#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// mkdir -p with the given mode for the folders it makes.
bool make_dirs(const std::string& path, mode_t mode)
{
    if (path.empty())
        return false;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string KovaRuntimeDir(std::string* error)
{
    auto refuse = [error](const std::string& why) {
        if (error)
            *error = why;
        return std::string();
    };
    std::string dir = env("KOVA_RUNTIME_DIR");
    if (dir.empty()) {
        std::string xdg = env("XDG_RUNTIME_DIR");
        dir = xdg.empty() ? "/tmp/kova-" + std::to_string(getuid()) : xdg + "/kova";
    }
    if (!make_dirs(dir, 0700))
        return refuse("the runtime folder " + dir + " cannot be made: " + std::strerror(errno));
    // Sockets and sections here give access to the board: the folder must be
    // ours alone. One that others may enter or write (such as /tmp) is left as
    // it is, and a private folder of ours inside it is used instead.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return refuse("the runtime folder " + dir + ": " + std::strerror(errno));
    if (st.st_uid == getuid() && (st.st_mode & 0077) == 0)
        return dir;
    const std::string own = dir + "/kova-" + std::to_string(getuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse("the runtime folder " + dir + " is not this user's alone, and " + own +
                      " cannot be made in it: " + std::strerror(errno));
    if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0)
        return refuse("the runtime folder " + dir + " is not this user's alone, and " + own +
                      " in it is not a folder of this user's alone");
    return own;
}

std::string KovaWinDir()
{
    std::string dir = env("KOVA_WINDIR");
    if (dir.empty()) {
        std::string xdg = env("XDG_CONFIG_HOME");
        if (xdg.empty())
            xdg = env("HOME") + "/.config";
        dir = xdg + "/tirvane";
    }
    return make_dirs(dir, 0700) ? dir : std::string();
}
