#include "platform/shm.h"

#include "platform/lasterror.h"
#include "platform/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two byte-range locks on the section file, taken on the open file
// description so that they go with the process when it dies:
// byte 0 is held shared by every user of the section, byte 1 exclusively
// while one process decides whether it makes the section new.
constexpr off_t kUsersByte = 0;
constexpr off_t kGuardByte = 1;

bool lock_byte(int fd, off_t byte, short type, bool wait)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool valid_name(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

DWORD error_from_errno(int e)
{
    switch (e) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

} // namespace

std::unique_ptr<SharedSection> SharedSection::Open(const std::string& name, std::size_t size,
                                                   const std::function<void(void*)>& init)
{
    if (!valid_name(name) || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string dir = KovaRuntimeDir();
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::string path = dir + "/" + name + ".shm";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(error_from_errno(errno));
        return nullptr;
    }
    auto fail = [fd](DWORD error) {
        close(fd);
        SetLastError(error);
        return std::unique_ptr<SharedSection>();
    };

    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
        return fail(ERROR_ACCESS_DENIED);
    if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0)
        return fail(ERROR_ACCESS_DENIED);

    if (!lock_byte(fd, kGuardByte, F_WRLCK, true))
        return fail(error_from_errno(errno));
    // Nobody holds the users byte: no process has the section open, so
    // whatever the file holds is left over and the section starts anew.
    bool created = lock_byte(fd, kUsersByte, F_WRLCK, false);
    if (created) {
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
            return fail(error_from_errno(errno));
    } else if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size) {
        return fail(ERROR_INVALID_DATA);
    }

    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return fail(error_from_errno(errno));
    if (created && init)
        init(data);
    // Converting the users byte from exclusive to shared is one atomic step,
    // so no other opener can see the section unused in between.
    if (!lock_byte(fd, kUsersByte, F_RDLCK, true)) {
        munmap(data, size);
        return fail(error_from_errno(errno));
    }
    lock_byte(fd, kGuardByte, F_UNLCK, false);
    return std::unique_ptr<SharedSection>(new SharedSection(fd, data, size, created));
}

SharedSection::~SharedSection()
{
    munmap(data_, size_);
    close(fd_);
}
