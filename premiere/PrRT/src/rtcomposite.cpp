/*
 * Builds and plays a two-part composite: an upper clip over whatever the lower object draws. The
 * constructor reads the host's transparency settings and creates the upper object, then Classify
 * turns its type into the flags that RenderFrame follows. A frame either goes through a work
 * picture and the field pair's blend, or the upper draws straight onto the output. StartFrame may
 * take the work picture ahead of RenderFrame, which gives it back at the end of the frame.
 */
#include "rtcomposite.h"

#include "blend.h"
#include "fieldpair.h"
#include "geometry.h"
#include "placeholder.h"
#include "rtfilter.h"
#include "rtsegment.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kTransparencyFilter[] = "Prem50 Transparency";

// The start and length of the clip a layer node holds, in frames.
bool ClipRange(const HostClip* clip, LONG scale, LONG& start, LONG& length)
{
    if (!clip)
        return false;
    if (clip->clipKind == kHostMediaClip) {
        const auto& media = *reinterpret_cast<const HostMediaClip*>(clip);
        start = media.start / scale;
        length = media.length / scale;
        return true;
    }
    // Filters can be nested, so this unwraps them until a media clip is found; another kind of
    // clip yields no range.
    if (clip->clipKind == kHostFilteredClip)
        return ClipRange(reinterpret_cast<const HostFilteredClip*>(clip)->clip, scale, start, length);
    return false;
}

// Null means the clip has no transparency filter at all. A filter without usable parameters
// returns the static empty record instead, so the constructor still takes the path with settings,
// and the wrapped clip is used.
const HostTransparency* TransparencyOf(const HostClip* clip)
{
    if (!clip || clip->clipKind != kHostFilteredClip)
        return nullptr;
    const auto& filtered = *reinterpret_cast<const HostFilteredClip*>(clip);
    // Bounded by the field's size, as the name may fill it without a terminator.
    if (std::strncmp(filtered.filterName, kTransparencyFilter, sizeof filtered.filterName) != 0)
        return nullptr;
    static const HostTransparency none{};
    if (filtered.keys.count < 1 || !filtered.keys.keys[0].params ||
        filtered.keys.keys[0].paramSize < static_cast<LONG>(sizeof(HostTransparency)))
        return &none;
    return static_cast<const HostTransparency*>(filtered.keys.keys[0].params);
}

void FillBlack(BYTE* picture, std::size_t size)
{
    const DWORD pair = kBlackPair;
    for (std::size_t i = 0; i + 4 <= size; i += 4)
        std::memcpy(picture + i, &pair, 4);
}

} // namespace

RtCompositeClip::RtCompositeClip(RtContext* owner, RtSegment* segment, LONG layer, int depth,
                                 std::unique_ptr<RtObject> lower, const HostLayerNode& node)
    : RtObject(owner, layer, kRtComposite), lower_(std::move(lower)), segment_(segment)
{
    // Stops the recursion: nested objects are created with depth + 1. The upper stays null here,
    // and the render methods test for that.
    if (depth >= kRtMaxDepth)
        return;
    const LONG scale = segment->scale > 0 ? segment->scale : 1;
    // The opacity keys count from the clip's start, so a start is needed even when the clip gives
    // none. The segment's end is inclusive: 10 to 19 is 10 frames.
    if (!ClipRange(node.clip, scale, start_, length_)) {
        start_ = segment->start;
        length_ = segment->end - segment->start + 1;
    }
    opacity_ = MakeParamTrack(owner->Services(), node.opacity, scale);
    const HostTransparency* settings = TransparencyOf(node.clip);
    if (!settings) {
        upper_ = CreateRtObject(owner, segment, layer, depth + 1, node.clip, 0, 0, 1);
        Classify(0, false);
        return;
    }
    reverse_ = settings->reverse;
    const LONG kind = settings->keyKind;
    const bool supported = kind == 0 || kind == kAlphaChannel || kind == kBlackMatte || kind == kWhiteMatte;
    // TransparencyOf returned a record, so the node is a filtered clip and the cast holds. The
    // upper is made from the clip inside, which keeps the pseudo filter from being treated as a
    // real one.
    const HostClip* wrapped = reinterpret_cast<const HostFilteredClip*>(node.clip)->clip;
    if (settings->renderRequired || !supported)
        upper_ = std::make_unique<RtRenderClip>(owner);
    else
        upper_ = CreateRtObject(owner, segment, layer, depth + 1, wrapped, kind, reverse_, kind == 0 ? 1 : 0);
    Classify(kind, true);
}

// Sets the flags before the status. The early returns for mattes and refused filters leave the
// status as it was, so such a composite does not become ready.
void RtCompositeClip::Classify(LONG kind, bool settings)
{
    if (!upper_ || !lower_) {
        status_ = kRtFailed;
        return;
    }
    switch (upper_->GetType()) {
    case kRtFileClip:
    case kRtBlank:
    case kRtLayerStack:
        opaque_ = TRUE;
        if (kind == kAlphaChannel) {
            mode_ = kAlphaChannel;
            alpha_ = upper_->HasAlpha();
        } else if (settings && (kind == kBlackMatte || kind == kWhiteMatte)) {
            // Mattes over pictures without a key of their own: the host renders.
            mode_ = kind;
            return;
        }
        break;
    case kRtTitle:
        opaque_ = TRUE;
        // With quick transparency on, a title is keyed by its alpha even when no key was chosen:
        // kind 0 becomes kAlphaChannel. Otherwise the title is blended as a full picture, by
        // opacity alone.
        if (kind == kAlphaChannel || kind == kBlackMatte || kind == kWhiteMatte || Module().Prefs().quickTransparency) {
            mode_ = kind == 0 ? kAlphaChannel : kind;
            alpha_ = upper_->HasAlpha();
        }
        break;
    case kRtFilter:
        if (!ClassifyFilter(kind, settings))
            return;
        break;
    case kRtError:
    case kRtRender: status_ = upper_->GetStatus(); return;
    default: status_ = kRtFailed; return;
    }
    // Ready only when both halves are; the upper's status wins when it is not ready.
    status_ = upper_->GetStatus();
    if (status_ == kRtReady)
        status_ = lower_->GetStatus();
}

bool RtCompositeClip::ClassifyFilter(LONG kind, bool settings)
{
    auto& filter = static_cast<RtFilterClip&>(*upper_);
    const bool quick = Module().Prefs().quickTransparency;
    const bool matte = settings && (kind == kBlackMatte || kind == kWhiteMatte);
    if (settings)
        mode_ = kind;
    // opaque_ and alpha_ both stay FALSE here, so RenderFrame lets the filter draw onto the lower
    // picture itself.
    if (!filter.IsVideoFilter()) {
        if (quick && (kind == 0 || !settings))
            mode_ = kAlphaChannel;
        // Without settings the filter plays only as a quick transparency.
        return settings || quick;
    }
    // A filter whose query answers 0 is rendered whole into the work picture and blended like a
    // file clip.
    if (!filter.QueryFilter()) {
        opaque_ = TRUE;
        if (settings && kind != 0)
            alpha_ = upper_->HasAlpha();
        return true;
    }
    alpha_ = (kind == 0 || !settings) && !quick ? FALSE : upper_->HasAlpha();
    if (matte) {
        clearFirst_ = TRUE;
        return false;
    }
    // Without a key the filter draws onto a blackened output, so the lower picture does not show
    // through.
    if ((kind == 0 || !settings) && !quick) {
        clearFirst_ = TRUE;
        return true;
    }
    if (kind == 0 || !settings)
        mode_ = kAlphaChannel;
    // With an alpha plane the composite goes to the host. For example, kind 4 with a plane sets
    // alpha_ and opaque_ and returns false; without a plane both are FALSE and the filter draws
    // directly.
    opaque_ = alpha_;
    return !alpha_;
}

// A missing upper or lower makes the comparison fail, even when the other composite lacks the same
// half.
BOOL RtCompositeClip::IsSameAs(const RtObject* other) const
{
    if (!other || other->GetType() != kRtComposite)
        return FALSE;
    const auto& o = *static_cast<const RtCompositeClip*>(other);
    return alpha_ == o.alpha_ && opaque_ == o.opaque_ && clearFirst_ == o.clearFirst_ && reverse_ == o.reverse_ &&
           mode_ == o.mode_ && upper_ && o.upper_ && upper_->IsSameAs(o.upper_.get()) && lower_ && o.lower_ &&
           lower_->IsSameAs(o.lower_.get());
}

// Opacity can change from frame to frame, so a blended frame holds for 1 only. Without a blend the
// upper alone decides.
LONG RtCompositeClip::GetHoldLength(LONG frame) const
{
    return NeedsBlend(FALSE) || !upper_ ? 1 : upper_->GetHoldLength(frame);
}

LONG RtCompositeClip::CountStreams() const
{
    return (upper_ ? upper_->CountStreams() : 0) + (lower_ ? lower_->CountStreams() : 0);
}

// Lower first, then upper, so stream assignment runs from the bottom track upwards.
void RtCompositeClip::AssignStreams(RtSegment* segment)
{
    if (lower_)
        lower_->AssignStreams(segment);
    if (upper_)
        upper_->AssignStreams(segment);
}

void RtCompositeClip::BeginRender()
{
    // The filter gets its opacity before its own BeginRender, taken at the frame last rendered, or
    // frame 0 for a new object.
    if (upper_ && upper_->GetType() == kRtFilter)
        static_cast<RtFilterClip&>(*upper_).SetOpacity(OpacityAt(frameInWork_));
    if (lower_)
        lower_->BeginRender();
    if (upper_)
        upper_->BeginRender();
}

void RtCompositeClip::ChangeSegment()
{
    if (upper_)
        upper_->ChangeSegment();
    if (lower_)
        lower_->ChangeSegment();
}

void RtCompositeClip::EndRender()
{
    if (lower_)
        lower_->EndRender();
    if (upper_)
        upper_->EndRender();
}

// Bit 0 stands for the upper and bit 1 for the lower. Only bit 0 of each half's own mask counts:
// an upper of 1 over a lower of 3 gives 3, and 0 over 2 gives 0.
LONG RtCompositeClip::DirectDvMask() const
{
    return (upper_ ? upper_->DirectDvMask() & 1 : 0) | (lower_ ? (lower_->DirectDvMask() & 1) << 1 : 0);
}

// FALSE only when the upper is ready, has no key or alpha and stays fully opaque through the
// segment, so that it alone makes the picture.
BOOL RtCompositeClip::NeedsBlend(BOOL considerFilters) const
{
    if (!upper_ || alpha_ || upper_->GetStatus() != kRtReady || mode_ != kNone)
        return TRUE;
    switch (upper_->GetType()) {
    case kRtFileClip:
    case kRtBlank:
    case kRtTitle: break;
    case kRtFilter: {
        auto& filter = static_cast<RtFilterClip&>(*upper_);
        if (!considerFilters || !filter.IsVideoFilter() || filter.QueryFilter())
            return TRUE;
        break;
    }
    default: return TRUE;
    }
    if (!opacity_ || opacity_->keys.empty())
        return FALSE;
    // Opacity runs straight between keys, so the keys inside the segment and its two end frames
    // settle the question. Key frames count from the clip's start: key 20 of a clip starting at
    // 100 lies at frame 120.
    for (std::size_t i = 0; i < opacity_->keys.size(); ++i) {
        const LONG at = opacity_->keys[i].frame + start_;
        if (at >= segment_->start && at <= segment_->end && opacity_->FirstValue(i) * 16 != kOpaque)
            return TRUE;
    }
    const std::array<WORD, 2> full{kOpaque, kOpaque};
    return OpacityAt(segment_->start) != full || OpacityAt(segment_->end) != full;
}

std::array<WORD, 2> OpacityPairAt(const RtParamTrack* track, LONG t)
{
    if (!track || track->keys.empty())
        return {kOpaque, kOpaque};
    const auto& keys = track->keys;
    const auto n = static_cast<LONG>(keys.size());
    // i0 is the last key before t, or the first key if there is none; i1 is the first key from
    // there at or after t, or the last key.
    LONG i0 = 0;
    for (LONG i = n - 1; i >= 0; --i)
        if (keys[i].frame < t) {
            i0 = i;
            break;
        }
    LONG i1 = n - 1;
    for (LONG i = i0; i < n; ++i)
        if (t <= keys[i].frame) {
            i1 = i;
            break;
        }
    // Unsigned, so that frames before the first key and after the last one
    // come out as that key's value.
    const auto v0 = static_cast<std::uint32_t>(track->FirstValue(std::size_t(i0)) * 16);
    const auto v1 = static_cast<std::uint32_t>(track->FirstValue(std::size_t(i1)) * 16);
    // Times are counted in half frames, and the second field weighs one half frame less of the
    // later key. With keys 0 at frame 0 and 256 at frame 10, t = 5 gives d = 22, k0 = 12 and k1 =
    // 11, hence 2234 and 2048. The added 2 also keeps d from being 0 when both keys are the same.
    const auto d = static_cast<std::uint32_t>(2 * (keys[i1].frame - keys[i0].frame) + 2);
    const auto k0 = static_cast<std::uint32_t>(2 * (t - keys[i0].frame) + 2);
    const auto k1 = static_cast<std::uint32_t>(2 * (t - keys[i0].frame) + 1);
    return {static_cast<WORD>(((d - k0) * v0 + k0 * v1) / d), static_cast<WORD>(((d - k1) * v0 + k1 * v1) / d)};
}

std::array<WORD, 2> RtCompositeClip::OpacityAt(LONG frame) const
{
    return OpacityPairAt(opacity_.get(), frame - start_);
}

void RtCompositeClip::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!owner_->PassRunning() || !upper_ || !lower_)
        return;
    // Taken now because the upper may start decoding into it; RenderFrame then finds work_ set and
    // uses the same picture.
    if (!work_)
        work_ = owner_->TakePicture();
    // There is one DV frame to hand out: the lower gets it only when it can use it and the upper
    // cannot.
    if (!upper_->DirectDvMask() && lower_->DirectDvMask()) {
        lower_->StartFrame(frame, picture, dvFrame);
        upper_->StartFrame(frame, work_, nullptr);
    } else {
        lower_->StartFrame(frame, picture, nullptr);
        upper_->StartFrame(frame, work_, dvFrame);
    }
}

void RtCompositeClip::ReleaseWork()
{
    owner_->GivePicture(work_);
    // Cleared because a null work_ is what makes the next frame take a new picture.
    work_ = nullptr;
}

void RtCompositeClip::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!upper_ || !lower_ || !picture)
        return;
    if (!work_)
        work_ = owner_->TakePicture();
    // Without memory for the work picture the frame shows the error placeholder.
    if (!work_) {
        Placeholders().FillErrorPicture(picture, Geometry().width, Geometry().height);
        return;
    }
    frameInWork_ = frame;
    pair_ = OpacityAt(frame);
    if (!opaque_) {
        // An upper that draws onto the lower picture itself (filter clips).
        if (!alpha_) {
            lower_->RenderFrame(frame, picture, nullptr);
            // No blend follows on this path, so the filter itself must apply the opacity, and the
            // lower picture must be in place before it draws.
            if (upper_->GetType() == kRtFilter)
                static_cast<RtFilterClip&>(*upper_).SetOpacity(pair_);
            if (clearFirst_)
                FillBlack(picture, Geometry().pictureSize);
            upper_->RenderFrame(frame, picture, dvFrame);
        }
        ReleaseWork();
        return;
    }
    if (alpha_ && (upper_->DirectDvMask() || !lower_->DirectDvMask())) {
        lower_->RenderFrame(frame, picture, nullptr);
        upper_->RenderFrame(frame, work_, dvFrame);
    } else if (alpha_) {
        lower_->RenderFrame(frame, picture, dvFrame);
        upper_->RenderFrame(frame, work_, nullptr);
    } else {
        lower_->RenderFrame(frame, picture, nullptr);
        if (clearFirst_)
            FillBlack(work_, Geometry().pictureSize);
        upper_->RenderFrame(frame, work_, dvFrame);
    }
    // The rectangle and alpha plane are read after the upper has rendered this frame. A null plane
    // makes the blend use the opacity pair alone.
    const RtRect rect = upper_->GetRect();
    const RtGeometry& g = Geometry();
    owner_->FieldPair().RunBlend({picture, work_, g.width, g.height, pair_, alpha_ ? upper_->GetAlphaPlane() : nullptr,
                                  rect, ProcessorBlendVariant(Module().Cpu())});
    ReleaseWork();
}

// Both halves are cloned into the new segment, whose bounds NeedsBlend reads. The opacity track is
// shared, being constant; the work picture is not copied, so each object gives back only what it
// took.
std::unique_ptr<RtObject> RtCompositeClip::Clone(RtSegment* segment) const
{
    std::unique_ptr<RtCompositeClip> copy(new RtCompositeClip(owner_, layer_));
    copy->CopyBase(*this);
    copy->upper_ = upper_ ? CloneRtObject(*upper_, segment) : nullptr;
    copy->lower_ = lower_ ? CloneRtObject(*lower_, segment) : nullptr;
    copy->segment_ = segment;
    copy->alpha_ = alpha_;
    copy->opaque_ = opaque_;
    copy->clearFirst_ = clearFirst_;
    copy->reverse_ = reverse_;
    copy->mode_ = mode_;
    copy->opacity_ = opacity_;
    return copy;
}
