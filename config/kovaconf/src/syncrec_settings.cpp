/*
 * Picks the text, magnitude and colour shown beside an offset from the sign of its value, and
 * moves that value to and from the device library, the enumerator indexing both tables.
 */
#include "syncrec_settings.h"

#include "resources.h"

#include <cstdlib>

namespace kovaconf {

namespace {

constexpr std::uint32_t kDefaultBit = 0x8000;
constexpr std::uint32_t kIds[SyncRecSettings::OffsetCount] = {270, 271, 272};

// Texts for a value below 0, of 0 and above 0.
constexpr int kTexts[SyncRecSettings::OffsetCount][3] = {
    {IDS_START_EARLY, IDS_START_NONE, IDS_START_LATE},
    {IDS_END_EARLY, IDS_END_NONE, IDS_END_LATE},
    {IDS_STEPS_BEFORE, IDS_STEPS_NONE, IDS_STEPS_AFTER},
};

constexpr std::uint32_t kDarkRed = 0x800000;
constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kDarkGreen = 0x008000;

} // namespace

SyncRecSettings::Explanation SyncRecSettings::Explain(Offset offset) const
{
    const std::int32_t value = values_[offset];
    // -5 gives 0, 0 gives 1 and 12 gives 2; the same index picks the text and the colour.
    const int sign = value < 0 ? 0 : value == 0 ? 1 : 2;
    static constexpr std::uint32_t kColours[3] = {kDarkRed, kNavy, kDarkGreen};
    return {kTexts[offset][sign], std::abs(value), kColours[sign]};
}

KovaResult SyncRecSettings::Update(Offset offset, Change change)
{
    if (change == Change::Read)
        return GetAdjustment(kIds[offset], &values_[offset]);
    // The default is read under 270 | 0x8000 = 0x810E, then written under 270; a failed read
    // writes nothing.
    if (change == Change::Reset) {
        const KovaResult result = GetAdjustment(kIds[offset] | kDefaultBit, &values_[offset]);
        if (!Succeeded(result))
            return result;
    }
    return SetAdjustment(kIds[offset], values_[offset]);
}

} // namespace kovaconf
