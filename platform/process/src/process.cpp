/*
 * Launches child processes through one posix_spawn helper and collects their exit status. A caller
 * of StartSiblingProgram owns the returned pid and ends it with WaitForProcess, while WinExec and
 * OpenWithShell put theirs in a list that is polled, without blocking, before a later launch.
 * Failures travel as the last error, which WinExec turns into its return value. One mutex guards
 * both that list and the recorded open requests.
 */
#include "platform/process.h"

#include "platform/fs.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

// Children that WinExec and OpenWithShell started: nobody waits for them, so
// the layer reaps those that ended whenever it starts another.
std::mutex g_lock;
std::vector<pid_t> g_unwaited;
std::vector<std::string> g_shell_requests;

void reap_unwaited()
{
    std::lock_guard<std::mutex> g(g_lock);
    // waitpid gives 0 only while the child still runs. A reaped child gives its pid and one that
    // is no longer ours gives -1, so both leave the list.
    std::erase_if(g_unwaited, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

void keep_unwaited(pid_t pid)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_unwaited.push_back(pid);
}

DWORD error_from_errno(int err)
{
    // WinExec returns these codes as its result, so they must stay below 32 to read as failures.
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// posix_spawn (not fork) is safe in our threaded programs; the child starts
// with no blocked signals and the dispositions a fresh program expects.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, bool search_path)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    // The pointers borrow from path and args, which outlive the spawn call, so nothing is copied.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    // An ignored signal stays ignored across exec, so without this reset a parent that ignores
    // SIGPIPE would pass that on to the child.
    for (int sig : { SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM })
        sigaddset(&reset, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int err = search_path ? posix_spawnp(&pid, path.c_str(), nullptr, &attr, argv.data(), environ)
                          : posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (err != 0) {
        SetLastError(error_from_errno(err));
        return -1;
    }
    return pid;
}

std::string program_file_name(std::string name)
{
    // Something must precede the suffix: "a.exe" becomes "a", while ".exe" alone is kept whole.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace

pid_t StartSiblingProgram(const std::string& name, const std::vector<std::string>& args)
{
    std::string file = program_file_name(name);
    std::string folder = ProgramFolder();
    // The checks run on the mapped name, since dropping the suffix can leave a lone dot: "..exe"
    // turns into ".", which would name the folder itself.
    if (file.empty() || file == "." || file.find_first_of("/\\") != std::string::npos
        || file.find("..") != std::string::npos || folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    reap_unwaited();
    return spawn(folder + file, args, false);
}

UINT WinExec(const char* commandLine, UINT)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = commandLine ? commandLine : ""; ; ++p) {
        // The terminating NUL counts as one more separator, so the last word is stored before the
        // loop ends.
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    if (words.empty())
        return ERROR_FILE_NOT_FOUND;
    std::string name = words.front();
    words.erase(words.begin());
    pid_t pid = StartSiblingProgram(name, words);
    if (pid < 0)
        return GetLastError();
    keep_unwaited(pid);
    return 33;
}

BOOL WaitForProcess(pid_t pid, DWORD timeoutMs, int* exitCode)
{
    // Only our own children: anything else could never be reaped here.
    siginfo_t info {};
    int fd = -1;
    // WNOWAIT leaves an ended child in place for the waitpid below, and WNOHANG keeps this check
    // from blocking on a running one. The pidfd turns readable when the process ends, which lets
    // poll wait with a time limit.
    if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // poll reads a negative value as no limit, so long finite waits are capped: 0x80000000 becomes
    // INT_MAX.
    int timeout = timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, INT_MAX));
    pollfd pfd { fd, POLLIN, 0 };
    int ready;
    do {
        ready = poll(&pfd, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    close(fd);
    // The child stays unreaped here, so the caller can wait for the same pid again.
    if (ready == 0) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode)
        *exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return TRUE;
}

BOOL OpenWithShell(const std::string& path)
{
    std::error_code ec;
    // Absolute, so that a name beginning with '-' cannot pass for an option.
    std::string file = std::filesystem::absolute(path, ec).string();
    if (ec || path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const char* mode = std::getenv("KOVA_SHELL_OPEN");
    if (mode && std::string(mode) == "0") {
        std::lock_guard<std::mutex> g(g_lock);
        g_shell_requests.push_back(file);
        if (const char* log = std::getenv("KOVA_SHELL_OPEN_LOG"); log && *log)
            std::ofstream(log, std::ios::app) << file << '\n';
        return TRUE;
    }
    reap_unwaited();
    pid_t pid = spawn("xdg-open", { file }, true);
    if (pid < 0)
        return FALSE;
    keep_unwaited(pid);
    return TRUE;
}

std::vector<std::string> TakeShellOpenRequests()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Swapping in an empty list under the lock hands each request out once.
    return std::exchange(g_shell_requests, {});
}
