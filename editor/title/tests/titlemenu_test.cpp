// The enable rules of the title commands, in the main view's menus and in
// the title menu, and the Title row's band of the right-click hit test.
#include "koedit/titlemenu.h"

#include <gtest/gtest.h>

#include <string>

namespace koedit {
namespace {

// The state as letters: o timeline open, s sync rec, b busy, e editor open,
// c title copied, h title hit.
TitleMenuState State(const std::string& letters)
{
    TitleMenuState s;
    for (char c : letters)
        switch (c) {
        case 'o': s.timelineOpen = true; break;
        case 's': s.syncRec = true; break;
        case 'b': s.busy = true; break;
        case 'e': s.editorOpen = true; break;
        case 'c': s.copied = true; break;
        case 'h': s.titleHit = true; break;
        default: ADD_FAILURE() << c;
        }
    return s;
}

// The enabled commands, in the order of kTitleCommands, as
// "here edit motion render copy paste delete save load".
std::string Enabled(const std::string& letters, bool inTitleMenu)
{
    const char* names[] = {"here", "edit", "motion", "render", "copy", "paste", "delete", "save", "load"};
    std::string out;
    for (std::size_t i = 0; i < std::size(kTitleCommands); ++i)
        if (TitleCommandEnabled(kTitleCommands[i], State(letters), inTitleMenu))
            out += (out.empty() ? "" : " ") + std::string(names[i]);
    return out;
}

TEST(TitleMenuRules, MainMenusAndTheTitleMenuOnAndBesideATitle)
{
    const struct {
        bool inTitleMenu;
        const char* state;
        const char* enabled;
    } cases[] = {
        // The main menus and keys; they do not look at the view's work.
        {false, "", "load"},
        {false, "o", "here edit load"},
        {false, "os", "load"},
        {false, "ob", "here edit load"},
        {false, "oc", "here edit paste load"},
        {false, "oh", "here edit motion render copy delete save load"},
        {false, "oeh", "load"},
        {false, "oech", "load"},
        // The title menu beside a title: only a new title, paste and load.
        {true, "", "load"},
        {true, "o", "here edit load"},
        {true, "oc", "here edit paste load"},
        {true, "obc", "here load"},
        {true, "osc", "paste load"},
        // On a title: all of its commands; paste needs a copy.
        {true, "oh", "here edit motion render copy delete save load"},
        {true, "ohbc", "here edit motion render copy paste delete save load"},
        {true, "ohsc", "edit motion render copy paste delete save load"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Enabled(c.state, c.inTitleMenu), c.enabled) << c.state << (c.inTitleMenu ? " in the title menu" : "");
}

TEST(TitleMenuRules, TitleRowBand)
{
    const struct {
        int x, y;
        bool in;
    } cases[] = {
        {66, 103, true}, {65, 110, false}, {400, 102, false}, {400, 124, true}, {400, 125, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InTitleMenuBand(c.x, c.y, 100), c.in) << c.x << "," << c.y;
}

} // namespace
} // namespace koedit
