/*
 * Maps output frames of a speed-changed clip to source frames and renders them. Positions come
 * from the offset to start_ times the speed, plus base_; backward clips are mirrored by their
 * length. Slow clips go from RenderFrame to RenderFields, which takes positions from
 * FieldPositions and pictures from FetchCachedFrame, then runs SpeedField once per field. Faster
 * ones use the inherited decoding, with ReadDvFrame choosing the source frame. Cached pictures are
 * borrowed from owner_ and must return to it through DropCache.
 */
#include "speedclip.h"

#include "fieldpair.h"
#include "frameconv.h"
#include "geometry.h"
#include "openfiles.h"
#include "placeholder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One half frame in fixed point, 2 to the 13th; the shifts by 13 and 14 in SpeedField depend on
// it.
constexpr int kUnit = 8192;

BYTE Saturate(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Null for a source the recipe leaves without a picture (not read then).
const BYTE* Row(const RtFieldSource& s, LONG k, LONG lineBytes)
{
    if (!s.picture)
        return nullptr;
    return s.picture + std::size_t(2 * k + s.parity - (s.shifted ? 2 : 0)) * std::size_t(lineBytes);
}

} // namespace

// Writes only the lines of its own field, so both fields of a job can run at the same time.
void SpeedField(const RtSpeedJob& j, int field)
{
    const RtFieldRecipe& r = j.fields[static_cast<std::size_t>(field)];
    const LONG h = j.height / 2, L = j.lineBytes;
    const auto out = [&](LONG k) { return j.output + std::size_t(2 * k + field) * std::size_t(L); };
    for (LONG k = 0; k < h; ++k) {
        BYTE* o = out(k);
        // The other field's rows around row k: row 1 at the top, the last
        // row at the bottom, rows k and k + 1 between.
        const bool edge = k == 0 || k == h - 1;
        const BYTE* s0 = Row(r.other, k == 0 ? 1 : k, L);
        const BYTE* s1 = edge ? s0 : Row(r.other, k + 1, L);
        switch (r.op) {
        case RtFieldOp::kCopy: std::memcpy(o, Row(r.own, k, L), std::size_t(L)); break;
        case RtFieldOp::kInterpolate:
            for (LONG i = 0; i < L; ++i)
                o[i] = static_cast<BYTE>((s0[i] + s1[i] + 1) / 2);
            break;
        case RtFieldOp::kBlend: {
            const BYTE* p = Row(r.own, k, L);
            const int w = r.weight;
            for (LONG i = 0; i < L; ++i) {
                // The variants can differ by one. With an own byte of 100, both neighbours 101 and
                // weight 6144, the vector form adds 6144 >> 13 = 0 and gives 100; the plain form
                // subtracts (-12288 + 8192) >> 14 = -1 and gives 101.
                if (j.variant == RtSpeedVariant::kVector) {
                    const int other = (s0[i] + s1[i] + 1) / 2;
                    o[i] = Saturate(p[i] + (((other - p[i]) * w) >> 13));
                } else if (edge) {
                    o[i] = Saturate(p[i] - ((w * (p[i] - s0[i]) + 4096) >> 13));
                } else {
                    o[i] = Saturate(p[i] - ((w * (2 * p[i] - s0[i] - s1[i]) + 8192) >> 14));
                }
            }
            break;
        }
        }
    }
}

RtSpeedClip::RtSpeedClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, DWORD clipFlags)
    : RtFileClip(owner, segment, layer, clip, clipFlags), speed_(clip.speed)
{
    // base_ keeps the fraction of the scaled in point that inPoint_ drops; the zero check on units
    // avoids a division by zero.
    base_ = std::fabs(speed_) * clip.inPoint / (clip.units > 0 ? clip.units : 1);
    inPoint_ = static_cast<LONG>(base_);
}

// The cache isn't copied: a clone starts empty, so no borrowed picture is given back twice.
RtSpeedClip::RtSpeedClip(const RtSpeedClip& from, RtSegment* segment)
    : RtFileClip(from, segment), speed_(from.speed_), base_(from.base_)
{
}

RtSpeedClip::~RtSpeedClip() { DropCache(); }

std::unique_ptr<RtObject> RtSpeedClip::Clone(RtSegment* segment) const
{
    return std::unique_ptr<RtObject>(new RtSpeedClip(*this, segment));
}

LONG RtSpeedClip::TrimStart(LONG frame)
{
    // A backward clip keeps its base: the frames left keep their source
    // frames as its length shrinks with its start.
    if (speed_ >= 0) {
        // Uses start_ before the base class gets the new start. Cutting 3 frames at speed 1.5
        // moves base_ by 4.5, so the remaining frames keep their source positions, while inPoint_
        // moves by 4.
        const double moved = (frame - start_) * speed_;
        base_ += moved;
        inPoint_ += static_cast<LONG>(moved);
    }
    return RtObject::TrimStart(frame);
}

LONG RtSpeedClip::ReadDvFrame(LONG frame, BYTE* buffer)
{
    const auto size = static_cast<LONG>(Geometry().dvFrameSize);
    if (!reader_)
        return size;
    std::lock_guard hold(Module().Files().Lock());
    double p = (frame - start_) * speed_ + base_;
    // Mirrors the position: at speed -2, length 10 and base 0, the first frame reads source frame
    // 19 and the last one frame 1.
    if (speed_ < 0)
        p = p - length_ * speed_ - 1;
    const LONG count = reader_->GetFrameCount();
    if (p >= count)
        p = count - 1;
    reader_->ReadVideoFrame(std::max<LONG>(static_cast<LONG>(p), 0), static_cast<DWORD>(size), buffer);
    return size;
}

// Counts in half frames, a frame's odd lines at 2n and its even lines at 2n + 1. The even field is
// placed half an output frame later unless the flags put both at one moment. At speed 0.5 with
// start and base 0, frame 1 gives the odd field position 1, fraction 0, and the even field
// position 1, fraction 4096.
std::array<RtSpeedClip::FieldPosition, 2> RtSpeedClip::FieldPositions(LONG frame) const
{
    double q0 = 2 * ((frame - start_) * speed_ + base_);
    const bool sameField = (flags_ & 0x040) || ((flags_ & 0x100) && speed_ >= -1 && speed_ <= 1);
    double q1 = sameField ? q0 : 2 * ((frame + 0.5 - start_) * speed_ + base_);
    if (speed_ < 0) {
        q0 += -2 * length_ * speed_ - 1;
        q1 += -2 * length_ * speed_ - 1;
    }
    // The last position is the odd lines of the last frame. An odd position therefore has a
    // following frame to blend with.
    const double last = reader_ ? 2.0 * reader_->GetFrameCount() - 2 : 0;
    const auto place = [&](double q) {
        q = std::clamp(q, 0.0, std::max(last, 0.0));
        const auto position = static_cast<LONG>(q);
        return FieldPosition{position, static_cast<LONG>((q - position) * kUnit)};
    };
    return {place(q1), place(q0)};
}

// Needs a reader. The returned picture stays the cache's own and holds frame n only until a later
// miss reuses its entry or the cache is dropped.
const BYTE* RtSpeedClip::FetchCachedFrame(LONG n)
{
    std::lock_guard hold(Module().Files().Lock());
    n = std::min<LONG>(n, reader_->GetFrameCount() - 1);
    for (const CacheEntry& e : cache_)
        if (e.picture && e.frame == n)
            return e.picture;
    CacheEntry* slot = nullptr;
    // Empty entries fill from the back, so the front holds the newest. A hit doesn't reorder them;
    // on a full cache the entry filled longest ago gives its buffer to the new frame.
    for (auto i = cache_.size(); i-- > 0 && !slot;)
        if (!cache_[i].picture)
            slot = &cache_[i];
    if (slot) {
        slot->picture = owner_->TakePicture();
    } else {
        BYTE* reused = cache_.back().picture;
        std::move_backward(cache_.begin(), cache_.end() - 1, cache_.end());
        cache_.front().picture = reused;
        slot = &cache_.front();
    }
    slot->frame = n;
    if (!slot->picture)
        return nullptr;
    BYTE* dv = owner_->TakePicture();
    if (!dv)
        return nullptr;
    reader_->ReadVideoFrame(std::max<LONG>(n, 0), static_cast<DWORD>(Geometry().dvFrameSize), dv);
    DecodeDv(Module().Outside(), Module().DecodeDescription(), dv, slot->picture);
    owner_->GivePicture(dv);
    ++decodes_;
    return slot->picture;
}

void RtSpeedClip::RenderFields(LONG frame, BYTE* picture)
{
    const auto pos = FieldPositions(frame);
    RtSpeedJob job{picture, Geometry().width * 2, Geometry().height, {}, RtSpeedVariant::kPlain};
    if (Module().Cpu().sseInteger || Module().Cpu().mmx)
        job.variant = RtSpeedVariant::kVector;
    for (int field = 0; field < 2; ++field) {
        const auto [position, fraction] = pos[static_cast<std::size_t>(field)];
        const BYTE* a = FetchCachedFrame(position / 2);
        const bool odd = position % 2 != 0;
        // The next frame is needed only between a frame's even lines and the following odd lines.
        // Otherwise it repeats a, so one null test covers both.
        const BYTE* next = odd && fraction ? FetchCachedFrame(position / 2 + 1) : a;
        if (!a || !next) {
            Placeholders().FillErrorPicture(picture, Geometry().width, Geometry().height);
            return;
        }
        RtFieldRecipe& r = job.fields[static_cast<std::size_t>(field)];
        // The field's own lines of the frame its position names, the
        // other field's lines as they lie around them.
        if (field == 1) {
            // The own lines may be the later moment, and the weight then counts backwards. At
            // position 1, fraction 2048, the odd field takes frame 1's odd lines and blends in
            // frame 0's even lines by 8192 - 2048 = 6144.
            if (!odd && !fraction)
                r = {RtFieldOp::kCopy, {a, 1, false}, {}, 0};
            else if (!odd)
                r = {RtFieldOp::kBlend, {a, 1, false}, {a, 0, false}, fraction};
            else if (!fraction)
                r = {RtFieldOp::kInterpolate, {}, {a, 0, false}, 0};
            else
                r = {RtFieldOp::kBlend, {next, 1, false}, {a, 0, false}, kUnit - fraction};
        } else {
            if (odd && !fraction)
                r = {RtFieldOp::kCopy, {a, 0, false}, {}, 0};
            else if (odd)
                r = {RtFieldOp::kBlend, {a, 0, false}, {next, 1, true}, fraction};
            else if (!fraction)
                r = {RtFieldOp::kInterpolate, {}, {a, 1, true}, 0};
            else
                r = {RtFieldOp::kBlend, {a, 0, false}, {a, 1, true}, kUnit - fraction};
        }
    }
    // The job is a local passed by address, so both fields must be finished when Run returns.
    owner_->FieldPair().Run(
        kFieldSpeedClip, [](void* arg, int field) { SpeedField(*static_cast<RtSpeedJob*>(arg), field); }, &job);
}

void RtSpeedClip::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!Threaded())
        return;
    // Slow clips read their sources while rendering, so nothing is started ahead here.
    if (SkipsPreread()) {
        picture_ = picture;
        dvSource_ = nullptr;
        return;
    }
    RtFileClip::StartFrame(frame, picture, dvFrame);
}

void RtSpeedClip::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (SkipsPreread()) {
        if (picture && reader_)
            RenderFields(frame, picture);
        if (Threaded() && stream_ >= 0) {
            EmulateRgb(picture);
            CopyToFollowers();
        } else {
            EmulateRgb(picture);
        }
    } else if (Threaded()) {
        if (stream_ >= 0) {
            // The stream's decode must end before the picture is changed or copied to followers.
            if (!owner_->WaitDecode(stream_))
                dvSource_ = nullptr;
            EmulateRgb(picture);
            CopyToFollowers();
        }
    } else if (picture) {
        BYTE* work = DecodeFrame(frame, picture);
        if (!work)
            return;
        owner_->GivePicture(work);
    }
    FinishFrame(picture, dvFrame, kClipProcessed);
}

// Clearing each entry keeps a later call, such as the destructor's after EndRender, from giving a
// picture back again.
void RtSpeedClip::DropCache()
{
    for (CacheEntry& e : cache_) {
        owner_->GivePicture(e.picture);
        e = {};
    }
}
