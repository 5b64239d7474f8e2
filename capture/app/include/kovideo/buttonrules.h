// Which of the main view's own bitmap buttons are enabled, decided without a
// display from the view's conditions.
#pragma once

#include "kovideo/commandrules.h"

#include <map>

namespace kovideo {

// What the buttons ask beyond the menu commands' conditions.
struct ButtonConditions {
    bool captureAllowed = false; // the capture command's preconditions hold
    bool hasPredecessor = false; // the selected play list entry has one before it
    bool hasSuccessor = false;   // ... and one after it
};

// Every view button's command id with its state.
std::map<int, bool> ViewButtonStates(const ViewConditions& c, const ButtonConditions& b);

} // namespace kovideo
