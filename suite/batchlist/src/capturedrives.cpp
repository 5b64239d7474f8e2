/*
 * Finds the file systems a capture can be written to from the mount table of the running process.
 * The table is reduced to distinct mount points; one function picks the mount that holds a path,
 * the other lists the writable mounts and adds the folder's own. Nothing is cached, so each call
 * reads the table afresh.
 */
#include "suite/capturedrives.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace koedit {

namespace {

// File systems that hold no user files.
const std::set<std::string> kPseudo = {"proc",       "sysfs",    "devpts",  "cgroup",      "cgroup2",  "securityfs",
                                       "debugfs",    "tracefs",  "mqueue",  "hugetlbfs",   "pstore",   "bpf",
                                       "autofs",     "configfs", "fusectl", "binfmt_misc", "devtmpfs", "nsfs",
                                       "rpc_pipefs", "efivarfs", "ramfs",   "squashfs"};

std::vector<std::string> MountPoints(bool writableOnly)
{
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point, type, options;
        fields >> device >> point >> type >> options;
        if (kPseudo.count(type) || point.empty())
            continue;
        // The added commas match ro as a whole option, so rw,errors=remount-ro does not count as
        // read-only.
        if (writableOnly &&
            (("," + options + ",").find(",ro,") != std::string::npos || access(point.c_str(), W_OK) != 0))
            continue;
        if (std::find(points.begin(), points.end(), point) == points.end())
            points.push_back(point);
    }
    return points;
}

} // namespace

std::string DriveOf(const std::string& path)
{
    std::string best = "/";
    for (const std::string& point : MountPoints(false)) {
        // The prefix must end at a slash, so /media/a does not hold /media/ab.
        const bool under = path == point || (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                                             (point == "/" || path[point.size()] == '/'));
        if (under && point.size() > best.size())
            best = point;
    }
    return best;
}

std::vector<std::string> ListCaptureDrives(const std::string& folder)
{
    std::vector<std::string> drives = MountPoints(true);
    const std::string own = DriveOf(folder);
    // The folder's own mount is listed even when the writable filter dropped it.
    if (std::find(drives.begin(), drives.end(), own) == drives.end())
        drives.push_back(own);
    return drives;
}

} // namespace koedit
