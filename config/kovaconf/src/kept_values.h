// Apply and Cancel of both pages: the values shown against the values kept
// when the page opened or was last applied, in the pages' order.
#pragma once

#include "board_access.h"

#include <cstddef>

namespace kovaconf {

// Writes each value that differs from the kept one and keeps it; the first
// failure ends it, leaving the later values unwritten.
template <class Values, class Write>
KovaResult ApplyChanged(Values& values, Values& kept, Write write)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == kept[i])
            continue;
        const KovaResult result = write(i);
        if (!Succeeded(result))
            return result;
        kept[i] = values[i];
    }
    return KOVA_S_OK;
}

// Puts each kept value that differs back and writes it; the first failure
// ends it.
template <class Values, class Write>
KovaResult RestoreKept(Values& values, const Values& kept, Write write)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == kept[i])
            continue;
        values[i] = kept[i];
        const KovaResult result = write(i);
        if (!Succeeded(result))
            return result;
    }
    return KOVA_S_OK;
}

} // namespace kovaconf
