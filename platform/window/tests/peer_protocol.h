// Messages between the cross-process tests and their peer program.
#pragma once

#include "platform/window.h"

// To the peer's window.
inline constexpr UINT kEcho = WM_USER + 1;        // returns wParam + lParam
inline constexpr UINT kPing = WM_USER + 2;        // posts kPong (wParam, lParam) back
inline constexpr UINT kAskBack = WM_USER + 3;     // sends kQuestion (wParam) back, returns its answer + 1
inline constexpr UINT kHang = WM_USER + 4;        // stops taking messages for good
inline constexpr UINT kDie = WM_USER + 5;         // ends the peer at once
inline constexpr UINT kMakeWindows = WM_USER + 6; // makes wParam windows, posts kHandle each, then kHandlesDone
inline constexpr UINT kPostedAsk = WM_USER + 7;   // posted: sends kQuestion (wParam), posts kAnswer (answer)

// To the test's window.
inline constexpr UINT kReady = WM_USER + 100;     // wParam: the peer's window, lParam: its process id
inline constexpr UINT kPong = WM_USER + 101;
inline constexpr UINT kHandle = WM_USER + 102;    // wParam: a window the peer made
inline constexpr UINT kHandlesDone = WM_USER + 103;
inline constexpr UINT kFronted = WM_USER + 104;   // wParam: the window brought to the front
inline constexpr UINT kAnswer = WM_USER + 105;    // wParam: the answer to kQuestion
inline constexpr UINT kQuestion = WM_USER + 106;  // the test answers wParam * 2

inline constexpr const char* kPeerClass = "KovaPeer";
inline constexpr const char* kPeerTitle = "peer";
