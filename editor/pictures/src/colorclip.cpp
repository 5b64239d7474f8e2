/*
 * Packs a colour clip's settings into a file name, reads them back, and paints the clip into a
 * bitmap. The name carries the whole clip: a two-digit count, a direction digit and four hex
 * colours. The parser checks count and direction before storing them, because the later steps use
 * the count to pick colour slots. Filling goes through the gradation settings unless there is only
 * one colour.
 */
#include "koedit/colorclip.h"

#include "zrraster.h"

#include <cstdio>

namespace koedit {

namespace {

constexpr std::size_t kNameLength = 39; // 2 + 1 + 4 × 8 + ".clr"

// A hex digit as the names have always been read: its low four bits, plus 9
// above '9', so that both cases give the same value.
DWORD HexValue(const std::string& text, std::size_t at)
{
    DWORD v = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // 'F' (0x46) and 'f' (0x66) both give 6 + 9 = 15. Other characters are not refused: 'G'
        // gives 7 + 9 = 16, which the mask cuts to 0.
        v = (v << 4) | (((c & 0x0F) + (c > '9' ? 9 : 0)) & 0x0F);
    }
    return v;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string FormatColorClipName(const ColorClipSettings& settings)
{
    // Slots past the count stay zero, so the name always has four colour fields for the parser to
    // find.
    COLORREF c[4] = {};
    for (int i = 0; i < settings.count && i < 4; ++i)
        c[i] = settings.colors[i];
    char name[64];
    std::snprintf(name, sizeof name, "%02d%01d%08X%08X%08X%08X.clr", settings.count, settings.direction,
                  static_cast<unsigned>(c[0]), static_cast<unsigned>(c[1]), static_cast<unsigned>(c[2]),
                  static_cast<unsigned>(c[3]));
    return name;
}

bool ParseColorClipName(const std::string& name, ColorClipSettings& settings)
{
    if (name.size() < kNameLength || !Digit(name[0]) || !Digit(name[1]) || !Digit(name[2]))
        return false;
    const int count = (name[0] - '0') * 10 + (name[1] - '0');
    const int direction = name[2] - '0';
    if (count < 1 || count > 4 || direction > 7)
        return false;
    // Stored only after every check, so a refused name leaves the caller's settings as they were.
    settings.count = count;
    settings.direction = direction;
    // The slots start at 3, 11, 19 and 27; the last ends just before ".clr".
    for (int i = 0; i < 4; ++i)
        settings.colors[i] = HexValue(name, 3 + 8 * static_cast<std::size_t>(i));
    return true;
}

void DirectionToVector(int direction, int& x, int& y)
{
    static constexpr int kVectors[8][2] = {{0, -10}, {10, -10}, {10, 0},  {10, 10},
                                           {0, 10},  {-10, 10}, {-10, 0}, {-10, -10}};
    // The mask keeps the index within the table: 8 wraps to 0.
    const int d = direction & 7;
    x = kVectors[d][0];
    y = kVectors[d][1];
}

GradationStyle ColorClipGradation(const ColorClipSettings& settings)
{
    GradationStyle g{};
    g.gradation = 2;
    g.fitCount = 1;
    g.stopCount = settings.count;
    for (int i = 0; i < settings.count && i < 4; ++i)
        g.stops[i] = settings.colors[i];
    DirectionToVector(settings.direction, g.directionX, g.directionY);
    return g;
}

void FillColorClip(MyBmp* map, const ColorClipSettings& settings)
{
    // A single colour has nothing to blend with.
    if (settings.count < 2) {
        SetSolidColor(map, settings.colors[0]);
        return;
    }
    const GradationStyle g = ColorClipGradation(settings);
    SetGradationColor(map, &g, 1);
}

} // namespace koedit
