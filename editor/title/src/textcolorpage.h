// "Color": the body, edge and shadow fills of the current object: one to
// four colours (more than one is a gradation), the gradation's direction,
// the opacity, and the edge's hard and soft widths.
#pragma once

#include "titlepages.h"

#include <memory>

struct GradationStyle;
struct SolidFill;

namespace koedit {

class CTextColors : public TitlePage {
public:
    CTextColors(CTextSetting* sheet, std::unique_ptr<PageTemplate> layout);
    static std::unique_ptr<PageTemplate> Layout();

    void LoadControls() override;
    // The colour dialog's answer: fill 0 body, 1 edge, 2 shadow; index 0..3.
    void SetFillColor(int fill, int index, COLORREF colour);
    // The colour a swatch shows.
    COLORREF SwatchColour(int fill, int index) const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Fill {
        SolidFill* solid;
        GradationStyle* gradation;
        LONG* opacity;
        BOOL gradationOn;
    };
    Fill FillOf(int fill) const;
    void SetGradation(int fill, BOOL on);
    void SetColourCount(int fill, int count);
    void SetOpacity(int fill, int opacity);
    void SetEdgeWidth(int id, int value);
    void RenderPreview(int fill);

    std::unique_ptr<PageTemplate> layout_;
};

} // namespace koedit
