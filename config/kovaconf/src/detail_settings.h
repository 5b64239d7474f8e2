// What the detailed settings page edits: the video standard, the time-code
// form, the field shown while paused, the DV recording format and the codec's
// RGB range, each kept in the device library's adjustments. Changes are in
// force at once; Apply keeps them, Cancel puts the values read at the start
// (or at the last Apply) back.
#pragma once

#include "page_values.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kovaconf {

// One entry of a drop-down list: its text (string id) and the value stored
// for it.
struct ListEntry {
    int textId;
    std::int32_t value;
};

// In the order they are read, applied and put back.
enum DetailSetting {
    DetailVideoStandard,
    DetailDropFrame,
    DetailPauseField,
    DetailDvFormat,
    DetailCodecRange,
    DetailSettingCount
};

class DetailSettings : public PageValues<DetailSettings, DetailSetting, DetailSettingCount> {
public:
    using Setting = DetailSetting;
    static constexpr Setting VideoStandard = DetailVideoStandard, DropFrame = DetailDropFrame,
                             PauseField = DetailPauseField, DvFormat = DetailDvFormat, CodecRange = DetailCodecRange;
    static constexpr int SettingCount = DetailSettingCount;

    // serial: the board's 8-byte serial record. notifyCodec tells the
    // software codec that its RGB range changed; empty when the codec is
    // not installed.
    DetailSettings(const std::uint8_t serial[8], std::function<void()> notifyCodec);

    bool DvcproBoard() const { return dvcproBoard_; }
    bool StandardLocked() const { return standardLocked_; }
    bool CodecPresent() const { return static_cast<bool>(notifyCodec_); }
    bool Pal() const { return values_[VideoStandard] == 1; }
    // The standard now differs from the one the page opened with: the board
    // service must start again for it.
    bool RestartNeeded() const { return values_[VideoStandard] != palAtStart_; }

    // The entries of the list of VideoStandard, PauseField or DvFormat. DV
    // formats offer DVCPRO only on a board with DVCPRO that opened in NTSC.
    std::vector<ListEntry> Entries(Setting setting) const;
    // The entry that shows the current value; a DV format no entry carries
    // (259, or DVCPRO where it is not offered) shows as DV.
    int EntryIndex(Setting setting) const;

    KovaResult Update(Setting setting, Change change);
    // Learns the standard the page opens with, then reads every setting.
    KovaResult Init();

private:
    KovaResult Default(Setting setting, std::int32_t* value) const;
    KovaResult Read(Setting setting);
    KovaResult Write(Setting setting);
    KovaResult RereadDropFrame();

    bool dvcproBoard_;
    bool standardLocked_;
    std::function<void()> notifyCodec_;
    std::int32_t palAtStart_ = 0;
};

} // namespace kovaconf
