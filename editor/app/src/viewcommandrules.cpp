#include "koedit/viewcommandrules.h"

#include "koedit/commandids.h"
#include "platform/ui/commandids.h"

namespace koedit {

namespace {

constexpr unsigned kTimelineEdit = kNeedClips | kNeedNoTitleEditor;
constexpr unsigned kBoardIdle = kNeedNoSyncRec | kNeedNoCapture;

constexpr ViewCommandRule kRules[] = {
    {ui::ID_EDIT_COPY, kNeedClips},                                   // Copy
    {ui::ID_EDIT_CUT, kTimelineEdit},                                 // Cut
    {ui::ID_EDIT_PASTE, kNeedClipboard | kNeedNoTitleEditor},         // Paste
    {ID_EDIT_PASTE_TO_BIN, kNeedClipboard},                           // Paste to bin
    {ID_EDIT_DELETE, kTimelineEdit},                                  // Delete
    {ID_CLEAR_TIMELINE, kTimelineEdit},                               // Clear timeline
    {ID_CLEAR_BIN, kNeedBinItems},                                    // Clear bin
    {ID_CLIP_SEPARATE, kNeedClips},                                   // Separate
    {ID_EXAUDIO_SEPARATE, 0},                                         // Ex Audio: separate
    {ID_EXAUDIO_ADD_TO_BIN, 0},                                       // Ex Audio: add to bin
    {ID_CLIP_ADD_TO_BIN, 0},                                          // clip: add to bin
    {ID_CLIP_MAIN_AV_TO_BIN, kNeedClips},                             // Main AV clips to the bin
    {ID_BIN_AUTO_ARRANGE, kNeedBinItems | kNeedNoTitleEditor},        // auto-arrange
    {ID_BIN_AUTO_ARRANGE_BEHIND, kNeedBinItems | kNeedNoTitleEditor}, // auto-arrange behind
    {ID_BIN_ARRANGE, 0},                                              // bin: arrange clip
    {ID_BIN_ARRANGE_REVERSED, 0},                                     // bin: arrange clip behind
    {ID_CLIP_TRIM, kTimelineEdit},                                    // Trim clip
    {ID_EXAUDIO_TRIM, kNeedClips},                                    // Ex Audio: trim
    {ID_CLIP_SET_IN, kTimelineEdit},                                  // Set in point
    {ID_CLIP_SET_OUT, kTimelineEdit},                                 // Set out point
    {ID_EXAUDIO_SET_IN, 0},                                           // Ex Audio: set in point
    {ID_EXAUDIO_SET_OUT, 0},                                          // Ex Audio: set out point
    {ID_EXAUDIO_DELETE, 0},                                           // Delete Ex Audio
    {ID_LEVEL_DELETE_POINT, 0},                                       // Delete level point
    {ID_LEVEL_DELETE_ALL, 0},                                         // Delete all level points
    {ID_LEVEL_ALL_TO_ZERO, 0},                                        // All level points to 0 %
    {ID_TIMELINE_JUMP, kNeedClips},                                   // Jump
    {ID_BIN_ADD_CLIP, kBoardIdle},                                    // Add clip to bin
    {ID_BIN_ADD_COLOR_CLIP, 0},                                       // Add colour clip
    {ID_SETTINGS_SMALL_BIN_THUMBNAILS, 0},                            // Small thumbnails
    {ID_BIN_REMOVE_CLIP, 0},                                          // bin: remove clip
    {ID_BIN_DELETE_FILE, 0},                                          // bin: delete file
    {ID_BIN_STILL_DURATION, 0},                                       // bin: still duration
    {ID_BIN_OPEN_IN_SIBLING, 0},                                      // bin: open in a sibling
    {ID_CLIP_OPEN_IN_KOVIDEO, 0},                                     // clip: open in KoVideo
    {ID_VIEW_OPEN_KOVIDEO, kBoardIdle},                               // Open KoVideo
    {ID_VIEW_OPEN_KOAUDIO, kBoardIdle},                               // Open KoAudio
    {ID_SETTINGS_BOARD_PROPERTIES, kBoardIdle | kNeedNoTitleEditor},  // KOVA Properties
    {ID_CLOSE_EDIT_WINDOWS, kNeedSibling},                            // Close all edit windows
    // The fade submenus' lengths, 1/2 to 5 seconds.
    {ID_FADE_IN_HALF_SEC, kNeedFreeStartEdge},
    {ID_FADE_IN_1_SEC, kNeedFreeStartEdge},
    {ID_FADE_IN_2_SEC, kNeedFreeStartEdge},
    {ID_FADE_IN_3_SEC, kNeedFreeStartEdge},
    {ID_FADE_IN_4_SEC, kNeedFreeStartEdge},
    {ID_FADE_IN_5_SEC, kNeedFreeStartEdge},
    {ID_FADE_OUT_HALF_SEC, kNeedFreeEndEdge},
    {ID_FADE_OUT_1_SEC, kNeedFreeEndEdge},
    {ID_FADE_OUT_2_SEC, kNeedFreeEndEdge},
    {ID_FADE_OUT_3_SEC, kNeedFreeEndEdge},
    {ID_FADE_OUT_4_SEC, kNeedFreeEndEdge},
    {ID_FADE_OUT_5_SEC, kNeedFreeEndEdge},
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
    constexpr int kMakeAvi = ID_BIN_CREATE_AVI, kMakeReference = ID_BIN_CREATE_REF_AVI, kArrange = ID_BIN_ARRANGE,
                  kArrangeBehind = ID_BIN_ARRANGE_REVERSED, kProperty = ID_BIN_PROPERTIES,
                  kDeleteFile = ID_BIN_DELETE_FILE;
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
