// The clip's PCM audio read frame by frame: one second at a time from
// consecutive audio chunks, converted to the working rate. Position A (with
// two slots) serves the jobs; position B reads a second place of the same
// clip in step with it (the timeline mixes two places of one clip).
#include "media/avithread.h"

#include "media/dvaudio.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CAVIThread::ResetAudioReadPositions()
{
    for (AudioReadPosition* p : {&audioA, &audioOtherSlot, &audioB}) {
        p->chunk = 0;
        p->chunkOffset = 0;
        p->bytes = p->read = 0;
        p->nextFrame = -1;
        p->resampler = ResamplerState{};
    }
}

EngineResult CAVIThread::FillAudioPosition(AudioReadPosition& a, LONG n)
{
    if (!hasAudio || audioRefillSize == 0)
        return {};
    // A second at the clip's rate, with room for a conversion up to 48 kHz.
    const std::size_t room = std::max<std::size_t>(audioRefillSize, 4u * 48048) / 2 + 2 * kMaxFrameSamples;
    if (a.buffer.size() < room)
        a.buffer.assign(room, 0);
    a.read = 0;
    if (n != -1) {
        DWORD p = AudioOffsetOfFrame(n, sourceAudioRate);
        a.chunk = 0;
        while (a.chunk < audioChunkCount && p >= audioChunkSizes[a.chunk])
            p -= audioChunkSizes[a.chunk++];
        a.chunkOffset = p;
        a.nextFrame = n;
    }
    // A frame outside the clip has no audio to read: its second is silence.
    EngineResult cause =
        n < -1 || n >= frameCount ? EngineResult{ERROR_INVALID_PARAMETER, clipPath, {}} : EngineResult{};
    auto* out = reinterpret_cast<BYTE*>(a.buffer.data());
    DWORD got = 0;
    while (cause && got < audioRefillSize && a.chunk < audioChunkCount) {
        const DWORD want = std::min(audioChunkSizes[a.chunk] - a.chunkOffset, audioRefillSize - got);
        if (clipFile.Seek(LONGLONG(audioChunkOffsets[a.chunk]) + 8 + a.chunkOffset, 0) ==
            CNoBufferingFile::kSeekFailed) {
            cause = LastErrorResult(clipFile.GetFileName());
            break;
        }
        DWORD read = 0;
        cause = clipFile.ReadExactly(out + got, want, &read);
        got += read;
        a.chunkOffset += read;
        if (a.chunkOffset >= audioChunkSizes[a.chunk]) {
            ++a.chunk;
            a.chunkOffset = 0;
        }
    }
    if (got < audioRefillSize)
        std::memset(out + got, 0, audioRefillSize - got);
    // Only a job that hears the output rate gets converted audio (its rate
    // became the working rate): a clip played at its own rate is packed at that rate.
    a.bytes = workingAudioRate == sourceAudioRate
                  ? audioRefillSize
                  : ConvertAudioRate(sourceAudioRate, workingAudioRate, audioRefillSize / 4, a.buffer.data(),
                                     static_cast<DWORD>(a.buffer.size() * 2), a.resampler);
    return cause;
}

EngineResult CAVIThread::ReadAudioPosition(AudioReadPosition& a, LONG n, LONG samples, std::int16_t* buffer,
                                           BOOL exactLastFrame, LONG& delivered)
{
    DWORD wanted = static_cast<DWORD>(samples * channels * 2);
    if (exactLastFrame && n == frameCount - 1 && sourceAudioRate != 0) {
        LONGLONG exact = LONGLONG(totalAudioBytes) - AudioOffsetOfFrame(n, sourceAudioRate);
        if (workingAudioRate != sourceAudioRate)
            exact = exact * workingAudioRate / sourceAudioRate;
        const int code = AudioRateCode(workingAudioRate);
        const LONGLONG unit = LONGLONG(channels) * 2;
        if (exact >= MinSamplesForCode(code) * unit && exact <= MaxSamplesForCode(code) * unit)
            wanted = static_cast<DWORD>(exact);
    }
    EngineResult cause = n != a.nextFrame ? FillAudioPosition(a, n) : EngineResult{};
    auto* out = reinterpret_cast<BYTE*>(buffer);
    const auto* in = reinterpret_cast<const BYTE*>(a.buffer.data());
    DWORD bytes = 0;
    if (a.bytes - a.read < wanted) {
        const DWORD first = a.bytes - a.read;
        std::memcpy(out, in + a.read, first);
        bytes = first;
        wanted -= first;
        // The first failure is the one to tell: the refill after it reads on from it.
        if (EngineResult refilled = FillAudioPosition(a, -1); cause)
            cause = std::move(refilled);
    }
    wanted = std::min(wanted, a.bytes - a.read);
    std::memcpy(out + bytes, in + a.read, wanted);
    a.read += wanted;
    bytes += wanted;
    a.nextFrame = n + 1;
    delivered = static_cast<LONG>(bytes / 4);
    return cause;
}

EngineResult CAVIThread::FillAudioBuffer(LONG n) { return FillAudioPosition(audioA, n); }

EngineResult CAVIThread::ReadFrameAudio(LONG n, LONG samples, std::int16_t* buffer, LONG& delivered)
{
    return ReadAudioPosition(audioA, n, samples, buffer, TRUE, delivered);
}

EngineResult CAVIThread::FillAudioBufferB(LONG n) { return FillAudioPosition(audioB, n); }

EngineResult CAVIThread::ReadFrameAudioB(LONG n, LONG samples, std::int16_t* buffer, LONG& delivered)
{
    return ReadAudioPosition(audioB, n, samples, buffer, FALSE, delivered);
}

void CAVIThread::SelectAudioReadSlot(LONG slot)
{
    // Each slot keeps a buffer (and resampler) of its own, so switching never
    // hands one slot's samples to the other.
    if (slot == audioSlot)
        return;
    std::swap(audioA, audioOtherSlot);
    audioSlot = slot;
}

LONG CAVIThread::SelectAudioRun(LONG jobType, LONG outputRate)
{
    const LONG run = jobType == kJobPlay || jobType == kJobScrub ? outputRate : kNoAudioRun;
    SetRunAudioRate(run);
    return run;
}

void CAVIThread::SelectAudioRate(LONG jobType, LONG outputRate)
{
    audioA.resampler = audioOtherSlot.resampler = audioB.resampler = ResamplerState{};
    const LONG run = SelectAudioRun(jobType, outputRate);
    workingAudioRate = run > 0 ? static_cast<WORD>(run) : sourceAudioRate;
}
