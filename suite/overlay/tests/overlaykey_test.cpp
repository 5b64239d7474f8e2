// The overlay key in the display's format and the probe that finds a key the
// display reads back, without a display.
#include "suite/overlaykey.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace koedit;

namespace {

TEST(OverlayKey, TheKeyInTheDisplaysFormat)
{
    struct Case {
        DisplayFormat display;
        std::optional<DWORD> value;
    };
    const COLORREF key = RGB(0x12, 0x34, 0x56);
    const Case cases[] = {
        {{32, 0xFF0000, 0xFF00, 0xFF}, 0x123456},
        {{24, 0xFF0000, 0xFF00, 0xFF}, 0x123456},
        {{16, 0x7C00, 0x3E0, 0x1F}, ((0x12 & 0xF8) << 7) | ((0x34 & 0xF8) << 2) | (0x56 >> 3)},
        {{15, 0x7C00, 0x3E0, 0x1F}, ((0x12 & 0xF8) << 7) | ((0x34 & 0xF8) << 2) | (0x56 >> 3)},
        {{16, 0xF800, 0x7E0, 0x1F}, ((0x12 & 0xF8) << 8) | ((0x34 & 0xFC) << 3) | (0x56 >> 3)},
        {{16, 0xF00, 0xF0, 0xF}, 0xABC}, // other masks: the library's own key
        {{4, 0, 0, 0}, 0xABC},
        {{8, 0, 0, 0}, 2},
    };
    const std::vector<COLORREF> palette{RGB(0, 0, 0), RGB(0x12, 0x34, 0x57), key, key};
    for (const Case& c : cases)
        EXPECT_EQ(OverlayColorKey(key, c.display, 0xABC, palette), c.value) << c.display.bitsPerPixel;
    EXPECT_EQ(OverlayColorKey(key, {8, 0, 0, 0}, 0xABC, {RGB(1, 2, 3)}), std::nullopt);
}

TEST(OverlayKey, TheProbeTakesTheFirstColourThatReadsBack)
{
    struct Display {
        DWORD bits; // significant bits of blue
    };
    const auto read = [](COLORREF c, void* context) -> DWORD {
        const DWORD dropped = 8 - static_cast<Display*>(context)->bits;
        return (GetBValue(c) >> dropped) << dropped;
    };
    Display full{8}, five{5}, four{4}, none{0};
    EXPECT_EQ(ProbeColorKey(read, &full), 0x010000u);
    EXPECT_EQ(ProbeColorKey(read, &five), 0x080000u);
    EXPECT_EQ(ProbeColorKey(read, &four), 0x0F0000u); // 0x100000 is used as 0x0F0000
    EXPECT_EQ(ProbeColorKey(read, &none), 0u);
}

} // namespace
