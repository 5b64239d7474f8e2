// What the Sync Rec page edits: the three offsets of synchronous recording
// (SRDelay, SRFlying, SRRecTiming), each kept in the device library's
// adjustments, with the explanation shown beside each. Changes are in force
// at once; Apply keeps them, Cancel puts the values read at the start (or at
// the last Apply) back.
#pragma once

#include "page_values.h"

#include <cstdint>

namespace kovaconf {

// In the order they are read, applied and put back.
enum SyncRecOffset { SyncRecStart, SyncRecEnd, SyncRecSteps, SyncRecOffsetCount };

class SyncRecSettings : public PageValues<SyncRecSettings, SyncRecOffset, SyncRecOffsetCount> {
public:
    using Offset = SyncRecOffset;
    static constexpr Offset Start = SyncRecStart, End = SyncRecEnd, Steps = SyncRecSteps;
    static constexpr int OffsetCount = SyncRecOffsetCount;
    // Every offset lies within -kLimit..kLimit.
    static constexpr std::int32_t kLimit = 300;

    // What the text beside an offset says: string id (its %1 is the
    // magnitude) and colour (0xRRGGBB).
    struct Explanation {
        int textId;
        std::int32_t magnitude;
        std::uint32_t rgb;
    };

    SyncRecSettings() : PageValues({0, 0, 0}) {}
    Explanation Explain(Offset offset) const;
    KovaResult Update(Offset offset, Change change);
};

} // namespace kovaconf
