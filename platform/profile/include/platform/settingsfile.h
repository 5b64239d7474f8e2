// Small settings files (profiles, the registry file) that several processes
// read and rewrite: whole-file reads, and edits made under a lock file and
// published by rename, so that a reader sees the old or the new file, never a
// half-written one, and two writers never lose each other's changes.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>

// Win32 errors for failed file transfers, beside those of wintypes.h.
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_DISK_FULL = 112;

struct SettingsFileContent {
    bool exists = false;  // false: no file yet (an edit creates it)
    std::string bytes;    // the whole file when it exists
};

// Reads the whole file. ERROR_SUCCESS also when the file does not exist
// (exists false); another Win32 error when it exists but cannot be read.
DWORD ReadSettingsFile(const std::string& path, SettingsFileContent& content);

// What an edit decides: its result code, and the new file text when it
// changes the file (write true). A result other than ERROR_SUCCESS never
// writes.
struct SettingsEdit {
    DWORD result = ERROR_SUCCESS;
    bool write = false;
    std::string text;
};

// Runs edit on the current content under the file's lock ("<path>.lock") and
// replaces the file with the edit's text. A file that exists but cannot be
// read is never handed to the edit and never replaced. Returns the edit's
// result, or the Win32 error of a failed read, lock or write.
DWORD EditSettingsFile(const std::string& path,
                       const std::function<void(const SettingsFileContent&, SettingsEdit&)>& edit);

// Tells the user once per process and file that a settings file is left
// alone because it is damaged or unreadable (stderr).
void ReportSettingsFileProblem(const std::string& path, const std::string& problem);

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) without NUL bytes.
bool IsValidUtf8Text(const std::string& bytes);
