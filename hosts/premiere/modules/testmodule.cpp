// One of the maker's effect and filter modules as the playback module sees
// it: an entry (xFilter or xEffect, by TEST_MODULE_ENTRY) that answers every
// selector with 0 and keeps the selectors it was called with, which the
// tests read through TestModuleCalls. As an effect module it draws: its
// run selector (-1) with a destination mixes the two sources by the
// effect's position, dest = s1 + (s2 - s1) x position / length (the
// destination is left alone without a second source). As the video filter
// its run selector at a frame draws the negative of its source: every
// byte 255 - the source's.
#include "prhost/filterrecords.h"
#include "prhost/playrecords.h"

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

extern "C" __attribute__((visibility("default"))) short TEST_MODULE_ENTRY(short selector, void* record)
{
    g_calls.push_back(selector);
    if (TEST_MODULE_DRAWS && selector == -1 && record) {
        if (TEST_MODULE_FILTER)
            Negate(*static_cast<FilterCallRecord*>(record));
        else
            Mix(**static_cast<HostEffectRecord**>(record));
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) const std::vector<LONG>* TestModuleCalls() { return &g_calls; }
