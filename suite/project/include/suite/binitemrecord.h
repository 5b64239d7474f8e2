// The clip bin's items as the project file stores them: one record per item,
// in bin order, after the header's item count.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

class CArchive;

namespace koedit {

// One bin item: a colour clip stores its name (which encodes its colours) as
// both name and path.
struct BinItemRecord {
    std::string name; // file name with extension, no folder
    std::string path; // full path
    DWORD in = 0;     // frame numbers, out inclusive
    DWORD out = 0;
    DWORD audioRate = 0; // 32000, 44100, 48000, or 0 without audio
    DWORD audioBits = 16;
    bool operator==(const BinItemRecord&) const = default;
};

void WriteBinItemRecord(CArchive& ar, const BinItemRecord& record);
BinItemRecord ReadBinItemRecord(CArchive& ar);

// Shown (information icon) once for each item whose file is missing.
inline constexpr const char* kMissingMediaMessage =
    "プロジェクトで指定されたメディアファイルの一部が見つかりません。\nこれらのファイルを無視して読み込みを続けます。";
// Shown when memory runs out; the loading ends.
inline constexpr const char* kNoMemoryMessage = "メモリが確保できません。";

struct BinSectionLoad {
    std::vector<BinItemRecord> items; // kept, in bin order
    // One text per dropped item: the missing-media message, or the system's
    // text of the error that kept its file from being checked.
    std::vector<std::string> messages;
    bool outOfMemory = false; // the loading ended early (kNoMemoryMessage is the last message)
};

// Writes every item's record; the item count belongs to the project header.
void WriteBinSection(CArchive& ar, const std::vector<BinItemRecord>& items);
// Reads count records. Colour clips are kept without checks; any other item
// is kept only when its file exists. Archive errors go on as exceptions.
BinSectionLoad ReadBinSection(CArchive& ar, DWORD count);

} // namespace koedit
