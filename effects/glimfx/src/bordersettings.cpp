/*
 * Takes in the spin's typed text once the dialog is open and, at OK, writes the position it holds
 * into the caller's block, for a slide together with the inside flag.
 */
#include "bordersettings.h"

#include <cstdlib>
#include <string>

namespace glimfx {

BorderSettings::BorderSettings(std::int32_t borderWidth, std::uint32_t insideBorder)
    : position_(static_cast<std::int32_t>(static_cast<std::uint32_t>(borderWidth) & 0xFFFF)),
      inside_((insideBorder & 1) != 0)
{
}

void BorderSettings::EditChanged(const char* text)
{
    if (!opened_ || !text)
        return;
    std::string line(text);
    line = line.substr(0, std::min(line.find_first_of("\r\n"), std::size_t{255}));
    const long value = std::strtol(line.c_str(), nullptr, 10);
    // The range is tested after the cut to 16 bits: 65537 becomes 1 and is taken, while 300, or
    // empty text read as 0, leaves the old position.
    const std::int32_t low = static_cast<std::int32_t>(static_cast<unsigned long>(value) & 0xFFFF);
    if (low >= kMinimum && low <= kMaximum)
        position_ = low;
}

int BorderSettings::Accept(WipeParams& block) const
{
    if (position_ == 0)
        return 0;
    block.borderWidth = position_;
    return 1;
}

int BorderSettings::Accept(SlideParams& block) const
{
    if (position_ != 0)
        block.borderWidth = position_;
    block.insideBorder = inside_ ? 1 : 0;
    return 1;
}

} // namespace glimfx
