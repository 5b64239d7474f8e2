// The "Sync Rec" page: a slider, an edit box with a spin button and an
// explanation for each offset of synchronous recording, written to the board
// as they change.
#pragma once

#include "syncrec_settings.h"

#include "platform/ui/dialog.h"

#include <array>
#include <cstdint>

class QLabel;

namespace kovaconf {

// A text control with a text colour of its own (0xRRGGBB).
class ColorStatic {
public:
    explicit ColorStatic(QLabel* label = nullptr);
    std::uint32_t TextColor() const { return text_; }
    // Returns the colour it had.
    std::uint32_t SetTextColor(std::uint32_t rgb);

private:
    QLabel* label_;
    std::uint32_t text_ = 0;
};

class CSyncRecConfigPropertyPage : public ui::PropertyPage {
public:
    CSyncRecConfigPropertyPage();
    const SyncRecSettings& Settings() const { return settings_; }

    void OnSetActive() override;
    // An edit box holding no number within the limits keeps the page.
    bool OnKillActive() override { return Exchange(); }
    void OnApply() override;
    void OnReset() override;

protected:
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;

private:
    // The controls of one offset.
    struct OffsetControls {
        SyncRecSettings::Offset offset;
        int slider, edit, spin, text;
    };
    static const std::array<OffsetControls, SyncRecSettings::OffsetCount> kControls;

    // The edit boxes into the values; false (with the message) when one
    // holds no integer within the limits.
    bool Exchange();
    // The edit boxes' texts, spin positions and explanations from the values.
    void Refresh();
    void SetSliders();
    // Writes an offset the user changed; a refused value is reported and
    // the stored one shown again.
    void WriteOffset(const OffsetControls& c);

    SyncRecSettings settings_;
    std::array<ColorStatic, SyncRecSettings::OffsetCount> texts_;
    bool refreshing_ = false;
};

} // namespace kovaconf
