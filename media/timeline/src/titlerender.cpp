// Title rendering: the title's objects become one raster element, the
// timeline's own frames under the title are decoded, the effect manager draws
// the element on each with the title's in and out effects, and the result is
// encoded to DV and written as a rendered effect file. The drawing runs on
// the calling thread, or on the timeline's job thread (job mode 8) while the
// calling thread reads, encodes and writes. Over a still picture the frames
// between the two effects are the same: the last DV frame is written again.
#include "media/mltavi.h"

#include "effectrender.h"
#include "fxhost.h"
#include "media/devicelink.h"
#include "media/dvglobals.h"
#include "media/packedit.h"
#include "media/tempfile.h"
#include "zrraster.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

using namespace effectrender;

namespace {

constexpr LONG kWorkerIdle = 0, kWorkerRunning = 1;
// The most frames that may be drawn but not yet encoded; drawing pauses at this limit until
// encoding catches up.
constexpr DWORD kOutputSlots = 4;

DWORD FrameSize()
{
    return static_cast<DWORD>(g_dvEngine.geometry.frameSize);
}

DWORD PictureBytes()
{
    return static_cast<DWORD>(g_dvEngine.geometry.lines) * kPictureStride;
}

} // namespace

EngineResult CMltAvi::ReadRenderedTitleFrame(BYTE* buffer, LONG index, LONG frame)
{
    if (!IsTitleValid(index))
        return {ERROR_INVALID_PARAMETER, {}, {}};
    const CTitleList::Entry& t = titles[index];
    // Records count from the title's start: for a title starting at 100, frame 105 is record 5.
    return ReadRenderRecord(t.file.get(), frame - static_cast<LONG>(t.start), buffer);
}

EngineResult CMltAvi::BeginTitleRun(LONG index, BOOL ownBuffers, EffectContext& job)
{
    // Prepares a run and undoes its own work if it fails, so EndTitleRun is called only after
    // success. The caller owns job and must keep it alive until then, as effectRender holds a
    // pointer to it.
    EffectRender& r = effectRender;
    if (!IsTitleValid(index) || titles[index].duration == 0)
        return NothingToRender();
    // A caller that does not let the run allocate must have allocated the buffers beforehand.
    if (!ownBuffers && (!r.sourceA || !r.pictureA || r.keep.empty()))
        return OutOfMemory();
    CTitleList::Entry& t = titles[index];
    std::string path;
    if (EngineResult named = MakeTempFileName(path, static_cast<LONG>(t.duration)); !named)
        return named;
    if (EngineResult allocated = ownBuffers ? AllocTitleRenderBuffers() : EngineResult{}; !allocated)
        return allocated;
    // Cleared before the file is opened, so a title whose run fails counts as not rendered.
    t.rendered = 0;
    if (EngineResult opened = OpenRenderFile(t.file, t.fileName, path); !opened) {
        if (ownBuffers)
            FreeRenderBuffers();
        return opened;
    }
    SetRenderFormats();

    TitleRect box;
    r.element = t.title ? t.title->RenderMerged(g_dvEngine.geometry.lines, ProjectWideFlag, box) : nullptr;
    if (!r.element) {
        // A title with nothing to draw is no failure to tell.
        const EngineResult nothing = FinishRenderFile(NothingToRender());
        if (ownBuffers)
            FreeRenderBuffers();
        DiscardRenderedTitle(index);
        return nothing;
    }

    // Rendered frames must show the whole picture whatever the board's
    // pause setting.
    r.savedPauseFieldMode = std::exchange(g_dvEngine.pauseFieldMode, 0);
    job.titleLength = static_cast<std::int32_t>(t.duration);
    job.inDuration = static_cast<std::int32_t>(t.inDuration);
    // The effect names point into the title's entry, so that entry must not be moved or changed
    // while the job is in use.
    job.inEffectName = t.inEffect.c_str();
    job.inParams = GetTitleInParams(index);
    job.outDuration = static_cast<std::int32_t>(t.outDuration);
    job.outEffectName = t.outEffect.c_str();
    job.outParams = GetTitleOutParams(index);
    job.frameWidth = 720;
    job.frameHeight = g_dvEngine.geometry.lines;
    job.frameStride = static_cast<std::int32_t>(kPictureStride);
    job.frameFormat = kEffFormatYuy2;
    job.framePixels = nullptr;
    job.titleLeft = box.left;
    job.titleTop = box.top;
    job.titleWidth = box.right - box.left;
    job.titleHeight = box.bottom - box.top;
    job.titleKind = kEffTitleElement;
    job.title = r.element;
    job.currentFrame = 0;
    r.job = &job;
    EffCalculateBegin(&job);
    // Frames from staticFrom up to but not including staticTo may be repeated. With duration 100,
    // in 10 and out 20 these are frames 11 to 79; frame 10 is still drawn, which gives a frame to
    // repeat. An out effect as long as the title or longer gives 0, so nothing repeats and the
    // subtraction cannot wrap.
    r.staticFrom = t.inDuration + 1;
    r.staticTo = t.duration > t.outDuration ? t.duration - t.outDuration : 0;
    r.frameIndex = 0;
    lastRawClip = nullptr;

    BeginRenderProgress(static_cast<LONG>(t.start));
    titleRendering = 1;
    return {};
}

EngineResult CMltAvi::EndTitleRun(LONG index, BOOL ownBuffers, const EngineResult& run)
{
    EffectRender& r = effectRender;
    g_dvEngine.steppingIndicator = 0;
    titleRendering = 0;
    // The effect job ends before the element is freed, because the job points to it.
    EffCalculateEnd(r.job);
    r.job = nullptr;
    ElementFree(std::exchange(r.element, nullptr));
    g_dvEngine.pauseFieldMode = r.savedPauseFieldMode;
    // The outcome of the run goes through FinishRenderFile, and its result alone decides whether
    // the title is marked rendered or discarded.
    const EngineResult finished = FinishRenderFile(run);
    if (ownBuffers)
        FreeRenderBuffers();
    if (!finished) {
        DiscardRenderedTitle(index);
        return finished;
    }
    titles[index].rendered = 1;
    return {};
}

EngineResult CMltAvi::DrawTitleFrame(BOOL worker)
{
    // Draws frame n of the batch in one of three ways: a real DV frame is decoded, a still marker
    // between the effects repeats the last written frame, and a still marker inside an effect
    // starts from the kept picture.
    EffectRender& r = effectRender;
    const DWORD n = r.rendered;
    const BYTE* source = r.nextA;
    BYTE* picture = RenderOutputPicture(n);
    if (!IsStillMarker(source)) {
        DecodeRenderPicture(source, r.format, picture);
        // The copy is taken before the title is drawn, so later frames of the still start from a
        // clean picture.
        if (r.keep[n])
            std::memcpy(r.pictureA.get(), picture, PictureBytes());
    } else if (r.frameIndex >= r.staticFrom && r.frameIndex < r.staticTo) {
        if (!worker)
            return RepeatLastTitleFrame();
        // The calling thread writes the frame again once everything before
        // it is written; a stop request ends either wait.
        while (r.written < n && r.workerState == kWorkerRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (r.workerState != kWorkerRunning)
            return {};
        r.repeatRequest = 1;
        // RepeatLastTitleFrame advances the counters and nextA before it clears the request, so
        // the worker goes on with the following frame and must not count this one itself.
        while (r.repeatRequest && r.workerState == kWorkerRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    } else {
        std::memcpy(picture, r.pictureA.get(), PictureBytes());
    }
    r.job->currentFrame = static_cast<std::int32_t>(r.frameIndex);
    r.job->framePixels = picture;
    EffCalculate(r.job);
    ++r.frameIndex;
    r.nextA += FrameSize();
    // Raised last, since the calling thread may encode the picture as soon as it sees the new
    // count.
    r.rendered = n + 1;
    return {};
}

EngineResult CMltAvi::RepeatLastTitleFrame()
{
    EffectRender& r = effectRender;
    // Still holds the DV frame encoded last, so no decoding, drawing or encoding is needed.
    BYTE* frame = r.encodedFrame.get();
    ++r.frameIndex;
    r.nextA += FrameSize();
    WriteSilentAudio(0, frame, 0, FALSE);
    if (ProjectWideFlag)
        MarkFrameWide(frame);
    const EngineResult written = WriteRenderRecord(frame);
    // This frame skips the usual steps, so all three counters advance here; the batch ends only
    // when each equals its frame count. They advance on a failed write too, and the error is
    // returned afterwards.
    r.written = r.written + 1;
    r.encoded = r.encoded + 1;
    r.rendered = r.rendered + 1;
    ++currentFrame;
    // Cleared last, because this releases the worker waiting in DrawTitleFrame.
    r.repeatRequest = 0;
    return written;
}

EngineResult CMltAvi::RunTitleBatches(LONG index, BOOL dual)
{
    EffectRender& r = effectRender;
    const CTitleList::Entry& t = titles[index];
    const DWORD frameSize = FrameSize();
    const DWORD end = t.start + t.duration;
    CAVIThread* previous = nullptr;
    BOOL sequenceEnded = FALSE;
    for (DWORD next = t.start; next < end && !sequenceEnded;) {
        // The worker must be at rest while the source frames, keep flags and counters are
        // replaced. It draws again once run is set in the loop below.
        if (dual)
            HoldRenderWorker();
        // One batch holds at most fieldRate frames: at 30, a title of 70 frames takes batches of
        // 30, 30 and 10.
        const DWORD slots = std::min(fieldRate, end - next);
        DWORD count = 0;
        for (; count < slots; ++count, ++next) {
            r.keep[count] = 0;
            // A title reaching past the sequence is rendered only up to its last frame.
            if (next >= totalFrames) {
                sequenceEnded = TRUE;
                break;
            }
            BYTE* slot = r.sourceA.get() + std::size_t{count} * frameSize;
            if (EngineResult read =
                    ReadRenderSource(slot, previous, [&] { return ReadTimelineFrame(static_cast<LONG>(next), slot); });
                !read)
                return read;
            // A still marker carries no picture, so the frame before it must be kept when drawn.
            // For a marker in the first slot, that was settled at the end of the previous batch.
            if (count > 0 && IsStillMarker(slot))
                r.keep[count - 1] = 1;
        }
        if (count == 0)
            break;
        // The next batch may go on with the still this one ends on.
        if (previous && previous->GetFrameCount() == kStillFrameCount)
            r.keep[count - 1] = 1;
        r.nextA = r.sourceA.get();
        r.batch = count;
        r.encoded = 0;
        r.written = 0;
        r.rendered = 0;

        for (;;) {
            if (currentFrame != r.announced)
                AnnounceRenderProgress();
            if (RenderTurnCancelled())
                return UserCancelled();
            const DWORD rendered = r.rendered;
            // All three counts must match before the buffers are reused, as drawn frames may still
            // wait to be encoded or written.
            if (rendered == count && r.encoded == count && r.written == count)
                break;
            if (dual) {
                r.run = 1;
            } else if (rendered < count && rendered - r.encoded < kOutputSlots) {
                if (EngineResult drawn = DrawTitleFrame(FALSE); !drawn)
                    return drawn;
            }
            BOOL idle = TRUE;
            if (r.encoded < r.rendered) {
                if (EngineResult encoded = EncodeRenderedFrame(); !encoded)
                    return encoded;
                // Counted here for encoded frames only; RepeatLastTitleFrame counts its own.
                ++currentFrame;
                idle = FALSE;
            }
            if (dual && r.repeatRequest) {
                if (EngineResult repeated = RepeatLastTitleFrame(); !repeated)
                    return repeated;
                idle = FALSE;
            }
            if (dual && idle)
                std::this_thread::yield();
        }
    }
    return {};
}

EngineResult CMltAvi::RenderTitleSingle(LONG index, BOOL ownBuffers)
{
    // The job lives on this stack frame for the whole run. Once begun, the run goes through
    // EndTitleRun even when it fails or is cancelled, or the saved pause setting would not come
    // back.
    EffectContext job;
    if (EngineResult begun = BeginTitleRun(index, ownBuffers, job); !begun)
        return begun;
    // A title that starts past the sequence has nothing to draw over.
    const EngineResult run = titles[index].start < totalFrames ? RunTitleBatches(index, FALSE) : NothingToRender();
    return EndTitleRun(index, ownBuffers, run);
}

EngineResult CMltAvi::RenderTitleDual(LONG index, BOOL ownBuffers)
{
    EffectContext job;
    if (EngineResult begun = BeginTitleRun(index, ownBuffers, job); !begun)
        return begun;
    EngineResult run = titles[index].start < totalFrames ? StartRenderWorker(8) : NothingToRender();
    if (run)
        run = RunTitleBatches(index, TRUE);
    // The worker stops before EndTitleRun, which releases the job, the element and possibly the
    // buffers it draws with.
    StopRenderWorker();
    return EndTitleRun(index, ownBuffers, run);
}

void CMltAvi::TitleWorker()
{
    EffectRender& r = effectRender;
    // Both flags are cleared before the state says running, so nothing left from an earlier run is
    // acted on.
    r.run = 0;
    r.repeatRequest = 0;
    r.workerState = kWorkerRunning;
    while (r.workerState == kWorkerRunning) {
        // Set before run is tested and cleared after the drawing, so it covers the decision as
        // well as the work.
        r.inTurn = 1;
        const BOOL draw = r.run && r.rendered < r.batch && r.rendered - r.encoded < kOutputSlots;
        // Only the calling thread's draw writes, and so only it can fail.
        if (draw)
            (void)DrawTitleFrame(TRUE);
        r.inTurn = 0;
        if (!draw)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.workerState = kWorkerIdle;
}

EngineResult CMltAvi::RenderTitle(LONG index, BOOL ownBuffers)
{
    // As for a transition: the clips under the title are read from their files.
    if (clipsChanged)
        RevalidateClips();
    // Both ways share the same begin, batch and end steps and differ only in which thread draws.
    return WithoutTimerNotices(
        [&] { return dualProcessor ? RenderTitleDual(index, ownBuffers) : RenderTitleSingle(index, ownBuffers); });
}
