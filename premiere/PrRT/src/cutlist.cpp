/*
 * Keeps the ordered segments that say what the timeline shows, and edits them as the host places,
 * inserts, removes or shifts ranges. Host times are divided down to frames, with both ends of a
 * range inclusive; each edit trims, splits, shifts or erases the segments it meets. The list
 * starts as one open-ended black segment. BeginList precedes a rebuild, and EndList restores the
 * render marks and then joins neighbouring blanks. The constructor acquires the engine that the
 * decode calls are passed to, and the destructor releases it.
 */
#include "cutlist.h"
#include "rttitle.h"
#include "services.h"

#include "engine.h"
#include "fileclip.h"
#include "frameconv.h"
#include "geometry.h"
#include "module.h"
#include "openfiles.h"
#include "placeholder.h"
#include "rtstrings.h"

#include "platform/dialogs.h"
#include "platform/fourcc.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstring>

namespace {

// Any absent link in the host's tables reads as 0, which ProjectFlags then treats as an
// unsupported project in most settings.
LONG Setting(HostServices* services, LONG id)
{
    return services && services->project && services->project->setting ? services->project->setting(id) : 0;
}

// A descriptor of kind 1 in host units, without layers (black) or with one.
SegmentDescriptor Descriptor(LONG start, LONG end, LONG timebase, LONG units, HostLayerNode* node)
{
    return {static_cast<LONG>(sizeof(SegmentDescriptor)), 1, start, end, timebase, units, node ? 1 : 0, node, node};
}

} // namespace

// A file name makes this a cut list for a single file; without one it is the timeline's, and only
// then is it counted in the shared state.
RtCutList::RtCutList(RtModuleContext& module, HostStdRecord* standard, const HostTimelineRecord& timeline,
                     HalDevice* (*factory)(int), const char* fileName)
    : module_(module), shared_(module.CutLists()), standard_(standard)
{
    // Host times are divided by this, so it must not be 0 or negative.
    timeUnit_ = timeline.timeUnit > 0 ? timeline.timeUnit : 1;
    clipReference_ = timeline.clipReference;
    std::memcpy(display_, timeline.display, sizeof display_);

    const LONG flags = ProjectFlags();
    // The factory may be absent or return nothing; device_ is then null, and its later uses here
    // test for that.
    device_ = factory ? factory(2) : nullptr;
    Engine().Acquire(module_, device_);
    module_.DecodeDescription() = DecodeDescriptionFor(Geometry());
    EncodePlaceholders(module_.Placeholders(), module_.Outside(), Geometry(), Geometry().dvFormat);

    // Records that a name was given, whether or not the file opens, so the destructor closes the
    // timeline count only where it was opened.
    fileName_ = fileName != nullptr;
    if (fileName) {
        OpenFile(fileName, flags);
        stillCountdown_ = 1;
    } else {
        shared_.TimelineOpened();
    }

    HostServices* services = Services();
    if (services && services->windows && services->windows->notifyWindow)
        notifyWindow_ = services->windows->notifyWindow();
    if (device_)
        audio_ = static_cast<HalAudio*>(device_->GetInterface(1));
    // The preview window outlives its cut list: the next one opens in it.
    previewWindow_ = shared_.Preview().window;
    previewRect_ = shared_.Preview().rect;
    ApplyOutputSettings(standard_ ? standard_->prefs : nullptr);
    // Called for its message; the answer is not used.
    if (flags != 0)
        IsProjectSupported(TRUE, flags);

    // The 480-line format counts time as 2997/100, everything else, including flags of 0, as 25/1.
    const SegmentDescriptor black =
        flags & 1 ? Descriptor(0, kOpenEnd, 2997, 100, nullptr) : Descriptor(0, kOpenEnd, 25, 1, nullptr);
    segments_.push_back(std::make_unique<RtSegment>(this, &black));
    overscan_ = OverscanRect();
    busBandControl_ = static_cast<LONG>(GetPrivateProfileInt("Premiere", "PCIBusBandControl", 0, "tirvane.ini"));
}

void RtCutList::OpenFile(const char* fileName, LONG flags)
{
    fileOpen_ = TRUE;
    sourceFlags_ = flags;
    const BOOL pal = Geometry().pal;
    AviReader* reader = module_.Files().Find(fileName);
    if (!reader) {
        // The reader stays owned here until it proves to be DV; otherwise it is destroyed on
        // leaving the block. Once released, it belongs to the module's file list.
        auto fresh = std::make_unique<AviReader>(&SingleFileHooks(pal));
        const DWORD codec = fresh->Open(fileName, 1) ? fresh->GetVideoFourCC() : 0;
        bool dv = false;
        for (const char* c : {"TDVC", "tdvc", "dvsd", "DVSD", "nvsd"})
            dv = dv || codec == MakeFourCC(c[0], c[1], c[2], c[3]);
        // The flavour is probed for PAL only.
        if (dv && (!pal || ProbeDvFlavour(*fresh, this))) {
            reader = fresh.release();
            module_.Files().Add(reader);
        }
    } else if (pal && !ProbeDvFlavour(*reader, this)) {
        // The reader stays in the file list for its other users; this cut list just does not take
        // it.
        reader = nullptr;
    }
    if (!reader) {
        fileOpen_ = FALSE;
        return;
    }
    // The cut list holds the file as long as it lives, as its clips do.
    ++reader->refCount;
    fileReader_ = reader;
    fileFrames_ = reader->GetFrameCount();
    const AviStream* video = reader->VideoStream();
    const LONG width = video ? video->video.width : 0;
    // Clears the width and audio bits and sets them again from the file, keeping the standard and
    // the two top bits. Project flags 0x115 with a 720-pixel file at 32000 Hz become 0x101, then
    // 0x105, then 0x145.
    sourceFlags_ = flags & ~0x7C;
    sourceFlags_ |= width == 856 || width == 1024 ? 0x08 : 0x04;
    switch (reader->GetAudioRate()) {
    case 32000: sourceFlags_ |= 0x40; break;
    case 44100: sourceFlags_ |= 0x20; break;
    // With no audio rate the project's own audio bits are kept.
    case 0: sourceFlags_ |= flags & 0x70; break;
    default: sourceFlags_ |= 0x10; break;
    }
}

RtCutList::~RtCutList()
{
    ForgetServiceCutList(Engine(), this);
    if (device_)
        device_->Release();
    device_ = nullptr;
    // The segments go while the file reader and the engine are still held.
    segments_.clear();
    if (fileReader_)
        module_.Files().Release(fileReader_);
    if (!fileName_) {
        shared_.TimelineClosed();
        shared_.SetRebuildNotice(FALSE);
    }
    // Leaves the window and its place for the next cut list, which picks them up in its
    // constructor.
    shared_.KeepPreview({previewWindow_, previewRect_});
    // The picture pool is emptied only when the engine's Release reports true, after this list's
    // segments are gone.
    if (Engine().Release(FALSE))
        shared_.Pictures().Drain();
}

const BoardDescription* RtCutList::Board() const { return device_ ? device_->GetBoardDescription() : nullptr; }

// Packs the project's format into bits, or returns 0 if any setting is unsuitable. Bit 1 stands
// for 480 lines, 2 for 576, 4 for 720 pixels, 8 for the wide formats, and 0x10, 0x20, 0x40 for the
// audio rate. A 720 x 480 project at 2997/100 with 48000 Hz gives 5 + 0x10, plus 0x80 or 0x100
// from setting 13.
LONG RtCutList::ProjectFlags() const
{
    HostServices* s = Services();
    const LONG width = Setting(s, 1);
    const LONG height = Setting(s, 2);
    const LONG units = Setting(s, 11);
    const LONG timebase = Setting(s, 12);
    LONG flags = 0;
    if (height == 480 && units == 100 && timebase == 2997)
        flags = width == 720 ? 5 : width == 856 ? 9 : 0;
    else if (height == 576 && units == 1 && timebase == 25)
        flags = width == 720 ? 6 : width == 1024 ? 10 : 0;
    if (flags == 0 || Setting(s, 6) != 2 || Setting(s, 9) == 0 || Setting(s, 8) == 0)
        return 0;
    switch (Setting(s, 10)) {
    case 32000: flags |= 0x40; break;
    case 44100: flags |= 0x20; break;
    case 48000: flags |= 0x10; break;
    default: return 0;
    }
    return flags | (Setting(s, 13) == 0x4001E ? 0x80 : 0x100);
}

// Passing 0 for flags means the cut list's own format: an opened file's flags are accepted at
// once, otherwise the project is read afresh. The format must then match the device's video
// standard; without a device the standard counts as 0, so a 576-line format is refused.
BOOL RtCutList::IsProjectSupported(BOOL show, LONG flags)
{
    BOOL supported = TRUE;
    if (flags == 0) {
        if (sourceFlags_ != 0)
            return TRUE;
        flags = ProjectFlags();
        supported = flags != 0;
    }
    const int standard = device_ ? device_->GetVideoStandard() : 0;
    if ((flags & 1) && standard != 0)
        supported = FALSE;
    if ((flags & 2) && standard != 1)
        supported = FALSE;
    if (!supported && show)
        RtMessage(1, MB_ICONEXCLAMATION);
    return supported;
}

RtRect RtCutList::OverscanRect() const
{
    const BOOL pal = GetPrivateProfileInt("Tessaly", "VideoStandard", 0, "tirvane.ini") != 0;
    const LONG x = static_cast<LONG>(GetPrivateProfileInt("Tessaly", "OverScanX", 672, "tirvane.ini"));
    const LONG y = static_cast<LONG>(GetPrivateProfileInt("Tessaly", "OverScanY", pal ? 538 : 452, "tirvane.ini"));
    const LONG height = pal ? 576 : 480;
    // Centres the rectangle in the frame: the defaults 672 x 452 in 480 lines give left 24, top
    // 14, right 696, bottom 466.
    const LONG left = (720 - x) / 2;
    const LONG top = (height - y) / 2;
    return {left, top, left + x, top + y};
}

// Returns the segment containing the frame, or null if the frame lies in a gap. A frame at or
// beyond the last end yields the last segment. The hint is read as the starting index and receives
// the index found; it is left alone when nothing is found.
RtSegment* RtCutList::FindSegment(LONG frame, std::size_t* hint)
{
    if (segments_.empty())
        return nullptr;
    if (frame >= segments_.back()->end) {
        if (hint)
            *hint = segments_.size() - 1;
        return segments_.back().get();
    }
    // An outdated hint past the end falls back to 0; the search wraps round, so a wrong hint costs
    // time but not the result.
    const std::size_t from = hint && *hint < segments_.size() ? *hint : 0;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        const std::size_t i = (from + k) % segments_.size();
        if (segments_[i]->start <= frame && frame <= segments_[i]->end) {
            if (hint)
                *hint = i;
            return segments_[i].get();
        }
    }
    return nullptr;
}

LONG RtCutList::BeginList()
{
    InvalidateTitles(module_.Titles());
    EndPrepared();
    return 1;
}

// The marks are matched by exact ranges, so they are restored before merging changes the ranges
// and the count.
LONG RtCutList::EndList()
{
    RestoreRenderMarks();
    MergeBlankSegments();
    return 1;
}

LONG RtCutList::AddClipRecord(const HostClipRecord& k)
{
    // Both records live on the stack and are linked by address, so those addresses are valid only
    // during this call.
    HostMediaClip media{};
    HostLayerNode node{nullptr, 0, reinterpret_cast<HostClip*>(&media), {}};
    const bool dvFile = k.kind == 0;
    if (dvFile) {
        media.clipKind = kHostMediaClip;
        // The copy is bounded by the shorter of the two arrays, and the last byte is then forced
        // to be a terminator.
        std::memcpy(media.name, k.name, std::min(sizeof media.name, sizeof k.name));
        media.name[sizeof media.name - 1] = '\0';
        media.fileType = k.fileType;
        media.codec = MakeFourCC("TDVC");
        media.inPoint = k.inPoint;
        media.start = k.start;
        // Speed arrives in percent: 100 becomes 1.0.
        media.speed = static_cast<double>(k.speed) * 0.01;
        media.timebase = k.timebase;
        media.units = k.units;
        // Both ends are inclusive: 10 to 19 is 10 long.
        media.length = k.end - k.start + 1;
    }
    PlaceSegment(Descriptor(k.start, k.end, k.timebase, k.units, dvFile ? &node : nullptr));
    return 1;
}

std::unique_ptr<RtSegment> RtCutList::Build(const SegmentDescriptor& record)
{
    return std::make_unique<RtSegment>(this, &record);
}

std::unique_ptr<RtSegment> RtCutList::BlackSegment(LONG start, LONG end)
{
    const bool pal = Geometry().pal;
    const LONG units = pal ? 1 : 100;
    // Takes frames and returns to host units, as descriptors expect: with a time unit of 100,
    // frames 30 to 59 become 3000 and 5900. An end at or past the last frame becomes the open end.
    const LONG last = end >= LastFrame() ? kOpenEnd : end * timeUnit_;
    return Build(Descriptor(start * timeUnit_, last, pal ? 25 : 2997, units, nullptr));
}

void RtCutList::Insert(std::size_t i, std::unique_ptr<RtSegment> segment)
{
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i), std::move(segment));
}

// Cuts segment i so that it ends at at - 1, and puts a copy starting at at behind it. The copy is
// taken before the trimming, so it still has the original end. The list holds pointers, so
// references to segments stay valid when the insertion moves the entries.
RtSegment* RtCutList::SplitAt(std::size_t i, LONG at)
{
    RtSegment& x = *segments_[i];
    auto copy = std::make_unique<RtSegment>(x, 0);
    x.EndAt(at - 1);
    copy->StartAt(at);
    RtSegment* made = copy.get();
    Insert(i + 1, std::move(copy));
    return made;
}

// Overwrites a range without moving anything else: placing 40 to 59 on a segment 0 to 99 leaves 0
// to 39, 40 to 59 and 60 to 99.
LONG RtCutList::PlaceSegment(const SegmentDescriptor& r)
{
    const LONG units = r.units > 0 ? r.units : 1;
    const LONG s = r.start / units;
    const LONG e = r.end / units;
    // Built before the list is touched.
    auto made = Build(r);
    for (std::size_t i = 0; i < segments_.size();) {
        RtSegment& x = *segments_[i];
        if (x.end < s || x.start > e) {
            ++i;
        } else if (x.start < s && e < x.end) {
            // The tail is split off first, while the segment still reaches past e; the head is
            // trimmed afterwards.
            SplitAt(i, e + 1);
            x.EndAt(s - 1);
            i += 2;
        } else if (x.start < s) {
            x.EndAt(s - 1);
            ++i;
        } else if (x.end <= e) {
            // The next segment moves into index i, so i does not advance.
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            x.StartAt(e + 1);
            ++i;
        }
    }
    // Nothing overlaps the range any more, so inserting before the first later start keeps the
    // list in order.
    const auto at = std::find_if(segments_.begin(), segments_.end(), [&](const auto& x) { return x->start >= s; });
    segments_.insert(at, std::move(made));
    return 1;
}

// Inserts a range and moves what follows by its length g: 40 to 49 put into a segment 0 to 99
// gives 0 to 39, 40 to 49 and 50 to 109. Moving made away leaves it null, which keeps the first
// two branches from running twice.
LONG RtCutList::InsertSegment(const SegmentDescriptor& r)
{
    const LONG units = r.units > 0 ? r.units : 1;
    const LONG b = r.start / units;
    const LONG g = r.end / units - b + 1;
    auto made = Build(r);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        RtSegment& x = *segments_[i];
        if (made && x.start == b) {
            // A segment that would be pushed past the last frame is replaced instead of shifted.
            if (x.start + g > LastFrame()) {
                segments_[i] = std::move(made);
            } else {
                x.ShiftSegment(g);
                Insert(i, std::move(made));
                // Steps over the segment just shifted, which would otherwise be shifted again.
                ++i;
            }
        } else if (made && x.start < b && b <= x.end) {
            RtSegment* copy = SplitAt(i, b);
            copy->ShiftSegment(g);
            Insert(i + 1, std::move(made));
            i += 2;
        } else if (x.start > b) {
            x.ShiftSegment(g);
        }
    }
    return 1;
}

LONG RtCutList::RemoveRange(const SegmentDescriptor& r)
{
    const LONG units = r.units > 0 ? r.units : 1;
    const LONG b = r.start / units;
    const LONG a = r.end / units;
    // The negative length of the range: removing 40 to 59 gives -20, so a segment starting at 60
    // moves to 40.
    const LONG shift = b - a - 1;
    for (std::size_t i = 0; i < segments_.size();) {
        RtSegment& x = *segments_[i];
        if (x.end < b) {
            ++i;
        } else if (x.start > a) {
            x.ShiftSegment(shift);
            ++i;
        } else if (b <= x.start && x.end <= a) {
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (x.start < b && a < x.end) {
            // The copy keeps what follows the range; trimming x to b - 1 then drops the removed
            // middle.
            RtSegment* copy = SplitAt(i, a + 1);
            x.EndAt(b - 1);
            copy->ShiftSegment(shift);
            i += 2;
        } else if (b <= x.start) {
            // The head inside the range is cut off first; the shift then brings the rest to b.
            x.StartAt(a + 1);
            x.ShiftSegment(shift);
            ++i;
        } else {
            x.EndAt(b - 1);
            ++i;
        }
    }
    return 1;
}

// Moves everything from the point on by the amount, both given in host units. A positive amount
// opens a black gap at p, a negative one removes the frames just before p. With one segment 0 to
// 99, p = 60 and n = -20, the split gives 0 to 59 and 60 to 99, which end as 0 to 39 and 40 to 79.
// Only a track of -1 is handled.
BOOL RtCutList::ShiftAt(const HostShiftRecord& r)
{
    if (r.track != -1)
        return FALSE;
    const LONG p = r.point / timeUnit_;
    const LONG n = r.amount / timeUnit_;
    // A removal reaching before the timeline's start has nothing to remove.
    if (n < 0 && p + n < 0)
        return FALSE;
    // The segment across p is split there first, so that what lies after
    // p moves and nothing of it is lost.
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->start < p && p <= segments_[i]->end) {
            SplitAt(i, p);
            break;
        }
    if (n < 0) {
        std::size_t next = 0;
        if (!FindSegment(p + n, &next))
            return FALSE;
        RtSegment& cut = *segments_[next];
        // The segment starts right at the removal's first frame, so nothing of it remains.
        if (p + n - 1 < cut.start) {
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(next));
        } else {
            if (cut.end != cut.OpenEnd()) {
                cut.EndAt(p + n - 1);
            }
            ++next;
        }
        // Removes the segments lying between the first one cut and p; the split above ensures that
        // none reaches across p.
        while (next < segments_.size() && segments_[next]->start < p)
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(next));
        for (const auto& x : segments_)
            if (x->start >= p)
                x->ShiftSegment(n);
    } else if (n > 0) {
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            if (segments_[i]->start == p) {
                Insert(i, BlackSegment(p, p + n - 1));
                // Steps from the new black segment to the one it displaced, so only the latter is
                // shifted.
                ++i;
            }
            RtSegment& x = *segments_[i];
            if (x.start >= p)
                x.ShiftSegment(n);
            // The first fixed end past the last frame is cut back to it, and the segments after it
            // are dropped.
            if (x.end != x.OpenEnd() && x.end > LastFrame()) {
                x.end = LastFrame();
                segments_.resize(i + 1);
            }
        }
    }
    MergeBlankSegments();
    return TRUE;
}

// Replaces each run of neighbouring blank segments by one black segment over the whole run. A
// blank that is already the final segment is left as it is.
void RtCutList::MergeBlankSegments()
{
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (!segments_[i]->root->IsBlank())
            continue;
        // Taken before the erasing below, so a run that reaches the list's end is still rebuilt.
        const bool last = i + 1 == segments_.size();
        LONG end = segments_[i]->end;
        bool open = end == segments_[i]->OpenEnd();
        while (i + 1 < segments_.size() && segments_[i + 1]->root->IsBlank()) {
            end = segments_[i + 1]->end;
            open = end == segments_[i + 1]->OpenEnd();
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
        // Passing LastFrame() makes BlackSegment produce an open end again.
        if (!last)
            segments_[i] = BlackSegment(segments_[i]->start, open ? LastFrame() : end);
    }
}

// Stores each segment's mark with its range in the shared state, where a later list can take it
// up.
void RtCutList::SaveRenderMarks() const
{
    std::vector<RtRenderMark> marks;
    for (const auto& x : segments_)
        marks.push_back({x->states[1], x->start, x->end});
    shared_.KeepMarks(std::move(marks));
}

void RtCutList::RestoreRenderMarks()
{
    const std::vector<RtRenderMark> marks = shared_.TakeMarks();
    // All or nothing: one differing range or count discards the marks. The size test must come
    // first, as std::equal is given no end for the second sequence.
    if (marks.size() == segments_.size() &&
        std::equal(marks.begin(), marks.end(), segments_.begin(),
                   [](const RtRenderMark& m, const auto& x) { return m.start == x->start && m.end == x->end; }))
        for (std::size_t i = 0; i < segments_.size(); ++i)
            segments_[i]->states[1] = marks[i].mark;
}

// Reports the range around a time, in host units, and whether it needs rendering; 0 means
// answered, 9 that no segment was found. An unsupported project is answered as one endless range
// that needs rendering.
LONG RtCutList::QuerySegment(HostQueryRecord& q)
{
    q.reserved32 = 0;
    if (!IsProjectSupported(FALSE, 0)) {
        q.start = 0;
        q.end = kOpenEnd;
        q.needsRender = 1;
        return 0;
    }
    RtSegment* x = FindSegment(q.time / timeUnit_);
    if (!x)
        return 9;
    q.start = x->start * timeUnit_;
    // The open end is translated by name, since multiplying its frame number need not give
    // kOpenEnd.
    q.end = x->end == x->OpenEnd() ? kOpenEnd : x->end * timeUnit_;
    q.needsRender = x->NeedsRendering();
    return 0;
}

// Pictures come from a pool in the shared state, sized for the current geometry; GivePicture
// returns them to it.
BYTE* RtCutList::TakePicture() { return shared_.Pictures().Take(Services(), Geometry().pictureSize); }

void RtCutList::GivePicture(BYTE* picture) { shared_.Pictures().Give(picture); }

BOOL RtCutList::PassRunning() const { return Engine().PassRunning(); }

RtFieldPair& RtCutList::FieldPair() { return Engine().FieldPair(); }

void RtCutList::SubmitDecode(LONG stream, RtFileClip* clip) { Engine().SubmitDecode(stream, clip); }

BOOL RtCutList::WaitDecode(LONG stream) { return Engine().WaitDecode(stream); }

BYTE* RtCutList::RingSlotBuffer(LONG stream, LONG frame) { return Engine().RingSlotBuffer(stream, frame); }
