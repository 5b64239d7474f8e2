// What the SoftWipe and SoftSlide settings dialogs decide, without a display:
// the border width the spin holds (1 to 256), the inside flag, and what OK
// writes into the phase's block.
#pragma once

#include "glimfx.h"

namespace glimfx {

class BorderSettings {
public:
    // The dialog opens on the block's values: the width's low 16 bits.
    explicit BorderSettings(std::int32_t borderWidth, std::uint32_t insideBorder = 0);

    std::int32_t position() const { return position_; }
    bool inside() const { return inside_; }

    // The edit field changed: its first line, at most 255 characters, read as
    // a signed decimal number whose low 16 bits become the position when the
    // spin's range holds them. Changes before Opened() are ignored.
    void EditChanged(const char* text);
    void SetInside(bool inside) { inside_ = inside; }
    void Opened() { opened_ = true; }

    // OK: the dialog's result. SoftWipe keeps its block and gives 0 for a
    // position of 0; SoftSlide always gives 1.
    int Accept(WipeParams& block) const;
    int Accept(SlideParams& block) const;

    static constexpr std::int32_t kMinimum = 1;
    static constexpr std::int32_t kMaximum = 256;

private:
    std::int32_t position_;
    bool inside_;
    bool opened_ = false;
};

} // namespace glimfx
