// The KOVA device's audio: samples written into the DV frames of the ring,
// pulled from the playback module one frame at a time at the playback
// speed, with volume and mute.
#include "kovadevice.h"

#include "devicecommon.h"

#include "platform/timer.h"

#include <algorithm>
#include <cstring>


int KovaHalDevice::ReadFrameForm(int source, LONG index, HalFramePull pull, int stride, std::int16_t* out)
{
    int bytes = 0;
    pull(source, index * stride, kPullUnit, rate_, out, &bytes);
    // A sample here is a stereo pair of 4 bytes, so 6400 bytes give 1600. The clamp keeps the
    // count within the callers' buffers of 2 * kMaxFrameSamples values.
    return std::clamp(bytes / 4, 0, kMaxFrameSamples);
}

// The audio of ring frame `frame` for source frame index `index`, read
// through fetch(index, out) -> samples; the next frame index.
template <class Fetch>
LONG KovaHalDevice::FrameAudio(LONG frame, LONG index, Fetch fetch)
{
    KovaState& s = Kova();
    if (!enabled_ || !encoder_)
        return index;
    index = std::max<LONG>(index, 0);
    // Zeroed first, so that mute, source 0 or a short fetch leaves silence in the part not filled.
    std::int16_t output[2 * kMaxFrameSamples] = {};
    const int count = SamplesInFrame(s.pal, rate_, index);
    if (!s.mute && audioSource_ != 0) {
        if (speed_ == 1 || speed_ == -1) {
            const int got = fetch(index, output);
            if (speed_ == -1) {
                // Swaps whole 32-bit pairs, which reverses time without exchanging the two
                // channels.
                for (int i = 0, j = got - 1; i < j; ++i, --j)
                    std::swap(reinterpret_cast<std::int32_t*>(output)[i], reinterpret_cast<std::int32_t*>(output)[j]);
            }
            index += speed_;
        } else {
            std::int16_t input[2 * kMaxFrameSamples];
            int m = fetch(index, input);
            const int step = std::abs(speed_);
            // speedPhase_ is the position within the source frame, in pairs, and carries over
            // between calls. At speed 2 with 1600 pairs per frame, 800 outputs use up one source
            // frame and 800 the next; the phase then stands at 1600, and the next call steps the
            // index on.
            for (int i = 0; i < count; ++i) {
                // A loop, since one step may pass more than a whole short frame. Without the m > 0
                // test an empty fetch would subtract 0 and could repeat without end.
                while (speedPhase_ >= m && m > 0) {
                    speedPhase_ -= m;
                    index = speed_ > 0 ? index + 1 : std::max<LONG>(index - 1, 0);
                    m = fetch(index, input);
                }
                if (m <= 0)
                    break;
                // Backward play mirrors the position: with m = 1600, phase 0 reads pair 1599.
                const int at = speed_ > 0 ? speedPhase_ : m - 1 - speedPhase_;
                output[2 * i] = input[2 * at];
                output[2 * i + 1] = input[2 * at + 1];
                speedPhase_ += step;
            }
        }
        // 4096 is full volume, so 2048 turns a sample of 1000 into 500.
        if (volume_ != 4096)
            for (int i = 0; i < 2 * count; ++i)
                output[i] = static_cast<std::int16_t>(output[i] * volume_ / 4096);
    }
    BYTE* dv = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(frame));
    encoder_->MarkWide(dv);
    encoder_->Insert(dv, index, output, count);
    return index;
}

template <class Fetch>
BOOL KovaHalDevice::Pump(Fetch fetch, bool bounded)
{
    KovaState& s = Kova();
    if (!encoder_ || s.audio >= s.write - 1)
        return 1;
    // The newest frame, write - 1, is left without audio until another one follows it.
    LONG end = s.write - 1;
    // Once the run has begun, the buffer form stays close to the output: with 100 played and write
    // at 120, it fills up to frame 104.
    if (bounded && audioState_ == 2)
        end = std::min<LONG>(end, Played() + 5);
    else if (!bounded && s.audio + 30 < s.write - 1) {
        // A pump that has fallen far behind skips ahead, moving ring position and source index
        // alike. With write = 100 and audio = 50, both advance by 19 and frames 69 to 98 are
        // filled.
        audioIndex_ += s.write - 31 - s.audio;
        s.audio = s.write - 31;
    }
    for (; s.audio < end; ++s.audio) {
        audioIndex_ = FrameAudio(s.audio, audioIndex_, fetch);
        // out_ is exclusive: with a range of 10 to 20, the index goes back to 10 after source
        // frame 19.
        if (audioIndex_ >= out_ || audioIndex_ < in_)
            audioIndex_ = in_;
    }
    return 1;
}

BOOL KovaHalDevice::PumpAudio(HalBlockPull pull)
{
    // BeginAudio calls this with kAudioLock already held, so LayerLock has to let its holder take
    // the lock again.
    LayerLock hold(kAudioLock);
    if (!enabled_)
        return 0;
    const int source = audioSource_;
    Pump([&](LONG index, std::int16_t* out) { return pull ? ReadFrameFromBlocks(source, index, Kova().pal, rate_, pull, block_, out) : 0; }, false);
    Sleep(1);
    return 1;
}

BOOL KovaHalDevice::PumpAudioBuffer(HalFramePull pull, int stride)
{
    LayerLock hold(kAudioLock);
    if (!enabled_)
        return 0;
    const int source = audioSource_;
    return Pump([&](LONG index, std::int16_t* out) { return pull ? ReadFrameForm(source, index, pull, stride, out) : 0; },
                true);
}

BOOL KovaHalDevice::IsAudioReady(int, int, int) { return enabled_ ? 1 : 0; }

// During output to tape the frame before the run repeats the run's first
// picture with silence, so the deck's recording starts on a clean frame.
void KovaHalDevice::RepeatFirstFrameForTape()
{
    KovaState& s = Kova();
    // A run starting at frame 0 has no frame before it to fill. encoder_ is used below without a
    // test; the Begin operations check it before they restart the audio.
    if (!s.TapeArmed() || s.base < 1)
        return;
    BYTE* before = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.base - 1));
    std::memcpy(before, g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.base)), s.dvBytes);
    const std::int16_t silence[2 * kMaxFrameSamples] = {};
    // Must follow the copy above, which brought the first frame's own audio along.
    encoder_->Insert(before, 0, silence, SamplesInFrame(s.pal, rate_, 0));
    std::memcpy(s.Slot(s.base - 1), s.Slot(s.base), s.pictureBytes);
}

// The audio of a run starts again at its first frame.
void KovaHalDevice::RestartAudio(int source, int frameIndex)
{
    // State 1 lifts the Played() + 5 limit for the first pump, so it can fill the frames already
    // queued; the Begin operations set 2 afterwards.
    audioState_ = 1;
    audioIndex_ = frameIndex;
    audioSource_ = source;
    block_.index = -1;
    Kova().audio = Kova().base;
    speedPhase_ = 0;
    RepeatFirstFrameForTape();
}

BOOL KovaHalDevice::BeginAudio(int source, int frameIndex, HalBlockPull pull)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    if (!enabled_ || !encoder_)
        return 0;
    RestartAudio(source, frameIndex);
    PumpAudio(pull);
    audioState_ = 2;
    return 1;
}

BOOL KovaHalDevice::BeginAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    if (!enabled_ || !encoder_)
        return 0;
    RestartAudio(source, frameIndex);
    PumpAudioBuffer(pull, stride);
    audioState_ = 2;
    return 1;
}

// The audio of the one frame written last, for the source at the frame
// index; the run is left.
template <class Fetch>
BOOL KovaHalDevice::WriteLastFrameAudio(int source, int frameIndex, Fetch fetch)
{
    LayerLock hold(kAudioLock);
    KovaState& s = Kova();
    if (!enabled_)
        return 0;
    s.playState = kPlayIdle;
    audioIndex_ = frameIndex;
    // Points at the newest frame, the one Pump leaves out. The increment below then marks it as
    // done, so a later Pump does not fill it again.
    s.audio = s.write - 1;
    speedPhase_ = 0;
    const int saved = audioSource_;
    audioSource_ = source;
    // The returned index is dropped: audioIndex_ stays at frameIndex, and the source is put back
    // as it was.
    FrameAudio(s.audio, frameIndex, fetch);
    audioSource_ = saved;
    ++s.audio;
    return 1;
}

BOOL KovaHalDevice::WriteFrameAudio(int source, int frameIndex, HalBlockPull pull)
{
    return WriteLastFrameAudio(source, frameIndex, [&](LONG index, std::int16_t* out) {
        return pull ? ReadFrameFromBlocks(source, index, Kova().pal, rate_, pull, block_, out) : 0;
    });
}

BOOL KovaHalDevice::WriteFrameAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride)
{
    return WriteLastFrameAudio(source, frameIndex, [&](LONG index, std::int16_t* out) {
        return pull ? ReadFrameForm(source, index, pull, stride, out) : 0;
    });
}

int KovaHalDevice::SetVolume(int percent)
{
    LayerLock hold(kAudioLock);
    // Converts percent to the 4096 scale, rounding down: 50 gives 2048, 33 gives 1351. Enabling
    // the device sets full volume again.
    if (enabled_)
        volume_ = percent * 4096 / 100;
    return 0;
}

int KovaHalDevice::SetAudioRange(int in, int start, int out, int speed, int)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    if (!enabled_)
        return 0;
    // The ends may come in either order. The current index is not moved here; Pump checks it
    // against the new range after its next frame.
    in_ = std::min(in, out);
    out_ = std::max(in, out);
    start_ = start;
    speed_ = speed;
    return 0;
}

BOOL KovaHalDevice::Mute(BOOL mute)
{
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0)
        return 0;
    // The flag lies in the shared state, so it silences the other device objects of this process
    // too.
    s.mute = mute != 0;
    return 1;
}

int KovaHalDevice::WriteAudio(const short* samples, int sampleCount, int frameIndex, BOOL intoLastFrame)
{
    int total = 0;
    while (sampleCount > 0) {
        // Each new frame waits for room in the ring outside the locks.
        if (intoLastFrame && !WaitForRoom())
            MarkUnderrun();
        // Taken anew for each frame, and the state is tested again, because the device may have
        // been closed or disabled during the wait. The samples written so far are then reported.
        LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
        KovaState& s = Kova();
        if (s.openCount == 0 || !enabled_)
            return total;
        StartWorker(this);
        // Without intoLastFrame the audio goes into frames already written, so it ends at write
        // even if samples remain.
        if (!intoLastFrame && s.audio >= s.write)
            break;
        BYTE* target;
        if (intoLastFrame) {
            TakeFrameBuffer();
            target = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.write - 1));
        } else {
            target = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.audio));
        }
        // A long block is spread over several frames: if a frame holds 1920 pairs, 4000 go out as
        // 1920, 1920 and 160.
        const int n = std::min(SamplesInFrame(s.pal, rate_, frameIndex), sampleCount);
        if (encoder_) {
            // Replaces the whole DV frame, picture included, before the samples go in.
            std::memcpy(target, s.blankDv.data(), s.dvBytes);
            encoder_->MarkWide(target);
            encoder_->Insert(target, s.audio, samples, n);
        }
        ++s.audio;
        samples += 2 * n;
        sampleCount -= n;
        ++frameIndex;
        total += n;
    }
    return total;
}
