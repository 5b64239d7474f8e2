// Text and shape masks.
#include "mask.h"

#include <bit>
#include <cstdlib>
#include <string>

#include "zrbmpint.h"

namespace lpxgui {

int MaskScale(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const std::int64_t s = 4;
    const std::int64_t rowBytes = MaskRowBytes(width, 4);
    // Both limits apply to the enlarged drawing. A 1000 x 1000 mask needs 4000 lines of 500 bytes,
    // 2000000 in all, and passes; 2000 x 2000 needs 8000000 and gives 0. A side of 4096 just fits,
    // 4097 doesn't.
    if (width * s > kMaskMaxSide || height * s > kMaskMaxSide || height * s * rowBytes > kMaskMaxBytes)
        return 0;
    return 4;
}

void MonoToPowerMap(const std::uint8_t *bits, int rowBytes, int scale, int width, int height, MyBmp *mask)
{
    if (scale != 4 && scale != 8 && scale != 16)
        return;
    // The weight of one set bit: 256, 64 or 16 for scales 4, 8 and 16. A full block gives exactly
    // 4096, for example 16 bits x 256.
    const int unit = 4096 / (scale * scale);
    for (int y = 0; y < height; ++y) {
        WORD *out = WeightRow(mask, y);
        for (int x = 0; x < width; ++x) {
            int count = 0;
            const int firstBit = x * scale;
            for (int j = 0; j < scale; ++j) {
                const std::uint8_t *line = bits + static_cast<std::ptrdiff_t>(y * scale + j) * rowBytes;
                if (scale == 4) {
                    // Two pixels a byte: the high half is the left one.
                    const std::uint8_t byte = line[firstBit / 8];
                    count += std::popcount(static_cast<unsigned>((firstBit & 4) ? byte & 0x0F : byte >> 4));
                } else {
                    // At these scales a block starts on a byte boundary and is one or two whole
                    // bytes wide.
                    for (int b = 0; b < scale / 8; ++b)
                        count += std::popcount(static_cast<unsigned>(line[firstBit / 8 + b]));
                }
            }
            out[x] = static_cast<WORD>(count * unit);
        }
    }
}

ZrBmp *MakeShapeMask(MaskDrawFn draw, int width, int height, void *user)
{
    // Drawings too large for the finest scale are refused rather than left
    // unreduced.
    const int s = MaskScale(width, height);
    if (!s)
        return nullptr;
    const int rowBytes = MaskRowBytes(width, s);
    // Cleared before drawing: the drawing only ever sets bits.
    auto *buffer = static_cast<std::uint8_t *>(std::calloc(static_cast<std::size_t>(height) * s, rowBytes));
    if (!buffer)
        return nullptr;
    // The drawing width includes the padding bits: a mask 5 wide needs 20 columns but gets 32.
    // Whatever is drawn past column 20 is left out of the reduction.
    const RasterDC dc{buffer, rowBytes, rowBytes * 8, height * s};
    draw(&dc, s, s, user);
    ZrBmp *mask = ZrBmpCreate(width, height, FOURCC_PWRW, 0);
    // If the bitmap can't be made, the drawing is still freed and NULL is returned.
    if (mask)
        MonoToPowerMap(buffer, rowBytes, s, width, height, mask);
    std::free(buffer);
    return mask;
}

void TextMaskDraw(const RasterDC *dc, int scaleX, int scaleY, void *user)
{
    const auto *record = static_cast<const TextMaskRecord *>(user);
    // Only the height is scaled; the width follows from the font's proportion, so scaleX isn't
    // used. Without a font nothing is drawn and the weights stay 0.
    RasterFont *font = RasterFontCreate(record->faceName, record->charHeight * scaleY, 0, 0);
    if (!font)
        return;
    // The record gives a byte count, while RasterTextOut is handed a terminated string.
    const std::string text(record->text, static_cast<std::size_t>(record->length));
    RasterTextOut(dc, font, 0, 0, text.c_str());
    RasterFontDestroy(font);
}

ZrBmp *MakeTextMask(const char *faceName, int charWidth, int charHeight, const char *text)
{
    // The fonts draw in their own proportion only.
    if (charWidth != 0 || charHeight <= 0 || !text)
        return nullptr;
    // Measured at the final height; TextMaskDraw creates its own, larger font for the drawing. An
    // extent below 1 either way makes MakeShapeMask return NULL.
    RasterFont *font = RasterFontCreate(faceName, charHeight, 0, 0);
    if (!font)
        return nullptr;
    std::int32_t width = 0, height = 0;
    RasterTextExtent(font, text, &width, &height);
    RasterFontDestroy(font);
    // The record can live on the stack because MakeShapeMask finishes drawing before it returns.
    TextMaskRecord record{charWidth, charHeight, text, static_cast<int>(std::string(text).size()), faceName};
    return MakeShapeMask(TextMaskDraw, width, height, &record);
}

} // namespace lpxgui
