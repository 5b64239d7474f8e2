/*
 * Plays the editor's side of a playback module's interface: each action fills a record, converts
 * frame numbers to time units and goes through Call to the module's single entry point. The
 * segment builders assemble clips, effects, filters and titles as linked structures whose nodes
 * point into the HostSegment itself, so a segment must stay at its address while in use. The
 * module calls back through the tables wired in the constructor; these plain functions reach the
 * current host through a global pointer and record what they are told in its members.
 */
#include "prhost/premierehost.h"

#include "platform/fourcc.h"

#include <cstdlib>
#include <cstring>

namespace {

// The callbacks are plain functions, as the editor's are: they reach the
// one host of the process through this.
PremiereHost* g_host = nullptr;

constexpr DWORD kAviv = 0x41564956;

} // namespace

// The tables point at one another and at members of this object, so the host must not move while
// the module holds them. Constructing a second host redirects the callbacks to it until
// MakeCurrent is called on the first.
PremiereHost::PremiereHost(PlayEntry entry) : entry_(entry)
{
    g_host = this;
    memory_ = {&Allocate, nullptr, nullptr, &Dispose};
    windows_ = {nullptr, &NotifyWindow};
    project_ = {&Setting};
    frames_ = {&FramePixels, &FrameLayout};
    timeline_.invalRTRanges = &InvalRtRanges;
    timeline_.getCurrentPos = &CurrentPos;
    services_ = {&memory_, nullptr, &windows_, &frames_, &project_, &timeline_};
    clipRender_ = {&RenderClip, &DisposeFrame, &ShowOwnPicture};
    utility_ = {&Register, nullptr, &audio_, &clipRender_};
    standard_ = {3, &utility_, &services_, nullptr};
    settings = {{1, 720}, {2, 480}, {6, 2}, {8, 1}, {9, 1}, {10, 48000}, {11, 100}, {12, 2997}, {13, 0x4001E}};
}

PremiereHost::~PremiereHost()
{
    // A newer host may have taken the pointer over, and it must keep receiving callbacks when an
    // older one is destroyed.
    if (g_host == this)
        g_host = nullptr;
}

void PremiereHost::MakeCurrent() { g_host = this; }

// Segments and records copy the timebase from setting 12 when they are built, so switch before
// building them; those made earlier keep the old rate.
void PremiereHost::UsePal()
{
    settings[2] = 576;
    settings[11] = 1;
    settings[12] = 25;
}

// Without an entry point the result is kPlayUnsupported and the records stay as they were filled,
// so methods that read values back return what they put in, mostly zeros.
LONG PremiereHost::Call(LONG selector, void* p1, void* p2)
{
    return entry_ ? entry_(selector, &standard_, p1, p2) : kPlayUnsupported;
}

LONG PremiereHost::OpenFile(const std::string& path, void** object)
{
    HostFileRecord record{};
    // Copying one byte less than the field into a zeroed record keeps the terminator; a longer
    // path is cut.
    std::strncpy(record.name, path.c_str(), sizeof record.name - 1);
    record.timeUnit = TimeUnit();
    return Call(3, object, &record);
}

LONG PremiereHost::OpenTimeline(void** object)
{
    HostTimelineRecord record{};
    record.timeUnit = TimeUnit();
    record.clipReference = reinterpret_cast<void*>(kTimelineReference);
    return Call(21, object, &record);
}

LONG PremiereHost::ModuleInfo(int index, RtModuleInfo& info)
{
    // The index itself travels in the pointer argument; it is not an address to read from.
    return Call(14, &info, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
}

// The end is the time at which the last frame starts, not the time after it: frames 10 to 19 give
// 10 and 19 units. A negative last frame leaves the segment open-ended. There are no nodes, which
// is what makes it black.
std::unique_ptr<HostSegment> PremiereHost::BlackSegment(LONG first, LONG last) const
{
    auto segment = std::make_unique<HostSegment>();
    const LONG unit = TimeUnit();
    segment->descriptor = {static_cast<LONG>(sizeof(SegmentDescriptor)),
                           1,
                           first * unit,
                           last < 0 ? kOpenEnd : last * unit,
                           settings.at(12),
                           unit,
                           0,
                           nullptr,
                           nullptr};
    return segment;
}

std::unique_ptr<HostSegment> PremiereHost::ClipSegment(LONG first, LONG last, const std::string& path, LONG inFrame,
                                                       DWORD clipFlags, double speed) const
{
    auto segment = BlackSegment(first, last);
    const LONG unit = TimeUnit();
    HostMediaClip& clip = segment->clip;
    clip.clipKind = kHostMediaClip;
    std::strncpy(clip.name, path.c_str(), sizeof clip.name - 1);
    clip.fileType = kAviv;
    clip.codec = MakeFourCC("TDVC");
    clip.clipFlags = clipFlags;
    clip.inPoint = inFrame * unit;
    clip.start = first * unit;
    clip.speed = speed;
    clip.timebase = settings.at(12);
    clip.units = unit;
    // The length counts the last frame too, unlike the descriptor's end: frames 10 to 19 give 10
    // units.
    clip.length = (last - first + 1) * unit;
    // The node points at the clip inside this same heap object, so handing on the unique_ptr is
    // fine, but a copied HostSegment would still point into the original.
    segment->node = {nullptr, 0, reinterpret_cast<HostClip*>(&segment->clip), {}};
    segment->descriptor.nodeCount = 1;
    segment->descriptor.nodes = &segment->node;
    segment->descriptor.layers = &segment->node;
    return segment;
}

// The upper clip takes its range from the segment's descriptor, turned back into frames, so the
// segment needs a real end and not an open one. The clip is copied out of a temporary segment.
// Opacity is set before linking because LinkUpper stores the number of keys and their address.
void PremiereHost::Superimpose(HostSegment& segment, const std::string& path, LONG inFrame,
                               const std::vector<std::pair<LONG, LONG>>& opacity,
                               const HostTransparency* transparency) const
{
    const LONG unit = TimeUnit();
    const LONG first = segment.descriptor.start / unit;
    const LONG last = segment.descriptor.end / unit;
    segment.upperClip = ClipSegment(first, last, path, inFrame)->clip;
    SetOpacity(segment, opacity);
    LinkUpper(segment, transparency);
}

void PremiereHost::SetOpacity(HostSegment& segment, const std::vector<std::pair<LONG, LONG>>& opacity) const
{
    segment.opacityValues.clear();
    segment.opacityKeys.clear();
    // All values are stored before any address is taken, since a growing vector may move its
    // elements and leave earlier keys dangling. For the same reason, setting opacity again on a
    // linked segment needs LinkUpper after it.
    for (const auto& key : opacity)
        segment.opacityValues.push_back(key.second);
    for (std::size_t i = 0; i < opacity.size(); ++i)
        segment.opacityKeys.push_back({opacity[i].first * TimeUnit(), &segment.opacityValues[i], sizeof(LONG)});
}

void PremiereHost::SuperimposeTitle(HostSegment& segment, const std::string& name, const HostTransparency* transparency,
                                    const std::vector<std::pair<LONG, LONG>>& opacity) const
{
    const LONG unit = TimeUnit();
    HostMediaClip& title = segment.upperClip;
    title = {};
    title.clipKind = kHostMediaClip;
    std::strncpy(title.name, name.c_str(), sizeof title.name - 1);
    title.fileType = MakeFourCC("Ttl5");
    title.titleData = &title; // the editor's title data: any handle
    title.start = segment.descriptor.start;
    // One unit is added because the end is the start of the last frame; a segment from 10 to 19
    // units is 10 units long.
    title.length = segment.descriptor.end - segment.descriptor.start + unit;
    title.speed = 1.0;
    title.timebase = settings.at(12);
    title.units = unit;
    SetOpacity(segment, opacity);
    LinkUpper(segment, transparency);
}

// Turns the clip from ClipSegment into a title in place: start, length and speed stay, and the
// node already points at it. The name is cleared first so that nothing of the old path remains
// behind a shorter title name.
void PremiereHost::TitleOnTrack0(HostSegment& segment, const std::string& name) const
{
    HostMediaClip& title = segment.clip;
    std::memset(title.name, 0, sizeof title.name);
    std::strncpy(title.name, name.c_str(), sizeof title.name - 1);
    title.fileType = MakeFourCC("Ttl5");
    title.codec = 0;
    title.titleData = &title; // the editor's title data: any handle
}

// Wraps a clip in a filter and puts the wrapper where the clip was linked. For the upper clip,
// call this after it is superimposed, since linking builds the upper node anew and would drop the
// filter. A segment has room for one filter, so a second call replaces the first.
void PremiereHost::Filter(HostSegment& segment, const std::string& filterName, std::vector<BYTE> params,
                          bool upper) const
{
    // The segment takes over the bytes first, so that the key points at storage that lives as long
    // as the segment.
    segment.filterParams = std::move(params);
    segment.filterKey = {0, segment.filterParams.data(), static_cast<LONG>(segment.filterParams.size())};
    HostFilteredClip& wrap = segment.filterClip;
    wrap = {};
    wrap.clipKind = kHostFilteredClip;
    std::strncpy(wrap.filterName, filterName.c_str(), sizeof wrap.filterName - 1);
    wrap.keys = {1, &segment.filterKey};
    HostMediaClip& clip = upper ? segment.upperClip : segment.clip;
    wrap.clip = reinterpret_cast<HostClip*>(&clip);
    wrap.start = clip.start;
    wrap.length = clip.length;
    HostClip* filtered = reinterpret_cast<HostClip*>(&wrap);
    // With a transparency on the upper clip the filter goes inside it, giving node, transparency,
    // filter, clip; replacing the node's clip instead would lose the transparency.
    if (!upper)
        segment.node.clip = filtered;
    else if (segment.upperNode.clip == reinterpret_cast<HostClip*>(&segment.transparencyClip))
        segment.transparencyClip.clip = filtered;
    else
        segment.upperNode.clip = filtered;
}

// Starts as a plain clip segment for source A, copies both sources into the segment and then
// points the node at the effect in place of the clip. Only B's clip outlives its temporary
// segment, which is enough because the effect refers to the copies. Empty parameters leave the
// effect's pointer and size untouched.
std::unique_ptr<HostSegment> PremiereHost::EffectSegment(LONG first, LONG last, const std::string& name,
                                                         const std::string& a, LONG inA, const std::string& b, LONG inB,
                                                         bool reverse, std::vector<BYTE> params) const
{
    auto segment = ClipSegment(first, last, a, inA);
    segment->sourceA = segment->clip;
    segment->sourceB = ClipSegment(first, last, b, inB)->clip;
    HostEffectClip& effect = segment->effect;
    effect.clipKind = kHostEffectClip;
    std::strncpy(effect.name, name.c_str(), sizeof effect.name - 1);
    effect.reverse = reverse ? 1 : 0;
    effect.start = first * TimeUnit();
    effect.duration = (last - first + 1) * TimeUnit();
    effect.sourceA = reinterpret_cast<HostClip*>(&segment->sourceA);
    effect.sourceB = reinterpret_cast<HostClip*>(&segment->sourceB);
    segment->effectParams = std::move(params);
    if (!segment->effectParams.empty()) {
        effect.params = segment->effectParams.data();
        effect.paramSize = static_cast<LONG>(segment->effectParams.size());
    }
    segment->node.clip = reinterpret_cast<HostClip*>(&effect);
    return segment;
}

void PremiereHost::LinkUpper(HostSegment& segment, const HostTransparency* transparency) const
{
    HostClip* upper = reinterpret_cast<HostClip*>(&segment.upperClip);
    if (transparency) {
        // Copied into the segment, so the caller's transparency need not outlive this call.
        segment.transparency = *transparency;
        segment.transparencyKey = {0, &segment.transparency, sizeof(HostTransparency)};
        HostFilteredClip& wrap = segment.transparencyClip;
        wrap = {};
        wrap.clipKind = kHostFilteredClip;
        std::strncpy(wrap.filterName, "Prem50 Transparency", sizeof wrap.filterName - 1);
        wrap.keys = {1, &segment.transparencyKey};
        wrap.clip = upper;
        upper = reinterpret_cast<HostClip*>(&wrap);
    }
    // The node for track 1 takes the opacity keys as they are now, follows the track 0 node, and
    // raises the count to 2 to match the chain.
    segment.upperNode = {
        nullptr, 1, upper, {static_cast<LONG>(segment.opacityKeys.size()), segment.opacityKeys.data()}};
    segment.node.next = &segment.upperNode;
    segment.descriptor.nodeCount = 2;
}

LONG PremiereHost::AddClip(void* object, LONG first, LONG last, const std::string& path, LONG inFrame)
{
    HostClipRecord record{};
    // An empty path sends kind 1 with no name; any other path sends kind 0. As in BlackSegment, a
    // negative last frame means an open end.
    record.kind = path.empty() ? 1 : 0;
    std::strncpy(record.name, path.c_str(), sizeof record.name - 1);
    record.fileType = kAviv;
    record.timebase = settings.at(12);
    record.units = TimeUnit();
    record.start = first * TimeUnit();
    record.end = last < 0 ? kOpenEnd : last * TimeUnit();
    record.inPoint = inFrame * TimeUnit();
    record.speed = 100.0f;
    return Call(22, object, &record);
}

LONG PremiereHost::Play(void* object, LONG first, LONG last, LONG speed, LONG start, bool loop)
{
    const LONG unit = TimeUnit();
    // A negative start begins playback at the first frame of the range.
    HostPlayRecord record{first * unit, last * unit, (start < 0 ? first : start) * unit, loop ? 1 : 0, speed, 100,
                          nullptr};
    return Call(9, object, &record);
}

LONG PremiereHost::GoTo(void* object, LONG frame)
{
    HostGoToRecord record{frame * TimeUnit(), 100};
    return Call(7, object, &record);
}

LONG PremiereHost::Step(void* object, LONG frames, LONG* reached)
{
    HostStepRecord record{0, frames, 0, 100};
    const LONG result = Call(15, object, &record);
    // The module answers in time units; dividing gives the frame. The record starts at 0, so a
    // call that writes nothing reports frame 0.
    if (reached)
        *reached = record.time / TimeUnit();
    return result;
}

LONG PremiereHost::SetPreviewWindow(void* object, HWND window, LONG left, LONG top, LONG width, LONG height)
{
    // The record takes top before left, the reverse of this method's parameters.
    HostWindowRecord record{static_cast<DWORD>(window), top, left, width, height};
    return Call(5, object, &record);
}

LONG PremiereHost::ShowFrame(void* object, HostFrame frame)
{
    HostShowFrameRecord record{0, 0, frame};
    return Call(49, object, &record);
}

LONG PremiereHost::OutputSize(void* object, LONG mode, LONG& width, LONG& height)
{
    // Sizes start at 0, so a module that does not answer yields 0 x 0 and not the caller's old
    // values.
    HostOutputRecord record{0, 0, mode, 0, 0};
    const LONG result = Call(50, object, &record);
    width = record.width;
    height = record.height;
    return result;
}

LONG PremiereHost::Position(void* object, LONG& frame, bool& playing)
{
    HostPositionRecord record{};
    const LONG result = Call(8, object, &record);
    frame = record.time / TimeUnit();
    playing = record.playing != 0;
    return result;
}

// The record borrows the segment's nodes and layers without copying them, so the segment must stay
// alive and unchanged during the call.
LONG PremiereHost::RenderFrame(void* object, LONG frame, const HostSegment& segment, HostFrame destination)
{
    HostRenderRecord record{};
    record.time = frame * TimeUnit();
    record.timebase = segment.descriptor.timebase;
    record.units = TimeUnit();
    record.nodeCount = segment.descriptor.nodeCount;
    record.nodes = segment.descriptor.nodes;
    record.layers = segment.descriptor.layers;
    record.destination = destination;
    return Call(33, object, &record);
}

// The host owns these frames until it is destroyed, so they must not reach DisposeFrame, which
// deletes what it is given and is meant for frames from RenderClip.
HostFrame PremiereHost::NewFrame(LONG width, LONG height)
{
    auto frame = std::make_unique<Frame>(Frame{{width, height}, std::vector<BYTE>(std::size_t(width) * height * 4)});
    ownFrames_.push_back(std::move(frame));
    return ownFrames_.back().get();
}

const std::vector<BYTE>& PremiereHost::Pixels(HostFrame frame) const { return static_cast<Frame*>(frame)->pixels; }

HostFrame PremiereHost::RenderClip(const HostMediaClip* clip, LONG flags, LONG width, LONG height)
{
    // Only this exact flag value is answered; any other request gets null, as does a call with no
    // current host.
    if (!g_host || !clip || flags != 0x3220)
        return nullptr;
    const auto it = g_host->titles.find(clip->name);
    // The stored title must match the requested size at four bytes per pixel: 720 x 480 needs
    // 1,382,400 bytes. There is no scaling, and a refused request is not counted in titleRenders_.
    if (it == g_host->titles.end() || it->second.size() != std::size_t(width) * height * 4)
        return nullptr;
    ++g_host->titleRenders_;
    auto* frame = new Frame{{width, height}, it->second};
    return frame;
}

void PremiereHost::DisposeFrame(HostFrame frame) { delete static_cast<Frame*>(frame); }

void PremiereHost::ShowOwnPicture(void* clipReference, LONG time, const BYTE* displayRecord)
{
    if (!g_host || !displayRecord)
        return;
    DisplayCall call{clipReference, time, {}};
    // Copies the record's bytes, so the stored call does not depend on the module's buffer after
    // this returns.
    std::memcpy(&call.record, displayRecord, sizeof call.record);
    g_host->displayCalls.push_back(call);
}

BYTE* PremiereHost::FramePixels(HostFrame frame) { return static_cast<Frame*>(frame)->pixels.data(); }

void PremiereHost::FrameLayout(HostFrame frame, HostFrameLayout* layout)
{
    *layout = static_cast<Frame*>(frame)->layout;
}

SegmentDescriptor* PremiereHost::Descriptor(const HostSegment& segment) const
{
    return const_cast<SegmentDescriptor*>(&segment.descriptor);
}

LONG PremiereHost::Remove(void* object, LONG first, LONG last)
{
    // The temporary segment lives until the end of this full expression, so its descriptor is
    // valid throughout the call but not afterwards.
    return Call(52, object, &BlackSegment(first, last)->descriptor);
}

LONG PremiereHost::Shift(void* object, LONG frame, LONG frames, LONG track)
{
    HostShiftRecord record{};
    record.track = track;
    record.point = frame * TimeUnit();
    record.amount = frames * TimeUnit();
    return Call(44, object, &record);
}

LONG PremiereHost::Query(void* object, LONG frame, LONG& first, LONG& last, LONG& needsRender)
{
    HostQueryRecord record{};
    record.time = frame * TimeUnit();
    const LONG result = Call(32, object, &record);
    first = record.start / TimeUnit();
    // Translates the open end back to -1, the same convention the segment builders take; dividing
    // it would give a meaningless frame number.
    last = record.end == kOpenEnd ? -1 : record.end / TimeUnit();
    needsRender = record.needsRender;
    return result;
}

void* PremiereHost::RegisteredBlock(DWORD creator) const
{
    const auto it = registered_.find(creator);
    return it == registered_.end() ? nullptr : it->second;
}

void* PremiereHost::Allocate(std::size_t size)
{
    void* block = std::malloc(size);
    // Failed allocations are not counted, and Dispose skips null likewise, so the count returns to
    // zero once every block is freed. Both use the host that is current at that moment, so
    // switching hosts in between splits the count.
    if (block && g_host)
        ++g_host->liveBlocks_;
    return block;
}

void PremiereHost::Dispose(void* block)
{
    if (block && g_host)
        --g_host->liveBlocks_;
    std::free(block);
}

LONG PremiereHost::Setting(LONG id)
{
    if (!g_host)
        return 0;
    const auto it = g_host->settings.find(id);
    // An id that is not in the table reads as 0, whereas the builders' settings.at(12) throws if
    // that entry is missing.
    return it == g_host->settings.end() ? 0 : it->second;
}

HWND PremiereHost::NotifyWindow() { return 0; }

void PremiereHost::InvalRtRanges(LONG, LONG start, LONG end, LONG)
{
    // Ranges are kept in the module's time units, not frames, in the order they arrive.
    if (g_host)
        g_host->invalidated.emplace_back(start, end);
}

LONG PremiereHost::CurrentPos(LONG)
{
    // A negative currentPosition, or no current host, answers -1; otherwise the frame is converted
    // to time units.
    return g_host && g_host->currentPosition >= 0 ? g_host->currentPosition * g_host->TimeUnit() : -1;
}

void PremiereHost::Register(DWORD creator, void* block)
{
    if (g_host)
        g_host->registered_[creator] = block;
}
