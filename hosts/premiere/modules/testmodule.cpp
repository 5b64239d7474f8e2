// One of the maker's effect and filter modules as the playback module sees
// it: an entry (xFilter or xEffect, by TEST_MODULE_ENTRY) that answers every
// selector with 0 and keeps the selectors it was called with, which the
// tests read through TestModuleCalls. Its run selector (-1) at a frame
// draws by TEST_MODULE_KIND:
// - the transition mixes the two sources by the effect's position,
//   dest = s1 + (s2 - s1) x position / length;
// - picture in picture, chroma key and luminance key draw their one source
//   over the destination as their parameter blocks (prhost/playrecords.h)
//   say, pixel pair by pixel pair;
// - the video filter draws the negative of its source: every byte 255 -
//   the source's; it answers the filter query (-2) with its parameter
//   block's first byte.
#include "prhost/filterrecords.h"
#include "prhost/playrecords.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

std::vector<LONG> g_calls;

void Mix(const HostEffectRecord& r)
{
    if (!r.destination || !r.destination->pixels || !r.source1 || !r.source1->pixels || !r.source2 ||
        !r.source2->pixels || r.length <= 0)
        return;
    const std::size_t size = std::size_t(r.destination->width) * std::size_t(r.destination->height) * 2;
    const BYTE* s1 = r.source1->pixels;
    const BYTE* s2 = r.source2->pixels;
    for (std::size_t i = 0; i < size; ++i)
        r.destination->pixels[i] = static_cast<BYTE>(s1[i] + (s2[i] - s1[i]) * r.position / r.length);
}

enum Kind { kMix, kInset, kChromaKey, kLumaKey, kNegative };

constexpr std::size_t kPairBytes = 4; // Y0 U Y1 V

// The source's pairs over the destination where show(pair) says so.
template <class Show> void KeyOver(const HostEffectRecord& r, Show show)
{
    const std::size_t size = std::size_t(r.destination->width) * std::size_t(r.destination->height) * 2;
    for (std::size_t at = 0; at + kPairBytes <= size; at += kPairBytes)
        if (show(r.source1->pixels + at))
            std::memcpy(r.destination->pixels + at, r.source1->pixels + at, kPairBytes);
}

// The source at half size, every other pair of every other line, with its
// corner at the block's place; what falls outside is cut.
void Inset(const HostEffectRecord& r, const HostInsetParams& p)
{
    const LONG w = r.destination->width, h = r.destination->height;
    const std::size_t line = std::size_t(w) * 2;
    const LONG left = p.left & ~1;
    for (LONG y = 0; y < h / 2; ++y) {
        if (p.top + y < 0 || p.top + y >= h)
            continue;
        for (LONG x = 0; x < w / 2; x += 2) {
            if (left + x < 0 || left + x + 2 > w)
                continue;
            std::memcpy(r.destination->pixels + std::size_t(p.top + y) * line + std::size_t(left + x) * 2,
                        r.source1->pixels + std::size_t(2 * y) * line + std::size_t(2 * x) * 2, kPairBytes);
        }
    }
}

void Key(const HostEffectRecord& r)
{
    if (!r.destination || !r.destination->pixels || !r.source1 || !r.source1->pixels || !r.params)
        return;
    switch (TEST_MODULE_KIND) {
    case kInset: Inset(r, *static_cast<const HostInsetParams*>(r.params)); break;
    case kChromaKey: {
        const auto& p = *static_cast<const HostChromaKeyParams*>(r.params);
        KeyOver(r, [&](const BYTE* pair) { return std::abs(pair[1] - p.u) + std::abs(pair[3] - p.v) > p.tolerance; });
        break;
    }
    case kLumaKey: {
        const auto& p = *static_cast<const HostLumaKeyParams*>(r.params);
        KeyOver(r, [&](const BYTE* pair) { return (pair[0] + pair[2]) / 2 >= p.threshold; });
        break;
    }
    default: break;
    }
}

void Negate(const FilterCallRecord& call)
{
    const auto* source = static_cast<const FilterPictureRecord*>(call.source);
    const auto* destination = static_cast<const FilterPictureRecord*>(call.destination);
    if (call.position < 0 || !source || !source->pixels || !destination || !destination->pixels)
        return;
    for (LONG y = 0; y < destination->height; ++y) {
        const BYTE* from = source->pixels + std::size_t(y) * std::size_t(source->bytesPerLine);
        BYTE* to = destination->pixels + std::size_t(y) * std::size_t(destination->bytesPerLine);
        for (LONG x = 0; x < destination->bytesPerLine; ++x)
            to[x] = static_cast<BYTE>(255 - from[x]);
    }
}

} // namespace

// The record as the real module of this kind declares it: the caller calls
// through that type, and a call through another function type is undefined.
using EntryRecord = std::conditional_t<TEST_MODULE_KIND == kNegative, FilterCallRecord*, void*>;

extern "C" __attribute__((visibility("default"))) short TEST_MODULE_ENTRY(short selector, EntryRecord entryRecord)
{
    void* const record = entryRecord;
    g_calls.push_back(selector);
    if (TEST_MODULE_KIND == kNegative && selector == -2 && record) {
        const auto* params = static_cast<const BYTE*>(static_cast<FilterCallRecord*>(record)->params);
        return params ? params[0] : 0;
    }
    if (selector == -1 && record) {
        if (TEST_MODULE_KIND == kNegative)
            Negate(*static_cast<FilterCallRecord*>(record));
        else if (TEST_MODULE_KIND == kMix)
            Mix(**static_cast<HostEffectRecord**>(record));
        else
            Key(**static_cast<HostEffectRecord**>(record));
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) const std::vector<LONG>* TestModuleCalls() { return &g_calls; }
