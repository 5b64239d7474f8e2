// Starting the suite's other programs, and opening finished files on the desktop.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a program of the running program's own folder with exactly these
// arguments (argv[0] is the program's full path): no shell, no search path.
// The name maps to the file as the suite installs its programs: a trailing
// ".exe" (any case) is dropped and the rest lowercased, so "KoVideo.exe" is
// "kovideo". A name with a slash, a backslash or ".." is refused.
// Returns the child's pid, which the caller reaps with WaitForProcess, or -1
// with the last error ERROR_ACCESS_DENIED (refused name or not executable),
// ERROR_FILE_NOT_FOUND or ERROR_NOT_ENOUGH_MEMORY.
pid_t StartSiblingProgram(const std::string& name, const std::vector<std::string>& args);

// "kovideo.exe /335 1234": the first word names the sibling as above and the
// other words, split on blanks and tabs, are its arguments; quotes and every
// other character are plain text. The show command is ignored. Returns 33 on
// success, else the error code (below 32) of StartSiblingProgram. The layer
// reaps the child itself.
UINT WinExec(const char* commandLine, UINT showCommand);

// Waits up to timeoutMs (0xFFFFFFFF: no limit) for a child to end and reaps
// it. TRUE once it ended, with its exit status in exitCode (128 + the signal
// number when a signal ended it); FALSE on time-out (ERROR_TIMEOUT) or when
// pid is not a child of ours (ERROR_INVALID_HANDLE).
BOOL WaitForProcess(pid_t pid, DWORD timeoutMs, int* exitCode);

// Opens a file with the desktop's handler: "xdg-open" with the file's
// absolute path as its one argument, never through a shell. When the
// environment variable KOVA_SHELL_OPEN is "0" nothing runs: the absolute path
// is kept for TakeShellOpenRequests and appended as a line to the file named by
// KOVA_SHELL_OPEN_LOG, if set. FALSE when the handler cannot be started.
BOOL OpenWithShell(const std::string& path);

// The paths OpenWithShell kept, oldest first, since the last call.
std::vector<std::string> TakeShellOpenRequests();
