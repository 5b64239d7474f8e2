/*
 * Fits a clip into a row without overlap, moving its start past the previous entry and cutting its
 * end at the next.
 */
#include "koedit/placementrules.h"

#include <algorithm>

namespace koedit {

FreeRowPlacement PlaceOnFreeRow(const std::vector<RowSpan>& entries, DWORD frame, DWORD in, DWORD out)
{
    FreeRowPlacement p;
    const auto next =
        std::find_if(entries.begin(), entries.end(), [frame](const RowSpan& e) { return e.start > frame; });
    p.index = static_cast<LONG>(next - entries.begin());
    p.append = next == entries.end();
    p.start = frame;
    p.out = out;
    // Never over the entry before.
    if (p.index > 0)
        p.start = std::max(p.start, entries[p.index - 1].end);
    // Out is inclusive: source 10 to 59 at 100, next entry at 130, gives out 39.
    if (!p.append && p.start + (out - in) >= next->start && next->start > p.start)
        p.out = in + (next->start - p.start) - 1;
    return p;
}

} // namespace koedit
