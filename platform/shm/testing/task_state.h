// The scheduler state of a process or thread ('R' running, 'S' sleeping,
// 'Z' ended...), so that a test can act once another one sleeps in a wait.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>

inline char TaskState(const std::string& stat_path)
{
    std::ifstream in(stat_path);
    std::string line;
    std::getline(in, line);
    auto close_paren = line.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= line.size() ? '?' : line[close_paren + 2];
}

inline std::string ProcessStatPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/stat"; }
inline std::string ThreadStatPath(pid_t tid) { return "/proc/self/task/" + std::to_string(tid) + "/stat"; }

// True once the task sleeps, false when it does not within 20 s.
inline bool WaitUntilSleeping(const std::string& stat_path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TaskState(stat_path) != 'S') {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
