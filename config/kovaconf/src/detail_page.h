// The "Detailed Settings" page: time-code form, pause field, DV format,
// codec range and the (hidden) video standard, written to the board as they
// change.
#pragma once

#include "codec_library.h"
#include "detail_settings.h"

#include "platform/ui/dialog.h"

#include <memory>

namespace kovaconf {

class CKestrelDetailConfigPropertyPage : public ui::PropertyPage {
public:
    CKestrelDetailConfigPropertyPage();
    ~CKestrelDetailConfigPropertyPage() override;
    const DetailSettings& Settings() const { return *settings_; }

    void OnSetActive() override;
    void OnApply() override;
    void OnReset() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void Fill(int id, DetailSettings::Setting setting);
    // The controls from the values, and the sheet's restart flag.
    void Refresh();
    // Writes a setting the user changed; a refused value is reported and
    // the stored one shown again.
    void WriteSetting(DetailSettings::Setting setting);
    void Report(KovaResult result);

    CodecLibrary codec_;
    std::unique_ptr<DetailSettings> settings_;
};

} // namespace kovaconf
