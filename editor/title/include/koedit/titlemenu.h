// The title commands of the main view and the title menu that a right click
// in the Title row opens: which they are, when each is enabled, and the hit
// band of the Title row. No display needed.
#pragma once

#include "koedit/commandids.h"

namespace koedit {

inline constexpr int kTitleCommands[] = {ID_TITLE_EDIT_HERE, ID_TITLE_EDIT,      ID_TITLE_MOTION,
                                         ID_TITLE_RENDER,    ID_TITLE_COPY,      ID_TITLE_PASTE,
                                         ID_TITLE_DELETE,    ID_TITLE_SAVE_FILE, ID_TITLE_LOAD_FILE};

// What the enable rules look at.
struct TitleMenuState {
    bool timelineOpen = false; // the timeline has clips
    bool syncRec = false;      // synchronous recording is armed
    bool busy = false;         // a playback or scrub job runs
    bool editorOpen = false;   // a title editor is open
    bool copied = false;       // the title clipboard holds a title
    bool titleHit = false;     // the right click that opened the title menu hit a title
};

// Whether command id is enabled: in the main view's menus and keys
// (inTitleMenu false) or in the title menu (true).
bool TitleCommandEnabled(int id, const TitleMenuState& state, bool inTitleMenu);

// The Title row's band of the right-click hit test, in timeline window
// pixels, for the row's top y.
bool InTitleMenuBand(int x, int y, int titleRowTop);

} // namespace koedit
