// BIXAPI: the board-information library. It tells a client which boards
// are installed and where the board software lives, from a small settings
// file in the configuration folder, "bixapi.ini":
//
//   [Boards]
//   Count=1
//   Board1=KOVA
//   [Install]
//   Folder=/path/of/the/board/software
//   [Library]
//   Version=65547
//
// (the version the library reports, in decimal: 65547 is 0x0001000B, the
// default).
// Without the file (or without its [Boards] section) it reports the one
// board this system has, the simulated KOVA board, and the install folder
// is the folder that holds this library.
//
// A client opens the library with its client tag and gets the identity
// text back (the handshake), asks its questions and closes it again.
#pragma once

#include "platform/wintypes.h"

// Status values.
constexpr DWORD kBixSuccess = 0x53555345;
constexpr DWORD kBixNoMoreBoards = 0x73757367;
constexpr DWORD kBixNotBound = 0x73757366; // answered by the callers' own forwarders, never here
constexpr DWORD kBixRefused = 0x73757368;  // not open, a wrong tag, a bad argument or item

// The handshake: the client tag a client opens with, and the text it gets back.
constexpr char kBixClientTag[] = "TirvaneBoardClient";
constexpr char kBixIdentity[] = "Tirvane Board Information 1.11";
constexpr DWORD kBixVersion = 0x0001000B;

// Information items.
constexpr int kBixItemInstallFolder = 3;

// Enumeration operations and the record they fill.
constexpr int kBixEnumBegin = 1;
constexpr int kBixEnumEnd = 2;
constexpr int kBixEnumNext = 4;

struct BixEnumRecord {
    DWORD size;          // the caller sets sizeof(BixEnumRecord)
    DWORD index;         // 0 for the first board
    DWORD flags;         // reserved, 0
    char shortName[32];  // at byte offset 12
};
static_assert(sizeof(BixEnumRecord) == 44);

extern "C" {

// tag must be kBixClientTag; *identity then points at kBixIdentity.
DWORD BIXOpen(int reserved, const char* tag, const char** identity);
// With buffer null, *size receives the bytes the item needs (with its
// terminator); with a buffer of *size bytes, the item's text.
DWORD BIXGetInformation(int item, DWORD* size, void* buffer);
// Whether board `board` (0 first) is installed: kBixSuccess or kBixNoMoreBoards.
DWORD BIXGetBoardInformation(DWORD board, DWORD reserved1, DWORD reserved2, DWORD reserved3);
// Begin, next (fills the record: kBixNoMoreBoards after the last) and end.
DWORD BIXEnumBoard(int op, void* record);
DWORD BIXGetVersion(DWORD* version, DWORD* reserved);
DWORD BIXClose(int reserved);

} // extern "C"
