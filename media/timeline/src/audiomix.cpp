// The timeline's audio mix: up to five sources per frame (a Main AV entry
// or the two sides of a transition, an Insert AV entry, two Ex Audio rows),
// each scaled by its envelope's percent and truncated on its own, the sum
// clamped to 16 bits.
#include "media/mltavi.h"

#include <algorithm>

namespace {

// Two interleaved 16-bit values per sample. The zeroing code clears up to this many values, so a
// buffer handed to it must be at least this large whatever the frame's own count is.
constexpr LONG kValues = 2 * kMaxFrameSamples;

// Saturates instead of wrapping: a sum of 40000 becomes 32767, where a bare cast would turn it
// into a loud negative value.
std::int16_t Clamp16(LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// One sample at a level: signed division truncating toward 0.
LONG Scaled(std::int16_t sample, WORD level) { return LONG{sample} * level / 100; }

// What a read left short stays silent, never the samples of a frame before.
void ZeroTail(std::int16_t* buffer, LONG samples)
{
    // samples counts stereo pairs, so 1600 starts the silence at value 3200. A negative count
    // clears the whole buffer and one past the maximum clears nothing.
    const LONG from = std::clamp<LONG>(2 * samples, 0, kValues);
    std::fill(buffer + from, buffer + kValues, std::int16_t{0});
}

LONG ClampCount(LONG count) { return std::clamp<LONG>(count, 0, kMaxFrameSamples); }

// out may be one of the sources: each value is read before it is written.
void MixTwoSources(std::int16_t* out, const std::int16_t* a, WORD levelA, const std::int16_t* b, WORD levelB,
                   LONG count)
{
    // A null source adds silence. With a at 20000 and level 100, b at -301 and level 50, b is
    // first cut to -150 and the output is 19850. The caller must have clamped count, as nothing
    // here bounds the index.
    for (LONG i = 0; i < 2 * count; ++i)
        out[i] = Clamp16((a ? Scaled(a[i], levelA) : 0) + (b ? Scaled(b[i], levelB) : 0));
}

} // namespace

// source is a frame of the clip, not of the timeline, and entry must be valid. The envelope's last
// frame is inclusive: in 100 with duration 50 ends at 149.
WORD CMltAvi::MainEntryLevel(LONG entry, DWORD source) const
{
    const DWORD in = mainTrack[entry].in;
    return mainTrack[entry].level->GetLevelAt(source, in, in + mainTrack[entry].duration - 1);
}

WORD CMltAvi::InsertEntryLevel(LONG entry, DWORD source) const
{
    const FreeEntry<CAVIThread>& e = rows.Insert()[entry];
    return e.level->GetLevelAt(source, e.in, e.in + e.duration - 1);
}

// Tells the state left by the last MixExAudioFrame, which has to run for the frame before this is
// asked.
BOOL CMltAvi::AnyRowHasAudio() const { return exRowState[0].hasAudio || exRowState[1].hasAudio; }

// Row 1 decides this, so the answer holds only after MixExAudioFrame has filled the row states for
// the frame. MixFrameAudio and PackMix both ask it and must get the same answer for one frame.
BOOL CMltAvi::FourChannelActive() const
{
    // The output is 32 kHz 12-bit: four channels.
    return fourChannelMode && OutputAudioRate() == 32000 && !GetEngineSettings().thirtyTwoAs16 && exRowState[1].hasAudio &&
           exRowState[1].rate == 32000;
}

// Any pair other than 2 gives the first. The pointer leads into the shared mix buffers, so the
// next mix overwrites what it shows.
const std::int16_t* CMltAvi::GetMixedPair(LONG pair) const { return pair == 2 ? mixBuffers->out2 : mixBuffers->out1; }

// Positions a clip's reader when the entry heard differs from last, or when restart is set;
// otherwise the reader runs on from the frame before. Each caller's last is updated here, so the
// two sides of a transition need separate variables.
void CMltAvi::SyncMainReader(LONG entry, LONG frame, DWORD source, LONG& last, BOOL restart)
{
    CAVIThread* clip = mainTrack[entry].clip;
    clip->SelectAudioReadSlot(GetEntryTransitionSide(entry));
    if (entry == last && !restart)
        return;
    last = entry;
    // If the previous frame came from source frame 149 of the same clip and this one wants 150,
    // the buffer already continues correctly and is not refilled. The frame test also keeps frame
    // - 1 from going negative.
    if (!restart && entry != 0 && frame != 0 && AudioRun()) {
        // A clip cut in two and laid end to end plays on without a seam.
        DWORD before = 0;
        const LONG previous = FindMainEntryAt(frame - 1, FALSE, &before);
        if (previous >= 0 && mainTrack[previous].clip == clip && before + 1 == source)
            return;
    }
    HeardAsSilence(clip->FillAudioBuffer(static_cast<LONG>(source)));
}

LONG CMltAvi::ReadMainStream(LONG entry, DWORD source, std::int16_t* out, LONG count)
{
    CAVIThread* clip = mainTrack[entry].clip;
    // Selected again because, when both sides of a transition use one clip, synchronising B after
    // A has left the clip on B's slot.
    clip->SelectAudioReadSlot(GetEntryTransitionSide(entry));
    // Starts at 0 so that a read that delivers nothing leaves the whole buffer silent rather than
    // partly old.
    LONG read = 0;
    HeardAsSilence(clip->ReadFrameAudio(static_cast<LONG>(source), ClampCount(count), out, read));
    ZeroTail(out, read);
    return read;
}

LONG CMltAvi::MixTransitionAudio(std::int16_t* out, LONG a, DWORD sourceA, LONG b, DWORD sourceB, LONG count)
{
    CAVIThread* clipA = mainTrack[a].clip;
    CAVIThread* clipB = mainTrack[b].clip;
    // A count of 0 asks for the frame's own count, taken from A, or from B when A is generated.
    // With both generated there is nothing to count by and out stays as it was.
    if (count == 0) {
        if (!IsGeneratedClip(clipA))
            count = clipA->SamplesInFrame(static_cast<LONG>(sourceA));
        else if (!IsGeneratedClip(clipB))
            count = clipB->SamplesInFrame(static_cast<LONG>(sourceB));
        else
            return 0;
    }
    count = ClampCount(count);
    std::int16_t* sideA = nullptr;
    std::int16_t* sideB = nullptr;
    WORD levelA = 0, levelB = 0;
    if (clipA->hasAudio) {
        levelA = MainEntryLevel(a, sourceA);
        sideA = mixBuffers->main;
        ReadMainStream(a, sourceA, sideA, count);
    }
    if (clipB->hasAudio) {
        levelB = MainEntryLevel(b, sourceB);
        sideB = mixBuffers->second;
        ReadMainStream(b, sourceB, sideB, count);
    }
    // ReadMainAudio passes the main buffer as out, so A's samples are replaced by the mix in
    // place.
    MixTwoSources(out, sideA, levelA, sideB, levelB, count);
    ZeroTail(out, count);
    return count;
}

// Leaves unscaled samples in the main buffer with their level beside them, for the mixing step to
// apply. A cross-fade is the exception: its two levels are already applied.
CMltAvi::MixSource CMltAvi::ReadMainAudio(LONG frame, LONG entry, DWORD source, const TransitionTest& t,
                                         const BYTE* dvFrame, LONG countFrame)
{
    MixSource m;
    std::int16_t* out = mixBuffers->main;
    LONG a = -1, b = -1;
    if (t.inside && GetTransitionEntriesAt(t.k, frame, &a, &b)) {
        // Each side's clip frame is counted from its own start on the sequence. At frame 95, an A
        // starting at 0 with in 0 plays 95, while a B starting at 90 with in 10 plays 15.
        const DWORD sourceA = static_cast<DWORD>(frame - GetMainEntryStart(a)) + mainTrack[a].in;
        const DWORD sourceB = static_cast<DWORD>(frame - GetMainEntryStart(b)) + mainTrack[b].in;
        SyncMainReader(a, frame, sourceA, lastMainAudioEntry, FALSE);
        // B is remembered apart from A, since one shared variable would change twice per frame and
        // refill both readers every time. Entering a transition forces a refill even if B is the
        // entry remembered from before.
        SyncMainReader(b, frame, sourceB, lastTransitionBEntry, t.entered);
        // Outside a realtime run the overlap is not mixed: control falls through and the given
        // entry is read alone at its own level.
        if (IsRealtimeRun()) {
            const CAVIThread* counted = IsGeneratedClip(mainTrack[a].clip) ? mainTrack[b].clip : mainTrack[a].clip;
            m.crossFade = TRUE;
            // Level 100 passes the finished mix through later scaling unchanged.
            m.level = 100;
            m.present = mainTrack[a].clip->hasAudio || mainTrack[b].clip->hasAudio;
            const LONG count =
                countFrame >= 0 && !IsGeneratedClip(counted) ? counted->SamplesInFrame(countFrame) : 0;
            m.count = MixTransitionAudio(out, a, sourceA, b, sourceB, count);
            m.rate = counted->GetAudioRate();
            return m;
        }
    } else {
        SyncMainReader(entry, frame, source, lastMainAudioEntry, FALSE);
    }
    CAVIThread* clip = mainTrack[entry].clip;
    m.level = MainEntryLevel(entry, source);
    // Under an Insert AV entry the count follows the insert's source frame instead of this clip's
    // own.
    m.count = clip->SamplesInFrame(countFrame >= 0 ? countFrame : static_cast<LONG>(source));
    m.rate = clip->GetAudioRate();
    if (clip->hasAudio) {
        m.present = TRUE;
        ReadMainStream(entry, source, out, m.count);
    } else if (dvFrame && m.level != 0 && !IsGeneratedClip(clip) && !t.inside) {
        LONG rate = 0;
        // GetFrameAudio's result is divided by 4, the bytes of one stereo 16-bit pair: 6400 gives
        // 1600 samples. Count and rate then come from the frame instead of the clip.
        const LONG samples = GetFrameAudio(dvFrame, out, &rate) / 4;
        ZeroTail(out, samples);
        if (samples > 0) {
            m.present = TRUE;
            m.frameAudio = TRUE;
            m.count = samples;
            m.rate = rate;
        }
    }
    return m;
}

// Count and rate are filled in even for a clip without sound, because the caller may still size
// the frame by them.
CMltAvi::MixSource CMltAvi::ReadInsertAudio(LONG entry, DWORD source, WORD level)
{
    CAVIThread* clip = rows.Insert()[entry].clip;
    MixSource m;
    m.level = level;
    m.count = clip->SamplesInFrame(static_cast<LONG>(source));
    m.rate = clip->GetAudioRate();
    if (entry != lastInsertAudioEntry) {
        lastInsertAudioEntry = entry;
        HeardAsSilence(clip->FillAudioBufferB(static_cast<LONG>(source)));
    }
    if (clip->hasAudio) {
        m.present = TRUE;
        LONG read = 0;
        HeardAsSilence(clip->ReadFrameAudioB(static_cast<LONG>(source), ClampCount(m.count), mixBuffers->second, read));
        ZeroTail(mixBuffers->second, read);
    }
    return m;
}

void CMltAvi::MixExAudioFrame(LONG frame, LONG countFrame, LONG count, LONG rate)
{
    // Cleared first so that a row with no entry here, or a call outside an audio run, cannot mix
    // the previous frame's samples.
    exRowState[0].hasAudio = exRowState[1].hasAudio = 0;
    if (!AudioRun())
        return;
    for (LONG row = 0; row < 2; ++row) {
        ExAudioRowState& state = exRowState[row];
        DWORD source = 0;
        LONG index = -1;
        if (!FindExAudioEntryAt(row, frame, &source, &index))
            continue;
        const FreeEntry<CSNDThread>& entry = (*rows.ExAudio(row))[index];
        CSNDThread* sound = entry.clip;
        if (index != state.lastEntry) {
            state.lastEntry = index;
            sound->ResetWaveRead(row);
        }
        state.level = entry.level->GetLevelAt(source, entry.in, entry.in + entry.duration - 1);
        // With no fixed output rate a silent row is left out, otherwise it could impose its rate
        // in MixWithExAudio and shut out audible sources.
        if (OutputAudioRate() == 0 && state.level == 0)
            continue;
        state.rate = sound->GetAudioRate();
        state.count = static_cast<DWORD>(
            ClampCount(count != 0 && rate == state.rate ? count : sound->SamplesInFrame(countFrame)));
        // What the read does not deliver (the end of the file) is silence.
        std::int16_t* samples = mixBuffers->rows[row];
        std::fill(samples, samples + kValues, std::int16_t{0});
        // A failed read may have written part of the buffer, so it is cleared again. The row still
        // counts as having audio and keeps its say over rate and count.
        if (!sound->ReadWaveAudio(row, static_cast<LONG>(source), static_cast<LONG>(state.count), samples))
            std::fill(samples, samples + kValues, std::int16_t{0});
        state.hasAudio = 1;
    }
}

void CMltAvi::MixFrameAudio(LONG count, const std::int16_t* main, WORD mainLevel, const std::int16_t* second,
                            WORD secondLevel)
{
    count = ClampCount(count);
    const std::int16_t* row0 = exRowState[0].hasAudio ? mixBuffers->rows[0] : nullptr;
    const std::int16_t* row1 = exRowState[1].hasAudio ? mixBuffers->rows[1] : nullptr;
    const WORD level0 = exRowState[0].level;
    const WORD level1 = exRowState[1].level;
    const BOOL four = FourChannelActive();
    std::int16_t* out1 = mixBuffers->out1;
    std::int16_t* out2 = mixBuffers->out2;
    for (LONG i = 0; i < 2 * count; ++i) {
        // Only the full sum is clamped: 30000 + 20000 - 25000 gives 25000, while clamping after
        // the second source would give 7767.
        LONG sum = 0;
        if (main)
            sum += Scaled(main[i], mainLevel);
        if (second)
            sum += Scaled(second[i], secondLevel);
        if (row0)
            sum += Scaled(row0[i], level0);
        if (row1) {
            if (four)
                out2[i] = Clamp16(Scaled(row1[i], level1));
            else
                sum += Scaled(row1[i], level1);
        }
        out1[i] = Clamp16(sum);
    }
    ZeroTail(out1, count);
    // Without four channels the whole second pair is silenced, so GetMixedPair never shows an
    // earlier frame's row 1.
    ZeroTail(out2, four ? count : 0);
}

// Nothing is resampled: one row sets the rate, and sources at another rate are dropped. With row 1
// at 32000, a Main AV source at 48000 is silent. At least one row must have audio, or the rate and
// count are stale.
LONG CMltAvi::MixWithExAudio(const MixSource& main, const MixSource& insert, LONG* rate)
{
    ExAudioRowState& row0 = exRowState[0];
    const ExAudioRowState& row1 = exRowState[1];
    // Row 1 wins a conflict. Clearing the flag is what makes MixFrameAudio skip row 0.
    if (row0.hasAudio && row1.hasAudio && row0.rate != row1.rate)
        row0.hasAudio = 0;
    const ExAudioRowState& deciding = row1.hasAudio ? row1 : row0;
    *rate = deciding.rate;
    const LONG count = static_cast<LONG>(deciding.count);
    const BOOL mainUsable = main.present && (main.level != 0 || main.crossFade) && main.rate == *rate;
    const BOOL insertUsable = insert.present && insert.level != 0 && insert.rate == *rate;
    MixFrameAudio(count, mainUsable ? mixBuffers->main : nullptr, main.crossFade ? 100 : main.level,
                  insertUsable ? mixBuffers->second : nullptr, insert.level);
    return count;
}

LONG CMltAvi::MixInsertWithoutRows(const MixSource& main, const MixSource& insert, LONG* rate)
{
    const WORD mainLevel = main.crossFade ? 100 : main.level;
    // Sound taken from the DV frame itself is not mixed under an Insert AV entry here.
    const BOOL mainSounds = main.present && !main.frameAudio;
    if (mainSounds && main.rate == insert.rate) {
        *rate = insert.rate;
        MixFrameAudio(insert.count, mixBuffers->main, mainLevel, mixBuffers->second, insert.level);
        return insert.count;
    }
    if (mainSounds && insert.level == 0) {
        // Main AV alone keeps its own rate: packed at the Insert AV rate its
        // samples would play at the wrong speed.
        *rate = main.rate;
        MixFrameAudio(main.count, mixBuffers->main, mainLevel, nullptr, 0);
        return main.count;
    }
    *rate = insert.rate;
    // The rates differ and the insert is audible, or Main AV has nothing to give: the insert plays
    // alone, or silence of its length.
    MixFrameAudio(insert.count, nullptr, 0, insert.present ? mixBuffers->second : nullptr, insert.level);
    return insert.count;
}

void CMltAvi::PackMix(LONG frame, BYTE* buffer, LONG count, LONG rate)
{
    count = ClampCount(count);
    std::copy(mixBuffers->out1, mixBuffers->out1 + 2 * count, frameSamples);
    // The second pair is written even when unused, since secondPair would otherwise keep samples
    // of an earlier frame.
    if (rate == 32000 && !GetEngineSettings().thirtyTwoAs16) {
        const std::int16_t* pair2 = mixBuffers->out2;
        if (FourChannelActive())
            std::copy(pair2, pair2 + 2 * count, secondPair);
        else
            std::fill(secondPair, secondPair + 2 * count, std::int16_t{0});
    }
    PackFrameAudio(frame, buffer, TRUE, count, rate);
}

LONG CMltAvi::MixMainAudio(LONG frame, LONG entry, DWORD sourceFrame)
{
    if (entry < 0 || static_cast<DWORD>(entry) >= GetMainCount())
        return 0;
    const TransitionTest t = TestTransitionAt(frame);
    // Main AV is read before the rows because its count and rate decide how many samples a row at
    // the same rate delivers.
    const MixSource main = ReadMainAudio(frame, entry, sourceFrame, t, nullptr);
    MixExAudioFrame(frame, static_cast<LONG>(sourceFrame), main.count, main.rate);
    LONG rate = 0;
    if (AnyRowHasAudio())
        return MixWithExAudio(main, MixSource{}, &rate);
    MixFrameAudio(main.count, main.present ? mixBuffers->main : nullptr, main.crossFade ? 100 : main.level, nullptr, 0);
    return main.count;
}

LONG CMltAvi::MixInsertAudio(LONG frame, LONG mainEntry, DWORD mainSourceFrame, LONG insertEntry)
{
    if (!rows.Insert().Valid(insertEntry))
        return 0;
    const FreeEntry<CAVIThread>& entry = rows.Insert()[insertEntry];
    CAVIThread* clip = entry.clip;
    DWORD source = 0;
    // When another entry, or none, is found at the frame, the source is worked out from the
    // requested one: in 20, start 100, frame 105 gives 25.
    if (FindInsertEntryAt(frame, &source) != insertEntry)
        source = entry.in + static_cast<DWORD>(frame) - entry.start;
    const TransitionTest t = TestTransitionAt(frame);
    const WORD level = IsGeneratedClip(clip) ? 0 : InsertEntryLevel(insertEntry, source);
    const LONG outputRate = OutputAudioRate();
    const LONG rate = outputRate != 0 ? outputRate : clip->GetAudioRate();
    MixExAudioFrame(frame, static_cast<LONG>(source), clip->SamplesInFrame(static_cast<LONG>(source)), rate);
    // A cross-fade uses the second buffer for its B side: Main AV first.
    const BOOL mainThere = mainEntry >= 0 && static_cast<DWORD>(mainEntry) < GetMainCount();
    const MixSource main = mainThere
                               ? ReadMainAudio(frame, mainEntry, mainSourceFrame, t, nullptr, static_cast<LONG>(source))
                               : MixSource{};
    const MixSource insert = ReadInsertAudio(insertEntry, source, level);
    LONG packRate = 0;
    return AnyRowHasAudio() ? MixWithExAudio(main, insert, &packRate) : MixInsertWithoutRows(main, insert, &packRate);
}

LONG CMltAvi::GetTimelineAudio(LONG frame, std::int16_t* samples)
{
    if (frame < 0 || static_cast<DWORD>(frame) >= totalFrames)
        return 0;
    // The state is switched only for the mix and put back below. A return added in between would
    // leave the timeline marked as playing.
    const LONG state = GetState();
    SetState(kStatePlaying);
    DWORD source = 0;
    const LONG insert = FindInsertEntryAt(frame, &source);
    LONG count;
    if (insert >= 0) {
        DWORD mainSource = 0;
        const LONG main = FindMainEntryAt(frame, TRUE, &mainSource);
        count = MixInsertAudio(frame, main, mainSource, insert);
    } else {
        const LONG main = FindMainEntryAt(frame, FALSE, &source);
        count = MixMainAudio(frame, main, source);
    }
    SetState(state);
    count = ClampCount(count);
    // samples needs room for two values per sample, up to the frame maximum. Only the first pair
    // is copied, so in four-channel mode row 1 is not in it.
    std::copy(mixBuffers->out1, mixBuffers->out1 + 2 * count, samples);
    return count;
}
