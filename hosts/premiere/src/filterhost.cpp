/*
 * Drives a video filter module through its entry point: it fills one call record with times, pixel
 * maps and parameters, and hands over tables of plain-function callbacks. The setup and render
 * calls share that record, so the parameter block it points to lasts from one call to the next,
 * while the realtime call builds its own. The callbacks carry no host argument and find their host
 * through a process-wide pointer set by the constructor, so the newest host receives them.
 */
#include "prhost/filterhost.h"

#include <cstring>

namespace {

// The callbacks are plain functions, as the editor's are: they reach the
// one filter host of the process through this.
FilterHost* g_filterHost = nullptr;

std::size_t MapBytes(const HostRect& bounds)
{
    // The cast comes first so the product is computed in 64 bits; right and bottom are exclusive,
    // so 720 x 480 gives 1,382,400 bytes.
    return static_cast<std::size_t>(bounds.right - bounds.left) * (bounds.bottom - bounds.top) * 4;
}

} // namespace

FilterHost::FilterHost(FilterEntry entry) : settings(editor_.settings), entry_(entry)
{
    g_filterHost = this;
    pixels_ = {&CreateMap, &DisposeMap, &MapPixels, &MapBounds};
    segmentFuncs_ = {&QuerySegments};
    suites_ = {editor_.Services(), &pixels_, &segmentFuncs_};
    record_.suites = &suites_;
    record_.timeBase = &timeBase_;
}

FilterHost::~FilterHost()
{
    if (record_.params)
        suites_.services.memory->dispose(record_.params);
    // Only the pixels are deleted here; the owning pointer deletes the map itself.
    for (auto& [map, owned] : ownMaps_)
        delete[] owned->pixels;
    if (g_filterHost == this)
        g_filterHost = nullptr;
}

short FilterHost::Setup(LONG frame)
{
    timeBase_ = {0, 0, frameDuration};
    // With field flags set, time counts fields: frame 10 of a 50-frame clip becomes position 20
    // and duration 100, each times frameDuration.
    record_.position = (fieldFlags ? frame * 2 : frame) * frameDuration;
    record_.duration = (fieldFlags ? clipFrames * 2 : clipFrames) * frameDuration;
    record_.fieldFlags = fieldFlags;
    return Call(kFilterSetup);
}

short FilterHost::Render(LONG frame, HostPixelMap* source, HostPixelMap* destination, int field)
{
    timeBase_ = {0, 0, frameDuration};
    record_.source = source;
    record_.destination = destination;
    record_.fieldFlags = fieldFlags;
    record_.position = (fieldFlags ? frame * 2 + field : frame) * frameDuration;
    record_.duration = (fieldFlags ? clipFrames * 2 : clipFrames) * frameDuration;
    return Call(kFilterRender);
}

short FilterHost::Realtime(LONG position, LONG duration, BYTE* block, FilterPictureRecord* title,
                           FilterPictureRecord* frame)
{
    FilterCallRecord call{};
    call.params = block;
    call.source = title;
    call.destination = frame;
    call.position = position;
    call.duration = duration;
    call.suites = &suites_;
    return entry_ ? entry_(kFilterRealtime, &call) : 1;
}

void FilterHost::MoveParams()
{
    if (!record_.params)
        return;
    const HostMemoryFuncs& memory = *suites_.services.memory;
    void* moved = memory.allocate(1520);
    std::memcpy(moved, record_.params, 1520);
    // Overwriting the old block before freeing it makes a pointer the module kept to it read
    // garbage instead of plausible old values.
    std::memset(record_.params, 0xCD, 1520);
    memory.dispose(record_.params);
    record_.params = moved;
}

HostPixelMap* FilterHost::NewMap(int width, int height)
{
    const HostRect bounds{0, 0, width, height};
    HostPixelMap* map = CreateMap(&bounds);
    ownMaps_[map].reset(map);
    // Takes back the count CreateMap added, so liveMaps_ leaves out maps the host made for itself.
    --liveMaps_;
    return map;
}

HostPixelMap* FilterHost::CreateMap(const HostRect* bounds)
{
    // Empty or inverted bounds give null and leave the count alone.
    if (!bounds || bounds->right <= bounds->left || bounds->bottom <= bounds->top)
        return nullptr;
    auto* map = new HostPixelMap{*bounds, (bounds->right - bounds->left) * 4, 32, nullptr};
    map->pixels = new BYTE[MapBytes(*bounds)]();
    if (g_filterHost)
        ++g_filterHost->liveMaps_;
    return map;
}

void FilterHost::DisposeMap(HostPixelMap* map)
{
    if (!map)
        return;
    if (g_filterHost)
        --g_filterHost->liveMaps_;
    delete[] map->pixels;
    delete map;
}

BYTE* FilterHost::MapPixels(HostPixelMap* map) { return map ? map->pixels : nullptr; }

void FilterHost::MapBounds(HostPixelMap* map, HostRect* bounds)
{
    if (map && bounds)
        *bounds = map->bounds;
}

const HostSegmentList* FilterHost::QuerySegments(LONG, LONG) { return g_filterHost ? g_filterHost->segments : nullptr; }
