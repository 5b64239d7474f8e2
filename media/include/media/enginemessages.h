// How the engine tells the user about a failure or an outcome: a report with
// its cause goes to the one reporter the program installed; the engine never
// shows a window itself.
#pragma once

#include "platform/dialogs.h"
#include "platform/wintypes.h"

#include <mutex>
#include <string>
#include <vector>

// The texts that several parts of the engine show.
inline constexpr char kTextHardwareInUse[] = "他のアプリケーションでハードウェアが使用されています。";
inline constexpr char kTextNoDvDevice[] = "ＤＶ機器が接続されていません。";
inline constexpr char kTextNoInFrame[] = "キャプチャー開始のＩＮフレームが見つかりません。";
inline constexpr char kTextDiskTooSlow[] = "ディスクの転送速度が遅いのでキャプチャを停止します。";
inline constexpr char kTextNotAvi[] = "ＡＶＩファイルではありません。";
inline constexpr char kTextUnusableAvi[] = "このＡＶＩファイルは扱えません。";
inline constexpr char kTextUnusableWave[] = "このＷＡＶＥファイルは扱えません。";
inline constexpr char kTextNoReferenceSource[] = "参照元のファイルが見つかりません。";

// Win32 error numbers the engine's files report besides those of wintypes.h.
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SEEK = 25;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_CANCELLED = 1223;

// The Win32 number that stands for a C library error.
DWORD Win32ErrorFromErrno(int err);
// The Win32 number of a failed open of path: a name whose folder is missing
// is a path the system cannot find, not a missing file.
DWORD Win32ErrorFromOpen(int err, const std::string& path);
// Sets the thread's last error from errno.
void SetLastErrorFromErrno();
// The system's text for a Win32 error number.
std::string SystemErrorText(DWORD code);

// What an engine operation on a file or device came to: the system's error
// number (ERROR_SUCCESS when it went well), the file or device concerned,
// and the engine's own text for the failure (empty: the system's text).
struct [[nodiscard]] EngineResult {
    DWORD code = ERROR_SUCCESS;
    std::string path;
    std::string text;

    bool Ok() const { return code == ERROR_SUCCESS; }
    explicit operator bool() const { return Ok(); }
    // The engine's text, else the system's text for the number.
    std::string Text() const;
};

// The thread's last error (ERROR_GEN_FAILURE when none was set) as a
// result concerning path, with the engine's text for it when given.
EngineResult LastErrorResult(const std::string& path = {}, const char* text = nullptr);
// A file whose contents the engine cannot use.
inline EngineResult UnusableFile(const std::string& path, const char* text) { return {ERROR_INVALID_DATA, path, text}; }

// The causes several parts of the engine give.
inline EngineResult HardwareInUse() { return {ERROR_BUSY, {}, kTextHardwareInUse}; }
inline EngineResult NoDvDevice() { return {ERROR_NOT_READY, {}, kTextNoDvDevice}; }
inline EngineResult NoInFrame() { return {ERROR_SEEK, {}, kTextNoInFrame}; }
// What an operation the user stopped answers: no failure, nothing reported.
inline EngineResult UserCancelled() { return {ERROR_CANCELLED, {}, {}}; }
// A wait for the deck that ran out before the deck did what it was told.
inline EngineResult DeckTimedOut() { return {ERROR_TIMEOUT, {}, {}}; }
// A frame the board's capture ring did not give.
inline EngineResult BoardFrameLost() { return {ERROR_READ_FAULT, {}, {}}; }
// A cause told with the engine's text that users know for it.
inline EngineResult WithText(const EngineResult& cause, const char* text) { return {cause.code, cause.path, text}; }
// The same for a failure that may be the user's stop: a cancel stays a
// cancel, told to no one.
inline EngineResult FailureWithText(const EngineResult& cause, const char* text)
{
    return cause.code == ERROR_CANCELLED ? cause : WithText(cause, text);
}

// One thing the engine tells the user: its cause, the text shown and the
// message box type (buttons and icon) it is shown with.
struct EngineReport {
    EngineResult cause;
    std::string message;
    UINT type = MB_OK;
};

// Where the engine's reports go; called from whichever thread reports.
class EngineReporter {
public:
    virtual ~EngineReporter() = default;
    virtual void Report(HWND owner, const EngineReport& report) = 0;
};

// Every report from then on goes to reporter; null puts back the default,
// which writes each report to stderr (tests and tools).
void InstallEngineReporter(EngineReporter* reporter);

// What an application installs at start: each report as a message box
// titled with the program's name, as the class library titles its boxes.
class MessageBoxReporter final : public EngineReporter {
public:
    void Report(HWND owner, const EngineReport& report) override;
};

// Keeps the reports until taken.
class CollectingReporter final : public EngineReporter {
public:
    void Report(HWND owner, const EngineReport& report) override;
    // The reports so far, oldest first; empties the list.
    std::vector<EngineReport> Take();

private:
    std::mutex lock_;
    std::vector<EngineReport> reports_;
};

// Reports a text as it stands (cause.Text()) with the message box type.
void ReportResult(HWND owner, const EngineResult& cause, UINT type);
// Why a job ended early, as ReportResult tells it (MB_OK); an end the user
// asked for (UserCancelled) is told to no one, and Ok to no one either.
void ReportUnlessCancelled(HWND owner, const EngineResult& cause);
// "%s\n\n%s" (the cause's text, its path) with the information icon.
void ReportFileFailure(HWND owner, const EngineResult& cause);
// The cause's text with the information icon.
void ReportFailure(HWND owner, const EngineResult& cause);
// An outcome that is no failure (a capture's total), as it stands.
void ReportOutcome(HWND owner, const std::string& text, UINT type);
// A frame of clipPath that could not be read, as the user knows it (the
// unusable-file text and the clip's path), with the read's cause.
void ReportReadFailure(HWND owner, const std::string& clipPath, const EngineResult& cause);
// A capture's total as it stands; a failed cause goes with it: why the
// capture ended early or its file's end failed.
void ReportCapturedTotal(HWND owner, const std::string& total, const EngineResult& cause);
