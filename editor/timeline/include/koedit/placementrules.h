// Where a clip dropped on a free row (Insert AV, the Ex Audio rows) goes:
// behind the entry the drop point lies in or after, shortened so that it
// ends before the next entry begins.
#pragma once

#include "platform/wintypes.h"

#include <vector>

namespace koedit {

// An entry of the row: frames [start, end).
struct RowSpan {
    DWORD start = 0, end = 0;
};

struct FreeRowPlacement {
    LONG index = 0; // the entry it goes before; the entry count to append
    bool append = false;
    DWORD start = 0; // its timeline start
    DWORD out = 0;   // its out point, shortened when it would overlap
};

// entries in timeline order; frame is the drop point; in..out the clip's
// range (out inclusive).
FreeRowPlacement PlaceOnFreeRow(const std::vector<RowSpan>& entries, DWORD frame, DWORD in, DWORD out);

} // namespace koedit
