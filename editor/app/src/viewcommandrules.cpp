#include "koedit/viewcommandrules.h"

#include "platform/ui/commandids.h"

namespace koedit {

namespace {

constexpr unsigned kTimelineEdit = kNeedClips | kNeedNoTitleEditor;
constexpr unsigned kBoardIdle = kNeedNoSyncRec | kNeedNoCapture;

constexpr ViewCommandRule kRules[] = {
    {ui::ID_EDIT_COPY, kNeedClips},                     // Copy
    {ui::ID_EDIT_CUT, kTimelineEdit},                  // Cut
    {ui::ID_EDIT_PASTE, kNeedClipboard | kNeedNoTitleEditor}, // Paste
    {32904, kNeedClipboard},                 // Paste to bin
    {32780, kTimelineEdit},                  // Delete
    {32846, kTimelineEdit},                  // Clear timeline
    {32876, kNeedBinItems},                  // Clear bin
    {32877, kNeedClips},                     // Separate
    {32883, 0},                              // Ex Audio: separate
    {32881, 0},                              // Ex Audio: add to bin
    {32882, 0},                              // clip: add to bin
    {32953, kNeedClips},                     // Main AV clips to the bin
    {32945, kNeedBinItems | kNeedNoTitleEditor}, // auto-arrange
    {32949, kNeedBinItems | kNeedNoTitleEditor}, // auto-arrange behind
    {32947, 0},                              // bin: arrange clip
    {32948, 0},                              // bin: arrange clip behind
    {32900, kTimelineEdit},                  // Trim clip
    {32901, kNeedClips},                     // Ex Audio: trim
    {32830, kTimelineEdit},                  // Set in point
    {32831, kTimelineEdit},                  // Set out point
    {32849, 0},                              // Ex Audio: set in point
    {32850, 0},                              // Ex Audio: set out point
    {32844, 0},                              // Delete Ex Audio
    {32839, 0},                              // Delete level point
    {32840, 0},                              // Delete all level points
    {32964, 0},                              // All level points to 0 %
    {32902, kNeedClips},                     // Jump
    {32858, kBoardIdle},                     // Add clip to bin
    {32980, 0},                              // Add colour clip
    {32984, 0},                              // Small thumbnails
    {32847, 0},                              // bin: remove clip
    {32941, 0},                              // bin: delete file
    {33018, 0},                              // bin: still duration
    {32918, 0},                              // bin: open in a sibling
    {32917, 0},                              // clip: open in KoVideo
    {32776, kBoardIdle},                     // Open KoVideo
    {32843, kBoardIdle},                     // Open KoAudio
    {32862, kBoardIdle | kNeedNoTitleEditor}, // KOVA Properties
    {32899, kNeedSibling},                   // Close all edit windows
    // The fade submenus' lengths, 1/2 to 5 seconds.
    {33004, kNeedFreeStartEdge}, {33005, kNeedFreeStartEdge}, {33006, kNeedFreeStartEdge},
    {33007, kNeedFreeStartEdge}, {33008, kNeedFreeStartEdge}, {33009, kNeedFreeStartEdge},
    {33010, kNeedFreeEndEdge}, {33011, kNeedFreeEndEdge}, {33012, kNeedFreeEndEdge},
    {33013, kNeedFreeEndEdge}, {33015, kNeedFreeEndEdge}, {33016, kNeedFreeEndEdge},
};

} // namespace

std::span<const ViewCommandRule> ViewCommandRules() { return kRules; }

bool ViewCommandEnabled(const ViewCommandRule& rule, const ViewCommandState& s)
{
    const unsigned missing = (s.hasClips ? 0 : kNeedClips) | (s.titleEditorOpen ? kNeedNoTitleEditor : 0) |
                             (s.syncRecArmed ? kNeedNoSyncRec : 0) | (s.driverCaptures ? kNeedNoCapture : 0) |
                             (s.binHasItems ? 0 : kNeedBinItems) | (s.clipboardFull ? 0 : kNeedClipboard) |
                             (s.siblingAttached ? 0 : kNeedSibling) | (s.startEdgeFree ? 0 : kNeedFreeStartEdge) |
                             (s.endEdgeFree ? 0 : kNeedFreeEndEdge);
    return (rule.needs & missing) == 0;
}

BinMenuShape BinMenuFor(int kind, bool capturing)
{
    constexpr int kMakeAvi = 32878, kMakeReference = 32921, kArrange = 32947, kArrangeBehind = 32948,
                  kProperty = 32872, kDeleteFile = 32941;
    BinMenuShape shape;
    switch (kind) {
    case 0: // AVI
        shape.openText = "Open K&oVideo";
        if (capturing)
            shape.grayed = {kMakeAvi, kMakeReference};
        break;
    case 2: // still image
        shape.openText = "&Open paint soft";
        shape.stillDuration = true;
        shape.grayed = {kProperty, kMakeAvi, kMakeReference};
        break;
    case 3: // colour clip
        shape.openText = "Set color clip setting(&X)";
        shape.grayed = {kDeleteFile, kProperty, kMakeAvi, kMakeReference};
        break;
    case 4: // title
        shape.grayed = {kMakeAvi, kMakeReference, kArrange, kArrangeBehind, kProperty};
        break;
    default: // WAV, MPEG
        shape.openText = "Open K&oAudio";
        shape.grayed = {kMakeAvi, kMakeReference, kArrange, kArrangeBehind};
        break;
    }
    return shape;
}

} // namespace koedit
