// What the Sync Rec page edits: the three offsets of synchronous recording
// (SRDelay, SRFlying, SRRecTiming), each kept in the device library's
// adjustments, with the explanation shown beside each. Changes are in force
// at once; Apply keeps them, Cancel puts the values read at the start (or at
// the last Apply) back.
#pragma once

#include "board_access.h"

#include <array>
#include <cstdint>

namespace kovaconf {

class SyncRecSettings {
public:
    // In the order they are read, applied and put back.
    enum Offset { Start, End, Steps, OffsetCount };
    // Every offset lies within -kLimit..kLimit.
    static constexpr std::int32_t kLimit = 300;

    // What the text beside an offset says: string id (its %1 is the
    // magnitude) and colour (0xRRGGBB).
    struct Explanation {
        int textId;
        std::int32_t magnitude;
        std::uint32_t rgb;
    };

    std::int32_t Value(Offset offset) const { return values_[offset]; }
    void SetValue(Offset offset, std::int32_t value) { values_[offset] = value; }
    Explanation Explain(Offset offset) const;

    KovaResult Update(Offset offset, Change change);
    KovaResult Init();
    KovaResult Apply();
    KovaResult Cancel();
    // Start, end and steps to their defaults, in this order.
    KovaResult ResetAll();

private:
    std::array<std::int32_t, OffsetCount> values_{};
    std::array<std::int32_t, OffsetCount> kept_{};
};

} // namespace kovaconf
