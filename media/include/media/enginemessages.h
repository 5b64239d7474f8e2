// How the engine tells the user about a failure: message boxes with its own
// texts, a file name, or the system's text for the thread's last error.
#pragma once

#include "platform/wintypes.h"

#include <string>

// The texts that several parts of the engine show.
inline constexpr char kTextHardwareInUse[] = "他のアプリケーションでハードウェアが使用されています。";
inline constexpr char kTextNoDvDevice[] = "ＤＶ機器が接続されていません。";
inline constexpr char kTextNoInFrame[] = "キャプチャー開始のＩＮフレームが見つかりません。";
inline constexpr char kTextDiskTooSlow[] = "ディスクの転送速度が遅いのでキャプチャを停止します。";
inline constexpr char kTextNotAvi[] = "ＡＶＩファイルではありません。";
inline constexpr char kTextUnusableAvi[] = "このＡＶＩファイルは扱えません。";
inline constexpr char kTextNoReferenceSource[] = "参照元のファイルが見つかりません。";

// Win32 error numbers the engine's files report besides those of wintypes.h.
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;

// The Win32 number that stands for a C library error.
DWORD Win32ErrorFromErrno(int err);
// Sets the thread's last error from errno.
void SetLastErrorFromErrno();
// The system's text for a Win32 error number.
std::string SystemErrorText(DWORD code);

// A message box of the engine; returns the button pressed.
int ShowEngineMessage(HWND owner, const std::string& text, UINT type);
// "%s\n\n%s" (text, path) with the information icon.
void ShowFileMessage(HWND owner, const std::string& text, const std::string& path);
// The system's text for the thread's last error, with the information icon.
void ShowLastError(HWND owner);
