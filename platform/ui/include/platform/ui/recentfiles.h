// The most-recently-used file list of a program's File menu: kept in the
// program's profile, section "Recent File List", keys "File1" to "FileN",
// newest first; its menu entries are the commands ID_FILE_MRU_FIRST and on.
#pragma once

#include "platform/ui/commandids.h"

#include <string>
#include <vector>

class QMenu;

namespace ui {

class RecentFileList {
public:
    static constexpr int kFirstCommand = ID_FILE_MRU_FIRST;
    static constexpr int kMaxSize = 16;

    // size: the number of entries kept, 0 to 16.
    RecentFileList(std::string profile, int size);

    void Load();
    // Writes every entry; keys past the last entry are removed.
    void Save() const;
    // The path goes to the front; an entry of the same path moves there, and
    // the oldest falls off a full list.
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return entries_; }
    // The entry a command opens; empty when the command names none.
    std::string PathOfCommand(int id) const;
    // Puts the entries ("&1 name") in place of the menu's entries with the
    // list's commands; an empty list leaves one grayed "Recent File". A menu
    // without such an entry is left as it is.
    void UpdateMenu(QMenu* menu) const;

private:
    std::string profile_;
    int size_;
    std::vector<std::string> entries_;
};

} // namespace ui
