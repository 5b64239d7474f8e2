// When the view's edit, bin and tool bar commands are offered, as a table of
// what each needs; and how the clip bin's context menu adapts to the item
// under it. Decisions without a display, on the state the windows report.
#pragma once

#include <span>
#include <vector>

namespace koedit {

struct ViewCommandState {
    bool hasClips = false;        // the timeline engine has an open sequence
    bool titleEditorOpen = false; // a title editor opened from the timeline
    bool syncRecArmed = false;    // the engine records synchronously to tape
    bool driverCaptures = false;  // the driver is in a capture state (256 to 258)
    bool binHasItems = false;
    bool clipboardFull = false;   // the common clip clipboard names a file
    bool siblingAttached = false; // a sibling window is attached to one of this editor's records
    // The Main AV entry under the position has no transition at its start
    // (end) edge: a fade in (out) may go there.
    bool startEdgeFree = false;
    bool endEdgeFree = false;
};

// What a command needs, as bits.
inline constexpr unsigned kNeedClips = 1u << 0;
inline constexpr unsigned kNeedNoTitleEditor = 1u << 1;
inline constexpr unsigned kNeedNoSyncRec = 1u << 2;
inline constexpr unsigned kNeedNoCapture = 1u << 3;
inline constexpr unsigned kNeedBinItems = 1u << 4;
inline constexpr unsigned kNeedClipboard = 1u << 5;
inline constexpr unsigned kNeedSibling = 1u << 6;
inline constexpr unsigned kNeedFreeStartEdge = 1u << 7;
inline constexpr unsigned kNeedFreeEndEdge = 1u << 8;

struct ViewCommandRule {
    int id;
    unsigned needs; // kNeed bits; 0: always offered
};

std::span<const ViewCommandRule> ViewCommandRules();
bool ViewCommandEnabled(const ViewCommandRule& rule, const ViewCommandState& state);

// The clip bin's context menu for an item of a kind (0 AVI ... 5 MPEG): the
// first entry's text (none: the entry is removed), whether the still's
// duration entry is added, and the entries grayed.
struct BinMenuShape {
    const char* openText = nullptr;
    bool stillDuration = false;
    std::vector<int> grayed;
};
BinMenuShape BinMenuFor(int kind, bool capturing);

} // namespace koedit
