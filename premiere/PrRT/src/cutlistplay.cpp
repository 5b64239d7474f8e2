// A cut list's side of playback: its current frame, the still it shows
// after a seek or a step, and the output settings it applies to the board.
#include "cutlist.h"

#include "convertjob.h"
#include "engine.h"
#include "fieldpair.h"
#include "services.h"
#include "frameconv.h"
#include "geometry.h"
#include "module.h"
#include "placeholder.h"
#include "rtstrings.h"

#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The frame lock is recursive, so a caller that already holds it may come in here. Moving the
// frame also ends the prepared segment, so the next render has to begin its segment afresh.
void RtCutList::SetCurrent(LONG frame)
{
    std::lock_guard hold(shared_.FrameLock());
    // The first frame set on a single file becomes its first in point unless one was kept before.
    // It is taken as passed, ahead of the limits below; 0x10000000 marks "none", one past the
    // highest valid frame.
    if (ServicesVersion() >= 3 && fileName_ && firstInPoint_ == 0x10000000)
        firstInPoint_ = frame;
    if (frame > 0x0FFFFFFF || frame < 0)
        frame = 0;
    // A single file stops at the end of its last segment but one: if that ends at 499, a request
    // for 800 becomes 499.
    if (fileName_ && segments_.size() >= 2)
        frame = std::min(frame, segments_[segments_.size() - 2]->end);
    currentFrame_ = frame;
    EndPrepared();
}

LONG RtCutList::KeepFirstInPoint(LONG in)
{
    // Only the first call fixes the value, unless SetCurrent did so earlier. After a first in
    // point of 100, a later 40 comes back as 100 and 250 stays 250.
    if (firstInPoint_ == 0x10000000)
        firstInPoint_ = in;
    return std::max(in, firstInPoint_);
}

void RtCutList::EndPrepared()
{
    if (!prepared_)
        return;
    prepared_->Shown().EndRender();
    prepared_ = nullptr;
}

void RtCutList::Prepare(RtSegment* segment)
{
    if (segment == prepared_)
        return;
    EndPrepared();
    if (segment)
        segment->Shown().BeginRender();
    prepared_ = segment;
}

BOOL RtCutList::RenderForHost(const HostRenderRecord& f)
{
    if (!device_ || Engine().DriMode())
        return FALSE;
    SetServiceCutList(Engine(), this);
    if (PassRunning())
        Engine().StopPlay(this);
    std::lock_guard hold(shared_.FrameLock());
    // Units of zero or less count as 1, which keeps the division below defined. A time of 300 with
    // 10 units per frame gives frame 30.
    const LONG units = f.units > 0 ? f.units : 1;
    const SegmentDescriptor d{static_cast<LONG>(sizeof(SegmentDescriptor)),
                              3,
                              f.time,
                              f.time,
                              f.timebase,
                              units,
                              f.nodeCount,
                              f.nodes,
                              f.layers};
    // Stored directly and not through SetCurrent, which would end the prepared segment that the
    // test below may reuse.
    currentFrame_ = f.time / units;
    std::unique_ptr<RtSegment> temporary = Build(d);
    RtSegment* s = FindSegment(currentFrame_);
    RtSegment* used = s;
    // When the timeline holds the same content at this frame, its own segment is prepared and
    // stays so after the call, so a run of calls inside one segment begins it once. Otherwise the
    // temporary segment serves this call alone.
    if (s && s->GetRootStatus() == 0 && temporary->GetRootStatus() == 0 && temporary->Shown().IsSameAs(&s->Shown())) {
        Prepare(s);
        temporary.reset();
    } else {
        EndPrepared();
        temporary->Shown().BeginRender();
        used = temporary.get();
    }
    BOOL result = FALSE;
    const HostFrameFuncs* frames = Services() ? Services()->frames : nullptr;
    if (used->GetRootStatus() == 0 && frames && f.destination) {
        HostFrameLayout layout{};
        frames->layout(f.destination, &layout);
        device_->Mute(TRUE);
        auto* picture = static_cast<BYTE*>(device_->GetStillBuffer());
        WriteCutListFrameAudio();
        used->Shown().RenderFrame(currentFrame_, picture, nullptr);
        const RtGeometry& g = Geometry();
        FieldPair().RunConversion(
            {picture, g.width, g.height, frames->pixels(f.destination), layout.width, layout.height, kConvertToRgb});
        device_->CommitFrames(FALSE);
        result = TRUE;
    }
    // Balances the BeginRender above, also when nothing was rendered. A reused timeline segment
    // stays begun until EndPrepared closes it.
    if (temporary)
        temporary->Shown().EndRender();
    return result;
}

void RtCutList::ApplyPauseFieldMode(BYTE* picture) const
{
    const int mode = device_ ? device_->GetPauseFieldMode() : 0;
    if (mode != 1 && mode != 2)
        return;
    const std::size_t line = std::size_t(Geometry().width) * 2;
    for (LONG y = 0; y + 1 < Geometry().height; y += 2) {
        BYTE* even = picture + line * std::size_t(y);
        // Mode 1 copies each odd line over the even one above it, mode 2 the reverse, so both
        // lines of a pair show the same field. A line has two bytes per pixel: 1440 bytes at width
        // 720.
        if (mode == 1)
            std::memcpy(even, even + line, line);
        else
            std::memcpy(even + line, even, line);
    }
}

void RtCutList::ShowStill(BOOL withAudio, BOOL backward)
{
    // A prepared segment blocks the still, which is why StopPlay ends it first. RateChanging is
    // tested as well because PassRunning is false while the threads are parked for a speed change.
    if (!device_ || PassRunning() || device_->IsSyncRec() || prepared_ || Engine().RateChanging())
        return;
    if (!fileName_ && ProjectFlags() != appliedFlags_)
        return;
    std::lock_guard hold(shared_.FrameLock());
    if (stillCountdown_ == 0)
        device_->Enable(Window(), displayFlag_);
    RtSegment* s = FindSegment(currentFrame_);
    device_->Mute(!withAudio);
    void* picture = nullptr;
    void* dv = nullptr;
    // While the countdown is not 0, the picture goes to the still buffer and dv stays null, so no
    // DV frame is encoded for it.
    if (stillCountdown_ == 0)
        device_->GetLastFrameBuffers(&picture, &dv);
    else
        picture = device_->GetStillBuffer();
    if (s && picture) {
        RtObject& object = s->Shown();
        object.BeginRender();
        object.RenderFrame(currentFrame_, static_cast<BYTE*>(picture), nullptr);
        object.EndRender();
        ApplyPauseFieldMode(static_cast<BYTE*>(picture));
        if (backward) {
            const std::size_t line = std::size_t(Geometry().width) * 2;
            std::memmove(picture, static_cast<BYTE*>(picture) + line, Geometry().pictureSize - line);
        }
    }
    if (picture && dv)
        EncodeStillDv(module_.Outside(), Geometry(), static_cast<const BYTE*>(picture), device_->GetDVFormat(),
                      static_cast<BYTE*>(dv));
    WriteCutListFrameAudio();
    device_->CommitFrames(FALSE);
    // The host draws its own picture only if its version is below 3 and the segment is absent or
    // has a non-zero root status.
    if ((s && s->GetRootStatus() == 0) || ServicesVersion() >= 3)
        PlacePreview();
    else
        ShowHostPicture();
    device_->Mute(TRUE);
    // The states run 1, 2, 0, so two stills pass before this method enables the board and asks for
    // the last-frame buffers.
    if (stillCountdown_ == 1)
        stillCountdown_ = 2;
    else if (stillCountdown_ == 2)
        stillCountdown_ = 0;
    using namespace std::chrono_literals;
    // Waits until at most three frames are queued, for up to 300 times 10 ms, or 3 seconds. The
    // frame lock stays held meanwhile.
    for (int i = 0; i < 300 && device_->GetQueuedFrames() > 3; ++i)
        std::this_thread::sleep_for(10ms);
}

BOOL DvFormatChangeMatters(int last, int now, BOOL pal) { return now != last && pal && ((last == 2) != (now == 2)); }

void RtCutList::WatchDvFormat()
{
    if (!device_)
        return;
    const int format = device_->GetDVFormat();
    if (DvFormatChangeMatters(Geometry().dvFormat, format, Geometry().pal)) {
        EncodePlaceholders(module_.Placeholders(), module_.Outside(), Geometry(), format);
        if (ServicesVersion() >= 3) {
            InvalidateTimeline(Services(), 0, kOpenEnd);
            // The flag lives in the shared state, so several cut lists that see the change show
            // the message only once between them.
            if (!shared_.RebuildNotice()) {
                RtMessage(103, MB_ICONINFORMATION);
                shared_.SetRebuildNotice(TRUE);
            }
        }
    }
    module_.SetDvFormat(format);
}

void RtCutList::SetPreviewWindow(const HostWindowRecord& w)
{
    if (!IsWindow(static_cast<HWND>(w.window)))
        return;
    std::memcpy(display_, &w, sizeof display_);
    previewWindow_ = static_cast<HWND>(w.window);
    previewRect_ = {w.left, w.top, w.left + w.width, w.top + w.height};
    PlacePreview();
}

void RtCutList::PlacePreview()
{
    if (device_)
        device_->SetVideoWindow(previewWindow_, &previewRect_);
}

void RtCutList::ShowHostPicture()
{
    const HostUtilityTable* utility = Utility();
    if (utility && utility->clipRender && utility->clipRender->display)
        utility->clipRender->display(clipReference_, currentFrame_ * timeUnit_, display_);
}

BOOL RtCutList::ShowHostFrame(HostFrame frame)
{
    const HostFrameFuncs* frames = Services() ? Services()->frames : nullptr;
    if (!device_ || !frames || !frame)
        return FALSE;
    HostFrameLayout layout{};
    frames->layout(frame, &layout);
    const RtGeometry& g = Geometry();
    // The size is compared before the pass is looked at, so a frame of another size is refused
    // either way. One that fits is reported as accepted during a pass but is not drawn.
    if (layout.width != g.width || layout.height != g.height)
        return FALSE;
    if (PassRunning())
        return TRUE;
    if (device_->IsSyncRec())
        return FALSE;
    std::lock_guard hold(shared_.FrameLock());
    device_->Enable(Window(), displayFlag_);
    device_->Mute(TRUE);
    void* picture = nullptr;
    void* dv = nullptr;
    device_->GetLastFrameBuffers(&picture, &dv);
    if (!picture)
        return FALSE;
    FieldPair().RunConversion(
        {frames->pixels(frame), g.width, g.height, static_cast<BYTE*>(picture), g.width, g.height, kConvertToYuy2});
    ApplyPauseFieldMode(static_cast<BYTE*>(picture));
    if (dv)
        EncodeStillDv(module_.Outside(), Geometry(), static_cast<const BYTE*>(picture), device_->GetDVFormat(),
                      static_cast<BYTE*>(dv));
    WriteCutListFrameAudio();
    device_->CommitFrames(FALSE);
    PlacePreview();
    return TRUE;
}

void RtCutList::OutputSize(HostOutputRecord& record)
{
    record.width = Geometry().width;
    record.height = Geometry().height;
    if (record.mode != 3)
        return;
    const HostServices* s = Services();
    // Mode 3 also makes the host's timeline position the current frame. A value of -1, from the
    // host or for lack of the function, leaves the frame alone.
    const LONG t = s && s->timeline && s->timeline->getCurrentPos ? s->timeline->getCurrentPos(0) : -1;
    if (t != -1)
        SetCurrent(t / timeUnit_);
}

const HostAudioFuncs* RtCutList::AudioFuncs() const
{
    return standard_ && standard_->utility ? standard_->utility->audio : nullptr;
}

bool RtCutList::BufferForm() const { return bufferAudio_ && PassRunning() && !device_->IsSyncRec(); }

void RtCutList::StartCutListAudio()
{
    const HostAudioFuncs* f = AudioFuncs();
    if (!audio_ || !f || Engine().DriMode())
        return;
    // The range's current frame is where the pass's first frame lies (the
    // cut list's own current frame still names the frame before the pass).
    if (BufferForm()) {
        // In the buffer form, a host without this function gets no audio; the block form is not
        // tried instead.
        if (f->bufferAudio)
            audio_->BeginAudioBuffer(AudioSource(), Engine().PlayCurrent(), f->bufferAudio, timeUnit_);
    } else if (f->blockAudio) {
        audio_->BeginAudio(AudioSource(), Engine().PlayCurrent(), f->blockAudio);
    }
}

void RtCutList::WriteCutListFrameAudio()
{
    const HostAudioFuncs* f = AudioFuncs();
    if (!audio_ || !f || Engine().DriMode())
        return;
    if (BufferForm()) {
        if (f->bufferAudio)
            audio_->WriteFrameAudioBuffer(AudioSource(), currentFrame_, f->bufferAudio, timeUnit_);
    } else if (f->blockAudio) {
        audio_->WriteFrameAudio(AudioSource(), currentFrame_, f->blockAudio);
    }
}

void RtCutList::FeedAudio()
{
    const HostAudioFuncs* f = AudioFuncs();
    if (!audio_ || !f || !PassRunning())
        return;
    if (BufferForm()) {
        if (f->bufferAudio)
            audio_->PumpAudioBuffer(f->bufferAudio, timeUnit_);
    } else if (f->blockAudio) {
        audio_->PumpAudio(f->blockAudio);
    }
}

void RtCutList::ApplyOutputSettings(const void* block)
{
    module_.AdoptPrefs(block);
    const LONG q = static_cast<LONG>(GetPrivateProfileInt("Premiere", "OverlayQuality", 0, "tirvane.ini"));
    const LONG flags = sourceFlags_ != 0 ? sourceFlags_ : ProjectFlags();
    LONG& appliedQuality = shared_.AppliedQuality();
    // The quality is shared between cut lists while the flags are this list's own, so a quality
    // applied through another list also counts as the board's present one here.
    if ((flags != appliedFlags_ || q != appliedQuality) && device_) {
        device_->Enable(Window(), FALSE);
        // Bit 3 of the flags becomes bit 0 of the mode, and the quality adds 4 or 6. Flags 0x28
        // with quality 2 give mode 7, and a rate of 44100 because 0x10 is clear and 0x20 is set.
        const int mode = ((flags >> 3) & 1) | (q == 1 ? 4 : q == 2 ? 6 : 0);
        const int rate = flags & 0x10 ? 48000 : flags & 0x20 ? 44100 : flags & 0x40 ? 32000 : 48000;
        device_->Initialize(notifyWindow_, rate, mode);
        if (stillCountdown_ == 0)
            device_->Enable(Window(), displayFlag_);
    }
    appliedFlags_ = flags;
    appliedQuality = q;
}
