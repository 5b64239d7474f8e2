#include "koedit/titlemenu.h"

namespace koedit {

namespace {

// The main view's update rules: nothing while an editor is open; "Edit title"
// at the position needs clips and no synchronous recording, "Paste title" a
// copied title, and the others a title that the menu was opened on.
bool UpdateRule(int id, const TitleMenuState& s)
{
    if (id == kCmdLoadTitleFile)
        return true;
    if (s.editorOpen)
        return false;
    switch (id) {
    case kCmdEditTitleHere: return s.timelineOpen && !s.syncRec;
    case kCmdEditTitle: return s.titleHit || (s.timelineOpen && !s.syncRec);
    case kCmdPasteTitle: return s.copied;
    case kCmdTitleMotion:
    case kCmdRenderTitle:
    case kCmdCopyTitle:
    case kCmdDeleteTitle:
    case kCmdSaveTitleFile: return s.titleHit;
    default: return false;
    }
}

} // namespace

bool TitleCommandEnabled(int id, const TitleMenuState& s, bool inTitleMenu)
{
    if (!UpdateRule(id, s))
        return false;
    // Opened on the row where no title lies, the menu makes new titles and
    // pastes only while the view is not busy.
    if (inTitleMenu && !s.titleHit && (id == kCmdEditTitle || id == kCmdPasteTitle))
        return !s.busy;
    return true;
}

bool InTitleMenuBand(int x, int y, int titleRowTop) { return x > 65 && y >= titleRowTop + 3 && y <= titleRowTop + 24; }

} // namespace koedit
