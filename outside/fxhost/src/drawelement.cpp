// Drawing services for RasterElement titles, over zrraster: an element is
// placed (at a sub-pixel position through ElementLocate), its colours are
// converted to YUY2 pairs (ElementTransform) and blended onto the frame
// inside a 16.16 clip (ElementOverlay), one field or the whole frame.
#include "fxhost.h"

#include <memory>
#include <mutex>

namespace {

constexpr std::int64_t kOne = 65536;

using Converted = std::shared_ptr<RasterElement>;

Converted Own(RasterElement* element)
{
    return Converted(element, [](RasterElement* e) { ElementFree(e); });
}

// Field mode and parity of zrraster's calls for a frame header's field mode.
struct Lines {
    std::int32_t mode;
    std::int32_t parity;
};

Lines LinesOf(std::int32_t field)
{
    if (field == kEffFieldOdd)
        return {2, 1};
    if (field == kEffFieldEven)
        return {2, 0};
    return {0, 0};
}

// Between EffTextCalculateBegin and EffTextCalculateEnd the last element's
// conversion is kept, so the two fields of a frame and the frames of a still
// title convert it once. The key holds the maps too: an effect that swaps a
// map in gets a fresh conversion.
struct ConversionCache {
    std::mutex lock;
    bool open = false;
    const RasterElement* element = nullptr;
    const BYTE* power = nullptr;
    const BYTE* colour = nullptr;
    std::int32_t x = 0, y = 0;
    Converted converted;

    Converted Get(const RasterElement* key, const RasterElement& placed)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (open && converted && element == key && power == placed.power->pixels &&
                colour == placed.colour->pixels && x == placed.x && y == placed.y)
                return converted;
        }
        Converted fresh = Own(ElementTransform(&placed, 0, 0, 0));
        std::lock_guard<std::mutex> hold(lock);
        if (open && fresh) {
            element = key;
            power = placed.power->pixels;
            colour = placed.colour->pixels;
            x = placed.x;
            y = placed.y;
            converted = fresh;
        }
        return fresh;
    }

    void Reset(bool nowOpen)
    {
        std::lock_guard<std::mutex> hold(lock);
        open = nowOpen;
        converted.reset();
        element = nullptr;
    }
};

ConversionCache cache;

bool Drawable(const RasterElement* e)
{
    return e && e->power && e->colour && e->power->pixels && e->colour->pixels && e->power->width > 0 &&
           e->power->height > 0;
}

std::int32_t Combined(std::int32_t opacity, const RasterElement& e)
{
    return static_cast<std::int32_t>(std::int64_t{opacity} * e.opacity / 4096);
}

// The element with its origin at (x, y) 16.16, converted; the clip is
// in frame 16.16 coordinates.
void Draw(MyBmp& frame, const RasterElement& title, std::int64_t x, std::int64_t y, std::int64_t clipX,
          std::int64_t clipY, std::int64_t clipW, std::int64_t clipH, std::int32_t opacity)
{
    const Lines lines = LinesOf(frame.fieldMode);
    const std::int64_t ex = x + title.x * kOne, ey = y + title.y * kOne;
    const std::int64_t limit = std::int64_t{1} << 30;
    if (ex <= -limit || ey <= -limit || ex >= limit || ey >= limit)
        return;
    Converted yuv;
    if (((ex | ey) & (kOne - 1)) == 0) {
        RasterElement placed = title;
        placed.x = static_cast<std::int32_t>(ex >> 16);
        placed.y = static_cast<std::int32_t>(ey >> 16);
        yuv = Own(ElementTransform(&placed, 0, lines.mode, lines.parity));
    } else {
        const std::int32_t w = title.power->width, h = title.power->height;
        Converted located = Own(ElementLocate(&title, frame.width, frame.height, static_cast<std::int32_t>(ex),
                                              static_cast<std::int32_t>(ey), w << 16, h << 16, 0, 0, w << 16,
                                              h << 16, lines.mode, lines.parity));
        if (!located)
            return;
        yuv = Own(ElementTransform(located.get(), 0, lines.mode, lines.parity));
    }
    if (!yuv)
        return;
    const std::int64_t left = std::max<std::int64_t>(clipX, 0), top = std::max<std::int64_t>(clipY, 0);
    const std::int64_t right = std::min(clipX + clipW, frame.width * kOne);
    const std::int64_t bottom = std::min(clipY + clipH, frame.height * kOne);
    if (right <= left || bottom <= top)
        return;
    ElementOverlay(&frame, yuv.get(), static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top),
                   Combined(opacity, title), lines.mode, lines.parity);
}

} // namespace

extern "C" {

void EffTextCalculateBegin(void)
{
    cache.Reset(true);
}

void EffTextCalculateEnd(void)
{
    cache.Reset(false);
}

void EffTextCalculate(const RasterElement* title, BYTE* pixels, std::int32_t stride, std::int32_t width,
                      std::int32_t height, std::int32_t x, std::int32_t xDivisor, std::int32_t y,
                      std::int32_t yDivisor, std::int32_t opacity, std::int32_t field)
{
    if (!Drawable(title) || !pixels || width <= 0 || height <= 0 || xDivisor == 0 || yDivisor == 0)
        return;
    MyBmp frame{width, height, stride, 16, pixels, nullptr, FOURCC_YUY2, field};
    RasterElement placed = *title;
    placed.x += x / xDivisor;
    placed.y += y / yDivisor;
    const Converted yuv = cache.Get(title, placed);
    if (!yuv)
        return;
    const Lines lines = LinesOf(field);
    ElementOverlay(&frame, yuv.get(), 0, 0, width << 16, height << 16, Combined(opacity, *title), lines.mode,
                   lines.parity);
}

void EffSlideCalculate(MyBmp* frame, const RasterElement* title, std::int32_t x, std::int32_t y,
                       std::int32_t opacity)
{
    if (!frame || !frame->pixels || !Drawable(title))
        return;
    Draw(*frame, *title, x, y, 0, 0, frame->width * kOne, frame->height * kOne, opacity);
}

void EffWipeCalculate(MyBmp* frame, const RasterElement* title, std::int32_t x, std::int32_t y, std::int32_t left,
                      std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t opacity)
{
    if (!frame || !frame->pixels || !Drawable(title) || right <= left || bottom <= top)
        return;
    const std::int64_t originX = std::int64_t{x} + title->x * kOne, originY = std::int64_t{y} + title->y * kOne;
    Draw(*frame, *title, x, y, originX + left, originY + top, std::int64_t{right} - left,
         std::int64_t{bottom} - top, opacity);
}

} // extern "C"
