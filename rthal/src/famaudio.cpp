// The audio of board families A, B and C: family A's core library plays a
// separate audio DMA ring; families B and C carry each frame's audio in an
// area in front of the frame's picture in the ring. Samples come pushed
// (WriteAudio) or pulled from the caller a second or a frame at a time, at
// the playback speed, with volume and mute.
#include "famdevice.h"

#include "dvaudioencoder.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPullUnit = 768;
constexpr int kMaxFrameSamples = 2000;

// Where the two parts of a frame's audio area lie in front of its picture.
constexpr std::ptrdiff_t kPartHeader[2] = {-7200, -8640};
// Each part's chunks: offset from the part's header, most sample pairs.
constexpr int kChunks[3][2] = {{64, 344}, {2880, 360}, {5760, 360}};

void Put16(BYTE* at, int value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

// The frame's n sample pairs as its audio area: the first ceil(n / 2) in
// part 0, the rest in part 1.
void WriteAudioArea(BYTE* picture, const std::int16_t* samples, int n)
{
    const bool longFrame = n == 1068 || n == 1472 || n == 1602;
    const int first = (n + 1) / 2;
    for (int part = 0; part < 2; ++part) {
        BYTE* header = picture + kPartHeader[part];
        const int count = part == 0 ? first : n / 2;
        const std::int16_t* from = samples + (part == 0 ? 0 : 2 * first);
        std::memset(header, 0, 64);
        Put16(header, 2 * count);
        Put16(header + 2, n);
        Put16(header + 4, longFrame ? 1 : 0);
        int left = count;
        for (const auto& chunk : kChunks) {
            const int take = std::min(left, chunk[1]);
            std::memcpy(header + chunk[0], from, static_cast<std::size_t>(take) * 4);
            from += 2 * take;
            left -= take;
        }
    }
}

// Family A's audio write position after a restart: the hardware's lead, by
// the video standard and the sample rate last handed to the core library.
LONG StartLead(bool pal, int rate)
{
    switch (rate) {
    case 32000: return pal ? 2240 : 1867;
    case 44100: return pal ? 3087 : 2574;
    case 48000: return pal ? 3360 : 2801;
    default: return 0;
    }
}

} // namespace

int FamilyHalDevice::RingSamples() const { return audioBytes_ / 4; }

// The frame's audio: family A into the audio ring at the write position,
// families B and C into the ring frame's audio area, family C's output to
// tape into the DV frame (source frame `position` of the audio pattern).
void FamilyHalDevice::PutFrameAudio(LONG ringFrame, LONG position, const std::int16_t* samples, int count)
{
    if (DvTape()) {
        if (!encoder_)
            return;
        BYTE* frame = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(ringFrame));
        encoder_->MarkWide(frame);
        encoder_->Insert(frame, position, samples, count);
        return;
    }
    if (!traits_.audioRing) {
        WriteAudioArea(g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(ringFrame)), samples, count);
        return;
    }
    const int ring = RingSamples();
    if (!audioBase_ || ring <= 0)
        return;
    if (audioWrite_ < 0)
        audioWrite_ = static_cast<LONG>((g_core.MavGetAudioResumeAddr() - audioBase_) / 4);
    for (int done = 0; done < count;) {
        const int at = static_cast<int>(audioWrite_ % ring);
        const int take = std::min(count - done, ring - at);
        std::memcpy(audioBase_ + static_cast<std::size_t>(at) * 4, samples + 2 * done,
                    static_cast<std::size_t>(take) * 4);
        done += take;
        audioWrite_ = (at + take) % ring;
    }
}

int FamilyHalDevice::ReadBlock(int source, LONG index, HalBlockPull pull, std::int16_t* out)
{
    const FamilyState& s = State();
    const int count = SamplesInFrame(s.pal, rate_, index);
    const std::int64_t first = FirstSampleOfFrame(s.pal, rate_, index);
    const int k = static_cast<int>(first / rate_);
    block_.resize(static_cast<std::size_t>(rate_) * 2);
    if (k != lastBlock_) {
        pull(source, k, block_.data(), kPullUnit, rate_);
        lastBlock_ = k;
    }
    const int offset = static_cast<int>(first - static_cast<std::int64_t>(k) * rate_);
    const int here = std::min(count, rate_ - offset);
    std::copy_n(block_.data() + 2 * offset, 2 * here, out);
    if (here < count) {
        pull(source, k + 1, block_.data(), kPullUnit, rate_);
        lastBlock_ = k + 1;
        std::copy_n(block_.data(), 2 * (count - here), out + 2 * here);
    }
    return count;
}

// The audio of source frame `index` into ring frame `ringFrame`, read
// through fetch(index, out) -> sample pairs; the next source frame.
template <class Fetch> LONG FamilyHalDevice::RenderFrame(LONG ringFrame, LONG index, Fetch fetch)
{
    const FamilyState& s = State();
    if (!enabled_)
        return index;
    index = std::max<LONG>(index, 0);
    const LONG position = index;
    std::int16_t output[2 * kMaxFrameSamples] = {};
    int count = SamplesInFrame(s.pal, rate_, index);
    if (!s.mute && audioSource_ != 0) {
        if (speed_ == 1 || speed_ == -1) {
            count = std::clamp(fetch(index, output), 0, kMaxFrameSamples);
            if (speed_ == -1)
                std::reverse(reinterpret_cast<std::int32_t*>(output), reinterpret_cast<std::int32_t*>(output) + count);
            index += speed_;
        } else {
            std::int16_t input[2 * kMaxFrameSamples];
            int m = std::clamp(fetch(index, input), 0, kMaxFrameSamples);
            for (int i = 0; i < count && m > 0; ++i) {
                while (phase_ >= m && m > 0) {
                    phase_ -= m;
                    index = speed_ > 0 ? index + 1 : std::max<LONG>(index - 1, 0);
                    m = std::clamp(fetch(index, input), 0, kMaxFrameSamples);
                }
                if (m <= 0)
                    break;
                const int at = speed_ > 0 ? phase_ : m - 1 - phase_;
                output[2 * i] = input[2 * at];
                output[2 * i + 1] = input[2 * at + 1];
                phase_ += std::abs(speed_);
            }
        }
        if (volume_ != 4096) {
            for (int i = 0; i < 2 * count; ++i)
                output[i] = static_cast<std::int16_t>(output[i] * volume_ / 4096);
        }
    }
    PutFrameAudio(ringFrame, position, output, count);
    return index;
}

template <class Fetch> BOOL FamilyHalDevice::Pump(Fetch fetch, bool bufferForm)
{
    LayerLock hold(kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0)
        return 0;
    const LONG hardware = Played();
    const int ring = RingFrames();
    LONG limit = 0;
    if (bufferForm) {
        if (traits_.audioRing)
            limit = hardware + (restart_ == 1 ? 2 * ring - 5 : 5);
        else
            limit = hardware + (restart_ == 1 ? ring - 3 : 5);
    } else if (DvTape()) {
        limit = s.write - 1;
    } else {
        limit = hardware + ring - (traits_.audioRing ? 5 : 3);
    }
    // Family C skips the audio of frames the hardware has already passed.
    if (traits_.record == kRecordFamilyC && s.audio + ring - 2 < limit) {
        audioIndex_ += limit - (s.audio + ring - 2);
        s.audio = limit - ring + 2;
    }
    if (s.audio >= limit || (DvTape() && !encoder_)) {
        Sleep(1);
        return 1;
    }
    const bool wrapAlways = bufferForm || !traits_.audioRing;
    while (s.audio < limit) {
        audioIndex_ = RenderFrame(s.audio, audioIndex_, fetch);
        ++s.audio;
        if (audioIndex_ >= out_ && (wrapAlways || !s.TapeArmed()))
            audioIndex_ = in_;
        if (audioIndex_ < in_)
            audioIndex_ = in_;
    }
    return 1;
}

BOOL FamilyHalDevice::PumpAudio(HalBlockPull pull)
{
    const int source = audioSource_;
    return Pump([&](LONG index, std::int16_t* out) { return pull ? ReadBlock(source, index, pull, out) : 0; }, false);
}

BOOL FamilyHalDevice::PumpAudioBuffer(HalFramePull pull, int stride)
{
    const int source = audioSource_;
    return Pump(
        [&](LONG index, std::int16_t* out) {
            int bytes = 0;
            if (pull)
                pull(source, index * stride, kPullUnit, rate_, out, &bytes);
            return bytes / 4;
        },
        true);
}

BOOL FamilyHalDevice::IsAudioReady(int, int, int) { return 1; }

template <class Fetch> BOOL FamilyHalDevice::Begin(int source, int frameIndex, Fetch pump, bool)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    FamilyState& s = State();
    if (!enabled_)
        return 0;
    audioIndex_ = frameIndex;
    lastBlock_ = -1;
    s.audio = s.base;
    audioSource_ = source;
    if (traits_.audioRing && audioBase_) {
        g_core.MavSetAudioDMABank(0);
        std::memset(audioBase_, 0, static_cast<std::size_t>(audioBytes_));
        g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
        audioWrite_ = StartLead(s.pal, s.appliedRate);
    }
    phase_ = 0;
    restart_ = 1;
    pump();
    restart_ = 2;
    return 1;
}

BOOL FamilyHalDevice::BeginAudio(int source, int frameIndex, HalBlockPull pull)
{
    return Begin(
        source, frameIndex, [&] { PumpAudio(pull); }, false);
}

BOOL FamilyHalDevice::BeginAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride)
{
    return Begin(
        source, frameIndex, [&] { PumpAudioBuffer(pull, stride); }, true);
}

template <class Fetch> BOOL FamilyHalDevice::WriteOneFrame(int source, int frameIndex, Fetch fetch)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    FamilyState& s = State();
    s.playState = kFamilyIdle;
    audioSource_ = source;
    audioIndex_ = frameIndex;
    s.audio = s.write - 1;
    phase_ = 0;
    RenderFrame(s.audio, audioIndex_, fetch);
    return 1;
}

BOOL FamilyHalDevice::WriteFrameAudio(int source, int frameIndex, HalBlockPull pull)
{
    return WriteOneFrame(source, frameIndex,
                         [&](LONG index, std::int16_t* out) { return pull ? ReadBlock(source, index, pull, out) : 0; });
}

BOOL FamilyHalDevice::WriteFrameAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride)
{
    return WriteOneFrame(source, frameIndex, [&](LONG index, std::int16_t* out) {
        int bytes = 0;
        if (pull)
            pull(source, index * stride, kPullUnit, rate_, out, &bytes);
        return bytes / 4;
    });
}

// Family A: the samples go into the audio ring as they come. Families B
// and C: into the audio areas of the frames written but without audio, or
// (intoLastFrame) of new frames, each frame its DV sample count.
int FamilyHalDevice::WriteAudio(const short* samples, int sampleCount, int frameIndex, BOOL intoLastFrame)
{
    if (!samples || sampleCount <= 0)
        return 0;
    if (traits_.audioRing) {
        LayerLock hold(kAudioLock);
        PutFrameAudio(0, 0, samples, sampleCount);
        return sampleCount;
    }
    FamilyState& s = State();
    int used = 0;
    while (used < sampleCount && (intoLastFrame || s.audio < s.write)) {
        LONG frame = s.audio;
        if (intoLastFrame) {
            if (!NextFrameBuffer())
                break;
            frame = s.write - 1;
        }
        LayerLock hold(kAudioLock);
        const int n = std::min(sampleCount - used, SamplesInFrame(s.pal, rate_, frameIndex));
        PutFrameAudio(frame, frameIndex, samples + 2 * used, n);
        s.audio = frame + 1;
        ++frameIndex;
        used += n;
        if (s.audio >= s.write && !intoLastFrame)
            break;
    }
    return used;
}

int FamilyHalDevice::SetVolume(int percent)
{
    LayerLock hold(kAudioLock);
    volume_ = percent * 4096 / 100;
    return 0;
}

int FamilyHalDevice::SetAudioRange(int in, int start, int out, int speed, int)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    in_ = std::min(in, out);
    out_ = std::max(in, out);
    start_ = start;
    speed_ = speed;
    return 0;
}
