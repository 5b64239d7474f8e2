// The title cache: the titles and colour mattes the host rendered, converted
// once and kept in one entry per key while a title clip refers to it, so
// that equal titles across the module's cut lists share one picture.
#pragma once

#include "geometry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct TitleKey {
    std::string name;
    LONG keyMode = 0; // 0 none, 4 alpha channel, 5 black matte, 6 white matte
    LONG reverse = 0;
    LONG background = -1; // 0x00BBGGRR, a matte colour with 254 in the top byte, or -1
    LONG layerFlag = 0;
    DWORD clipFlags = 0;
    auto operator<=>(const TitleKey&) const = default;
};

struct TitleCacheEntry {
    LONG references = 0;
    std::vector<BYTE> rgb; // only while converting
    std::vector<BYTE> picture;
    std::vector<WORD> alpha;
    BOOL transparent = TRUE;
    TitleKey key;
    LONG width = 0, height = 0;
    BOOL rendered = FALSE;
    RtRect bounds{};
};

using RtTitleCache = std::map<TitleKey, std::unique_ptr<TitleCacheEntry>>;
