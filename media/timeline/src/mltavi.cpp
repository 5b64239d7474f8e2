// The timeline object: construction, the clip pools and their reuse across
// a project reload, clearing, and waiting for an idle worker.
#include "media/mltavi.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "platform/dialogs.h"
#include "platform/lasterror.h"
#include "platform/profile.h"
#include "trackentry.h"

#include <algorithm>
#include <thread>

using timeline::CaptureRunning;

namespace {

// Job state of a deck-driven capture run.
constexpr LONG kStateDeckCapturing = 3;

} // namespace

CMltAvi::CMltAvi()
{
    // Read first because both the field rate and the default vertical safe area depend on the
    // video standard.
    const BOOL pal = EngineCall<&EngineDeviceLink::KdvGetAdjustment>(kAdjustVideoStandard) == 1;
    fieldRate = pal ? 50 : 60;
    // The numbers are defaults, used when the ini file has no such key.
    transitions.SetSafeArea(GetPrivateProfileInt("KOVA", "OverScanX", 672, "tirvane.ini"),
                            GetPrivateProfileInt("KOVA", "OverScanY", pal ? 538 : 452, "tirvane.ini"));
    // The library may report 0 when it cannot tell the processor count; that is treated as one
    // processor.
    dualProcessor = std::thread::hardware_concurrency() >= 2 ? 1 : 0;
    // Every system this runs on is past the old window-message behaviour.
    newerSystem = 1;
    effectDriver.LoadEffectPlugins();
}

// What a capture still running keeps goes with the object anyway.
CMltAvi::~CMltAvi() { (void)ClearTimeline(); }

DWORD CMltAvi::GetExAudioCount(LONG row) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex ? ex->Count() : 0;
}

BOOL CMltAvi::WaitJobIdle()
{
    // A capture is not interrupted: the caller gets FALSE and has to leave the timeline unchanged.
    // Any other job is stopped and waited for, so TRUE means the tracks can be edited.
    if (IsBusy()) {
        const LONG state = GetState();
        if (state == kStateCapturing || state == kStateDeckCapturing)
            return FALSE;
        StopAndWaitIdle();
    }
    return TRUE;
}

EngineResult CMltAvi::ClearTimeline()
{
    if (!WaitJobIdle())
        return CaptureRunning({});
    // Entries hold bare pointers into the pools, so the tracks are emptied before the clips and
    // sounds they point to are destroyed. The recycle pools are not touched here.
    mainTrack.clear();
    captureList.clear();
    rows.Clear();
    clipPool.clear();
    ClearTransitions();
    titles.Clear();
    soundPool.clear();
    SetState(kStateIdle);
    paused = FALSE;
    totalFrames = 0;
    currentFrame = 0;
    scrubMode = FALSE;
    return {};
}

void CMltAvi::SetRunValues(const RunValues& values)
{
    // Sets the values as given; it neither starts nor stops a job.
    SetState(values.state);
    paused = values.paused;
    scrubMode = values.scrubMode;
}

// Only looks: a clip found in the recycle pool stays there, whereas TakeOpenClip moves it back to
// the active pool.
CAVIThread* CMltAvi::FindOpenClipByPath(const std::string& path) const
{
    for (const auto& clip : clipPool)
        if (clip->clipPath == path)
            return clip.get();
    // Slots can be empty, since a clip taken back leaves a null pointer behind.
    for (const auto& clip : clipRecyclePool)
        if (clip && clip->clipPath == path)
            return clip.get();
    return nullptr;
}

void CMltAvi::MoveClipsToRecyclePool()
{
    // Only ownership moves, so the clips stay open at the same addresses and a reload can take
    // them back by path. They are added to whatever the recycle pool already holds.
    for (auto& clip : clipPool)
        clipRecyclePool.push_back(std::move(clip));
    clipPool.clear();
    for (auto& sound : soundPool)
        soundRecyclePool.push_back(std::move(sound));
    soundPool.clear();
}

const CAVIThread* CMltAvi::GetPoolClip(DWORD index) const
{
    return index < clipPool.size() ? clipPool[index].get() : nullptr;
}

DWORD CMltAvi::GetRecycledClipCount() const
{
    // Empty slots of clips already taken back are not counted.
    return static_cast<DWORD>(std::count_if(clipRecyclePool.begin(), clipRecyclePool.end(),
                                            [](const auto& clip) { return clip != nullptr; }));
}

void CMltAvi::FreeRecyclePool()
{
    // Destroys the clips and sounds that were not taken back; pointers to them end here.
    clipRecyclePool.clear();
    soundRecyclePool.clear();
}

void CMltAvi::PropagateModeToClips(LONG mode, LONG outputRate)
{
    SelectAudioRun(mode, outputRate);
    // Reaches the active pools alone; recycled clips keep their mode and rate. Sounds are given
    // just the rate.
    for (const auto& clip : clipPool) {
        clip->SetState(mode);
        clip->SelectAudioRate(mode, outputRate);
    }
    for (const auto& sound : soundPool)
        sound->SelectAudioRate(mode, outputRate);
}

CAVIThread* CMltAvi::TakeOpenClip(const std::string& path)
{
    for (const auto& clip : clipPool)
        if (clip->clipPath == path)
            return clip.get();
    for (auto& slot : clipRecyclePool)
        if (slot && slot->clipPath == path) {
            // The slot is left empty instead of being erased, so the searches of the recycle pool
            // have to test for null.
            clipPool.push_back(std::move(slot));
            return clipPool.back().get();
        }
    return nullptr;
}

CAVIThread* CMltAvi::AcquireClip(const std::string& path, EngineResult& cause)
{
    // A reused clip returns without touching cause, so the caller must judge by the returned
    // pointer.
    if (CAVIThread* clip = TakeOpenClip(path))
        return clip;
    auto clip = std::make_unique<CAVIThread>();
    clip->owner = owner;
    cause = clip->Open(path, TRUE);
    // A clip that failed to open is destroyed on return and never enters the pool.
    if (!cause)
        return nullptr;
    clipPool.push_back(std::move(clip));
    // The pool owns the clip and the caller only borrows it. If it ends up in no entry,
    // ReleaseClipIfUnused has to remove it.
    return clipPool.back().get();
}

CAVIThread* CMltAvi::AcquireGeneratedClip(const std::string& path, const BYTE* frame, DWORD frameSize,
                                          const std::string& stillFile, EngineResult& cause)
{
    // An open clip with the same path wins, and the frame and still file passed in are then
    // ignored.
    if (CAVIThread* clip = TakeOpenClip(path))
        return clip;
    auto clip = std::make_unique<CAVIThread>();
    clip->owner = owner;
    cause =
        stillFile.empty() ? clip->OpenStillFromMemory(path, frame, frameSize) : clip->OpenStillFile(path, stillFile);
    if (!cause)
        return nullptr;
    clipPool.push_back(std::move(clip));
    return clipPool.back().get();
}

BOOL CMltAvi::AdoptClip(CAVIThread* clip)
{
    if (!clip)
        return FALSE;
    // Compared by address, not by path: only a clip that one of the two pools already owns is
    // accepted.
    for (const auto& c : clipPool)
        if (c.get() == clip)
            return TRUE;
    for (auto& slot : clipRecyclePool)
        if (slot.get() == clip) {
            clipPool.push_back(std::move(slot));
            return TRUE;
        }
    return FALSE;
}

CSNDThread* CMltAvi::AcquireSound(const std::string& path, BOOL searchRecyclePool, EngineResult& cause)
{
    for (const auto& sound : soundPool)
        if (sound->clipPath == path)
            return sound.get();
    // Without this flag a recycled sound is passed over and the file is opened afresh.
    if (searchRecyclePool)
        for (auto& slot : soundRecyclePool)
            if (slot && slot->clipPath == path) {
                soundPool.push_back(std::move(slot));
                return soundPool.back().get();
            }
    auto sound = std::make_unique<CSNDThread>();
    sound->owner = owner;
    cause = sound->OpenWave(path);
    if (!cause)
        return nullptr;
    soundPool.push_back(std::move(sound));
    return soundPool.back().get();
}

DWORD CMltAvi::ClipUseCount(const CAVIThread* clip) const
{
    // Counts entries, not tracks: a clip used twice in the main track and once in the insert row
    // gives 3.
    const auto uses = [clip](const auto& entry) { return entry.clip == clip; };
    const auto main = std::count_if(mainTrack.begin(), mainTrack.end(), uses);
    return static_cast<DWORD>(main) + rows.Insert().UseCount(clip);
}

void CMltAvi::ReleaseClipIfUnused(CAVIThread* clip)
{
    if (!clip || ClipUseCount(clip) != 0)
        return;
    // This destroys the clip, so the caller's pointer must not be used afterwards. A clip in the
    // recycle pool is not affected.
    std::erase_if(clipPool, [clip](const auto& c) { return c.get() == clip; });
}

void CMltAvi::ReleaseSoundIfUnused(CSNDThread* sound)
{
    // Sounds are used by the free rows, so the main track is not asked.
    if (rows.UsesSound(sound))
        return;
    std::erase_if(soundPool, [sound](const auto& s) { return s.get() == sound; });
}

WORD CMltAvi::ProbeAudioRate(CAVIThread* clip)
{
    // The rate found is stored on the clip, so the first frame is normally read once. If the read
    // fails the rate stays 0 and the next call tries again. No probing is done while clipsChanged
    // is set.
    if (clip->GetSourceAudioRate() == 0 && !clipsChanged) {
        std::vector<BYTE> frame(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
        if (clip->ReadRawFrame(0, frame.data())) {
            clip->ExtractFrameAudio(frame.data(), FALSE);
            clip->SetSourceAudioRate(clip->GetAudioRate());
        }
    }
    return clip->GetSourceAudioRate();
}

EngineResult CMltAvi::ReportMissingMedia(const std::string& path) const
{
    // Fetched before anything else, as later calls could overwrite the system's last error.
    EngineResult cause = LastErrorResult(path);
    // A missing file gets the milder notice that loading goes on without it. The returned result
    // carries that replaced text as well.
    if (missingMediaNotice && cause.code == ERROR_FILE_NOT_FOUND) {
        cause.text = "プロジェクトで指定されたメディアファイルの一部が見つかりません。\n"
                     "これらのファイルを無視して読み込みを続けます。";
        ReportResult(owner, cause, MB_ICONINFORMATION);
    } else {
        ReportFailure(owner, cause);
    }
    return cause;
}

DWORD CMltAvi::GeneratedDuration(DWORD duration) const
{
    // Zero asks for the default of one second, for example 25 frames at 25 frames per second.
    return duration ? duration : static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond);
}
