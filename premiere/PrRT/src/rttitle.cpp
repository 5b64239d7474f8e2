/*
 * Turns a host-rendered title or colour matte into a cached YUY2 picture with an alpha plane, and
 * lets clips with an equal key share it. A clip first builds its key, then Acquire finds or
 * creates the cache entry, has the host render it, converts it in two halves and measures its
 * visible rectangle. Clips count their references on the entry, and the last one to go removes it
 * from the cache. After that, rendering a frame only copies the finished picture.
 */
#include "rttitle.h"

#include "fieldpair.h"
#include "geometry.h"
#include "placeholder.h"
#include "rtsegment.h"

#include "platform/fourcc.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr DWORD kTtl5 = 0x54746C35; // 'Ttl5', first letter in the high byte
constexpr DWORD kColr = 0x434F4C52; // 'COLR'
constexpr LONG kClipRenderFlags = 0x3220;
constexpr LONG kMatteTag = 254 << 24;

// The weights are 0.114, 0.587 and 0.299 in 1/32768 units, and 16384 rounds to nearest. The result
// is full range: black gives 0 and white 255.
int Luma(int b, int g, int r) { return (3736 * b + 19235 * g + 9798 * r + 16384) >> 15; }

// A pixel's alpha byte by the layer and reverse flags.
int AlphaByte(const TitleKey& key, int a)
{
    // The layer flag is applied before the reversal, so with both set each pixel becomes fully
    // transparent, not opaque.
    if (key.layerFlag)
        a = 255;
    return key.reverse ? 255 - a : a;
}

void ConvertPlain(TitleCacheEntry& e, const BYTE* px, BYTE* out, WORD* alpha, bool withAlpha)
{
    // Two pixels share one chroma pair, so both are summed here and halved below. The start value
    // is twice the neutral 128 plus 1 for rounding: two grey pixels add 0, and 257 / 2 gives 128.
    int cb = 257, cr = 257;
    for (int k = 0; k < 2; ++k) {
        const int b = px[4 * k], g = px[4 * k + 1], r = px[4 * k + 2];
        out[2 * k] = static_cast<BYTE>(std::clamp(Luma(b, g, r), 0, 255));
        cb += (16384 * b - 10855 * g - 5529 * r + 16384) >> 15;
        cr += (16384 * r - 13720 * g - 2664 * b + 16384) >> 15;
        // Alpha runs from 0 to 4096, not 255: a byte of 128 becomes 2056, and 255 becomes exactly
        // 4096, the value tested for opaque.
        alpha[k] = withAlpha ? static_cast<WORD>(AlphaByte(e.key, px[4 * k + 3]) * 4096 / 255) : 4096;
    }
    out[1] = static_cast<BYTE>(std::clamp(cb / 2, 0, 255));
    out[3] = static_cast<BYTE>(std::clamp(cr / 2, 0, 255));
}

void ConvertMatte(TitleCacheEntry& e, const BYTE* px, BYTE* out, WORD* alpha)
{
    const LONG bg = e.key.background;
    int matte[3]; // B, G, R
    // Without a usable background colour, key mode 5 assumes black behind the title and the other
    // mode white.
    if (bg > 0xFFFFFF || bg < 0) {
        const int level = e.key.keyMode == 5 ? 0 : 255;
        matte[0] = matte[1] = matte[2] = level;
    } else {
        matte[0] = (bg >> 16) & 255;
        matte[1] = (bg >> 8) & 255;
        matte[2] = bg & 255;
    }
    int y[2], cb[2], cr[2], a[2];
    for (int k = 0; k < 2; ++k) {
        a[k] = AlphaByte(e.key, px[4 * k + 3]);
        int c[3] = {px[4 * k], px[4 * k + 1], px[4 * k + 2]};
        // Takes the matte colour back out of a blended pixel: over black, a value of 64 at alpha
        // 128 becomes 127. Alpha 0 is skipped because it would divide by zero. Results may leave 0
        // to 255, which is why put clamps.
        if (a[k] > 0)
            for (int i = 0; i < 3; ++i)
                c[i] = matte[i] + (c[i] - matte[i]) * 255 / a[k];
        const int b = c[0], g = c[1], r = c[2];
        y[k] = Luma(b, g, r);
        cb[k] = ((16384 * (b + 1) - 10855 * g - 5529 * r) >> 15) + 128;
        cr[k] = ((16384 * (r + 1) - 13720 * g - 2664 * b) >> 15) + 128;
        alpha[k] = static_cast<WORD>(a[k] * 4096 / 255);
    }
    const auto put = [&](int y0, int u, int y1, int v) {
        out[0] = static_cast<BYTE>(std::clamp(y0, 0, 255));
        out[1] = static_cast<BYTE>(std::clamp(u, 0, 255));
        out[2] = static_cast<BYTE>(std::clamp(y1, 0, 255));
        out[3] = static_cast<BYTE>(std::clamp(v, 0, 255));
    };
    // A fully transparent pixel has no colour of its own, so its chroma is left out of the average
    // and its luma set to 16. Otherwise the matte would tint the visible neighbour.
    if (a[0] > 0 && a[1] > 0)
        put(y[0], (cb[0] + cb[1] + 1) / 2, y[1], (cr[0] + cr[1] + 1) / 2);
    else if (a[0] > 0)
        put(y[0], cb[0], 16, cr[0]);
    else if (a[1] > 0)
        put(16, cb[1], y[1], cr[1]);
    else
        put(16, 128, 16, 128);
}

// The background colour of the key: a title's own, or a colour matte's.
LONG Background(const HostMediaClip& clip, const HostClipRenderFuncs* render, const HostFrameFuncs* frames,
                const RtGeometry& g)
{
    if (clip.fileType == kTtl5 && clip.titleData && std::memcmp(clip.titleData, "Ttl5", 4) == 0) {
        const auto* data = static_cast<const BYTE*>(clip.titleData);
        // Red goes into the low byte and blue into the third, the order in which ConvertMatte
        // takes the colour apart.
        return LONG(data[18]) | LONG(data[19]) << 8 | LONG(data[20]) << 16;
    }
    if (clip.fileType == kColr && render && render->renderClip && frames) {
        const HostFrame frame = render->renderClip(&clip, kClipRenderFlags, g.width, g.height);
        if (!frame)
            return -1;
        const BYTE* p = frames->pixels(frame);
        // The tag makes the value negative, so ConvertMatte falls back to its black or white
        // matte, while the colour still becomes part of the key. The pixel must be read before the
        // frame is disposed of.
        const LONG colour = kMatteTag + (LONG(p[0]) << 16) + (LONG(p[1]) << 8) + p[2];
        render->dispose(frame);
        return colour;
    }
    return -1;
}

} // namespace

void ConvertTitleHalf(TitleCacheEntry& e, int half)
{
    const LONG w = e.width, h = e.height;
    const LONG first = half * (h / 2);
    for (LONG l = first; l < first + h / 2; ++l) {
        const BYTE* rgb = e.rgb.data() + std::size_t(l) * std::size_t(w) * 4;
        const LONG y = h - 1 - l;
        BYTE* out = e.picture.data() + std::size_t(y) * std::size_t(w) * 2;
        WORD* alpha = e.alpha.data() + std::size_t(y) * std::size_t(w);
        for (LONG x = 0; x + 1 < w; x += 2) {
            const BYTE* px = rgb + std::size_t(x) * 4;
            switch (e.key.keyMode) {
            case 0: ConvertPlain(e, px, out + std::size_t(x) * 2, alpha + x, false); break;
            case 4: ConvertPlain(e, px, out + std::size_t(x) * 2, alpha + x, true); break;
            case 5:
            case 6: ConvertMatte(e, px, out + std::size_t(x) * 2, alpha + x); break;
            default: continue;
            }
            if (alpha[x] != 4096 || alpha[x + 1] != 4096)
                e.transparent = TRUE;
        }
    }
}

RtRect TitleBoundingBox(const std::vector<WORD>& alpha, LONG width, LONG height)
{
    LONG left = width, right = -1, top = height, bottom = -1;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            if (alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {0, 0, 4, 2};
    // Visible pixels from x 10 to 17 and y 5 to 8 give left 8, top 4, right 20 and bottom 10.
    return {left / 4 * 4, top / 2 * 2, (right + 4) / 4 * 4, (bottom + 2) / 2 * 2};
}

void InvalidateTitles(RtTitleCache& cache)
{
    // Only the mark changes: existing clips keep their entry and its old picture until Acquire is
    // next called for that key.
    for (auto& [key, entry] : cache)
        entry->rendered = FALSE;
}

RtTitleClip::RtTitleClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, LONG keyMode,
                         LONG reverse, LONG layerFlag)
    : RtObject(owner, layer, kRtTitle)
{
    const LONG scale = segment->scale > 0 ? segment->scale : 1;
    start_ = clip.start / scale;
    length_ = clip.length / scale;
    titleFlag_ = clip.titleData != nullptr || (clip.clipFlags & 0x002) != 0;
    // Key mode 4 takes the alpha the host rendered; the layer flag must go too, or it would force
    // that alpha to 255.
    if (Module().Prefs().quickTransparency && keyMode == 0) {
        keyMode = 4;
        layerFlag = 0;
    }
    HostServices* services = owner->Services();
    const HostUtilityTable* utility = owner->Utility();
    const LONG background =
        Background(clip, utility ? utility->clipRender : nullptr, services ? services->frames : nullptr, Geometry());
    // The name may fill its whole array without a terminator, hence the bounded length. The key
    // must be complete before Acquire, which looks the entry up by it.
    key_ = {std::string(clip.name, strnlen(clip.name, sizeof clip.name)),
            keyMode,
            reverse,
            background,
            layerFlag,
            clip.clipFlags};
    if (!titleFlag_ || !(entry_ = Acquire(clip))) {
        status_ = kRtFailed;
        return;
    }
    ++entry_->references;
    status_ = kRtReady;
}

RtTitleClip::RtTitleClip(const RtTitleClip& from)
    : RtObject(from.owner_, from.layer_, kRtTitle), titleFlag_(from.titleFlag_), key_(from.key_), entry_(from.entry_)
{
    CopyBase(from);
    // The copy shares the picture, and its destructor will drop a reference, so it has to add one
    // here.
    if (entry_)
        ++entry_->references;
}

RtTitleClip::~RtTitleClip()
{
    if (!entry_ || --entry_->references > 0)
        return;
    Module().Titles().erase(key_);
}

TitleCacheEntry* RtTitleClip::Acquire(const HostMediaClip& clip)
{
    auto& slot = Module().Titles()[key_];
    if (!slot) {
        const RtGeometry& g = Geometry();
        slot = std::make_unique<TitleCacheEntry>();
        slot->key = key_;
        slot->width = g.width;
        slot->height = g.height;
        slot->picture.assign(g.pictureSize, 0);
        slot->alpha.assign(std::size_t(g.width) * std::size_t(g.height), 0);
    }
    TitleCacheEntry& e = *slot;
    if (e.rendered)
        return &e;
    const HostUtilityTable* utility = owner_->Utility();
    const HostClipRenderFuncs* render = utility ? utility->clipRender : nullptr;
    const HostFrameFuncs* frames = owner_->Services() ? owner_->Services()->frames : nullptr;
    const HostFrame frame = render && render->renderClip && frames
                                ? render->renderClip(&clip, kClipRenderFlags, e.width, e.height)
                                : nullptr;
    if (!frame) {
        // A new entry nobody uses is removed again. One still referenced stays, since other clips
        // point to it, and remains marked for the next attempt.
        if (e.references == 0)
            Module().Titles().erase(key_);
        return nullptr;
    }
    const BYTE* pixels = frames->pixels(frame);
    e.rgb.assign(pixels, pixels + std::size_t(e.width) * std::size_t(e.height) * 4);
    render->dispose(frame);
    e.rendered = TRUE;
    e.transparent = FALSE;
    owner_->FieldPair().Run(
        kFieldTitle, [](void* a, int half) { ConvertTitleHalf(*static_cast<TitleCacheEntry*>(a), half); }, &e);
    e.rgb.clear();
    e.rgb.shrink_to_fit();
    // Key mode 0 writes full alpha and ignores the reversal, so the conversion alone would report
    // a reversed title as opaque.
    if (!e.transparent && e.key.keyMode == 0 && e.key.reverse)
        e.transparent = TRUE;
    e.bounds = e.transparent ? TitleBoundingBox(e.alpha, e.width, e.height) : RtRect{0, 0, e.width, e.height};
    return &e;
}

BOOL RtTitleClip::IsSameAs(const RtObject* other) const
{
    if (!other || other->GetType() != kRtTitle)
        return FALSE;
    const auto& o = *static_cast<const RtTitleClip*>(other);
    // Only the picture's key counts; position and length on the timeline are not compared.
    return titleFlag_ == o.titleFlag_ && key_ == o.key_;
}

RtRect RtTitleClip::GetRect() const { return entry_ ? entry_->bounds : rect_; }

void RtTitleClip::RenderFrame(LONG, BYTE* picture, BYTE* dvFrame)
{
    if (picture && entry_)
        std::memcpy(picture, entry_->picture.data(), entry_->picture.size());
    // The title has no DV form of its own, so the board's frame gets the prepared placeholder.
    if (dvFrame)
        Placeholders().CopyRenderDv(dvFrame, Geometry().dvFrameSize);
}

std::unique_ptr<RtObject> RtTitleClip::Clone(RtSegment*) const
{
    return std::unique_ptr<RtObject>(new RtTitleClip(*this));
}
