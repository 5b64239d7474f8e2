// KoVideo's colour-key probe over displays of several kinds, and the key's
// value in the display's pixel format.
#include "kovideo/overlayrules.h"

#include <gtest/gtest.h>

namespace {

using namespace kovideo;

// A display as the probe sees it: what a drawn colour reads back as.
using Display = DWORD (*)(COLORREF colour);

DWORD TrueColour(COLORREF c) { return c & 0xFFFFFF; }
// Five bits of blue, the dropped bits read back as 0.
DWORD FiveBitBlue(COLORREF c) { return (GetBValue(c) & 0xF8u) << 16; }
// Four bits of blue: 0x100000 is the first level it keeps.
DWORD FourBitBlue(COLORREF c) { return (GetBValue(c) & 0xF0u) << 16; }
// Four bits of blue widened again by repeating them: 0x100000 reads 0x110000.
DWORD FourBitBlueWidened(COLORREF c) { return ((GetBValue(c) >> 4) * 0x11u) << 16; }
// A palette whose darkest blue is navy: from level 64 on, blue reads navy.
DWORD NavyPalette(COLORREF c) { return GetBValue(c) >= 64 ? 0x800000u : 0u; }
DWORD Black(COLORREF) { return 0; }

TEST(OverlayRules, TheProbeKeepsTheColourReadBack)
{
    struct Case {
        const char* display;
        Display readBack;
        COLORREF key;
    };
    const Case cases[] = {
        {"true colour", TrueColour, 0x010000},
        {"five bits of blue", FiveBitBlue, 0x080000},
        {"four bits of blue", FourBitBlue, 0x0F0000}, // a read-back of 0x100000 gives 0x0F0000
        {"four bits widened", FourBitBlueWidened, 0x110000},
        {"navy palette", NavyPalette, 0x800000}, // drawn 0x400000, read back navy
        {"all black", Black, kNoProbedKey},
    };
    for (const Case& c : cases) {
        const auto read = [](COLORREF colour, void* context) { return reinterpret_cast<Display>(context)(colour); };
        EXPECT_EQ(ProbeVideoColorKey(read, reinterpret_cast<void*>(c.readBack)), c.key) << c.display;
    }
    // This system's screen keeps every level: the first one is the key.
    EXPECT_EQ(ProbeVideoColorKey(koedit::ReadBackScreenColour, nullptr), 0x010000u);
}

TEST(OverlayRules, TheKeyInTheDisplaysFormat)
{
    struct Case {
        koedit::DisplayFormat display;
        COLORREF key;
        std::optional<DWORD> value;
    };
    const std::vector<COLORREF> palette{RGB(0, 0, 0), RGB(0, 0, 1), RGB(0x12, 0x34, 0x56)};
    const Case cases[] = {
        {{32, 0xFF0000, 0xFF00, 0xFF}, RGB(0, 0, 1), 0x000001},
        {{24, 0xFF0000, 0xFF00, 0xFF}, RGB(0x12, 0x34, 0x56), 0x123456},
        {{16, 0xF800, 0x7E0, 0x1F}, RGB(0, 0, 15), 1},
        {{16, 0xF800, 0x7E0, 0x1F}, RGB(0x12, 0x34, 0x56), (0x10 << 8) | (0x34 << 3) | (0x56 >> 3)},
        {{15, 0x7C00, 0x3E0, 0x1F}, RGB(0x12, 0x34, 0x56), (0x10 << 7) | (0x30 << 2) | (0x56 >> 3)},
        {{16, 0xF00, 0xF0, 0xF}, RGB(0, 0, 1), 0xABC}, // other masks: the library's own key
        {{8, 0, 0, 0}, RGB(0x12, 0x34, 0x56), 2},
        {{8, 0, 0, 0}, RGB(1, 2, 3), std::nullopt}, // no palette entry: no overlay
        {{4, 0, 0, 0}, RGB(0, 0, 1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoOverlayKey(c.key, c.display, 0xABC, palette), c.value)
            << c.display.bitsPerPixel << " bits, key " << std::hex << c.key;
}

} // namespace
