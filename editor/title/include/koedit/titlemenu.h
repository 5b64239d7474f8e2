// The title commands of the main view and the title menu that a right click
// in the Title row opens: their numbers, when each is enabled, and the hit
// band of the Title row. No display needed.
#pragma once

namespace koedit {

enum TitleCommand : int {
    kCmdEditTitleHere = 32970, // "Edit title(&K)" (Alt+T): the title at the position, else a new one
    kCmdEditTitle = 32975,     // "&Edit title"
    kCmdTitleMotion = 32977,   // "&Title motion"
    kCmdRenderTitle = 32974,   // "&Render"
    kCmdCopyTitle = 32993,     // "&Copy title"
    kCmdPasteTitle = 32994,    // "Paste title(&B)" (Alt+D)
    kCmdDeleteTitle = 32976,   // "&Delete title"
    kCmdSaveTitleFile = 33029, // "&Save to file..."
    kCmdLoadTitleFile = 33030, // "&Load from file..."
};

inline constexpr int kTitleCommands[] = {kCmdEditTitleHere, kCmdEditTitle,    kCmdTitleMotion,
                                         kCmdRenderTitle,   kCmdCopyTitle,    kCmdPasteTitle,
                                         kCmdDeleteTitle,   kCmdSaveTitleFile, kCmdLoadTitleFile};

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
