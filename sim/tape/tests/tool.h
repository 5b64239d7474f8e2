// Runs an outside program (ffprobe, ffmpeg, mkdvtape) for the tape tests and
// a private temporary folder for their files.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tapetest {

struct ToolResult {
    int status = -1;     // exit status, -1 when the program did not run or was killed
    std::string out;     // what it wrote on standard output
};

inline ToolResult run_tool(const std::vector<std::string>& args)
{
    ToolResult result;
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
            result.out.append(buf, static_cast<std::size_t>(n));
        int st = 0;
        ::waitpid(pid, &st, 0);
        result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    ::close(pipefd[0]);
    return result;
}

// The value of "key=value" in ffprobe's default output; empty when absent.
inline std::string probe_value(const std::string& out, const std::string& key)
{
    const std::string tag = key + "=";
    std::size_t at = 0;
    while ((at = out.find(tag, at)) != std::string::npos) {
        if (at == 0 || out[at - 1] == '\n') {
            const std::size_t end = out.find('\n', at);
            return out.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size());
        }
        at += tag.size();
    }
    return {};
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kova-tape-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace tapetest
