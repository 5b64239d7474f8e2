// The frames that leave the timeline: the picture of a timeline frame (a
// rendered title or transition over the clip's own frame) with the audio of
// Main AV, Insert AV and the Ex Audio rows mixed into it.
#include "media/mltavi.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/packedit.h"

#include <algorithm>
#include <atomic>

namespace {

// Builds one timeline frame in the caller's buffer: the picture first, then the audio mixed over
// it. ReadTimelineFrame prefers Insert AV and falls back to Main AV; both readers test for a
// transition, and ReadFramePicture chooses between a rendered title, a rendered transition and the
// clip's own frame. PrepareSequenceRun clears what is remembered from frame to frame, so it
// belongs before a run starts. The two flags here are shared by every CMltAvi object and are
// atomic, so threads may set and read them without a lock.
std::atomic<BOOL> g_exportFrame{FALSE};
std::atomic<BOOL> g_sequentialAudio{FALSE};

// A frame the timeline does not hold: no clip lies under it, or its
// transition lacks a side.
EngineResult NoTimelineFrame() { return {ERROR_INVALID_PARAMETER, {}, {}}; }

} // namespace

// The setter returns the former value, so a caller can put it back when done.
BOOL SetExportFrameMode(BOOL on) { return g_exportFrame.exchange(on); }
BOOL GetExportFrameMode() { return g_exportFrame.load(); }
BOOL SetSequentialAudio(BOOL on) { return g_sequentialAudio.exchange(on); }
BOOL GetSequentialAudio() { return g_sequentialAudio.load(); }

BOOL CMltAvi::IsRealtimeRun() const
{
    return GetState() == kStatePlaying || (GetScrubMode() && GetShuttleSpeed() == 3);
}

// Wider than IsRealtimeRun: the sequential audio flag makes ReadInsertFrame do the full mix, while
// the choices that depend on a realtime run, such as the transition side in ReadMainFrame, stay as
// they are.
BOOL CMltAvi::AudioRun() const { return IsRealtimeRun() || GetSequentialAudio(); }

// The frame count alone decides, so a clip of exactly kStillFrameCount frames is handled as a
// still whatever its origin. Null gives FALSE.
BOOL CMltAvi::IsGeneratedClip(const CAVIThread* clip) { return clip && clip->GetFrameCount() == kStillFrameCount; }

void CMltAvi::PrepareSequenceRun()
{
    // Without a set range the run covers the whole timeline: 500 frames give 0 to 499, and a
    // cursor at 499 or beyond starts again at 0. A set range leaves the cursor alone.
    if (!playRangeSet) {
        playRangeIn = 0;
        playRangeOut = static_cast<LONG>(totalFrames) - 1;
        if (GetCurrentFrame() >= static_cast<LONG>(totalFrames) - 1)
            SetCurrentFrame(0);
    }
    boardFrame = 0;
    ringFramesDone = 0;
    paused = FALSE;
    SelectLockedAudio();
    std::fill(std::begin(g_dvEngine.lastGood), std::end(g_dvEngine.lastGood), std::int16_t{0});
    // No entry has index -1, so an entry of the last run cannot be mistaken for the one being
    // played now.
    lastMainAudioEntry = lastTransitionBEntry = lastInsertAudioEntry = -1;
    exRowState[0].lastEntry = exRowState[1].lastEntry = -1;
    // A run that begins in the middle of a transition thereby still reports it as entered on its
    // first frame.
    insideTransition = FALSE;
    RebuildTransitionCache();
}

EngineResult CMltAvi::ReadTimelineFrame(LONG frame, BYTE* buffer, DWORD partLength)
{
    DWORD source = 0;
    const LONG insert = FindInsertEntryAt(frame, &source);
    // Only the Insert AV path takes partLength; a Main AV frame is read whole.
    const EngineResult result =
        insert >= 0 ? ReadInsertFrame(frame, insert, source, buffer, partLength) : ReadMainFrame(frame, buffer);
    // Mute and the pause field mode are applied here only to exported frames outside a realtime
    // run, and only after a successful read.
    if (result && GetExportFrameMode() && !IsRealtimeRun()) {
        if (mute)
            ScaleFrameAudio(buffer, 0, OutputAudioRate());
        ApplyPauseFieldMode(buffer);
    }
    return result;
}

CMltAvi::TransitionTest CMltAvi::TestTransitionAt(LONG frame)
{
    TransitionTest t;
    t.inside = FindTransitionAt(frame, &t.k);
    t.entered = t.inside && !insideTransition;
    // The call changes state, so make it once per frame. For a transition starting at frame 100,
    // frames 99, 100 and 101 give entered as FALSE, TRUE, FALSE; a second call for frame 100 would
    // give FALSE.
    insideTransition = t.inside;
    return t;
}

EngineResult CMltAvi::ReadFramePicture(LONG frame, CAVIThread* clip, DWORD source, BYTE* buffer, BOOL withTransitions)
{
    LONG index = -1;
    BOOL rendered = TRUE;
    EngineResult read;
    // A rendered title wins over a transition. A title or transition not yet rendered falls
    // through to the next choice and at last to the clip's own frame.
    if (FindTitleAt(frame, &index) && titles[index].rendered) {
        read = ReadRenderedTitleFrame(buffer, index, frame);
    } else if (withTransitions && FindTransitionAt(frame, &index) && transitions[index].rendered) {
        read = ReadRenderedTransitionFrame(buffer, index, frame);
    } else {
        rendered = FALSE;
        // A still's one frame is read as stored; ReadFrame gives it so.
        read =
            IsGeneratedClip(clip) ? clip->ReadFrame(0, buffer) : clip->ReadRawFrame(static_cast<LONG>(source), buffer);
    }
    // Set even when the read failed; null tells that the picture came from a rendered file and not
    // from a clip.
    lastRawClip = rendered ? nullptr : clip;
    if (!read)
        return read;
    const LONG outputRate = OutputAudioRate();
    // Rendered pictures and stills get audio packs written for the output rate; a frame read raw
    // from a clip keeps its own. An output rate of 0 leaves the packs out.
    if ((rendered || IsGeneratedClip(clip)) && outputRate != 0)
        clip->WriteAudioPacks(frame, buffer, outputRate, GetEngineSettings().thirtyTwoAs16);
    return {};
}

EngineResult CMltAvi::ReadClipAtLevel(CAVIThread* clip, DWORD source, BYTE* buffer, WORD level, DWORD partLength)
{
    lastRawClip = clip;
    const LONG n = static_cast<LONG>(source);
    // A partLength of 0 asks for the whole frame, any other value for only its beginning.
    if (EngineResult read = partLength ? clip->ReadFrameStart(n, buffer, partLength) : clip->GetFrame(n, buffer); !read)
        return read;
    // Level 100 is the unchanged sound, so the scaling is saved.
    if (level != 100)
        ScaleFrameAudio(buffer, level, OutputAudioRate());
    return {};
}

EngineResult CMltAvi::ReadMainFrame(LONG frame, BYTE* buffer)
{
    DWORD source = 0;
    const LONG entry = FindMainEntryAt(frame, TRUE, &source);
    if (entry < 0)
        return NoTimelineFrame();
    const TransitionTest t = TestTransitionAt(frame);

    LONG pictureEntry = entry;
    DWORD pictureSource = source;
    if (t.inside) {
        LONG a = -1, b = -1;
        // Both sides are needed. When one is missing, a run in progress is stopped as well, so it
        // does not carry on past the failed frame.
        if (!GetTransitionEntriesAt(t.k, frame, &a, &b)) {
            if (IsBusy())
                Stop();
            return NoTimelineFrame();
        }
        // The side matters for the picture while the transition is not rendered: A during a
        // realtime run, title rendering or when aSide is set, otherwise B.
        if (transitions[t.k].aSide || IsRealtimeRun() || titleRendering)
            pictureEntry = a;
        else
            pictureEntry = b;
        // The source frame must be worked out anew for the chosen side: an entry starting at 200
        // with in 30 shows source frame 40 at timeline frame 210.
        pictureSource = static_cast<DWORD>(frame - GetMainEntryStart(pictureEntry)) + mainTrack[pictureEntry].in;
    }
    if (EngineResult read = ReadFramePicture(frame, mainTrack[pictureEntry].clip, pictureSource, buffer, TRUE); !read)
        return read;

    CAVIThread* clip = mainTrack[entry].clip;
    // The audio follows the entry found at the frame, not pictureEntry. It comes after the
    // picture, since reading the picture later would overwrite the mix packed into the buffer.
    const MixSource main = ReadMainAudio(frame, entry, source, t, buffer);
    MixExAudioFrame(frame, static_cast<LONG>(source), main.count, main.rate);
    LONG rate = 0;
    if (AnyRowHasAudio()) {
        const LONG count = MixWithExAudio(main, MixSource{}, &rate);
        PackMix(frame, buffer, count, rate);
    } else if (main.crossFade || clip->hasAudio) {
        MixFrameAudio(main.count, mixBuffers->main, main.crossFade ? 100 : main.level, nullptr, 0);
        PackMix(frame, buffer, main.count, main.rate);
    } else {
        // With no sound from the rows or the clip, silence is written at the working rate, so the
        // frame does not keep whatever audio came with the picture.
        WriteSilentAudio(frame, buffer, workingAudioRate, !GetEngineSettings().thirtyTwoAs16);
    }
    return {};
}

EngineResult CMltAvi::ReadInsertFrame(LONG frame, LONG entry, DWORD source, BYTE* buffer, DWORD partLength)
{
    CAVIThread* clip = rows.Insert()[entry].clip;
    // Called even on the path that ignores the result, because it keeps insideTransition in step
    // with the frame.
    const TransitionTest t = TestTransitionAt(frame);
    const WORD envelope = InsertEntryLevel(entry, source);
    if (!AudioRun()) {
        // A cursor move or a step: the picture with the clip's own audio.
        LONG title = -1;
        // Transitions are switched off for the picture, here and below, as the Insert AV clip
        // covers Main AV.
        if (FindTitleAt(frame, &title) && titles[title].rendered)
            return ReadFramePicture(frame, clip, source, buffer, FALSE);
        return ReadClipAtLevel(clip, source, buffer, envelope, partLength);
    }

    const BOOL generated = IsGeneratedClip(clip);
    const WORD level = generated ? 0 : envelope;
    const LONG outputRate = OutputAudioRate();
    // With no output rate set, the rows are mixed at the clip's own rate.
    const LONG rate = outputRate != 0 ? outputRate : clip->GetAudioRate();
    MixExAudioFrame(frame, static_cast<LONG>(source), clip->SamplesInFrame(static_cast<LONG>(source)), rate);
    if (EngineResult read = ReadFramePicture(frame, clip, source, buffer, FALSE); !read)
        return read;
    // From here on this flag hides the member of the same name, which is why the clip is fetched
    // from rows further up.
    const BOOL rows = AnyRowHasAudio();
    if (!rows && level != 0 && !clip->hasAudio && !generated && !t.inside)
        return ReadClipAtLevel(clip, source, buffer, level, partLength);

    // A cross-fade uses the second buffer for its B side: Main AV first.
    DWORD mainSource = 0;
    // Without a Main AV entry an empty source is mixed. ReadMainAudio gets no frame buffer, since
    // the buffer already holds the Insert AV picture.
    const LONG mainEntry = FindMainEntryAt(frame, TRUE, &mainSource);
    // Main AV counts its samples by the Insert AV clip's frame, as the rows
    // do, so that its stream runs on without a gap under the Insert AV clip.
    const MixSource main = mainEntry >= 0
                               ? ReadMainAudio(frame, mainEntry, mainSource, t, nullptr, static_cast<LONG>(source))
                               : MixSource{};
    const MixSource insert = ReadInsertAudio(entry, source, level);
    LONG packRate = 0;
    // Either mixer returns the sample count and sets the rate that PackMix needs.
    const LONG count = rows ? MixWithExAudio(main, insert, &packRate) : MixInsertWithoutRows(main, insert, &packRate);
    PackMix(frame, buffer, count, packRate);
    return {};
}
