// "Attributes": the current object's font, alignment, italic, bold, fill
// square, emboss and shadow. Font changes redraw the canvas; emboss and
// shadow changes refresh the swatch (the canvas draws without them).
#pragma once

#include "titlepages.h"

#include <memory>

namespace koedit {

class CTextAttributePage : public TitlePage {
public:
    CTextAttributePage(CTextSetting* sheet, std::unique_ptr<PageTemplate> layout);
    static std::unique_ptr<PageTemplate> Layout();

    void LoadControls() override;
    // Japanese typed into an empty object with a Latin face: the first face
    // that has Japanese.
    void SelectDoubleByteFont();
    const std::vector<FontEntry>& Fonts() const { return fonts_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;

private:
    void SetFaceFromList(const QString& text);
    void SelectFaceInCombo();
    // A value of the emboss or shadow records from its edit, clamped.
    void TakeValue(int editId, int step);

    std::unique_ptr<PageTemplate> layout_;
    std::vector<FontEntry> fonts_;
    bool enumAllFonts_ = false;
};

} // namespace koedit
