/*
 * Moves the detailed settings between the page's values and the device library's adjustments, one
 * setting per call of Update. Update fetches a default if asked, then reads or writes, and rereads
 * drop frame after the standard has gone through. Both directions check the range in kSettings, so
 * a value outside it is neither stored from a read nor sent by a write. Init has to come first: it
 * fixes the opening standard that Entries and RestartNeeded go by.
 */
#include "detail_settings.h"

#include "resources.h"

#include <algorithm>

namespace kovaconf {

namespace {

constexpr std::uint32_t kDefaultBit = 0x8000;

// The adjustment behind each setting, and the range a value read must lie
// in (the lists' values; any value for the DV format and the codec range).
struct SettingInfo {
    std::uint32_t id;
    std::int32_t lowest, highest;
};

// Indexed by DetailSetting, so the rows must keep that enum's order: PauseField is 2 and finds
// {261, 0, 2}.
constexpr SettingInfo kSettings[DetailSettings::SettingCount] = {
    {257, 0, 1}, {260, 0, 1}, {261, 0, 2}, {264, INT32_MIN, INT32_MAX}, {273, INT32_MIN, INT32_MAX},
};

// These are values of adjustment 264, not adjustment ids, although 257 and 260 also occur as ids
// above.
constexpr std::int32_t kDvFormatDv = 260;
constexpr std::int32_t kDvFormatDvcam = 257;
constexpr std::int32_t kDvFormatDvcpro = 258;

// Serial byte 5 0x10: the board records DVCPRO; byte 6 low bits 1: its
// standard is fixed.
constexpr std::uint8_t kDvcproVariant = 0x10;
constexpr std::uint8_t kFixedStandardType = 1;

} // namespace

// The starting -1 lies outside the range of the standard and the pause field, so Write refuses
// both until they have a value. Byte 6 is masked: 0x05 gives 1 and locks the standard, 0x03 gives
// 3 and does not. Byte 5 must match as a whole.
DetailSettings::DetailSettings(const std::uint8_t serial[8], std::function<void()> notifyCodec)
    : PageValues({-1, 0, -1, -1, 0}), dvcproBoard_(serial[5] == kDvcproVariant),
      standardLocked_((serial[6] & 3) == kFixedStandardType), notifyCodec_(std::move(notifyCodec))
{
}

std::vector<ListEntry> DetailSettings::Entries(Setting setting) const
{
    switch (setting) {
    case VideoStandard: return {{IDS_NTSC, 0}, {IDS_PAL, 1}};
    case PauseField: return {{IDS_FRAME, 0}, {IDS_ODD, 1}, {IDS_EVEN, 2}};
    case DvFormat: {
        std::vector<ListEntry> entries{{IDS_DV, kDvFormatDv}, {IDS_DVCAM, kDvFormatDvcam}};
        // Tests the standard at opening, not the current one, so a switch on the page leaves the
        // offered formats as they are.
        if (dvcproBoard_ && palAtStart_ == 0)
            entries.push_back({IDS_DVCPRO, kDvFormatDvcpro});
        return entries;
    }
    default: return {};
    }
}

int DetailSettings::EntryIndex(Setting setting) const
{
    const std::vector<ListEntry> entries = Entries(setting);
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const ListEntry& e) { return e.value == values_[setting]; });
    if (it != entries.end())
        return static_cast<int>(it - entries.begin());
    // Only the index falls back. values_ keeps 259, say, so Apply does not write DV unless the
    // user picks it.
    return setting == DvFormat ? 0 : -1;
}

KovaResult DetailSettings::Default(Setting setting, std::int32_t* value) const
{
    switch (setting) {
    case DropFrame: *value = 1; return KOVA_S_OK;
    case CodecRange: *value = 0; return KOVA_S_OK;
    // The library supplies these defaults: the standard's is asked for as 257 | 0x8000, which is
    // 33025.
    default: return GetAdjustment(kSettings[setting].id | kDefaultBit, value);
    }
}

KovaResult DetailSettings::Read(Setting setting)
{
    // The codec learns first, so that it answers for the range read.
    if (setting == CodecRange && notifyCodec_)
        notifyCodec_();
    std::int32_t value = 0;
    const KovaResult result = GetAdjustment(kSettings[setting].id, &value);
    if (!Succeeded(result))
        return result;
    if (value < kSettings[setting].lowest || value > kSettings[setting].highest)
        return KOVA_E_BAD_ARGUMENT;
    values_[setting] = value;
    return KOVA_S_OK;
}

KovaResult DetailSettings::Write(Setting setting)
{
    const SettingInfo& info = kSettings[setting];
    const std::int32_t value = values_[setting];
    if (value < info.lowest || value > info.highest)
        return KOVA_E_BAD_ARGUMENT;
    if (setting == VideoStandard) {
        // Writing the standard in force again would change nothing.
        std::int32_t stored = -1;
        const KovaResult result = GetAdjustment(info.id, &stored);
        if (!Succeeded(result))
            return result;
        if (stored == value)
            return KOVA_S_OK;
    }
    const KovaResult result = SetAdjustment(info.id, value);
    if (Succeeded(result) && setting == CodecRange && notifyCodec_)
        notifyCodec_();
    return result;
}

// NTSC shows the drop-frame setting as stored; PAL has none.
KovaResult DetailSettings::RereadDropFrame() { return Pal() ? KOVA_S_OK : Read(DropFrame); }

KovaResult DetailSettings::Update(Setting setting, Change change)
{
    KovaResult result = KOVA_S_OK;
    if (change == Change::Reset)
        result = Default(setting, &values_[setting]);
    // A reset goes on into Write, so a default is range-checked and sent just like a choice of the
    // user.
    if (Succeeded(result))
        result = change == Change::Read ? Read(setting) : Write(setting);
    if (Succeeded(result) && setting == VideoStandard)
        result = RereadDropFrame();
    return result;
}

KovaResult DetailSettings::Init()
{
    std::int32_t standard = -1;
    const KovaResult result = GetAdjustment(kSettings[VideoStandard].id, &standard);
    if (!Succeeded(result))
        return result;
    palAtStart_ = standard == 1 ? 1 : 0;
    return PageValues::Init();
}

} // namespace kovaconf
