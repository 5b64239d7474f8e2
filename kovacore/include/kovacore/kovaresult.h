// The device library's result codes. Every operation of the device object
// returns one of them; the flat exports pass it on as the thread's last error.
#pragma once

#include "platform/wintypes.h"

using KovaResult = HRESULT;

// The library's own success code: every successful operation returns it, never 0.
inline constexpr KovaResult KOVA_S_OK = 0x00040000;

inline constexpr KovaResult KOVA_E_BAD_ARGUMENT = static_cast<KovaResult>(0x80040002u);
// Wrong driver state, a session already open, or the global lock not had within 10 s
// (OLE_E_NOCONNECTION).
inline constexpr KovaResult KOVA_E_WRONG_STATE = static_cast<KovaResult>(0x80040004u);
inline constexpr KovaResult KOVA_E_NO_SESSION = static_cast<KovaResult>(0x80040006u);
// The hardware did not answer (OLE_E_CLASSDIFF).
inline constexpr KovaResult KOVA_E_HARDWARE = static_cast<KovaResult>(0x80040008u);
inline constexpr KovaResult KOVA_E_DECODE = static_cast<KovaResult>(0x80040009u);
inline constexpr KovaResult KOVA_E_ENCODE = static_cast<KovaResult>(0x8004000Au);
inline constexpr KovaResult KOVA_E_TIMER = static_cast<KovaResult>(0x8004000Bu);
inline constexpr KovaResult KOVA_E_AVC_TIMEOUT = static_cast<KovaResult>(0x8004000Cu);
inline constexpr KovaResult KOVA_E_ABANDONED = static_cast<KovaResult>(0x8004000Du);
inline constexpr KovaResult KOVA_E_NO_DEVICE = static_cast<KovaResult>(0x8004000Eu);
inline constexpr KovaResult KOVA_E_AVC_NOT_IMPLEMENTED = static_cast<KovaResult>(0x8004000Fu);
inline constexpr KovaResult KOVA_E_AVC_REJECTED = static_cast<KovaResult>(0x80040010u);
inline constexpr KovaResult KOVA_E_RESPONSE_SIZE = static_cast<KovaResult>(0x80040011u);
inline constexpr KovaResult KOVA_E_NO_DRIVER = static_cast<KovaResult>(0x80040012u);
inline constexpr KovaResult KOVA_E_EXCLUSIVE = static_cast<KovaResult>(0x80040013u);
inline constexpr KovaResult KOVA_E_SHARING = static_cast<KovaResult>(0x80040014u);
inline constexpr KovaResult KOVA_E_DRIVER_VERSION = static_cast<KovaResult>(0x80040017u);
inline constexpr KovaResult KOVA_E_PHYS_ADDR = static_cast<KovaResult>(0x80040019u);
// DropFrameType is not available before a device was opened in this process.
inline constexpr KovaResult KOVA_E_DROP_FRAME_UNAVAILABLE = static_cast<KovaResult>(0x80045345u);
