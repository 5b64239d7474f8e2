/*
 * Plays a clip by letting a child object produce the picture and then calling a filter's entry
 * directly on it. The constructor builds the child and decides from the filter and the child
 * whether the clip is ready to play. During play, BeginRender sends the set-up call, StartFrame
 * and RenderFrame pass each frame through a work picture, and EndRender releases what the filter
 * holds. All calls share one record, which is created on first use and kept until EndRender or the
 * destructor drops it.
 */
#include "rtfilter.h"

#include "geometry.h"
#include "outside.h"
#include "placeholder.h"
#include "rtsegment.h"
#include "rttitle.h"

#include <cstring>
#include <new>

namespace {

constexpr char kVideoFilter[] = "fl-Tirvane Video Filter";
constexpr char kTitleFilter[] = "fl-Tirvane Title Motion Filter";
// The filter's selectors in the module's calls.
constexpr short kFilterDraw = -1; // with position -1: set up
// Sent while the clip is being constructed; any answer but zero counts as yes.
constexpr short kFilterQuery = -2;
// Sent by EndRender, and only while the filter has private data in the record.
constexpr short kFilterRelease = -4;

} // namespace

// What the filter's entry reads: the call record, its two picture records
// and the services the filter reaches the host through.
struct RtFilterClip::CallRecord {
    // Points at the other three members once UpdateRecord has filled it, so all four must stay
    // together at one address.
    FilterCallRecord call{};
    FilterPictureRecord source{};
    FilterPictureRecord destination{};
    HostFilterSuites suites{};
};

// Ready is set only in the branches below; a filter that is neither of the two known ones leaves
// the status as the base class set it.
RtFilterClip::RtFilterClip(RtContext* owner, RtSegment* segment, LONG layer, int depth, const HostFilteredClip& clip,
                           LONG keyMode, LONG reverse, LONG layerFlag)
    : RtObject(owner, layer, kRtFilter)
{
    // Clips nest, and each level passes depth + 1 down, so this ends the recursion. The clip then
    // has no child.
    if (depth >= kRtMaxDepth)
        return;
    // Host times are divided down to whole frames, dropping the remainder: with a unit of 100, a
    // start of 1050 becomes frame 10.
    const LONG scale = owner->TimeUnit();
    start_ = clip.start / scale;
    length_ = clip.length / scale;
    // The bounded length keeps the read inside the array even if the name fills it without a
    // terminator.
    name_.assign(clip.filterName, strnlen(clip.filterName, sizeof clip.filterName));
    instance_ = clip.instanceData;
    // The name alone is not enough: without a bound entry the flag stays FALSE and entry_ stays
    // null.
    videoFilter_ = name_ == kVideoFilter && Module().Outside().videoFilter;
    titleFilter_ = name_ == kTitleFilter && Module().Outside().titleFilter;
    titlePath_ = titleFilter_;
    entry_ = reinterpret_cast<FilterEntry>(videoFilter_   ? Module().Outside().videoFilter
                                           : titleFilter_ ? Module().Outside().titleFilter
                                                          : nullptr);
    track_ = MakeParamTrack(owner->Services(), clip.keys, scale);
    child_ = CreateRtObject(owner, segment, layer, depth + 1, clip.clip, keyMode, reverse, layerFlag);
    if (!child_) {
        status_ = kRtFailed;
        return;
    }
    const bool ready = child_->GetStatus() == kRtReady;
    if (videoFilter_) {
        const BOOL query = QueryFilter();
        // The one plain source refused here has alpha, no layer flag and a filter that answered
        // yes. CreateRtObject sets the flag for layers below 4, so this concerns the higher
        // layers.
        if (ready && child_->IsPlainSource() && (!query || layerFlag || !child_->HasAlpha()))
            status_ = kRtReady;
        overBlack_ = child_->GetLayer() < 4 && query;
    } else if (titleFilter_) {
        if (ready && (child_->GetType() == kRtTitle || child_->HasAlpha()))
            status_ = kRtReady;
        overBlack_ = child_->GetLayer() < 4;
    }
}

// The record, the two pool pictures and the cached pair are left out on purpose: each object gives
// its own pictures back, and a shared one would be returned twice.
RtFilterClip::RtFilterClip(const RtFilterClip& from, RtSegment* segment) : RtObject(from.owner_, from.layer_, kRtFilter)
{
    CopyBase(from);
    child_ = from.child_ ? CloneRtObject(*from.child_, segment) : nullptr;
    name_ = from.name_;
    track_ = from.track_;
    videoFilter_ = from.videoFilter_;
    titleFilter_ = from.titleFilter_;
    titlePath_ = from.titlePath_;
    entry_ = from.entry_;
    instance_ = from.instance_;
    pair_ = from.pair_;
    overBlack_ = from.overBlack_;
}

RtFilterClip::~RtFilterClip()
{
    FreeRecord();
    owner_->GivePicture(work_);
    owner_->GivePicture(scaled_);
}

std::unique_ptr<RtObject> RtFilterClip::Clone(RtSegment* segment) const
{
    return std::unique_ptr<RtObject>(new RtFilterClip(*this, segment));
}

// Times, opacity and parameter keys do not count, and two clips without children are never the
// same.
BOOL RtFilterClip::IsSameAs(const RtObject* other) const
{
    if (!other || other->GetType() != kRtFilter)
        return FALSE;
    const auto& o = *static_cast<const RtFilterClip*>(other);
    return videoFilter_ == o.videoFilter_ && titleFilter_ == o.titleFilter_ && titlePath_ == o.titlePath_ &&
           instance_ == o.instance_ && overBlack_ == o.overBlack_ && child_ && o.child_ &&
           child_->IsSameAs(o.child_.get());
}

void RtFilterClip::AssignStreams(RtSegment* segment)
{
    if (child_)
        child_->AssignStreams(segment);
}

void RtFilterClip::ChangeSegment()
{
    if (child_)
        child_->ChangeSegment();
}

// Geometry, rectangle, parameters and duration are filled in only when the record is created;
// pixels, opacities and position change with each call. A later change to the child's rectangle is
// therefore not seen until the record has been dropped.
bool RtFilterClip::UpdateRecord(LONG position, BYTE* source, BYTE* destination, std::array<WORD, 2> pair)
{
    if (!record_) {
        record_.reset(new (std::nothrow) CallRecord);
        if (!record_)
            return false;
        const RtGeometry& g = Geometry();
        const RtRect safe = owner_->OverscanRect();
        for (FilterPictureRecord* p : {&record_->source, &record_->destination}) {
            p->width = g.width;
            p->height = g.height;
            p->bytesPerLine = g.width * 2;
            p->safeArea = {safe.left, safe.top, safe.right, safe.bottom};
        }
        if (child_) {
            const RtRect r = child_->GetRect();
            record_->source.rect = {r.left, r.top, r.right, r.bottom};
            record_->source.alpha = const_cast<WORD*>(child_->GetAlphaPlane());
        }
        if (HostServices* services = owner_->Services())
            record_->suites.services = *services;
        FilterCallRecord& call = record_->call;
        // Only the first key's parameters reach the filter.
        call.params = track_ && !track_->keys.empty() ? track_->keys.front().params : nullptr;
        call.source = &record_->source;
        call.destination = &record_->destination;
        call.duration = length_;
        call.suites = &record_->suites;
    }
    record_->source.pixels = source;
    record_->destination.pixels = destination;
    record_->source.opacityEven = pair[0];
    record_->source.opacityOdd = pair[1];
    // Source and destination weights add up to kOpaque: a source at a quarter leaves the
    // destination three quarters.
    record_->destination.opacityEven = static_cast<WORD>(kOpaque - pair[0]);
    record_->destination.opacityOdd = static_cast<WORD>(kOpaque - pair[1]);
    record_->call.position = position;
    return true;
}

void RtFilterClip::CallEntry(short selector)
{
    if (entry_ && record_)
        entry_(selector, &record_->call);
}

BOOL RtFilterClip::QueryFilter()
{
    if (!UpdateRecord(-1, nullptr, nullptr, {kOpaque, kOpaque}) || !entry_)
        return FALSE;
    return entry_(kFilterQuery, &record_->call) != 0;
}

void RtFilterClip::FreeRecord() { record_.reset(); }

void RtFilterClip::BeginRender()
{
    if (child_)
        child_->BeginRender();
    const std::array<WORD, 2> pair = titlePath_ ? pair_ : std::array<WORD, 2>{kOpaque, kOpaque};
    // Null pixels and position -1 mark this as the set-up call, so no picture is drawn yet.
    if (UpdateRecord(-1, nullptr, nullptr, pair))
        CallEntry(kFilterDraw);
}

void RtFilterClip::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!owner_->PassRunning() || !child_)
        return;
    // Kept until RenderFrame, which expects the child's started work in this same picture.
    if (!work_)
        work_ = owner_->TakePicture();
    child_->StartFrame(frame, work_, dvFrame);
}

// The caller gets a pointer to the rectangle's first pixel, either in the child's own plane or in
// the scaled copy. A fully opaque pair needs no copy.
const WORD* RtFilterClip::ScaledAlpha(std::size_t origin)
{
    const WORD* alpha = child_->GetAlphaPlane();
    if (!alpha || (pair_[0] == kOpaque && pair_[1] == kOpaque))
        return alpha ? alpha + origin : nullptr;
    if (!scaled_)
        scaled_ = owner_->TakePicture();
    // Without a pool picture the clip still draws, with its alpha unscaled.
    if (!scaled_)
        return alpha + origin;
    auto* plane = reinterpret_cast<WORD*>(scaled_);
    // The plane is rebuilt only when the pair changes, so steady opacity costs one pass over the
    // rectangle.
    if (pair_ != cachedPair_) {
        cachedPair_ = pair_;
        const RtRect r = child_->GetRect();
        const LONG width = Geometry().width;
        for (LONG y = r.top; y < r.bottom; ++y) {
            const std::uint32_t op = pair_[static_cast<std::size_t>((y - r.top) & 1)];
            for (LONG x = r.left; x < r.right; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                // At half of kOpaque, an alpha of 2000 becomes 1000. Pixels outside the rectangle
                // are never written.
                plane[i] = static_cast<WORD>(alpha[i] * op / kOpaque);
            }
        }
    }
    return plane + origin;
}

void RtFilterClip::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!picture)
        return;
    const RtGeometry& g = Geometry();
    if (!work_)
        work_ = owner_->TakePicture();
    const bool title = child_ && child_->GetType() == kRtTitle;
    // On the title path a title's picture comes from its cache, so rendering it into the work
    // picture would be wasted.
    if (child_ && work_ && !(titlePath_ && title))
        child_->RenderFrame(frame, work_, dvFrame);
    const std::array<WORD, 2> opaque{kOpaque, kOpaque};
    BYTE* source = title ? static_cast<RtTitleClip*>(child_.get())->Picture() : work_;
    // This first update proves that a record exists and sets the position relative to the clip:
    // frame 130 of a clip starting at 100 is 30. The branches below update it again with the real
    // source.
    if (!child_ || !source || !work_ || !UpdateRecord(frame - start_, nullptr, picture, opaque)) {
        Placeholders().FillErrorPicture(picture, g.width, g.height);
    } else if (titlePath_) {
        const RtRect r = child_->GetRect();
        const std::size_t origin = std::size_t(r.top) * std::size_t(g.width) + std::size_t(r.left);
        if (overBlack_)
            DrawPlaceholder(picture, nullptr, g.width, g.height);
        // The origin counts pixels and each takes two bytes: in a 720-wide frame, left 10 and top
        // 2 give origin 1450, byte 2900.
        UpdateRecord(frame - start_, source + origin * 2, picture, opaque);
        record_->source.alpha = const_cast<WORD*>(overBlack_ ? child_->GetAlphaPlane() + origin : ScaledAlpha(origin));
        CallEntry(kFilterDraw);
    } else {
        if (overBlack_)
            DrawPlaceholder(picture, nullptr, g.width, g.height);
        // Over black there is nothing below to mix with, so the pair is replaced by full opacity.
        UpdateRecord(frame - start_, work_, picture, overBlack_ ? opaque : pair_);
        CallEntry(kFilterDraw);
    }
    owner_->GivePicture(work_);
    work_ = nullptr;
}

void RtFilterClip::EndRender()
{
    if (!record_)
        return;
    if (child_)
        child_->EndRender();
    // The release call goes through the record, so it must come before FreeRecord.
    if (record_->call.privateData != 0) {
        CallEntry(kFilterRelease);
        record_->call.privateData = 0;
    }
    FreeRecord();
    owner_->GivePicture(scaled_);
    scaled_ = nullptr;
    // Forgetting the pair forces the next scaling to fill its newly taken picture, whose contents
    // are unknown.
    cachedPair_ = {4097, 4097};
}
