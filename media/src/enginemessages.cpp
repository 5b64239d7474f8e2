/*
 * Turns failures into Win32 error codes and readable text, and passes them to one replaceable
 * reporter. An EngineResult carries the code, the path and an optional text of its own. The Report
 * functions choose the message and box type, then go through Send, which calls whichever reporter
 * is installed. Until one is installed, reports go to stderr.
 */
#include "media/enginemessages.h"

#include "platform/dialogs.h"
#include "platform/lasterror.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EEXIST: return ERROR_FILE_EXISTS;
    // A non-blocking flock fails with EWOULDBLOCK when another holder has the file, which is what
    // a sharing violation means to the user.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    default: return ERROR_GEN_FAILURE;
    }
}

// open gives ENOENT both for a missing file and for a missing folder, so the folder is looked up
// to tell them apart. With no folder "a", "a/b.avi" gives ERROR_PATH_NOT_FOUND; a bare "b.avi" has
// an empty parent and gives ERROR_FILE_NOT_FOUND.
DWORD Win32ErrorFromOpen(int err, const std::string& path)
{
    if (err != ENOENT)
        return Win32ErrorFromErrno(err);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // The overload with an error code does not throw; a folder that cannot be examined counts as
    // missing.
    return folder.empty() || std::filesystem::is_directory(folder, error) ? ERROR_FILE_NOT_FOUND
                                                                          : ERROR_PATH_NOT_FOUND;
}

// Call this straight after the failed operation, before another library call can change errno.
void SetLastErrorFromErrno() { SetLastError(Win32ErrorFromErrno(errno)); }

std::string SystemErrorText(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return "The system cannot read from the specified device.";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_NEGATIVE_SEEK:
        return "An attempt was made to move the file pointer before the beginning of the file.";
    case ERROR_FILE_TOO_LARGE: return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_CANCELLED: return "The operation was canceled by the user.";
    case ERROR_BUSY: return "The requested resource is in use.";
    // The number is added because many codes end here, among them ERROR_GEN_FAILURE, the fallback
    // of Win32ErrorFromErrno.
    default: return "A device attached to the system is not functioning. (" + std::to_string(code) + ")";
    }
}

std::string EngineResult::Text() const { return text.empty() ? SystemErrorText(code) : text; }

EngineResult LastErrorResult(const std::string& path, const char* text)
{
    const DWORD code = GetLastError();
    // A last error of 0 becomes ERROR_GEN_FAILURE, so a failure never carries the success code. A
    // null text is stored as empty, which makes Text() use the system wording.
    return EngineResult{code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE, path, text ? text : ""};
}

namespace {

class LogReporter final : public EngineReporter {
public:
    void Report(HWND, const EngineReport& report) override
    {
        std::fprintf(stderr, "%s: %s (error %lu)\n", program_invocation_short_name, report.message.c_str(),
                     static_cast<unsigned long>(report.cause.code));
    }
};

LogReporter g_logReporter;
// Never null: it starts at the log reporter and InstallEngineReporter puts that back for a null
// argument, so Send calls it unchecked.
std::atomic<EngineReporter*> g_reporter{&g_logReporter};

void Send(HWND owner, const EngineResult& cause, std::string message, UINT type)
{
    g_reporter.load()->Report(owner, EngineReport{cause, std::move(message), type});
}

} // namespace

// Only the pointer is kept. The reporter must outlive its installation and also a Report still
// running on another thread when it is replaced.
void InstallEngineReporter(EngineReporter* reporter) { g_reporter = reporter ? reporter : &g_logReporter; }

void MessageBoxReporter::Report(HWND owner, const EngineReport& report)
{
    MessageBox(owner, report.message.c_str(), program_invocation_short_name, report.type);
}

void CollectingReporter::Report(HWND, const EngineReport& report)
{
    std::lock_guard<std::mutex> hold(lock_);
    reports_.push_back(report);
}

std::vector<EngineReport> CollectingReporter::Take()
{
    std::lock_guard<std::mutex> hold(lock_);
    // The list is emptied under the same lock that reads it, so a report arriving meanwhile is
    // neither lost nor returned twice.
    return std::exchange(reports_, {});
}

void ReportResult(HWND owner, const EngineResult& cause, UINT type) { Send(owner, cause, cause.Text(), type); }

// Silent on success and when the user ended the operation, since a cancel needs no message.
void ReportUnlessCancelled(HWND owner, const EngineResult& cause)
{
    if (!cause && cause.code != ERROR_CANCELLED)
        ReportResult(owner, cause, MB_OK);
}

void ReportFileFailure(HWND owner, const EngineResult& cause)
{
    Send(owner, cause, cause.Text() + "\n\n" + cause.path, MB_ICONINFORMATION);
}

void ReportFailure(HWND owner, const EngineResult& cause) { ReportResult(owner, cause, MB_ICONINFORMATION); }

void ReportOutcome(HWND owner, const std::string& text, UINT type) { Send(owner, EngineResult{}, text, type); }

// The message names the clip as unusable instead of giving the cause's text, but the cause still
// travels in the report, so the log shows its code.
void ReportReadFailure(HWND owner, const std::string& clipPath, const EngineResult& cause)
{
    Send(owner, cause, std::string(kTextUnusableAvi) + "\n\n" + clipPath, MB_ICONINFORMATION);
}

void ReportCapturedTotal(HWND owner, const std::string& total, const EngineResult& cause)
{
    if (cause)
        ReportOutcome(owner, total, MB_OK);
    else
        ReportResult(owner, EngineResult{cause.code, cause.path, total}, MB_OK);
}
