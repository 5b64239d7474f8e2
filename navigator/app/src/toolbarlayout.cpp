/*
 * Supplies the toolbar's fixed button table and works out where each button sits, without drawing
 * anything. The table and the offsets share one index, so reordering the buttons means checking
 * where the wider gaps fall. Each prompt holds a status text and a tip separated by a newline, and
 * two helpers split it.
 */
#include "konavi/toolbarlayout.h"

#include "konavi/commandids.h"
#include "platform/ui/commandids.h"

namespace navi {

namespace {

// Wider steps after the third, eighth and ninth buttons part the groups.
constexpr int kOffsets[kToolButtonCount] = {0, 23, 46, 77, 100, 123, 146, 169, 200, 231};

constexpr std::array<NaviToolButton, kToolButtonCount> kButtons = {{
    {{168, 171, 172, 173}, ui::ID_FILE_NEW, "Create new file\nNew"},
    {{169, 174, 175, 176}, ui::ID_FILE_OPEN, "Open file\nOpen"},
    {{170, 177, 178, 179}, ui::ID_FILE_SAVE, "Save file\nSave"},
    {{180, 181, 182, 183}, ID_LIST_ADD, "Add to list\nAdd"},
    {{192, 193, 194, 195}, ui::ID_EDIT_CUT, "Cut the selected item\nCut"},
    {{188, 189, 190, 191}, ui::ID_EDIT_COPY, "Copy the selected item\nCopy"},
    {{196, 197, 198, 199}, ui::ID_EDIT_PASTE, "Paste the item in clipboard\nPaste"},
    {{184, 185, 186, 187}, ID_LIST_COMMENTS, "Enter the comment to list\nComment"},
    {{204, 205, 206, 207}, ID_VIEW_THUMBNAIL, "Show or hide the thumbnail\nShow or hide the thumbnail"},
    {{200, 201, 202, 203}, ui::ID_FILE_PRINT, "Print list\nPrint list"},
}};

} // namespace

const std::array<NaviToolButton, kToolButtonCount>& NaviToolButtons() { return kButtons; }

std::string PromptStatusText(const char* prompt)
{
    // The prompt must not be null, since a std::string is built from it.
    const std::string text = prompt;
    // Without a newline, find gives npos and the whole prompt is returned.
    return text.substr(0, text.find('\n'));
}

std::string PromptTipText(const char* prompt)
{
    const std::string text = prompt;
    const std::size_t cut = text.find('\n');
    return cut == std::string::npos ? std::string() : text.substr(cut + 1);
}

ToolPoint ToolButtonPlace(int index, int kind)
{
    // An index outside the table falls back to offset 0, the first button's place. Index 3 on a
    // vertical bar gives {0, 77}.
    const int offset = index >= 0 && index < kToolButtonCount ? kOffsets[index] : 0;
    return kind == kToolBarVertical ? ToolPoint{0, offset} : ToolPoint{offset, 2};
}

ToolPoint ToolBarExtent(int kind) { return kind == kToolBarVertical ? ToolPoint{33, 270} : ToolPoint{270, 32}; }

bool ToolBarLayout::Place(int kind)
{
    // False tells the caller that the kind has not changed.
    if (kind == kind_)
        return false;
    kind_ = kind;
    return true;
}

} // namespace navi
