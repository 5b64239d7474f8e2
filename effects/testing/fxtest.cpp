/*
 * Builds the fixtures the effect tests draw with and compare. A Frame supplies a known dark
 * background and a Title the same bright pattern in two forms, as an element and as an image.
 * Context ties one Frame and one form of the Title to the record the manager reads, and
 * DrawWithManager runs that record through a full begin, draw and end. SameLines and PlainTitle
 * then give the tests something to judge the result by, while PluginEntry and SetVectorLoops reach
 * the plug-ins directly.
 */
#include "fxtest.h"

#include "platform/module.h"

#include <algorithm>
#include <cstring>

namespace fxtest {

Frame::Frame() : pixels(static_cast<std::size_t>(kWidth) * kLines * 2)
{
    for (int y = 0; y < kLines; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 2;
            // Luma stays within 30 to 69, below the 160 to 249 of a Title, so a title pixel at
            // full weight differs from any background pixel.
            p[0] = static_cast<BYTE>(30 + (x + y) % 40);
            p[1] = static_cast<BYTE>(110 + (x / 2) % 20);
        }
    }
}

bool SameLines(const Frame& a, const Frame& b, int field, int left, int top, int right, int bottom)
{
    for (int y = std::max(top, 0); y < std::min(bottom, kLines); ++y) {
        if ((field == kEffFieldOdd && !(y & 1)) || (field == kEffFieldEven && (y & 1)))
            continue;
        // The left edge rounds up and the right edge down to even: 301 to 401 compares 302 to 399.
        // An empty box counts as equal.
        const int l = (std::max(left, 0) + 1) & ~1, r = std::min(right, kWidth) & ~1;
        if (r > l && std::memcmp(a.Line(y) + 2 * l, b.Line(y) + 2 * l, static_cast<std::size_t>(r - l) * 2) != 0)
            return false;
    }
    return true;
}

Title::Title(int width, int height, bool oddWeights)
{
    element = ElementFullAlloc(width, height);
    image = EffCreateMyYUVA(width, height);
    const WORD weight = oddWeights ? 4095 : 4096;
    for (int y = 0; y < height; ++y) {
        auto* power = reinterpret_cast<WORD*>(element->power->pixels + static_cast<std::ptrdiff_t>(y) * element->power->stride);
        BYTE* colour = element->colour->pixels + static_cast<std::ptrdiff_t>(y) * element->colour->stride;
        // Alpha and colour of the image share one byte stride, since both take two bytes a pixel;
        // the row is found in bytes before the cast to WORD.
        auto* alpha = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(image->alpha) + static_cast<std::ptrdiff_t>(y) * image->stride);
        BYTE* yuy2 = image->colour + static_cast<std::ptrdiff_t>(y) * image->stride;
        for (int x = 0; x < width; ++x) {
            power[x] = weight;
            alpha[x] = weight;
            const BYTE level = static_cast<BYTE>(160 + (3 * x + 5 * y) % 90);
            colour[4 * x] = level;
            colour[4 * x + 1] = static_cast<BYTE>(255 - level);
            colour[4 * x + 2] = 250;
            yuy2[2 * x] = level;
            yuy2[2 * x + 1] = static_cast<BYTE>((x & 1) ? 90 + y % 40 : 150 - x % 30);
        }
    }
}

Title::~Title()
{
    ElementFree(element);
    EffFreeMyYUVA(image);
}

EffectContext Context(Frame& frame, const Title& title, bool yuva, int left, int top)
{
    // The context only borrows the pixels and the title, so both must outlive it. Durations,
    // effect names and parameter blocks are left to the caller.
    EffectContext c;
    c.frameWidth = kWidth;
    c.frameHeight = kLines;
    c.frameStride = 2 * kWidth;
    c.framePixels = frame.pixels.data();
    c.titleLeft = left;
    c.titleTop = top;
    c.titleKind = yuva ? kEffTitleYuva : kEffTitleElement;
    c.title = yuva ? static_cast<void*>(title.image) : static_cast<void*>(title.element);
    return c;
}

void DrawWithManager(EffectContext& c, int frame)
{
    // Begin may change the durations in c, and c keeps those changes afterwards.
    EffCalculateBegin(&c);
    c.currentFrame = frame;
    if (c.titleKind == kEffTitleYuva) {
        EffCalculateOdd(&c);
        EffCalculateEven(&c);
    } else {
        EffCalculate(&c);
    }
    EffCalculateEnd(&c);
}

Frame PlainTitle(const Title& title, bool yuva, int left, int top)
{
    Frame frame;
    if (yuva)
        EffTextCalculateField(title.image, frame.pixels.data(), 2 * kWidth, kWidth, kLines, left, 1, top, 1, 4096, 0);
    else
        EffTextCalculate(title.element, frame.pixels.data(), 2 * kWidth, kWidth, kLines, left, 1, top, 1, 4096, 0);
    return frame;
}

// The plug-ins stay loaded for the test program's life, as in fxhost.
EffectsEntry PluginEntry(const char* plugin)
{
    HMODULE module = LoadLibrary(plugin);
    return module ? reinterpret_cast<EffectsEntry>(GetProcAddress(module, "Effects")) : nullptr;
}

int SetVectorLoops(bool on)
{
    // Loaded once, at the first call. A missing library or export gives -1.
    static HMODULE module = LoadLibrary("glimfx.dll");
    auto set = module ? reinterpret_cast<int (*)(int)>(GetProcAddress(module, "glimfxSetVector")) : nullptr;
    return set ? set(on) : -1;
}

} // namespace fxtest
