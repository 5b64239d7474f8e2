// A stand-in for the outside video editor as a video filter's host: it loads
// the filter by path (or takes an entry it is given), owns the filter record
// with its suites, time base and parameter block, and calls the filter for
// its settings and for frames. Frames are counted in the project's frames;
// the host converts them to its time units (fields, when it calls once per
// field: frameDuration is then a field's).
#pragma once

#include "prhost/filterrecords.h"
#include "prhost/pluginhost.h"
#include "prhost/premierehost.h"

#include <map>
#include <memory>
#include <string>

class FilterHost : public PluginHost<FilterHost, FilterEntry> {
public:
    // The filter loaded from an absolute path; not Loaded() when it does not load.
    static std::unique_ptr<FilterHost> Load(const std::string& path) { return LoadHost(path.c_str(), "xFilter"); }
    explicit FilterHost(FilterEntry entry);
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    bool Loaded() const { return entry_ != nullptr; }

    // Project settings by id (kSetting*): 720 x 480, pixel format 2; the
    // editor's, whose services the filter gets.
    std::map<LONG, LONG>& settings;
    void UsePal() { editor_.UsePal(); }
    // Host time units per frame.
    LONG frameDuration = 100;
    LONG clipFrames = 60;
    // kFilterFields*: the filter is called once per field.
    WORD fieldFlags = 0;
    // What the segment query answers.
    const HostSegmentList* segments = nullptr;
    FilterCallRecord& Record() { return record_; }

    short Call(short selector) { return entry_ ? entry_(selector, &record_) : 1; }
    // Selector 1 at a frame.
    short Setup(LONG frame);
    // Selector 0: frame (with fields, field number frame * 2 + field) of
    // source drawn into destination.
    short Render(LONG frame, HostPixelMap* source, HostPixelMap* destination, int field = 0);
    // Selector -1 as the playback module calls it: block, title and frame.
    short Realtime(LONG position, LONG duration, BYTE* block, FilterPictureRecord* title, FilterPictureRecord* frame);

    // The parameter block the filter made (null before), and the block
    // moved elsewhere, as the editor may move it between calls.
    BYTE* Params() const { return static_cast<BYTE*>(record_.params); }
    void MoveParams();

    // A zeroed 32-bit map of the host's, disposed with the host.
    HostPixelMap* NewMap(int width, int height);
    // Blocks and maps the filter took from the host and has not given back.
    LONG LiveBlocks() const { return editor_.LiveBlocks(); }
    LONG LiveMaps() const { return liveMaps_; }

private:
    static HostPixelMap* CreateMap(const HostRect* bounds);
    static void DisposeMap(HostPixelMap* map);
    static BYTE* MapPixels(HostPixelMap* map);
    static void MapBounds(HostPixelMap* map, HostRect* bounds);
    static const HostSegmentList* QuerySegments(LONG frame, LONG key);

    FilterEntry entry_ = nullptr;
    PremiereHost editor_{nullptr};
    HostPixelFuncs pixels_{};
    HostSegmentFuncs segmentFuncs_{};
    HostFilterSuites suites_{};
    HostTimeBase timeBase_{};
    FilterCallRecord record_{};
    std::map<HostPixelMap*, std::unique_ptr<HostPixelMap>> ownMaps_;
    LONG liveMaps_ = 0;
};
