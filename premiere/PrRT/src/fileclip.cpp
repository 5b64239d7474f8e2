/*
 * Opens DV clips through the shared file table and turns their frames into pictures and DV output.
 * While a pass runs, a clip with a stream is threaded: StartFrame notes the target and submits the
 * decode, DecodeFromRing fills the picture on the decoder's side, and RenderThreaded waits for it
 * and serves the followers. Otherwise RenderFrame reads and decodes on the spot. Both paths apply
 * the RGB emulation first and the field filter last, and the file reads here hold the file table's
 * lock.
 */
#include "fileclip.h"

#include "convertjob.h"
#include "fieldpair.h"
#include "frameconv.h"
#include "geometry.h"
#include "openfiles.h"
#include "placeholder.h"
#include "rtsegment.h"

#include "platform/fourcc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr DWORD kAviv = 0x41564956; // 'AVIV', first letter in the high byte

bool IsDvCodec(DWORD codec)
{
    for (const char* c : {"TDVC", "tdvc", "DVSD", "dvsd", "nvsd"})
        if (codec == MakeFourCC(c[0], c[1], c[2], c[3]))
            return true;
    return false;
}

bool IsStandardSize(BOOL pal, DWORD width, DWORD height)
{
    return pal ? height == 576 && (width == 720 || width == 1024) : height == 480 && (width == 720 || width == 856);
}

class DvHooks : public AviHooks {
public:
    explicit DvHooks(BOOL pal) : pal_(pal) {}
    BOOL MainHeader(const AviMainHeader& h) const override
    {
        return h.streams <= 2 && IsStandardSize(pal_, h.width, h.height);
    }
    BOOL StreamHeader(const AviStreamHeader& h) const override
    {
        // Only video streams must name a DV handler; a stream of another type passes here.
        return h.type != MakeFourCC("vids") || IsDvHandler(h.handler);
    }
    BOOL VideoFormat(const AviVideoFormat& f) const override
    {
        return f.planes == 1 && f.bitCount == 24 && IsDvCompression(f.compression) && FitsStandard(f);
    }
    BOOL AudioFormat(const AviAudioFormat&) const override { return TRUE; }
    BOOL Final(const AviReader& reader) const override
    {
        const AviStream* video = reader.VideoStream();
        if (!video)
            return TRUE;
        const int code = video->formatCode;
        // The format code must belong to the board's standard: 8 or 9 for PAL, 2 or 3 otherwise. A
        // file without a video stream has already passed above.
        return IsCompleteDvVideo(reader) && (pal_ ? code == 8 || code == 9 : code == 2 || code == 3);
    }

protected:
    BOOL FitsStandard(const AviVideoFormat& f) const
    {
        // The sizes are signed, and a negative height such as -576 is refused.
        return f.width > 0 && f.height > 0 &&
               IsStandardSize(pal_, static_cast<DWORD>(f.width), static_cast<DWORD>(f.height));
    }
    BOOL pal_;
};

// A file played alone: its streams are checked after the open.
class SingleHooks final : public DvHooks {
public:
    using DvHooks::DvHooks;
    BOOL StreamHeader(const AviStreamHeader&) const override { return TRUE; }
    BOOL VideoFormat(const AviVideoFormat& f) const override
    {
        // Unlike the base check this leaves the compression open; the inherited Final still asks
        // for complete DV video.
        return f.planes == 1 && f.bitCount == 24 && FitsStandard(f);
    }
};

} // namespace

const AviHooks& DvClipHooks(BOOL pal)
{
    // Function statics outlive the readers' use of them: a reader is given only the address of its
    // hooks.
    static const DvHooks ntsc(FALSE), palHooks(TRUE);
    return pal ? palHooks : ntsc;
}

const AviHooks& SingleFileHooks(BOOL pal)
{
    static const SingleHooks ntsc(FALSE), palHooks(TRUE);
    return pal ? palHooks : ntsc;
}

// Without a work picture the answer is TRUE. A frame that is too short or cannot be read counts as
// unmarked, which agrees with a board that is not DVCPRO or with no device at all.
BOOL ProbeDvFlavour(AviReader& reader, RtContext* owner)
{
    BYTE* buffer = owner->TakePicture();
    if (!buffer)
        return TRUE;
    // The reader may be shared with other clips, so its suspended state is put back after the
    // probe.
    const BOOL wasSuspended = reader.IsSuspended();
    reader.Resume();
    BOOL mark = FALSE;
    {
        std::lock_guard hold(owner->Module().Files().Lock());
        // The chunk's own size may claim anything: never more than the buffer.
        const LONG size = reader.ReadVideoFrame(0, 0, nullptr);
        const auto pictureSize = static_cast<LONG>(owner->Module().Geometry().pictureSize);
        const DWORD take = static_cast<DWORD>(std::clamp<LONG>(size, 0, pictureSize));
        // Byte 203 exists only from 204 bytes on, hence both comparisons. The mark is bits 4 to 6
        // and bit 7 is ignored: 0x90 gives 9, and 9 & 7 is 1, so it is marked.
        if (take > 203 && reader.ReadVideoFrame(0, take, buffer) > 203)
            mark = ((buffer[203] >> 4) & 7) == 1;
    }
    if (wasSuspended)
        reader.Suspend();
    owner->GivePicture(buffer);
    const BOOL dvcpro = owner->Device() && owner->Device()->GetDVFormat() == 2;
    return mark == dvcpro;
}

// A clip that is not DV or has an unknown flag ends as not playable; a DV clip whose file cannot
// be opened ends as failed. A flag outside 0x1C1, such as 0x002, keeps the file from being looked
// up or opened at all.
RtFileClip::RtFileClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, DWORD clipFlags)
    : RtObject(owner, layer, kRtFileClip), flags_(clipFlags), segment_(segment)
{
    // A scale of zero or less counts as 1, which keeps the divisions below defined. They truncate:
    // a start of 250 at scale 100 is frame 2.
    const LONG scale = segment->scale > 0 ? segment->scale : 1;
    start_ = clip.start / scale;
    length_ = clip.length / scale;
    // The host's name may fill its whole field without a terminator, so the length is bounded.
    name_.assign(clip.name, strnlen(clip.name, sizeof clip.name));
    inPoint_ = clip.inPoint / (clip.units > 0 ? clip.units : 1);
    const bool dv = clip.fileType == kAviv && IsDvCodec(clip.codec);
    const BOOL pal = Geometry().pal;
    if ((flags_ & ~kClipFlagsKnown) == 0) {
        if (AviReader* shared = Module().Files().Find(name_)) {
            reader_ = shared;
            // Each clip holds one reference, which its destructor gives back through Release.
            ++reader_->refCount;
            // Only DV clips on a PAL board are probed; for the others the flavour does not stand
            // in the way of passing frames through.
            passThrough_ = pal && dv ? ProbeDvFlavour(*reader_, owner) : TRUE;
        } else if (dv) {
            auto reader = std::make_unique<AviReader>(&DvClipHooks(pal));
            reader->refCount = 1;
            if (reader->Open(name_, 1)) {
                passThrough_ = pal ? ProbeDvFlavour(*reader, owner) : TRUE;
                // From here the reader is no longer owned by the unique_ptr but counted in the
                // table. When Open fails, the unique_ptr deletes it and reader_ stays null.
                reader_ = reader.release();
                Module().Files().Add(reader_);
            }
        }
    }
    if (!dv || (flags_ & ~kClipFlagsKnown) != 0)
        status_ = kRtNotPlayable;
    else
        status_ = reader_ ? kRtReady : kRtFailed;
}

// The stream, followers and pending decode are not copied: they belong to one segment, and the
// clone goes into another. The reader is shared, so it gains a reference.
RtFileClip::RtFileClip(const RtFileClip& from, RtSegment* segment)
    : RtObject(from.owner_, from.layer_, kRtFileClip), name_(from.name_), inPoint_(from.inPoint_), flags_(from.flags_),
      passThrough_(from.passThrough_), reader_(from.reader_), segment_(segment)
{
    CopyBase(from);
    if (reader_)
        ++reader_->refCount;
}

RtFileClip::~RtFileClip()
{
    if (reader_)
        Module().Files().Release(reader_);
}

std::unique_ptr<RtObject> RtFileClip::Clone(RtSegment* segment) const
{
    return std::unique_ptr<RtObject>(new RtFileClip(*this, segment));
}

BOOL RtFileClip::IsSameAs(const RtObject* other) const
{
    // Same means the same open file; in points and positions are not compared.
    return other && other->GetType() == kRtFileClip && static_cast<const RtFileClip*>(other)->reader_ == reader_;
}

LONG RtFileClip::TrimStart(LONG frame)
{
    // Must use start_ as it was before the base class takes the trim. With start 100 and in point
    // 10, trimming to frame 130 moves the in point to 40, so the picture shown at 130 stays the
    // same.
    inPoint_ += frame - start_;
    return RtObject::TrimStart(frame);
}

void RtFileClip::AssignStreams(RtSegment* segment) { stream_ = segment->AddStream(this); }

void RtFileClip::BeginRender()
{
    if (reader_)
        reader_->Resume();
}

LONG RtFileClip::ReadDvFrame(LONG frame, BYTE* buffer)
{
    const auto size = static_cast<LONG>(Geometry().dvFrameSize);
    // Without a reader the buffer is left as it was, though the size is still returned.
    if (!reader_)
        return size;
    std::lock_guard hold(Module().Files().Lock());
    // For start 100 and in point 10, timeline frame 130 reads file frame 40.
    auto fileFrame = static_cast<DWORD>(frame - start_ + inPoint_);
    const auto count = static_cast<DWORD>(reader_->GetFrameCount());
    if (fileFrame >= count)
        fileFrame = count - 1;
    reader_->ReadVideoFrame(static_cast<LONG>(fileFrame), static_cast<DWORD>(size), buffer);
    return size;
}

LONG RtFileClip::GetDvFrame(LONG frame, BYTE* buffer)
{
    // While the engine plays, the reader thread has the frame in the ring
    // of the stream this clip leads or follows.
    if (Threaded()) {
        const LONG stream = stream_ >= 0 ? stream_ : -1 - stream_;
        std::memcpy(buffer, owner_->RingSlotBuffer(stream, frame), Geometry().dvFrameSize);
    } else {
        ReadDvFrame(frame, buffer);
    }
    return 1;
}

void RtFileClip::FilterField(int field, const BYTE* src, BYTE* dst) const
{
    const RtGeometry& g = Geometry();
    if (Module().Cpu().sseInteger || Module().Cpu().mmx)
        FilterFieldRounded(field, src, dst, g.width * 2, g.height);
    else
        FilterFieldPlain(field, src, dst, g.width * 2, g.height);
}

BOOL RtFileClip::Threaded() const { return owner_->PassRunning() && stream_ != -1; }

void RtFileClip::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!Threaded())
        return;
    // Target and frame must be set before SubmitDecode, because the decoder's side reads them.
    // Clearing dvSource_ keeps the last frame's DV data from being passed on when this decode
    // fails.
    pendingFrame_ = frame;
    picture_ = picture;
    dvSource_ = nullptr;
    // The decoder's option word: its fast form while the segment decodes
    // one stream only.
    if (optionWord_ == 0)
        optionWord_ = segment_->streamCount <= 1 ? 0xC4000000u : 0x80000000u;
    // Only the clip leading a stream submits it; followers get their picture from CopyToFollowers.
    if (stream_ >= 0 && stream_ < segment_->streamCount)
        owner_->SubmitDecode(stream_, this);
}

void RtFileClip::DecodeFromRing(const BYTE* dvFrame, bool halfSize)
{
    // Only the pointer is kept, so the slot's data must stay in place until the frame is finished.
    dvSource_ = dvFrame;
    BITMAPINFOHEADER description = Module().DecodeDescription();
    // The header's size field carries the decoder's option word here, not the size of the
    // structure.
    description.biSize = optionWord_;
    if (halfSize) {
        description.biSizeImage = static_cast<DWORD>(description.biWidth) * 2;
        description.biWidth /= 2;
        description.biHeight /= 2;
    }
    if (picture_)
        DecodeDv(Module().Outside(), description, dvFrame, picture_);
}

void RtFileClip::EmulateRgb(BYTE* picture) const
{
    if (!picture || Module().Prefs().colourSpace != kRtRgbEmulation)
        return;
    const RtGeometry& g = Geometry();
    owner_->FieldPair().RunConversion({picture, g.width, g.height, nullptr, 0, 0, kConvertRgbEmulate});
}

// The work buffer must be separate from the picture, since each filtered line is made from its
// unfiltered neighbours, some of which the other thread handles.
void RtFileClip::FilterPicture(BYTE* picture, BYTE* work) const
{
    owner_->FieldPair().RunObjectJob(*this, picture, work);
    std::memcpy(picture, work, Geometry().pictureSize);
}

void RtFileClip::CopyToFollowers()
{
    if (followers_.empty())
        return;
    // The DV source is handed on even when there is no picture to copy, as a follower may need
    // only the DV frame.
    for (RtFileClip* follower : followers_)
        follower->dvSource_ = dvSource_;
    if (!picture_)
        return;
    // Each field thread copies its half of the picture's bytes.
    owner_->FieldPair().Run(
        kFieldFollowerCopy,
        [](void* argument, int half) {
            const auto& leader = *static_cast<const RtFileClip*>(argument);
            const std::size_t whole = leader.Geometry().pictureSize;
            // The split is by bytes, not by field: 691200 bytes give two halves of 345600, and an
            // odd byte would go to the second.
            const std::size_t size = whole / 2;
            const std::size_t at = half == 0 ? 0 : size;
            for (RtFileClip* follower : leader.followers_)
                if (follower->picture_)
                    std::memcpy(follower->picture_ + at, leader.picture_ + at, half == 0 ? size : whole - size);
        },
        this);
}

void RtFileClip::RenderThreaded(BYTE* picture, BYTE* dvFrame)
{
    // A follower does not wait: it relies on its leader having been rendered first for this frame.
    // The emulation runs before the copy, so followers receive finished colours, while the filter
    // comes after it because each clip has its own flags.
    if (stream_ >= 0) {
        if (!owner_->WaitDecode(stream_))
            dvSource_ = nullptr;
        EmulateRgb(picture);
        CopyToFollowers();
    }
    FinishFrame(picture, dvFrame, kClipFilterFlags);
}

void RtFileClip::FinishFrame(BYTE* picture, BYTE* dvFrame, DWORD filterFlags)
{
    const RtGeometry& g = Geometry();
    if (picture && (flags_ & filterFlags)) {
        BYTE* work = owner_->TakePicture();
        if (work)
            FilterPicture(picture, work);
        else
            Placeholders().FillErrorPicture(picture, g.width, g.height);
        owner_->GivePicture(work);
    }
    if (dvFrame) {
        // dvSource_ is null after a failed decode, and passThrough_ is false when the file's
        // flavour differs from the board's; either case yields the placeholder frame.
        if (dvSource_ && passThrough_)
            std::memcpy(dvFrame, dvSource_, g.dvFrameSize);
        else
            Placeholders().CopyRenderDv(dvFrame, Geometry().dvFrameSize);
    }
}

void RtFileClip::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (Threaded()) {
        RenderThreaded(picture, dvFrame);
        return;
    }
    if (!picture)
        return;
    // On null the error picture is already drawn and there is nothing to give back. Otherwise the
    // work buffer held the DV frame, which is no longer needed after decoding, so the filter can
    // reuse it.
    BYTE* work = DecodeFrame(frame, picture);
    if (!work)
        return;
    if (flags_ & kClipFilterFlags)
        FilterPicture(picture, work);
    owner_->GivePicture(work);
}

BYTE* RtFileClip::DecodeFrame(LONG frame, BYTE* picture)
{
    BYTE* work = owner_->TakePicture();
    if (!work) {
        const RtGeometry& g = Geometry();
        Placeholders().FillErrorPicture(picture, g.width, g.height);
        return nullptr;
    }
    ReadDvFrame(frame, work);
    DecodeDv(Module().Outside(), Module().DecodeDescription(), work, picture);
    EmulateRgb(picture);
    return work;
}

namespace {

template <bool Round> void FilterFieldWith(int field, const BYTE* src, BYTE* dst, LONG L, LONG H)
{
    const int two = Round ? 1 : 0;
    const int four = Round ? 2 : 0;
    const auto line = [&](LONG y) { return src + std::size_t(y) * L; };
    if (field == 0)
        for (LONG x = 0; x < L; ++x)
            dst[x] = static_cast<BYTE>((line(0)[x] + line(1)[x] + two) / 2);
    // Lines without a neighbour on both sides are left to the edge cases. With 480 lines, field 0
    // covers 2 to 478 here and field 1 covers 1 to 477, leaving 0 and 479.
    for (LONG y = field == 0 ? 2 : 1; y + 1 < H; y += 2) {
        BYTE* out = dst + std::size_t(y) * L;
        for (LONG x = 0; x < L; ++x)
            out[x] = static_cast<BYTE>((line(y - 1)[x] + 2 * line(y)[x] + line(y + 1)[x] + four) / 4);
    }
    if (field == 1) {
        BYTE* out = dst + std::size_t(H - 1) * L;
        for (LONG x = 0; x < L; ++x)
            out[x] = static_cast<BYTE>((line(H - 2)[x] + line(H - 1)[x] + two) / 2);
    }
}

} // namespace

void FilterFieldPlain(int field, const BYTE* src, BYTE* dst, LONG lineBytes, LONG height)
{
    FilterFieldWith<false>(field, src, dst, lineBytes, height);
}

void FilterFieldRounded(int field, const BYTE* src, BYTE* dst, LONG lineBytes, LONG height)
{
    FilterFieldWith<true>(field, src, dst, lineBytes, height);
}
