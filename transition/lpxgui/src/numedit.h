// The text of a numeric edit: a spin position times its step, shown with a
// number of decimals, and the parsing of what the user typed.
#pragma once

#include <cstdint>
#include <string>

namespace lpxgui {

// decimals -n: n decimal places; n > 0: the value times 10^n; 0: as it is.
std::string FormatNumber(std::int64_t value, int decimals);

// The typed text as a count of steps (rounded half up), before any range
// check: leading blanks and tabs, an optional "-", digits with at most one
// point; parsing ends at the first other character. No digits give 0.
std::int64_t ParseSteps(const char *text, int step, int decimals);

} // namespace lpxgui
