// The timeline's transitions: CMltAvi's transition calls, answered by its
// transition list, the sequence following what the list's edits did to it;
// the frames a transition reads from its entries, and the plug-in settings
// dialog with its preview frames.
#include "media/mltavi.h"

#include "media/dvglobals.h"
#include "trackentry.h"

#include <vector>

using timeline::EditedOrRefused;

namespace {

// What the settings preview reads while a dialog is open: process-wide, as
// only one modal dialog runs at a time.
struct PreviewState {
    CMltAvi* timeline = nullptr;
    // At -1 the callback supplies no frames, both between dialogs and while a record that belongs
    // to no timeline transition is being set up.
    LONG transition = -1;
    LONG lines = 0;
    std::vector<BYTE> frame; // one DV frame
};
PreviewState preview;

// Answers the settings dialog's request for a source picture: which 0 means the A side, any other
// value the B side, and frame counts from the start of the overlap. When there is no transition to
// read from, or the read fails, it returns before decoding and reports nothing, so the bitmap is
// not written here.
void TransitionPreviewCallback(int which, int frame, MyBmp* bitmap)
{
    if (!preview.timeline || preview.transition == -1)
        return;
    // Sized on each call because the frame size follows the engine's current geometry; while that
    // stays the same the buffer is reused without a new allocation.
    preview.frame.resize(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    if (!preview.timeline->ReadTransitionSourceFrame(preview.frame.data(), preview.transition, frame, which == 0))
        return;
    DecodePreviewFrame(preview.frame.data(), preview.lines, bitmap);
}

} // namespace

// ---- The list ----

LONG CMltAvi::GetTransitionCount() const { return transitions.Count(); }

// A length of zero makes BeginTransitionRun refuse to render.
DWORD CMltAvi::GetTransitionLength(LONG k) const { return transitions.Length(k); }

// Rendered files are indexed relative to the start given here: with a start of 100,
// ReadRenderedTransitionFrame takes timeline frame 120 from record 20.
void CMltAvi::GetTransitionRange(LONG k, LONG* start, LONG* end) { transitions.Range(k, start, end); }

// Both conditions must hold: a job under way in any other state, such as a render, does not count,
// nor does a playing or scrubbing state with no job behind it.
BOOL CMltAvi::IsTransitionCacheInUse() const
{
    const LONG state = GetState();
    return IsBusy() && (state == kStatePlaying || state == kStateScrubbing);
}

void CMltAvi::RebuildTransitionCache() { transitions.RebuildCache(); }

void CMltAvi::ClearTransitions() { transitions.Clear(); }

// ---- Entries and transitions ----

LONG CMltAvi::GetEntryTransitionSide(LONG entry) const { return transitions.Side(entry); }

BOOL CMltAvi::IsEntryInTransition(LONG entry, LONG k) const { return transitions.IsEntryIn(entry, k); }

BOOL CMltAvi::FindTransitionStartingAt(LONG entry, DWORD* offset, LONG* index) const
{
    return transitions.FindStartingAt(entry, offset, index);
}

BOOL CMltAvi::FindTransitionEndingAt(LONG entry, DWORD* length, LONG* index) const
{
    return transitions.FindEndingAt(entry, length, index);
}

DWORD CMltAvi::GetTransitionOverlapBefore(LONG entry) const { return transitions.OverlapBefore(entry); }

LONG CMltAvi::FindTransitionByEntries(LONG a, LONG b) const { return transitions.FindByEntries(a, b); }

LONG CMltAvi::ShiftTransitionEntries(LONG from, LONG delta) { return transitions.ShiftEntries(from, delta); }

// ---- Effect records and rendered files ----

void CMltAvi::CreateTransitionEffect(LONG k, const std::string& name) { transitions.MakeEffect(k, name); }

std::string CMltAvi::GetTransitionEffectName(LONG k) const { return transitions.EffectName(k); }

EngineResult CMltAvi::SetTransitionEffectName(LONG k, const std::string& name)
{
    return EditedOrRefused(transitions.SetEffectName(k, name));
}

EngineResult CMltAvi::SetTransitionParams(LONG k, BYTE* block, DWORD size)
{
    return EditedOrRefused(transitions.SetParams(k, block, size));
}

// EndTransitionRun also comes here after a failed or cancelled run, so that a partly written file
// is not kept as the rendering.
void CMltAvi::DiscardRenderedTransition(LONG k) { transitions.Discard(k); }

EngineResult CMltAvi::AttachRenderedTransition(LONG k, const std::string& fileName)
{
    return transitions.Attach(k, fileName);
}

// ---- Adding, sizing, moving and removing ----

void CMltAvi::FollowTransitionEdits(const CTransitionList::SequenceEdits& edits)
{
    // Edits are applied in the order the list recorded them. An empty set changes nothing, so
    // callers may pass theirs on without looking at the outcome first.
    for (const CTransitionList::SequenceEdit& edit : edits) {
        if (edit.kind == CTransitionList::SequenceEdit::Kind::Redrawn) {
            // A redrawn range keeps its length, so only the titles over it are invalidated and the
            // frame total stays.
            InvalidateTitlesInRange(edit.from, edit.to, -1, -1, -1, -1);
        } else {
            // The delta is signed and the total is not; the cast relies on unsigned wraparound, so
            // a delta of -15 takes a total of 300 to 285.
            totalFrames += static_cast<DWORD>(edit.delta);
            FollowSequenceChange(edit.from, edit.delta);
        }
    }
}

LONG CMltAvi::GetTransitionMaxLength(LONG a, LONG b, LONG excluded) { return transitions.MaxLength(a, b, excluded); }

LONG CMltAvi::AddTransition(LONG entry, LONG offset, DWORD length, CEffectParam* effect)
{
    CTransitionList::SequenceEdits edits;
    // The list changes its own data and records in edits what that did to the sequence. Until
    // FollowTransitionEdits has run, the frame total and whatever follows the sequence still
    // describe the state before the call.
    const LONG k = transitions.Add(entry, offset, length, effect, edits);
    FollowTransitionEdits(edits);
    return k;
}

EngineResult CMltAvi::SetTransitionLength(LONG k, DWORD length)
{
    CTransitionList::SequenceEdits edits;
    const BOOL set = transitions.SetLength(k, length, edits);
    // Followed before the result is turned into an EngineResult, so that any edit recorded reaches
    // the sequence even when the call reports a refusal.
    FollowTransitionEdits(edits);
    return EditedOrRefused(set);
}

EngineResult CMltAvi::SetTransitionStart(LONG k, DWORD offset)
{
    CTransitionList::SequenceEdits edits;
    const BOOL set = transitions.SetStart(k, offset, edits);
    FollowTransitionEdits(edits);
    return EditedOrRefused(set);
}

EngineResult CMltAvi::RemoveTransition(LONG k)
{
    CTransitionList::SequenceEdits edits;
    const BOOL removed = transitions.Remove(k, edits);
    FollowTransitionEdits(edits);
    return EditedOrRefused(removed);
}

LONG CMltAvi::RemoveTransitionsOverEntry(LONG entry)
{
    CTransitionList::SequenceEdits edits;
    const LONG left = transitions.RemoveOverEntry(entry, edits);
    FollowTransitionEdits(edits);
    return left;
}

void CMltAvi::AdjustTransitionsOfEntry(LONG entry, LONG delta, BOOL inChanged, BOOL outChanged)
{
    CTransitionList::SequenceEdits edits;
    transitions.FitToEntry(entry, delta, inChanged, outChanged, edits);
    FollowTransitionEdits(edits);
}

void CMltAvi::RestoreTransitionLevelPoints(LONG k, BOOL onA, BOOL onB, WORD levelA, WORD levelB)
{
    // Takes no edits list, unlike the calls above, so the frame total is left alone.
    transitions.RestoreLevelPoints(k, onA, onB, levelA, levelB);
}

// ---- Looking transitions up ----

BOOL CMltAvi::FindTransitionAt(LONG frame, LONG* index) { return transitions.FindAt(frame, index); }

BOOL CMltAvi::GetTransitionEntriesAt(LONG k, LONG frame, LONG* a, LONG* b)
{
    return transitions.EntriesAt(k, frame, a, b);
}

LONG CMltAvi::FindTransitionEntryAt(LONG frame) { return transitions.EntryAt(frame); }

BOOL CMltAvi::IsEntryInFlaggedTransition(LONG entry) const { return transitions.IsEntryInFlagged(entry); }

BOOL CMltAvi::CheckEntryAgainstTransition(LONG k, LONG entry, LONG* first, LONG* start)
{
    return transitions.CheckEntry(k, entry, first, start);
}

EngineResult CMltAvi::ToggleTransitionFlags(LONG entry) { return EditedOrRefused(transitions.ToggleFlags(entry)); }

// ---- The project's effect section ----

void CMltAvi::SerializeTransitions(CArchive& ar) { totalFrames -= transitions.Serialize(ar); }

// ---- Reading the frames of a transition ----

EngineResult CMltAvi::ReadTransitionSourceFrame(BYTE* buffer, LONG k, LONG offset, BOOL sideA)
{
    DWORD entry = 0, position = 0;
    // A frame outside the transition, or a side without its clip.
    if (!transitions.SourceOf(k, offset, sideA, &entry, &position))
        return {ERROR_INVALID_PARAMETER, {}, {}};
    // Set before the read because ReadRenderSource, which clears it first, looks at it afterwards
    // to tell whether two successive frames came from the same still clip.
    lastRawClip = mainTrack[entry].clip;
    // A generated still has one stored frame, whatever the entry's in.
    if (IsGeneratedClip(lastRawClip))
        return lastRawClip->ReadFrame(0, buffer);
    // The position counts from the entry's in point: with an in of 100, position 5 reads clip
    // frame 105.
    return lastRawClip->ReadRawFrame(static_cast<LONG>(mainTrack[entry].in + position), buffer);
}

// ---- The plug-ins and their settings dialog ----

void CMltAvi::GetTransitionEffectNames(std::vector<std::string>& names) const
{
    effectDriver.GetTransitionNames(names);
}

int CMltAvi::GetTransitionParamSize(const std::string& name)
{
    return effectDriver.GetParamSize(name);
}

int CMltAvi::GetTransitionParams(const std::string& name, BYTE* block) { return effectDriver.GetParams(name, block); }

int CMltAvi::RunTransitionDialog(CEffectParam& record, LONG transition, LONG length, const std::string& name,
                                 HWND parent)
{
    // The callback has no parameter for its caller's data, so the timeline and transition reach it
    // through this shared state, which must be filled before the dialog starts.
    preview.timeline = this;
    preview.transition = transition;
    preview.lines = g_dvEngine.geometry.lines;
    const int result = RunTransitionSetup(effectDriver, record, length, name, parent, &TransitionPreviewCallback);
    // Cleared once the dialog is done, so that a later call of the callback returns early instead
    // of using a timeline that may be gone.
    preview.timeline = nullptr;
    preview.transition = -1;
    return result;
}

int CMltAvi::SetupTimelineTransition(LONG k, const std::string& name, HWND parent)
{
    // The index is checked before the element is touched. A transition without an effect record
    // has nothing to set up and gives 0 without opening a dialog.
    if (!transitions.Valid(k) || !transitions[k].effect)
        return 0;
    return RunTransitionDialog(*transitions[k].effect, k, static_cast<LONG>(GetTransitionLength(k)), name, parent);
}

int CMltAvi::SetupTransitionRecord(CEffectParam* record, LONG length, const std::string& name, HWND parent)
{
    // Passing -1 opens the dialog without preview frames, since the record is not tied to source
    // entries on the timeline. A null record gives 0.
    return record ? RunTransitionDialog(*record, -1, length, name, parent) : 0;
}
