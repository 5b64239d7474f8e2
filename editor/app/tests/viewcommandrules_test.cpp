// The enable rules of the view's commands and the bin menu's shapes, without
// a display.
#include "koedit/commandids.h"
#include "koedit/viewcommandrules.h"
#include "platform/ui/commandids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace koedit {
namespace {

// Checks the tables that decide which view commands are offered and which entries of the bin's
// menu are grayed, with plain values in and out, so no window is needed. The command test builds a
// state through Ready, changes one condition and asks Enabled, which looks the id up in the rule
// table and evaluates the first match. A second test keeps ids unique in that table, and the last
// compares whole menu shapes by item kind. No state is shared between the tests.
bool Enabled(int id, const ViewCommandState& state)
{
    // Held in a local so that the iterator found and the end it is compared with belong to the
    // same container.
    const auto rules = ViewCommandRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [id](const ViewCommandRule& r) { return r.id == id; });
    // An ASSERT would not compile here, as it returns void from a function that returns bool; the
    // test fails but runs on.
    EXPECT_NE(rule, rules.end()) << id;
    // The end check must come first, as the end iterator may not be dereferenced. An id without a
    // rule counts as disabled.
    return rule != rules.end() && ViewCommandEnabled(*rule, state);
}

// A state where everything is offered, with one thing changed.
ViewCommandState Ready(const std::function<void(ViewCommandState&)>& change = {})
{
    // The values are positional and follow the struct's field order. The three false ones have to
    // land on titleEditorOpen, syncRecArmed and driverCaptures, the conditions that turn commands
    // off when true.
    ViewCommandState s{true, false, false, false, true, true, true, true, true};
    // Calling an empty std::function throws, and the default argument is an empty one.
    if (change)
        change(s);
    return s;
}

TEST(ViewCommandRules, EachCommandIsOffOnlyUnderItsOwnConditions)
{
    const auto noClips = [](ViewCommandState& s) { s.hasClips = false; };
    const auto titleOpen = [](ViewCommandState& s) { s.titleEditorOpen = true; };
    const auto syncRec = [](ViewCommandState& s) { s.syncRecArmed = true; };
    const auto capturing = [](ViewCommandState& s) { s.driverCaptures = true; };
    const auto emptyBin = [](ViewCommandState& s) { s.binHasItems = false; };
    const auto emptyClipboard = [](ViewCommandState& s) { s.clipboardFull = false; };
    const auto noSibling = [](ViewCommandState& s) { s.siblingAttached = false; };
    const auto startTaken = [](ViewCommandState& s) { s.startEdgeFree = false; };
    const auto endTaken = [](ViewCommandState& s) { s.endEdgeFree = false; };
    // The position in this list is the column in each row's `off` below, so a new change needs a
    // new column in every row, at the same place.
    const std::vector<std::function<void(ViewCommandState&)>> changes{
        noClips, titleOpen, syncRec, capturing, emptyBin, emptyClipboard, noSibling, startTaken, endTaken};
    // For each command: which of the changes above turn it off.
    const struct {
        int id;
        // True means the change with that index disables the command. Paste has true at 1 and 5:
        // it goes off while the title editor is open or when the clipboard is empty, and stays on
        // under the other seven.
        std::vector<bool> off;
    } cases[] = {
        {ui::ID_EDIT_COPY, {true, false, false, false, false, false, false, false, false}},           // Copy
        {ui::ID_EDIT_CUT, {true, true, false, false, false, false, false, false, false}},             // Cut
        {ui::ID_EDIT_PASTE, {false, true, false, false, false, true, false, false, false}},           // Paste
        {ID_EDIT_PASTE_TO_BIN, {false, false, false, false, false, true, false, false, false}},       // Paste to bin
        {ID_EDIT_DELETE, {true, true, false, false, false, false, false, false, false}},              // Delete
        {ID_CLEAR_TIMELINE, {true, true, false, false, false, false, false, false, false}},           // Clear timeline
        {ID_CLEAR_BIN, {false, false, false, false, true, false, false, false, false}},               // Clear bin
        {ID_CLIP_SEPARATE, {true, false, false, false, false, false, false, false, false}},           // Separate
        {ID_BIN_AUTO_ARRANGE, {false, true, false, false, true, false, false, false, false}},         // auto-arrange
        {ID_CLIP_TRIM, {true, true, false, false, false, false, false, false, false}},                // Trim
        {ID_CLIP_SET_IN, {true, true, false, false, false, false, false, false, false}},              // Set in point
        {ID_TIMELINE_JUMP, {true, false, false, false, false, false, false, false, false}},           // Jump
        {ID_BIN_ADD_CLIP, {false, false, true, true, false, false, false, false, false}},             // Add clip to bin
        {ID_VIEW_OPEN_KOVIDEO, {false, false, true, true, false, false, false, false, false}},        // Open KoVideo
        {ID_VIEW_OPEN_KOAUDIO, {false, false, true, true, false, false, false, false, false}},        // Open KoAudio
        {ID_SETTINGS_BOARD_PROPERTIES, {false, true, true, true, false, false, false, false, false}}, // KOVA Properties
        {ID_CLOSE_EDIT_WINDOWS,
         {false, false, false, false, false, false, true, false, false}}, // Close all edit windows
        {ID_EXAUDIO_SEPARATE, {false, false, false, false, false, false, false, false, false}}, // Ex Audio separate
        {ID_BIN_ARRANGE, {false, false, false, false, false, false, false, false, false}},      // arrange one clip
        {ID_FADE_IN_HALF_SEC, {false, false, false, false, false, false, false, true, false}},  // Fade in 1/2 sec
        {ID_FADE_IN_5_SEC, {false, false, false, false, false, false, false, true, false}},     // Fade in 5 sec
        {ID_FADE_OUT_HALF_SEC, {false, false, false, false, false, false, false, false, true}}, // Fade out 1/2 sec
        {ID_FADE_OUT_4_SEC, {false, false, false, false, false, false, false, false, true}},    // Fade out 4 sec
        {ID_FADE_OUT_5_SEC, {false, false, false, false, false, false, false, false, true}},    // Fade out 5 sec
    };
    for (const auto& c : cases) {
        // The unchanged state must enable the command first, so that a disabled result below can
        // only come from the change.
        EXPECT_TRUE(Enabled(c.id, Ready())) << c.id;
        // Every change starts from a fresh Ready state, so conditions are tried singly, never
        // combined. `off` is indexed unchecked and must be as long as `changes`.
        for (std::size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(Enabled(c.id, Ready(changes[i])), !c.off[i]) << c.id << " change " << i;
    }
}

TEST(ViewCommandRules, EveryCommandHasOneRule)
{
    // Enabled stops at the first match, so a second rule with the same id would never be
    // consulted. Each rule counts itself, hence exactly 1.
    const auto rules = ViewCommandRules();
    for (const ViewCommandRule& r : rules)
        EXPECT_EQ(std::count_if(rules.begin(), rules.end(), [&](const ViewCommandRule& o) { return o.id == r.id; }), 1)
            << r.id;
}

TEST(ViewCommandRules, TheBinMenuFollowsTheItemsKind)
{
    const struct {
        int kind;
        bool capturing;
        // Null stands for a kind whose shape has no open text, as kind 4.
        const char* open;
        bool still;
        // Compared as a whole list, so the order counts too: ID_BIN_PROPERTIES comes first for
        // kind 2 but last for kind 4.
        std::vector<int> grayed;
    } cases[] = {
        {0, false, "Open K&oVideo", false, {}},
        {0, true, "Open K&oVideo", false, {ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI}},
        {1,
         false,
         "Open K&oAudio",
         false,
         {ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI, ID_BIN_ARRANGE, ID_BIN_ARRANGE_REVERSED}},
        {5,
         false,
         "Open K&oAudio",
         false,
         {ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI, ID_BIN_ARRANGE, ID_BIN_ARRANGE_REVERSED}},
        {2, false, "&Open paint soft", true, {ID_BIN_PROPERTIES, ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI}},
        {3,
         false,
         "Set color clip setting(&X)",
         false,
         {ID_BIN_DELETE_FILE, ID_BIN_PROPERTIES, ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI}},
        {4,
         false,
         nullptr,
         false,
         {ID_BIN_CREATE_AVI, ID_BIN_CREATE_REF_AVI, ID_BIN_ARRANGE, ID_BIN_ARRANGE_REVERSED, ID_BIN_PROPERTIES}},
    };
    for (const auto& c : cases) {
        const BinMenuShape shape = BinMenuFor(c.kind, c.capturing);
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
        // addresses.
        if (c.open)
            EXPECT_STREQ(shape.openText, c.open) << c.kind;
        else
            EXPECT_EQ(shape.openText, nullptr) << c.kind;
        EXPECT_EQ(shape.stillDuration, c.still) << c.kind;
        // The capturing flag is printed as well because two rows share kind 0 and differ only in
        // it.
        EXPECT_EQ(shape.grayed, c.grayed) << c.kind << " " << c.capturing;
    }
}

} // namespace
} // namespace koedit
