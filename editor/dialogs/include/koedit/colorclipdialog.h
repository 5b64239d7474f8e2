// The colour clip dialog: one to four colours, the direction of the
// gradation between them and the clip's duration, with the four swatches
// and a preview of the picture. The sixteen custom colours of the colour
// picker are kept in the profile.
#pragma once

#include "koedit/colorclip.h"
#include "platform/ui/dialog.h"
#include "suite/timecodetext.h"

#include <QImage>

#include <optional>

namespace koedit {

// The count as typed: 0 or less (or no number) gives 1, above 4 gives 4.
int ClampColorCount(long long typed);

class ColorClipDialog : public ui::Dialog {
public:
    enum {
        IDD = 162,
        IDC_COUNT_SPIN = 1063,
        IDC_COUNT = 1172,
        IDC_DIRECTION0 = 1174, // to 1181, clockwise from the top
        IDC_DURATION = 1039,
        IDC_DURATION_SPIN = 1182,
        IDC_SWATCH0 = 1183, // to 1186
        IDC_PREVIEW = 1187,
    };
    ColorClipDialog(QWidget* parent, VideoFlags flags);

    ColorClipSettings settings;
    LONG duration = 1; // frames, at least 1
    COLORREF customColors[16];

    const QImage& Preview() const { return preview_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    // The system colour picker from a colour: the chosen one, none on cancel.
    virtual std::optional<COLORREF> PickColor(COLORREF initial);

private:
    void RenderPreview();
    void ApplyCount();
    void ApplyDuration();
    void SaveCustomColors();
    VideoFlags flags_;
    QImage preview_;
};

} // namespace koedit
