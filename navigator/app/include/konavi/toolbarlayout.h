// The main frame's tool bar without a display: its ten buttons with their
// bitmaps, commands and prompts, where they sit for each docking, and the
// bar's size.
#pragma once

#include <array>
#include <string>

namespace navi {

struct NaviToolButton {
    int bitmaps[4]; // normal, hot, pressed, disabled
    int command;
    const char* prompt; // "status text\ntool tip"
};
inline constexpr int kToolButtonCount = 10;
const std::array<NaviToolButton, kToolButtonCount>& NaviToolButtons();

// The prompt's halves: the status-bar text and the tool tip.
std::string PromptStatusText(const char* prompt);
std::string PromptTipText(const char* prompt);

// Layout kinds: docked on a horizontal or a vertical edge, or floating.
inline constexpr int kToolBarNoLayout = -1;
inline constexpr int kToolBarFloating = 0;
inline constexpr int kToolBarHorizontal = 8;
inline constexpr int kToolBarVertical = 16;

struct ToolPoint {
    int x, y;
    bool operator==(const ToolPoint&) const = default;
};
// The top-left corner of button index (0-9) in a layout kind.
ToolPoint ToolButtonPlace(int index, int kind);
// 270 x 32 docked horizontally or floating, 33 x 270 docked vertically.
ToolPoint ToolBarExtent(int kind);

// The layout the buttons are in: placing them again in the same kind moves
// nothing.
class ToolBarLayout {
public:
    // True when the buttons are to move to kind's places.
    bool Place(int kind);
    int Kind() const { return kind_; }

private:
    int kind_ = kToolBarNoLayout;
};

} // namespace navi
