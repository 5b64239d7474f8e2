#include "koedit/commandids.h"
#include "koedit/titlemenu.h"

namespace koedit {

namespace {

// The main view's update rules: nothing while an editor is open; "Edit title"
// at the position needs clips and no synchronous recording, "Paste title" a
// copied title, and the others a title that the menu was opened on.
bool UpdateRule(int id, const TitleMenuState& s)
{
    if (id == ID_TITLE_LOAD_FILE)
        return true;
    if (s.editorOpen)
        return false;
    switch (id) {
    case ID_TITLE_EDIT_HERE: return s.timelineOpen && !s.syncRec;
    case ID_TITLE_EDIT: return s.titleHit || (s.timelineOpen && !s.syncRec);
    case ID_TITLE_PASTE: return s.copied;
    case ID_TITLE_MOTION:
    case ID_TITLE_RENDER:
    case ID_TITLE_COPY:
    case ID_TITLE_DELETE:
    case ID_TITLE_SAVE_FILE: return s.titleHit;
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
    if (inTitleMenu && !s.titleHit && (id == ID_TITLE_EDIT || id == ID_TITLE_PASTE))
        return !s.busy;
    return true;
}

bool InTitleMenuBand(int x, int y, int titleRowTop) { return x > 65 && y >= titleRowTop + 3 && y <= titleRowTop + 24; }

} // namespace koedit
