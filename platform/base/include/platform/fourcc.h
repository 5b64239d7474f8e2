// Four-character codes of pixel formats, codecs and RIFF chunks: the
// characters in memory order, so the first is the low byte.
#pragma once

#include "platform/wintypes.h"

constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

constexpr DWORD MakeFourCC(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }
