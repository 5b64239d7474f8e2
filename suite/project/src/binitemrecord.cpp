/*
 * Writes clip bin items as bare records one after another and reads them back by a count the
 * caller supplies, parting them into kept items and messages by whether their file can be found.
 */
#include "suite/binitemrecord.h"

#include "platform/archive.h"
#include "suite/clipkind.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace koedit {

void WriteBinItemRecord(CArchive& ar, const BinItemRecord& record)
{
    // This order is the stored layout: ReadBinItemRecord must take the same six fields in the same
    // order.
    ar << record.name << record.path << record.in << record.out << record.audioRate << record.audioBits;
}

BinItemRecord ReadBinItemRecord(CArchive& ar)
{
    BinItemRecord record;
    ar >> record.name >> record.path >> record.in >> record.out >> record.audioRate >> record.audioBits;
    return record;
}

void WriteBinSection(CArchive& ar, const std::vector<BinItemRecord>& items)
{
    for (const BinItemRecord& item : items)
        WriteBinItemRecord(ar, item);
}

namespace {

// Empty when the file exists, else the message that drops the item.
std::string CheckItemFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return {};
    if (errno == ENOENT || errno == ENOTDIR || path.empty())
        return kMissingMediaMessage;
    return std::strerror(errno);
}

} // namespace

BinSectionLoad ReadBinSection(CArchive& ar, DWORD count)
{
    BinSectionLoad load;
    try {
        for (DWORD i = 0; i < count; ++i) {
            BinItemRecord record = ReadBinItemRecord(ar);
            if (ClipKindOfPath(record.name) != kClipKindColor) {
                std::string message = CheckItemFile(record.path);
                if (!message.empty()) {
                    load.messages.push_back(std::move(message));
                    // The record is already fully read, so skipping it leaves the archive at the
                    // next one.
                    continue;
                }
            }
            load.items.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        // Items kept before the failure stay in the result; the rest of the section is left
        // unread.
        load.messages.emplace_back(kNoMemoryMessage);
        load.outOfMemory = true;
    }
    return load;
}

} // namespace koedit
