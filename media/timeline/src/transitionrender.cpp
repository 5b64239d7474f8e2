// Transition rendering: the A and B frames of a transition's overlap are
// decoded, mixed by the transition's plug-in, encoded back to DV and written
// as a rendered effect file, either all on the calling thread or with the
// plug-in on the timeline's job thread (job mode 7) while the calling thread
// reads, encodes and writes. Also the run's buffers and the steps that title
// rendering shares, and the reading of rendered frames back.
#include "media/mltavi.h"

#include "effectrender.h"
#include "media/devicelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/packedit.h"
#include "media/tempfile.h"
#include "platform/lasterror.h"
#include "platform/window.h"
#include "zrsoftdv.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

using namespace effectrender;

namespace {

constexpr char kStillMarker[] = "ContinueSameStillImage"; // with its terminating zero
constexpr UINT kLastMouseMessage = 0x0209;
constexpr DWORD kDvcproFormat = 258;
constexpr LONG kWorkerIdle = 0, kWorkerRunning = 1, kWorkerRefused = -1, kWorkerStop = 2;
// Output pictures in flight between drawing and encoding.
constexpr DWORD kOutputSlots = 4;
// Source frames a two-thread transition run reads ahead of the drawing:
// enough to keep the worker fed, and few, as every page of a ring touched
// for the first time costs a fault.
constexpr DWORD kReadAheadSlots = 8;

DWORD FrameSize()
{
    return static_cast<DWORD>(g_dvEngine.geometry.frameSize);
}

DWORD PictureBytes()
{
    return static_cast<DWORD>(g_dvEngine.geometry.lines) * kPictureStride;
}

// A run touches every page of its buffers for the first time, and each small
// page costs a fault of several microseconds here; a large page costs one for
// 512 of them. The advice is only that: where it is refused, the pages are
// small as before.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

BYTE* Allocate(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* buffer = std::aligned_alloc(kLargePage, rounded);
    if (buffer)
        static_cast<void>(madvise(buffer, rounded, MADV_HUGEPAGE));
    return static_cast<BYTE*>(buffer);
}

} // namespace

namespace effectrender {

bool IsStillMarker(const BYTE* slot)
{
    return std::memcmp(slot, kStillMarker, sizeof kStillMarker) == 0;
}

void WriteStillMarker(BYTE* slot)
{
    std::memcpy(slot, kStillMarker, sizeof kStillMarker);
}

void DecodeRenderPicture(const BYTE* frame, const BITMAPINFOHEADER& format, BYTE* picture)
{
    if (SoftCodecDecodeDV(frame, &format, picture) == 0)
        return;
    for (DWORD i = 0; i + 1 < format.biSizeImage; i += 2) {
        picture[i] = 16;
        picture[i + 1] = 128;
    }
}

} // namespace effectrender

// ---- Buffers ----

void CMltAvi::RenderBufferFree::operator()(BYTE* buffer) const noexcept
{
    std::free(buffer);
}

EngineResult CMltAvi::AllocRenderBuffers()
{
    EffectRender& r = effectRender;
    const std::size_t ring = std::size_t{fieldRate} * FrameSize();
    r.sourceA.reset(Allocate(ring));
    r.sourceB.reset(Allocate(ring));
    r.pictureA.reset(Allocate(PictureBytes()));
    r.pictureB.reset(Allocate(PictureBytes()));
    r.output.reset(Allocate(std::size_t{kOutputSlots} * PictureBytes()));
    r.encodedFrame.reset(Allocate(FrameSize()));
    r.keep.clear();
    if (r.sourceA && r.sourceB && r.pictureA && r.pictureB && r.output && r.encodedFrame)
        return {};
    FreeRenderBuffers();
    return OutOfMemory();
}

EngineResult CMltAvi::AllocTitleRenderBuffers()
{
    EffectRender& r = effectRender;
    FreeRenderBuffers();
    r.sourceA.reset(Allocate(std::size_t{fieldRate} * FrameSize()));
    r.pictureA.reset(Allocate(PictureBytes()));
    r.output.reset(Allocate(std::size_t{kOutputSlots} * PictureBytes()));
    r.encodedFrame.reset(Allocate(FrameSize()));
    if (r.sourceA && r.pictureA && r.output && r.encodedFrame) {
        r.keep.assign(fieldRate, 0);
        return {};
    }
    FreeRenderBuffers();
    return OutOfMemory();
}

void CMltAvi::FreeRenderBuffers()
{
    EffectRender& r = effectRender;
    r.sourceA.reset();
    r.sourceB.reset();
    r.pictureA.reset();
    r.pictureB.reset();
    r.output.reset();
    r.encodedFrame.reset();
    r.keep.clear();
}

BYTE* CMltAvi::RenderOutputPicture(DWORD n) const
{
    return effectRender.output.get() + std::size_t{n % kOutputSlots} * PictureBytes();
}

// ---- Rendered files ----

EngineResult CMltAvi::ReadRenderRecord(CNoBufferingFile* file, LONG record, BYTE* buffer)
{
    if (!file || !file->IsOpen())
        return {ERROR_INVALID_HANDLE, {}, {}};
    if (record < 0)
        return {ERROR_INVALID_PARAMETER, file->GetFileName(), {}};
    if (EngineResult cause = SeekRenderRecord(*file, static_cast<DWORD>(record)); !cause)
        return cause;
    return file->ReadExactly(buffer, FrameSize());
}

EngineResult CMltAvi::ReadRenderedTransitionFrame(BYTE* buffer, LONG k, LONG frame)
{
    if (!transitions.Valid(k))
        return {ERROR_INVALID_PARAMETER, {}, {}};
    if (!transitions[k].file)
        return {ERROR_INVALID_HANDLE, {}, {}};
    LONG start = 0, end = 0;
    GetTransitionRange(k, &start, &end);
    return ReadRenderRecord(transitions[k].file.get(), frame - start, buffer);
}

EngineResult CMltAvi::OpenRenderFile(std::unique_ptr<CNoBufferingFile>& file, std::unique_ptr<std::string>& name,
                                     const std::string& path)
{
    if (file)
        (void)file->Close(); // the earlier render is written over next: what its close came to no longer counts
    else
        file = std::make_unique<CNoBufferingFile>();
    if (!name)
        name = std::make_unique<std::string>();
    *name = path;
    if (EngineResult opened = file->Open(path, CNoBufferingFile::modeWrite); !opened) {
        ReportFailure(owner, opened);
        file.reset();
        name.reset();
        return opened;
    }
    EffectRender& r = effectRender;
    r.file = file.get();
    std::memcpy(r.recordHeader, "00db", 4);
    for (int i = 0; i < 4; ++i)
        r.recordHeader[4 + i] = static_cast<BYTE>(FrameSize() >> (8 * i));
    return {};
}

EngineResult CMltAvi::WriteRenderRecord(const BYTE* frame)
{
    EffectRender& r = effectRender;
    EngineResult written = r.file->Write(r.recordHeader, kRecordHeaderSize);
    if (written)
        written = r.file->Write(frame, FrameSize());
    if (!written)
        ReportFailure(owner, written);
    return written;
}

EngineResult CMltAvi::FinishRenderFile(const EngineResult& run)
{
    CNoBufferingFile* file = std::exchange(effectRender.file, nullptr);
    const std::string name = file->GetFileName();
    // The last block goes out on close: after a run that went through, a
    // disk that fills there fails the render as a write would.
    EngineResult finished = file->Close();
    if (!run)
        return run;
    if (finished)
        finished = file->Open(name, CNoBufferingFile::modeRead);
    if (!finished)
        ReportFailure(owner, finished);
    return finished;
}

// ---- Steps both renderers take ----

void CMltAvi::SetRenderFormats()
{
    EffectRender& r = effectRender;
    const LONG lines = g_dvEngine.geometry.lines;
    r.format = BITMAPINFOHEADER{};
    r.format.biSize = sizeof(BITMAPINFOHEADER);
    r.format.biWidth = 720;
    r.format.biHeight = lines;
    r.format.biPlanes = 1;
    r.format.biBitCount = 16;
    r.format.biCompression = ZRSOFTDV_YUY2;
    r.format.biSizeImage = PictureBytes();
    // The DV format does not change during a run: the encoder's form is
    // chosen once.
    r.encodeFormat = r.format;
    if (EngineGetAdjustment(kAdjustDvFormat) == kDvcproFormat) {
        r.encodeFormat.biSize = ZRSOFTDV_DVCPRO_HEADER;
        r.encodeFormat.biSizeImage = 0;
    }
}

void CMltAvi::BeginRenderProgress(LONG start)
{
    EffectRender& r = effectRender;
    r.progress = EngineMainWindow();
    r.announced = -1;
    currentFrame = start;
    g_dvEngine.steppingIndicator = -1;
}

void CMltAvi::AnnounceRenderProgress()
{
    EffectRender& r = effectRender;
    if (r.progress)
        SendMessage(r.progress, WM_COMMAND, kFrameShownCommand, static_cast<LPARAM>(currentFrame));
    r.announced = currentFrame;
}

BOOL CMltAvi::RenderTurnCancelled()
{
    // Clicks queued during a run would act on the timeline the moment it
    // ends; they are dropped instead.
    if (newerSystem && effectRender.progress) {
        MSG msg;
        while (PeekMessage(&msg, effectRender.progress, WM_MOUSEMOVE, kLastMouseMessage, PM_REMOVE)) {
        }
    }
    return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) && (GetAsyncKeyState(VK_SHIFT) & 0x8000);
}

EngineResult CMltAvi::EncodeRenderedFrame()
{
    EffectRender& r = effectRender;
    const DWORD n = r.encoded;
    BYTE* frame = r.encodedFrame.get();
    if (!SoftCodecEncodeDV(&r.encodeFormat, RenderOutputPicture(n), frame)) {
        const EngineResult cause = LastErrorResult();
        ReportFailure(owner, cause);
        return cause;
    }
    WriteSilentAudio(0, frame, 0, FALSE);
    if (ProjectWideFlag)
        MarkFrameWide(frame);
    OutputRenderedFrame(frame, FALSE);
    if (EngineResult written = WriteRenderRecord(frame); !written)
        return written;
    r.encoded = n + 1;
    r.written = n + 1;
    return {};
}

EngineResult CMltAvi::StartRenderWorker(LONG mode)
{
    EffectRender& r = effectRender;
    r.workerState = kWorkerIdle;
    r.run = 0;
    r.workerStarted = StartJob(mode, std::string(), 0, r.progress);
    if (!r.workerStarted)
        return {ERROR_BUSY, {}, {}};
    // A job thread that ends without taking up the work counts as a refusal.
    for (;;) {
        const LONG state = r.workerState;
        if (state == kWorkerRefused) {
            r.workerState = kWorkerIdle;
            return RenderRefused();
        }
        if (state != kWorkerIdle)
            return {};
        if (!IsBusy() && r.workerState == kWorkerIdle)
            return RenderRefused();
        std::this_thread::yield();
    }
}

void CMltAvi::StopRenderWorker()
{
    EffectRender& r = effectRender;
    r.run = 0;
    if (r.workerState != kWorkerIdle)
        r.workerState = kWorkerStop;
    TellRenderWorker();
    // Also after a refusal: the next run must find the job thread gone.
    if (std::exchange(r.workerStarted, FALSE))
        while (IsBusy())
            std::this_thread::yield();
    r.workerState = kWorkerIdle;
}

void CMltAvi::HoldRenderWorker()
{
    EffectRender& r = effectRender;
    r.run = 0;
    while (r.inTurn)
        std::this_thread::yield();
}

// ---- Transitions ----

EngineResult CMltAvi::BeginTransitionRun(LONG k, BOOL ownBuffers)
{
    if (!transitions.Valid(k) || !transitions[k].effect)
        return NothingToRender();
    const DWORD length = GetTransitionLength(k);
    if (length == 0)
        return NothingToRender();
    std::string path;
    if (EngineResult named = MakeTempFileName(path, static_cast<LONG>(length)); !named)
        return named;
    if (EngineResult allocated = ownBuffers ? AllocRenderBuffers() : EngineResult{}; !allocated)
        return allocated;
    EffectRender& r = effectRender;
    if (!r.sourceA || !r.sourceB || !r.pictureB)
        return OutOfMemory();
    transitions[k].rendered = 0;
    if (EngineResult opened = OpenRenderFile(transitions[k].file, transitions[k].fileName, path); !opened) {
        if (ownBuffers)
            FreeRenderBuffers();
        return opened;
    }
    SetRenderFormats();

    const LONG lines = g_dvEngine.geometry.lines;
    for (MyBmp& picture : r.pictures)
        picture = MyBmp{720, lines, static_cast<std::int32_t>(kPictureStride), 16, nullptr, nullptr, FOURCC_YUY2, 2};
    CEffectParam& effect = *transitions[k].effect;
    TransitionFrame& frame = effect.Frame();
    frame.total = static_cast<std::int32_t>(length);
    frame.current = 0;
    const BOOL pal = g_dvEngine.geometry.pal;
    frame.aspectHeight = ProjectWideFlag ? (pal ? 45 : 27) : (pal ? 15 : 9);
    frame.aspectWidth = ProjectWideFlag ? (pal ? 64 : 32) : (pal ? 16 : 8);
    frame.a = &r.pictures[0];
    frame.b = &r.pictures[1];
    frame.output = &r.pictures[2];
    effect.MakeTransitionFrame(r.frame);
    r.effectName = effect.GetName();
    r.block = effect.GetBlock();
    r.blockSize = effect.GetBlockSize();

    LONG start = 0, end = 0;
    GetTransitionRange(k, &start, &end);
    BeginRenderProgress(start);
    return {};
}

EngineResult CMltAvi::EndTransitionRun(LONG k, BOOL ownBuffers, const EngineResult& run)
{
    g_dvEngine.steppingIndicator = 0;
    const EngineResult finished = FinishRenderFile(run);
    if (ownBuffers)
        FreeRenderBuffers();
    if (!finished) {
        DiscardRenderedTransition(k);
        return finished;
    }
    transitions[k].rendered = 1;
    return {};
}

EngineResult CMltAvi::ReadRenderSource(BYTE* slot, CAVIThread*& previous, const std::function<EngineResult()>& read)
{
    lastRawClip = nullptr;
    if (EngineResult cause = read(); !cause) {
        // A frame that cannot be read ends the run: a render with a gap is
        // no rendering of the effect.
        ReportFailure(owner, cause);
        return cause;
    }
    CAVIThread* clip = lastRawClip;
    if (clip && clip == previous && clip->GetFrameCount() == kStillFrameCount)
        WriteStillMarker(slot);
    previous = clip;
    return {};
}

BYTE* CMltAvi::TransitionSourceSlot(BOOL sideA, DWORD offset) const
{
    const EffectRender& r = effectRender;
    return (sideA ? r.sourceA : r.sourceB).get() + std::size_t{offset % r.ringSlots} * FrameSize();
}

EngineResult CMltAvi::ReadTransitionSource(LONG k, DWORD offset, BOOL sideA, CAVIThread*& previous)
{
    BYTE* slot = TransitionSourceSlot(sideA, offset);
    return ReadRenderSource(slot, previous,
                            [&] { return ReadTransitionSourceFrame(slot, k, static_cast<LONG>(offset), sideA); });
}

void CMltAvi::DrawTransitionFrame()
{
    EffectRender& r = effectRender;
    const DWORD n = r.rendered;
    const BYTE* sourceA = TransitionSourceSlot(TRUE, r.frameIndex);
    const BYTE* sourceB = TransitionSourceSlot(FALSE, r.frameIndex);
    if (!IsStillMarker(sourceA))
        DecodeRenderPicture(sourceA, r.format, r.pictureA.get());
    if (!IsStillMarker(sourceB))
        DecodeRenderPicture(sourceB, r.format, r.pictureB.get());
    r.frame.current = static_cast<std::int32_t>(r.frameIndex);
    r.pictures[0].pixels = r.pictureA.get();
    r.pictures[1].pixels = r.pictureB.get();
    r.pictures[2].pixels = RenderOutputPicture(n);
    effectDriver.RenderFrame(&r.frame);
    ++r.frameIndex;
    {
        const std::lock_guard<std::mutex> told(r.drawnLock);
        r.rendered = n + 1;
    }
    r.drawn.notify_one();
}

EngineResult CMltAvi::EncodeTransitionFrame()
{
    if (EngineResult encoded = EncodeRenderedFrame(); !encoded)
        return encoded;
    AnnounceRenderProgress();
    ++currentFrame;
    return {};
}

// A bound keeps the turn's cancel check and message removal going while the
// worker draws.
void CMltAvi::WaitForDrawnFrame()
{
    EffectRender& r = effectRender;
    std::unique_lock<std::mutex> lock(r.drawnLock);
    r.drawn.wait_for(lock, std::chrono::milliseconds(2), [&] { return r.encoded < r.rendered; });
}

EngineResult CMltAvi::RunTransitionBatches(LONG k)
{
    EffectRender& r = effectRender;
    const DWORD length = GetTransitionLength(k);
    CAVIThread* previous[2] = {nullptr, nullptr};
    r.ringSlots = fieldRate;
    for (DWORD base = 0; base < length;) {
        const DWORD batch = std::min(fieldRate, length - base);
        for (int side = 0; side < 2; ++side)
            for (DWORD j = 0; j < batch; ++j)
                if (EngineResult read = ReadTransitionSource(k, base + j, side == 0, previous[side]); !read)
                    return read;
        r.frameIndex = base;
        r.batch = batch;
        r.encoded = 0;
        r.written = 0;
        r.rendered = 0;
        for (;;) {
            if (RenderTurnCancelled())
                return UserCancelled();
            const DWORD rendered = r.rendered;
            if (rendered == batch && r.encoded == batch && r.written == batch)
                break;
            if (rendered < batch && rendered - r.encoded < kOutputSlots)
                DrawTransitionFrame();
            if (r.encoded < r.rendered)
                if (EngineResult encoded = EncodeTransitionFrame(); !encoded)
                    return encoded;
        }
        base += batch;
    }
    return {};
}

EngineResult CMltAvi::RunTransitionPipeline(LONG k)
{
    EffectRender& r = effectRender;
    const DWORD length = GetTransitionLength(k);
    CAVIThread* previous[2] = {nullptr, nullptr};
    r.ringSlots = std::min(fieldRate, kReadAheadSlots);
    r.frameIndex = 0;
    r.batch = length;
    r.sourced = 0;
    r.encoded = 0;
    r.written = 0;
    r.rendered = 0;
    r.run = 1;
    TellRenderWorker();
    while (r.written < length) {
        if (RenderTurnCancelled())
            return UserCancelled();
        const DWORD rendered = r.rendered;
        const DWORD sourced = r.sourced;
        // A frame's slots are free once the frame before it by the slots in
        // use is drawn. The sources go first while the worker has fewer than
        // two frames left to draw, so that it never waits for them.
        const BOOL slotFree = sourced < length && sourced < rendered + r.ringSlots;
        if (slotFree && (sourced < rendered + 2 || r.encoded == rendered)) {
            for (int side = 0; side < 2; ++side)
                if (EngineResult read = ReadTransitionSource(k, sourced, side == 0, previous[side]); !read)
                    return read;
            r.sourced = sourced + 1;
            TellRenderWorker();
        } else if (r.encoded < rendered) {
            if (EngineResult encoded = EncodeTransitionFrame(); !encoded)
                return encoded;
            TellRenderWorker();
        } else {
            WaitForDrawnFrame();
        }
    }
    return {};
}

EngineResult CMltAvi::RenderTransitionSingle(LONG k, BOOL ownBuffers)
{
    if (EngineResult begun = BeginTransitionRun(k, ownBuffers); !begun)
        return begun;
    EffectRender& r = effectRender;
    effectDriver.SetParams(r.effectName, r.block, r.blockSize);
    const BOOL begun = effectDriver.BeginRender(r.effectName, &r.frame) != 0;
    const EngineResult run = begun ? RunTransitionBatches(k) : RenderRefused();
    g_dvEngine.steppingIndicator = 0;
    if (begun)
        effectDriver.EndRender();
    return EndTransitionRun(k, ownBuffers, run);
}

EngineResult CMltAvi::RenderTransitionDual(LONG k, BOOL ownBuffers)
{
    if (EngineResult begun = BeginTransitionRun(k, ownBuffers); !begun)
        return begun;
    EngineResult run = StartRenderWorker(7);
    if (run)
        run = RunTransitionPipeline(k);
    StopRenderWorker();
    return EndTransitionRun(k, ownBuffers, run);
}

BOOL CMltAvi::CanDrawTransitionFrame() const
{
    const EffectRender& r = effectRender;
    const DWORD rendered = r.rendered;
    return r.run && rendered < r.batch && rendered < r.sourced && rendered - r.encoded < kOutputSlots;
}

void CMltAvi::TellRenderWorker()
{
    EffectRender& r = effectRender;
    // Taken and left so that the worker is either before its check or
    // already waiting when told.
    { const std::lock_guard<std::mutex> told(r.drawnLock); }
    r.work.notify_one();
}

void CMltAvi::TransitionWorker()
{
    EffectRender& r = effectRender;
    effectDriver.SetParams(r.effectName, r.block, r.blockSize);
    if (!effectDriver.BeginRender(r.effectName, &r.frame)) {
        r.workerState = kWorkerRefused;
        return;
    }
    r.run = 0;
    r.workerState = kWorkerRunning;
    std::unique_lock<std::mutex> lock(r.drawnLock);
    while (r.workerState == kWorkerRunning) {
        if (!CanDrawTransitionFrame()) {
            r.work.wait(lock);
            continue;
        }
        lock.unlock();
        DrawTransitionFrame();
        lock.lock();
    }
    lock.unlock();
    effectDriver.EndRender();
    r.workerState = kWorkerIdle;
}

EngineResult CMltAvi::RenderTransition(LONG k, BOOL ownBuffers)
{
    // Clip files closed while a sibling had the board are opened again
    // before the run reads its sources.
    if (clipsChanged)
        RevalidateClips();
    return WithoutTimerNotices(
        [&] { return dualProcessor ? RenderTransitionDual(k, ownBuffers) : RenderTransitionSingle(k, ownBuffers); });
}

// ---- Everything not rendered ----

EngineResult CMltAvi::RenderPendingEffects()
{
    BOOL renderedOne = FALSE;
    std::optional<EngineResult> failure;
    // One render that went through answers for the call; else the first
    // failure says why none did.
    const auto note = [&](const EngineResult& rendered) {
        if (rendered)
            renderedOne = TRUE;
        else if (!failure)
            failure = rendered;
    };
    const auto outcome = [&] { return renderedOne ? EngineResult{} : failure.value_or(NothingToRender()); };
    BOOL allocated = FALSE;
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (transitions[k].rendered)
            continue;
        if (!allocated) {
            if (EngineResult buffers = AllocRenderBuffers(); !buffers)
                return buffers;
            allocated = TRUE;
        }
        note(RenderTransition(k, FALSE));
        if (RenderTurnCancelled()) {
            FreeRenderBuffers();
            return UserCancelled();
        }
    }
    FreeRenderBuffers();

    allocated = FALSE;
    for (LONG i = 0; i < static_cast<LONG>(titles.Count()); ++i) {
        if (titles[i].rendered)
            continue;
        if (!allocated) {
            if (EngineResult buffers = AllocTitleRenderBuffers(); !buffers) {
                note(buffers);
                return outcome();
            }
            allocated = TRUE;
        }
        note(RenderTitle(i, FALSE));
        if (RenderTurnCancelled()) {
            FreeRenderBuffers();
            return UserCancelled();
        }
    }
    FreeRenderBuffers();
    return outcome();
}
