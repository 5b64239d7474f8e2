// CMltAvi: the editor's timeline. An ordered Main AV track without gaps, a
// free Insert AV track, two free Ex Audio rows, the transitions that hang
// between Main AV entries and the titles laid over the sequence. It owns one
// clip object per distinct media file (entries on any track share it), keeps
// a level envelope per entry, answers what lies at a frame, edits the tracks
// and runs the timeline's jobs on its own worker thread.
//
// Indexes are 0-based; "frame" alone is a timeline frame; in and out are
// source frames of the entry's clip, out inclusive. The model is edited on
// the user-interface thread only, after WaitJobIdle has stopped a play or
// scrub job; the worker thread of a run only reads it.
#pragma once

#include "media/effectengine.h"
#include "media/mainentry.h"
#include "media/sndthread.h"
#include "media/timelineplayback.h"
#include "media/titlelist.h"
#include "media/trackrows.h"
#include "media/transitionlist.h"
#include "titles/titleobj.h"
#include "platform/bitmapinfo.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The in frame of an entry whose clip is a generated one-frame still.
constexpr DWORD kGeneratedInFrame = 0x1FFFFFFF;
// The frame count a generated still reports: any frame is its one frame.
constexpr LONG kStillFrameCount = 0x3FFFFFFF;

// Level point designators besides 0 .. count - 1.
constexpr LONG kStartLevelPoint = -2;
constexpr LONG kEndLevelPoint = -3;

// An item of the batch capture list: its tape in frame (-1: none) and its
// frames; its target is the clip of the pool at its index.
struct BatchCaptureItem {
    DWORD in = 0;
    DWORD frames = 0;
};

// The effect manager's job record (fxhost.h).
struct EffectContext;

class CMltAvi : public CAVIThread {
public:
    CMltAvi();
    ~CMltAvi() override;

    // ---- CAVIThread slots the model answers ----

    // The total frames of Main AV (durations less transition overlaps).
    LONG GetFrameCount() const override { return static_cast<LONG>(totalFrames); }
    // A timeline counts as open while Main AV has entries.
    BOOL IsOpen() const override { return !mainTrack.empty(); }

    // ---- Loading a project (in entry order, after ClearTimeline) ----
    // Each load and edit that places an entry returns what it came to: the
    // open's cause and the file's path for a clip that cannot be opened (a
    // missing or unusable file is reported, as the open reports it),
    // ERROR_INVALID_PARAMETER for an index, a row or a range the track
    // refuses, ERROR_BUSY while a capture job runs; nothing changes then.

    // A clip appended to Main AV.
    EngineResult LoadMainEntry(const std::string& path, DWORD in, DWORD out, BOOL keepFrameAudio);
    // stillFile empty: the clip is made from the frame in memory.
    EngineResult LoadGeneratedMainEntry(const std::string& path, const BYTE* frame, DWORD frameSize, DWORD duration,
                                        const std::string& stillFile);
    EngineResult LoadInsertEntry(const std::string& path, DWORD in, DWORD out, DWORD start);
    EngineResult LoadGeneratedInsertEntry(const std::string& path, const BYTE* frame, DWORD frameSize, DWORD duration,
                                          DWORD start, const std::string& stillFile);
    EngineResult LoadExAudioEntry(LONG row, const std::string& path, DWORD in, DWORD out, DWORD start);
    // The batch capture list: a capture target with its in (-1 for a
    // seamless clip) and its out (the frame count when in is -1). A path
    // that does not name an AVI file is reported.
    EngineResult AppendAviFile(const std::string& path, DWORD in, DWORD out);

    // ---- Main AV edits ----

    EngineResult InsertMainEntry(LONG index, const std::string& path, DWORD in, DWORD out);
    EngineResult InsertGeneratedMainEntry(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                          DWORD duration);
    // The edits of every track return what they came to, as the loads do:
    // ERROR_INVALID_PARAMETER for an entry or a range the track refuses,
    // ERROR_BUSY (with the entry's file) while a capture job runs; nothing
    // changes then.
    EngineResult RemoveMainEntry(LONG index);
    // newIndex -1: to the end. The entry's new index.
    LONG MoveMainEntry(LONG index, LONG newIndex);
    // mode 0 sets the values only; 1 is an edit in the window; 2 a
    // re-made generated clip. An out before the in is refused.
    EngineResult SetMainEntryTrim(LONG index, DWORD in, DWORD out, LONG mode);
    // The entry's generated clip made again from a frame in memory.
    EngineResult ReplaceMainEntryClip(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                      DWORD duration);
    // A clip object takes the entry's place (from the recycle pool when it
    // is there); a clip that neither pool holds is refused.
    EngineResult ReplaceMainEntryClip(LONG index, CAVIThread* clip, DWORD duration);

    // ---- Insert AV edits ----

    EngineResult InsertInsertEntry(LONG index, const std::string& path, DWORD in, DWORD out, DWORD start);
    EngineResult InsertGeneratedInsertEntry(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                            DWORD duration, DWORD start);
    EngineResult RemoveInsertEntry(LONG index);
    // newIndex is the entry to go before, -1 the end. The entry's new index.
    LONG MoveInsertEntry(LONG index, LONG newIndex, BOOL invalidate);
    // start -1 keeps the start.
    EngineResult SetInsertEntryTrim(LONG index, DWORD in, DWORD out, LONG start, BOOL invalidate);
    EngineResult ReplaceInsertEntryClip(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                        DWORD duration);
    EngineResult ReplaceInsertEntryClip(LONG index, CAVIThread* clip, DWORD duration);

    // ---- Ex Audio edits (row 0 or 1) ----

    EngineResult InsertExAudioEntry(LONG row, LONG index, const std::string& path, DWORD in, DWORD out, DWORD start);
    EngineResult RemoveExAudioEntry(LONG row, LONG index);
    LONG MoveExAudioEntry(LONG row, LONG index, LONG newIndex);
    EngineResult SetExAudioEntryTrim(LONG row, LONG index, DWORD in, DWORD out, DWORD start);

    // ---- Reading the model ----
    // What the timeline window draws and the project file stores, read as
    // whole rows, entries, transitions and titles; the frame count is
    // GetFrameCount.

    // The rows, top to bottom.
    static constexpr LONG kRowMainAV = 0;
    static constexpr LONG kRowInsertAV = 1;
    static constexpr LONG kRowExAudio1 = 2;
    static constexpr LONG kRowExAudio2 = 3;
    static constexpr LONG kRowCount = 4;
    struct EntryView {
        std::string path;  // the clip's file
        DWORD in = 0;      // source frames, out inclusive
        DWORD out = 0;
        LONG start = 0;    // its first timeline frame
        DWORD duration = 0;
        BOOL generated = FALSE;
        BOOL offline = FALSE;
        const CAviAudioLevel* levels = nullptr; // its level envelope
        const CAVIThread* clip = nullptr;       // shared by the entries of one file
    };
    struct TransitionView {
        LONG a = 0;        // the Main AV entries it joins
        LONG b = 0;
        DWORD offset = 0;  // frames of A before the overlap
        LONG start = 0;    // its first timeline frame
        DWORD length = 0;
        BOOL aSide = FALSE;
        std::string effect;
        const CEffectParam* record = nullptr; // the effect's settings
        BOOL rendered = FALSE;
        std::string fileName;  // the rendered file, empty for none
        BOOL fileOpen = FALSE; // read in place of the clips' frames
    };
    struct TitleView {
        DWORD start = 0;
        DWORD duration = 0;
        DWORD inDuration = 0;
        std::string inEffect;
        DWORD outDuration = 0;
        std::string outEffect;
        std::vector<BYTE> inParams; // the effects' blocks as stored
        std::vector<BYTE> outParams;
        const CTitleObj* title = nullptr;
        BOOL rendered = FALSE;
        std::string fileName; // the rendered file, empty for none
        BOOL fileOpen = FALSE;
    };
    // 0 for a row that does not exist.
    DWORD GetRowEntryCount(LONG row) const;
    // Nothing for an entry that does not exist.
    std::optional<EntryView> GetRowEntry(LONG row, LONG index) const;
    std::optional<TransitionView> GetTransitionView(LONG k) const;
    std::optional<TitleView> GetTitleView(LONG index) const;
    // The batch capture list built by AppendAviFile.
    const std::vector<BatchCaptureItem>& GetCaptureList() const { return captureList; }
    // The clip whose stored frame the last read delivered unchanged; null
    // when the frame came from a rendered file.
    const CAVIThread* GetLastRawClip() const { return lastRawClip; }

    // ---- Settings the editor writes ----

    // Main AV edits shift the later free entries.
    void SetRippleMode(BOOL on) { rippleMode = on ? 1 : 0; }
    // While set (a project load) a missing file gives the notice text
    // instead of the system's.
    void SetMissingMediaNotice(BOOL on) { missingMediaNotice = on ? 1 : 0; }
    // While set no transition or title is found at any frame.
    void SetEffectsOff(BOOL on)
    {
        effectsOff = on ? 1 : 0;
        transitions.SetEffectsOff(on);
    }
    // While set discarding a rendered transition or title does nothing.
    void SetDiscardHold(BOOL on)
    {
        transitions.SetDiscardHold(on);
        titles.SetDiscardHold(on);
    }
    // Row 1 goes to the second stereo pair when the output is 32 kHz
    // 12-bit and row 1 plays at 32000 Hz.
    void SetFourChannelMode(BOOL on) { fourChannelMode = on ? 1 : 0; }
    BOOL GetFourChannelMode() const { return fourChannelMode != 0; }
    // The entry the window drags on Insert AV or an Ex Audio row (-1: none):
    // lookups at a frame skip it. ERROR_INVALID_PARAMETER (nothing changed)
    // for Main AV, a row or an entry that does not exist.
    EngineResult SetDraggedEntry(LONG row, LONG index);
    // A disabled Insert AV or Ex Audio row finds nothing and is silent.
    // ERROR_INVALID_PARAMETER for Main AV or a row that does not exist.
    EngineResult SetRowEnabled(LONG row, BOOL enabled);
    BOOL IsRowEnabled(LONG row) const;
    // The render paths: two threads on two processors (the constructor asks
    // the system), and the source frames a render reads per batch (the
    // field rate of the standard unless set).
    void SetDualProcessor(BOOL on) { dualProcessor = on ? 1 : 0; }
    void SetFieldRate(DWORD rate) { fieldRate = rate; }

    // ---- Queries ----
    // The lookups at a frame follow the transitions, whose lookups keep a
    // memo during a run: they are not const.

    DWORD GetMainCount() const { return static_cast<DWORD>(mainTrack.size()); }
    DWORD GetInsertCount() const { return rows.Insert().Count(); }
    DWORD GetExAudioCount(LONG row) const;

    // The entry's start; the outs (index must be valid when asked for) get
    // its duration and its clip's path.
    LONG GetMainEntryStart(LONG index, DWORD* duration = nullptr, std::string* path = nullptr) const;
    CAVIThread* GetMainEntryClip(LONG index, DWORD* in, DWORD* out) const;
    BOOL GetMainEntryInfo(LONG index, std::string* path, DWORD* in, DWORD* out, LONG* clipLength = nullptr) const;
    // The clip's source audio rate, probed from its first frame when unknown.
    WORD GetMainEntryAudioFormat(LONG index);
    BOOL GetMainClipAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out, BOOL exact);
    BOOL IsMainEntryGenerated(LONG index) const;
    // The file the entry's clip reads (for a generated clip its DV still).
    std::string GetMainEntrySourceName(LONG index) const;

    LONG GetInsertEntryStart(LONG index) const;
    LONG GetInsertEntryEnd(LONG index) const;
    LONG GetInsertEntryPlacement(LONG index, DWORD* duration, std::string* path) const;
    CAVIThread* GetInsertEntryClip(LONG index, DWORD* in, DWORD* out) const;
    BOOL GetInsertEntryInfo(LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                            LONG* clipLength = nullptr) const;
    WORD GetInsertEntryAudioFormat(LONG index);
    BOOL GetInsertClipAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const;
    BOOL IsInsertEntryGenerated(LONG index) const;
    std::string GetInsertEntrySourceName(LONG index) const;

    LONG GetExAudioEntryStart(LONG row, LONG index) const;
    LONG GetExAudioEntryEnd(LONG row, LONG index) const;
    LONG GetExAudioEntryPlacement(LONG row, LONG index, DWORD* duration, std::string* path) const;
    BOOL GetExAudioEntryInfo(LONG row, LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                             LONG* clipLength = nullptr) const;
    WORD GetExAudioEntryAudioFormat(LONG row, LONG index) const;
    BOOL GetExAudioClipAt(LONG row, LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const;
    BOOL FindExAudioEntryAt(LONG row, LONG frame, DWORD* sourceFrame, LONG* index) const;

    // The last frame any track uses.
    LONG GetSequenceEnd() const;
    // The path of the clip covering the frame: Insert AV first, else Main
    // AV; empty where no clip covers it.
    std::string GetClipPathAt(LONG frame);
    // Tells owner that frame could not be read, as a clip's unusable frame:
    // the clip under it (else the file the read names) and the read's cause.
    void ReportFrameReadFailure(HWND owner, LONG frame, const EngineResult& cause);
    // For copying reference AVIs without reading frames: the data file that
    // holds the frame (null when it lies in the AVI itself), and the
    // clip's frame-index word for it.
    CNoBufferingFile* GetSourceFileAt(LONG frame);
    DWORD GetClipFrameEntryAt(LONG frame);

    // The Main AV entry at a frame, -1 past the last; with follow the entry
    // a transition shows there. sourceFrame (may be null) gets the clip frame.
    LONG FindMainEntryAt(LONG frame, BOOL followTransitions, DWORD* sourceFrame);
    // The Insert AV entry at a frame (the dragged one skipped), -1.
    LONG FindInsertEntryAt(LONG frame, DWORD* sourceFrame) const;

    // ---- Clip pools ----

    CAVIThread* FindOpenClipByPath(const std::string& path) const;
    // The open clip objects of Main AV and Insert AV (and the capture
    // list's targets), of the Ex Audio rows, and those a reload may still
    // take back.
    DWORD GetClipPoolCount() const { return static_cast<DWORD>(clipPool.size()); }
    const CAVIThread* GetPoolClip(DWORD index) const;
    DWORD GetSoundPoolCount() const { return static_cast<DWORD>(soundPool.size()); }
    DWORD GetRecycledClipCount() const;
    // Before a project reload: the open clips are kept for reuse by path.
    void MoveClipsToRecyclePool();
    // After it: what the new project did not take back is deleted.
    void FreeRecyclePool();
    // Everything removed; ERROR_BUSY (nothing cleared) while a capture runs.
    EngineResult ClearTimeline();
    // The run settings a clear resets (run state, pause, scrub mode), which
    // a reload of the same timeline keeps.
    struct RunValues {
        LONG state;
        BOOL paused;
        BOOL scrubMode;
        bool operator==(const RunValues&) const = default;
    };
    RunValues GetRunValues() const { return {GetState(), paused, scrubMode}; }
    void SetRunValues(const RunValues& values);
    // The timeline's and every clip's run state and audio rate set for a job
    // mode; modes 2 and 4 hear outputRate, the output audio rate of the run.
    void PropagateModeToClips(LONG mode, LONG outputRate);
    // Stops a running play or scrub and pumps messages until the worker is
    // idle; FALSE without stopping while a capture runs.
    BOOL WaitJobIdle();

    // ---- Ripple ----

    // The free entries (and titles) from a frame on move by delta frames,
    // each only where it does not run into the one before it.
    void RippleShift(LONG from, LONG delta);
    // The sequence from a frame on grew or shrank by delta frames: in ripple
    // mode what follows moves along, otherwise the titles there are
    // rendered again.
    void FollowSequenceChange(LONG from, LONG delta);

    // ---- Level envelopes (point -2: start level, -3: end level) ----
    // The edits give ERROR_INVALID_PARAMETER (nothing changed) for an entry,
    // a point or (with a frame) a place that does not exist.

    WORD GetMainLevelAtFrame(LONG frame);
    LONG SetMainLevelAtFrame(LONG frame, WORD level);
    EngineResult SetMainLevelPoint(LONG entry, LONG point, LONG frame, WORD level);
    EngineResult OffsetMainLevels(LONG entry, LONG offset, const std::vector<WORD>& snapshot);
    DWORD GetMainLevelPointCount(LONG entry) const;
    EngineResult SetMainEdgeLevels(LONG entry, WORD start, WORD end);
    void GetMainEdgeLevels(LONG entry, WORD* start, WORD* end) const;
    WORD GetMainLevelPoint(LONG entry, LONG point, LONG* frame) const;
    void GetMainLevelSegment(LONG entry, LONG point, LONG* from, LONG* to) const;
    EngineResult RemoveMainLevelPoint(LONG entry, LONG point);
    EngineResult ResetMainLevels(LONG entry);
    DWORD SetMainLevelsAll(LONG entry, WORD level);
    WORD GetMainLevelPointLevel(LONG entry, LONG point) const;

    WORD GetInsertLevelAtFrame(LONG frame) const;
    LONG SetInsertLevelAtFrame(LONG frame, WORD level);
    EngineResult SetInsertLevelPoint(LONG entry, LONG point, LONG frame, WORD level);
    EngineResult OffsetInsertLevels(LONG entry, LONG offset, const std::vector<WORD>& snapshot);
    DWORD GetInsertLevelPointCount(LONG entry) const;
    EngineResult SetInsertEdgeLevels(LONG entry, WORD start, WORD end);
    void GetInsertEdgeLevels(LONG entry, WORD* start, WORD* end) const;
    WORD GetInsertLevelPoint(LONG entry, LONG point, LONG* frame) const;
    void GetInsertLevelSegment(LONG entry, LONG point, LONG* from, LONG* to) const;
    EngineResult RemoveInsertLevelPoint(LONG entry, LONG point);
    EngineResult ResetInsertLevels(LONG entry);
    DWORD SetInsertLevelsAll(LONG entry, WORD level);
    WORD GetInsertLevelPointLevel(LONG entry, LONG point) const;

    WORD GetExAudioLevelAtFrame(LONG row, LONG frame) const;
    LONG SetExAudioLevelAtFrame(LONG row, LONG frame, WORD level);
    EngineResult SetExAudioLevelPoint(LONG row, LONG entry, LONG point, LONG frame, WORD level);
    EngineResult OffsetExAudioLevels(LONG row, LONG entry, LONG offset, const std::vector<WORD>& snapshot);
    DWORD GetExAudioLevelPointCount(LONG row, LONG entry) const;
    EngineResult SetExAudioEdgeLevels(LONG row, LONG entry, WORD start, WORD end);
    void GetExAudioEdgeLevels(LONG row, LONG entry, WORD* start, WORD* end) const;
    WORD GetExAudioLevelPoint(LONG row, LONG entry, LONG point, LONG* frame) const;
    void GetExAudioLevelSegment(LONG row, LONG entry, LONG point, LONG* from, LONG* to) const;
    EngineResult RemoveExAudioLevelPoint(LONG row, LONG entry, LONG point);
    EngineResult ResetExAudioLevels(LONG row, LONG entry);
    DWORD SetExAudioLevelsAll(LONG row, LONG entry, WORD level);
    WORD GetExAudioLevelPointLevel(LONG row, LONG entry, LONG point) const;

    // ---- Transitions between Main AV entries ----
    // A transition overlaps the end of Main AV entry A with the start of B;
    // its length is A's duration less its A offset plus the entries between
    // them, its start A's start plus the A offset. k is a transition index.

    LONG GetTransitionCount() const;
    DWORD GetTransitionLength(LONG k) const;
    // From the frame cache while a play or scrub runs, computed otherwise.
    void GetTransitionRange(LONG k, LONG* start, LONG* end);
    // 0 or 1: how many transitions end at or before the entry, modulo 2.
    LONG GetEntryTransitionSide(LONG entry) const;
    BOOL IsEntryInTransition(LONG entry, LONG k) const;
    // The first transition with A <= entry < B; outs may be null.
    BOOL FindTransitionStartingAt(LONG entry, DWORD* offset, LONG* index) const;
    // The first transition whose B entry is the entry; outs may be null.
    BOOL FindTransitionEndingAt(LONG entry, DWORD* length, LONG* index) const;
    // The frames the transitions before the entry overlap.
    DWORD GetTransitionOverlapBefore(LONG entry) const;
    LONG FindTransitionByEntries(LONG a, LONG b) const;
    // After an entry was inserted (delta 1) or removed (-1) before them;
    // the transition count.
    LONG ShiftTransitionEntries(LONG from, LONG delta);

    // The transition's record, made when it has none, set for the variant
    // with the transition's length and the overscan safe area.
    void CreateTransitionEffect(LONG k, const std::string& name);
    std::string GetTransitionEffectName(LONG k) const;
    // ERROR_INVALID_PARAMETER (nothing changed) for a transition that does
    // not exist or has no record.
    EngineResult SetTransitionEffectName(LONG k, const std::string& name);
    // Takes ownership of block (new BYTE[]); ERROR_INVALID_PARAMETER (the
    // block not taken) for a transition that does not exist.
    EngineResult SetTransitionParams(LONG k, BYTE* block, DWORD size);
    // The rendered file let go (it stays on disk); nothing while discards
    // are held.
    void DiscardRenderedTransition(LONG k);
    // A rendered file named in a project taken in place of rendering again:
    // attached (the transition counts as rendered) only when it holds the
    // transition's frames of the current standard. Otherwise why not (the
    // effect is then rendered again).
    EngineResult AttachRenderedTransition(LONG k, const std::string& fileName);

    // The longest overlap A and B allow beside the other transitions at
    // their ends (excluded aside); -1 when none is possible.
    LONG GetTransitionMaxLength(LONG a, LONG b, LONG excluded);
    // A transition after entry (offset -1: of the length asked for, else
    // from that A offset), cut to what the entries allow. The timeline takes
    // the record (null: the default cross-fade) when it succeeds. The new
    // index, or -1 with nothing changed.
    LONG AddTransition(LONG entry, LONG offset, DWORD length, CEffectParam* effect);
    // ERROR_INVALID_PARAMETER (nothing changed) for a transition that does
    // not exist or entries that allow no overlap.
    EngineResult SetTransitionLength(LONG k, DWORD length);
    EngineResult SetTransitionStart(LONG k, DWORD offset);
    EngineResult RemoveTransition(LONG k);
    // Removes the transitions that touch the entry; the count left.
    LONG RemoveTransitionsOverEntry(LONG entry);
    // Before a trim of the entry by delta frames is stored: its transitions
    // are fitted to the new duration, removed where none is left.
    void AdjustTransitionsOfEntry(LONG entry, LONG delta, BOOL inChanged, BOOL outChanged);
    // Puts the cross-fade points back on A's and B's envelopes; a level of
    // 0xFFFF takes the envelope's own level there.
    void RestoreTransitionLevelPoints(LONG k, BOOL onA, BOOL onB, WORD levelA, WORD levelB);

    // The first transition over the frame; none while effects are off.
    // index may be null.
    BOOL FindTransitionAt(LONG frame, LONG* index);
    BOOL GetTransitionEntriesAt(LONG k, LONG frame, LONG* a, LONG* b);
    // The entry a transition shows at the frame (A when its A-side flag is
    // set, else B); -1.
    LONG FindTransitionEntryAt(LONG frame);
    BOOL IsEntryInFlaggedTransition(LONG entry) const;
    // For the timeline drawing; both outs start at -1.
    BOOL CheckEntryAgainstTransition(LONG k, LONG entry, LONG* first, LONG* start);
    // The user selected the entry: the A-side flags follow it.
    // ERROR_INVALID_PARAMETER when no flag changed.
    EngineResult ToggleTransitionFlags(LONG entry);
    // The frame cache of a run, and the job thread's lookup memo reset.
    void RebuildTransitionCache();
    // Every transition deleted with its record and file.
    void ClearTransitions();

    // The DV frame at offset into transition k from A's side or B's.
    EngineResult ReadTransitionSourceFrame(BYTE* buffer, LONG k, LONG offset, BOOL sideA);
    // The transitions part of the project's effect section; loads into an
    // empty list.
    void SerializeTransitions(CArchive& ar);

    // The plug-ins' variants, their block size, and their settings dialog
    // for a transition of the timeline or for a record the editor keeps.
    void GetTransitionEffectNames(std::vector<std::string>& names) const;
    int GetTransitionParamSize(const std::string& name);
    // The variant's own block (GetTransitionParamSize bytes) into block.
    int GetTransitionParams(const std::string& name, BYTE* block);
    int SetupTimelineTransition(LONG k, const std::string& name, HWND parent);
    int SetupTransitionRecord(CEffectParam* record, LONG length, const std::string& name, HWND parent);

    // ---- Titles over the sequence ----
    // Titles lie in start order; a title ends at start + duration - 1. The
    // editor tests a place with IsTitleSpanFree before it adds or moves one.

    DWORD GetTitleCount() const;
    void GetTitleRange(LONG index, DWORD* start, DWORD* end) const;
    // -1 (nothing added) for a start past the sequence. A title ends on the
    // last frame at the latest and before the next title; one cut so loses
    // its effect durations. The entry owns the blocks and the title object.
    LONG AddTitle(DWORD start, DWORD inDuration, const std::string& inEffect, std::vector<BYTE> inParams,
                  DWORD duration, DWORD outDuration, const std::string& outEffect, std::vector<BYTE> outParams,
                  std::unique_ptr<CTitleObj> title);
    // The first title over the frame; none while effects are off. index may
    // be null.
    BOOL FindTitleAt(LONG frame, LONG* index) const;
    CTitleObj* GetTitleObject(LONG index) const;
    // The title edits: ERROR_INVALID_PARAMETER (nothing changed) for a title
    // that does not exist.
    EngineResult SetTitleObject(LONG index, std::unique_ptr<CTitleObj> title);
    // An empty block is none.
    EngineResult SetTitleInParams(LONG index, std::vector<BYTE> block);
    EngineResult SetTitleOutParams(LONG index, std::vector<BYTE> block);
    // The block to hand to the effect manager: null unless it has the size
    // the manager gives its effect (a block kept for an effect that is not
    // installed, or stored by another version of it, is never handed over).
    BYTE* GetTitleInParams(LONG index);
    BYTE* GetTitleOutParams(LONG index);
    EngineResult SetTitleEffects(LONG index, const std::string& inEffect, const std::string& outEffect);
    // The rendered flag, cleared; the file stays attached. The title editor
    // puts it back when it closes.
    WORD TakeTitleRenderedFlag(LONG index);
    EngineResult SetTitleRenderedFlag(LONG index, WORD rendered);
    // As AttachRenderedTransition: a record for each of the title's frames
    // inside the sequence (a render stops at its end).
    EngineResult AttachRenderedTitle(LONG index, const std::string& fileName);
    // The file object and name let go (the file stays on disk); nothing
    // while discards are held.
    void DiscardRenderedTitle(LONG index);
    // The window's trim of a title: its start, length and effect lengths
    // as they stand; refused, the title unchanged, over another title.
    EngineResult SetTitleTiming(LONG index, DWORD start, DWORD duration, DWORD inDuration, DWORD outDuration);
    EngineResult RemoveTitle(LONG index);
    // A Main AV entry over [from, to] changed its source range from [oldIn,
    // oldOut] to [newIn, newOut]: the titles over it lose their files unless
    // the picture under them stays the same. Four -1: every title over it.
    void InvalidateTitlesInRange(LONG from, LONG to, LONG oldIn, LONG oldOut, LONG newIn, LONG newOut);
    // The titles ending at or after the frame.
    void InvalidateTitlesFrom(LONG frame);
    // The titles a cut at the frame splits.
    void InvalidateTitlesAcross(LONG frame);
    // After the editor changed a title's start: its new index.
    LONG ResortTitle(LONG index);
    // The title moved to start (a place IsTitlePlacementFree allows) and
    // resorted, its rendered file kept: its new index; -1 (nothing
    // changed) for a title that does not exist.
    LONG MoveTitle(LONG index, DWORD start);
    // FALSE when a title other than excluded overlaps [start, start + length - 1].
    BOOL IsTitleSpanFree(LONG excluded, DWORD start, DWORD length) const;
    BOOL IsTitlePlacementFree(LONG index, DWORD start) const;
    // The titles part of the project's effect section; loads into an empty
    // list.
    void SerializeTitles(CArchive& ar);

    // ---- Timeline frames and the audio mix ----
    // Every frame that leaves the timeline (board output, the copy of the
    // timeline, the renderers' sources, exports) is made by ReadTimelineFrame.

    // Before every run: the play range (the whole sequence when none is
    // set), the board frame, ring position and pause cleared, the DV format
    // flags from the adjustment, the DV audio carries and the readers' last
    // entries reset, the transition frame cache rebuilt.
    void PrepareSequenceRun();
    // The DV frame of a timeline frame (Insert AV over Main AV, rendered
    // titles and transitions over clip frames) with its mixed audio. A
    // failure when no entry covers the frame (the buffer untouched), when a
    // transition cannot be resolved (the running job is stopped) or when the
    // source frame cannot be read (also a clip gone offline), with the
    // read's cause and file: a failed read never passes for a frame.
    // With partLength the clips' frames of Insert AV are read only that far
    // (a search's quick look).
    EngineResult ReadTimelineFrame(LONG frame, BYTE* buffer, DWORD partLength = 0);
    // The frame's audio mix without a picture: stereo samples (room for
    // kMaxFrameSamples) into samples; 0 at or past the end.
    LONG GetTimelineAudio(LONG frame, std::int16_t* samples);
    // The audio halves of the two readers for an export: output pair 1 (and
    // pair 2) only; an entry of -1 gives 0 samples.
    LONG MixMainAudio(LONG frame, LONG entry, DWORD sourceFrame);
    LONG MixInsertAudio(LONG frame, LONG mainEntry, DWORD mainSourceFrame, LONG insertEntry);
    // Both Ex Audio rows' samples for the frame; count (with rate) is the
    // sample count to use when the row plays at that rate, else the row's
    // samples for countFrame.
    void MixExAudioFrame(LONG frame, LONG countFrame, LONG count, LONG rate);
    // A play, or a scrub at normal speed (x1).
    BOOL IsRealtimeRun() const;
    // The mix of the last frame: output pair 1, and pair 2 in four-channel
    // mode (2 × kMaxFrameSamples values each).
    const std::int16_t* GetMixedPair(LONG pair) const;

    // ---- Generated clip files, clip validation and frame states ----

    // Before a save: generated clips' and rendered effects' files renamed
    // from "tmp" to "dvf" and reopened.
    void KeepGeneratedClipFiles();
    void KeepRenderedEffectFiles();
    // The kept generated clip files and the rendered effect files.
    void ListGeneratedClipFiles(std::vector<std::string>& list) const;
    // Generated clips' files back to "tmp"; rendered effect files deleted.
    void DeleteGeneratedClipFiles();
    // The window was activated again: every open clip file closed, its
    // modification time stored, for RevalidateClips to check.
    void RefreshChangedClips();
    // TRUE when any clip changed, went offline or came back. A clip whose
    // file is gone keeps its entries, offline, until the file is back.
    BOOL RevalidateClips();
    // Every entry of the clip removed, or re-trimmed to the clip's length.
    void FixEntriesOfClip(CAVIThread* clip, BOOL remove);
    // The clip's file could not be found or opened at the last revalidation.
    BOOL IsClipOffline(const CAVIThread* clip) const;

    // A title or transition covers the frame, or its clip is generated.
    BOOL IsFrameRendered(LONG frame);
    // The 16:9 flag of the clip at the frame (Insert AV first); 0 for none.
    LONG IsFrameWideAt(LONG frame);
    // At the display frame while a job runs, else at the current frame.
    LONG IsCurrentFrameWide();
    // The entry under the current frame may take a fade at one of its ends
    // (at its start with startEdge, else at its end).
    BOOL IsCurrentClipFreeOfTransitions();
    BOOL IsCurrentClipEdgeFree(BOOL startEdge);
    BOOL HasUnrenderedEffects() const;
    BOOL CanRender() const;
    // The timeline's and every clip's audio rate selected for the export
    // mode (2 and 4 hear outputRate) and the clips' audio readers restarted.
    void SetClipsExportMode(LONG mode, LONG outputRate);

    // ---- Rendering transitions and titles into files of finished frames ----
    // A rendered effect file is a run of records, one per frame from the
    // effect's start: "00db", the frame size (DWORD), the DV frame. On two
    // processors the plug-in or the effect manager draws on the job thread
    // (job modes 7 and 8) while the calling thread reads, encodes and writes.

    // The buffers of a transition run (A and B source rings, their pictures,
    // four output pictures, one encoded frame) or of a title run (one source
    // ring, the still picture, the output pictures, the encoded frame).
    // ERROR_NOT_ENOUGH_MEMORY with nothing allocated.
    EngineResult AllocRenderBuffers();
    EngineResult AllocTitleRenderBuffers();
    void FreeRenderBuffers();
    // The rendered frame at a timeline frame; the cause when the file is
    // not open, cannot be read there or its record is not a frame of this
    // standard.
    EngineResult ReadRenderedTransitionFrame(BYTE* buffer, LONG k, LONG frame);
    EngineResult ReadRenderedTitleFrame(BYTE* buffer, LONG index, LONG frame);
    // Renders the effect into a new temporary file; with ownBuffers the run
    // allocates and frees the buffers itself. Ok only when the run went
    // through and the effect counts as rendered; else the first cause (the
    // run's report, when it made one, told the user): the render file's
    // open or write, a source frame's read, the memory, the plug-in or job
    // thread that would not begin, or ERROR_CANCELLED for Esc with Shift.
    EngineResult RenderTransition(LONG k, BOOL ownBuffers);
    EngineResult RenderTitle(LONG index, BOOL ownBuffers);
    // Every transition, then every title, not yet rendered: Ok when one
    // was; ERROR_CANCELLED when Esc with Shift cancelled; else the first
    // render's cause, or ERROR_INVALID_PARAMETER when none was left.
    EngineResult RenderPendingEffects();
    // The job thread's half of a two-processor run (job modes 7 and 8).
    void TransitionWorker();
    void TitleWorker();

    // ---- Batch capture of a clip list (job mode 3) ----
    // The list is built with AppendAviFile: clip i of the pool is item i's
    // target, captureList[i] its tape in frame (-1: none, the item follows
    // the one before it from the running input) and its frames.
    // GetWriteFailed tells whether the last list was aborted.

    // Run where the job runner runs a capture: with the capture-busy word set.
    static constexpr LONG kJobCaptureList = kJobDeckCapture;
    // The job body; the display frame counts the running item's frames.
    void CaptureClipList();
    // From another thread: the running item ends, or the list ends after it.
    void RequestEndItem() { endItemRequest = TRUE; }
    void RequestEndList() { endListRequest = TRUE; }
    DWORD GetCaptureItem() const { return captureItem; }
    DWORD GetFramesCaptured() const { return framesCaptured; }
    DWORD GetFramesMissed() const { return framesMissed; }
    // Frames an item without tape position may lag before its limit rises.
    void SetCaptureLagLimit(DWORD frames) { captureLagLimit = frames; }

    // ---- Playback to the board and the transport ----
    // The play job streams the sequence into the board's output ring;
    // single frames (cursor moves, steps, edit points, the shuttle) go
    // through QueueFrameToDevice. The ring counters are CAVIThread's: the
    // play's ring position is ringFramesDone. A frame still queued in the
    // ring is never overwritten: a wait for room that runs out writes nothing.

    // Job modes: 2 play, 3 capture list, 4 scrub, 7 and 8 the transition and
    // title workers of a two-processor render (no end message).
    BOOL StartJob(LONG mode, const std::string& path, LONG unused, HWND ownerWindow) override;
    void Stop() override;
    void UpdateStatusText() override;
    // 0 while no output has begun, whatever the stored value.
    DWORD GetNextOutputFrame() const override;
    LONG IsWide() const override;
    // Steps of the cursor; command is re-posted to the main window when a
    // Shift run interrupted a running, unpaused play.
    void StepBackward(UINT command) override;
    void StepForward(UINT command) override;
    // The previous and the next edit point; the output's result.
    LRESULT GoToFirstFrame() override;
    LRESULT GoToLastFrame() override;
    // Clamped to the last frame.
    LRESULT GoToFrame(LONG frame) override;
    // Job mode 4 and its loop.
    void StartScrub() override;
    void ScrubLoop() override;
    // The entry's first frame made current and shown; 0 for no such entry.
    LRESULT SeekToMainEntry(LONG index);
    // The timeline frame into the output ring, the output started or
    // resumed, the main window told (not during a scrub): the post's result,
    // nonzero during a scrub, 0 when nothing was queued.
    LRESULT QueueFrameToDevice(LONG frame);
    // A frame the caller holds (rendering progress), the same way, no message.
    void OutputRenderedFrame(const BYTE* frame, BOOL mute);
    // While the window drags an Ex Audio entry: the last queued picture again
    // with the entry's audio at the current frame (silence outside it).
    void PlayExAudioPreviewFrame(LONG row, LONG entry);

protected:
    // A step of a Shift run; the run over, after the main window was told
    // its frame and before the interrupted play's command goes to it.
    virtual void OnShiftStep() {}
    virtual void OnShiftRunEnded() {}

private:
    // ---- The model ----

    // Every open AVI clip object of Main AV and Insert AV (and the capture
    // list's targets).
    std::vector<std::unique_ptr<CAVIThread>> clipPool;

    // Main AV: gapless, in order.
    std::vector<MainEntry> mainTrack;
    // The batch capture list built by AppendAviFile.
    std::vector<BatchCaptureItem> captureList;

    // The transition plug-ins, loaded by the constructor.
    CEffectEngineDriver effectDriver;
    // The transitions over Main AV; a play or scrub reads their ranges from
    // the frame cache built for it.
    CTransitionList transitions{mainTrack, [this] { return IsTransitionCacheInUse(); }};

    // Insert AV and the Ex Audio rows; their clips live in the pools.
    CTrackRows rows;

    // Every open WAVE clip object of the Ex Audio rows.
    std::vector<std::unique_ptr<CSNDThread>> soundPool;

    // Clips kept across a project reload; slots become null when reused.
    std::vector<std::unique_ptr<CAVIThread>> clipRecyclePool;
    std::vector<std::unique_ptr<CSNDThread>> soundRecyclePool;

    DWORD totalFrames = 0;
    DWORD missingMediaNotice = 0; // a missing file on load gives the notice text
    DWORD rippleMode = 0;         // Main AV edits shift the later free entries
    DWORD clipsChanged = 0;       // output and audio probing wait for revalidation
    DWORD lastRevalidation = 0;
    DWORD fieldRate = 60;         // 50 PAL, 60 NTSC
    DWORD dualProcessor = 0;
    DWORD newerSystem = 1;
    DWORD effectsOff = 0; // SetEffectsOff, for the titles

    CTitleList titles;

    // Row 1 to the second stereo pair (SetFourChannelMode).
    DWORD fourChannelMode = 0;
    // Set by the title renderer for its run: an unrendered transition under
    // the title then gives the picture of its A entry.
    DWORD titleRendering = 0;
    CAVIThread* lastRawClip = nullptr; // GetLastRawClip
    // Frames an item without tape position may fall behind the board before
    // it ends early (raised in steps up to 28 while the writer lags).
    DWORD captureLagLimit = 15;
    // 1: the shuttle halts at the first and the last frame.
    DWORD stopAtEnds = 1;

    // The open clip object for a path: from the pool, else taken back from
    // the recycle pool; null when neither holds it.
    CAVIThread* TakeOpenClip(const std::string& path);
    // As TakeOpenClip, else a new clip opened on the path (null on failure,
    // with cause what the opening came to).
    CAVIThread* AcquireClip(const std::string& path, EngineResult& cause);
    CAVIThread* AcquireGeneratedClip(const std::string& path, const BYTE* frame, DWORD frameSize,
                                     const std::string& stillFile, EngineResult& cause);
    // The same for the sound pool; an insert does not search the recycle pool.
    CSNDThread* AcquireSound(const std::string& path, BOOL searchRecyclePool, EngineResult& cause);
    // A clip object handed in to take an entry's place: TRUE when it is in
    // the pool or was taken back from the recycle pool.
    BOOL AdoptClip(CAVIThread* clip);
    // Deletes the clip and takes it out of the pool when no entry uses it.
    void ReleaseClipIfUnused(CAVIThread* clip);
    void ReleaseSoundIfUnused(CSNDThread* sound);
    // Main AV and Insert AV entries that use the clip.
    DWORD ClipUseCount(const CAVIThread* clip) const;
    DWORD GeneratedDuration(DWORD duration) const;
    // The clip's source audio rate; when unknown and no revalidation is
    // pending, what the audio of its first frame says.
    WORD ProbeAudioRate(CAVIThread* clip);
    // ---- Placing an entry on any track ----
    // An entry arrives appended by a project load (a missing file gets the
    // load's notice) or put at an index by an edit (after the running job
    // stopped; a missing file gets the system's text). Its media is a file
    // over in .. out, or a generated still of duration frames made from a
    // frame in memory or, when stillFile is named, from that kept file.
    enum class Arrival { Load, Edit };
    struct EntryRequest {
        Arrival arrival = Arrival::Load;
        LONG index = 0; // an edit's place
        const std::string& path;
        DWORD in = 0;
        DWORD out = 0;
        BOOL generated = FALSE;
        const BYTE* frame = nullptr;
        DWORD frameSize = 0;
        DWORD duration = 0;
        std::string stillFile = {};
    };
    // A generated still's request, placed at index by an edit.
    static EntryRequest StillRequest(Arrival arrival, LONG index, const std::string& path, const BYTE* frame,
                                     DWORD frameSize, DWORD duration, std::string stillFile);
    // What sets the three track kinds apart: how many entries the track
    // holds, whether its clips are WAVE files of the sound pool, and how a
    // clip enters the track over in .. out.
    struct TrackKind {
        DWORD count = 0;
        BOOL wave = FALSE;
        std::function<EngineResult(LONG index, CAVIThread* clip, DWORD in, DWORD out)> add;
    };
    TrackKind MainKind(Arrival arrival, BOOL keepFrameAudio);
    TrackKind InsertKind(DWORD start);
    TrackKind ExAudioKind(LONG row, DWORD start);
    // The one path of an entry into a track: the place and the file checked,
    // the clip taken from its pool, the entry added. What went wrong, shown
    // (a refused place is said by nothing but the result).
    EngineResult PlaceEntry(const TrackKind& kind, const EntryRequest& request);
    // The request's clip from the kind's pool; null, with the opening's
    // cause, on failure.
    CAVIThread* AcquireEntryClip(const TrackKind& kind, const EntryRequest& request, EngineResult& cause);
    // Puts an entry into Main AV at index (an insert also ripples), into
    // Insert AV or an Ex Audio row, once its clip is known; a refused index
    // or range (an unused new clip let go) is ERROR_INVALID_PARAMETER.
    EngineResult AddMainEntry(LONG index, CAVIThread* clip, DWORD in, DWORD out, BOOL insert);
    EngineResult AddInsertEntry(LONG index, CAVIThread* clip, DWORD in, DWORD out, DWORD start);
    EngineResult AddExAudioEntry(LONG row, LONG index, CSNDThread* sound, DWORD in, DWORD out, DWORD start);
    // The rendered titles over the frames an Insert AV edit touched are
    // discarded.
    void FollowInsertEdits(const FrameSpans& touched);
    // The clip covering a frame (Insert AV first, else Main AV) and its
    // source frame there; null for none.
    CAVIThread* ClipAt(LONG frame, DWORD* sourceFrame);
    // A missing file on load, reported with the notice (while loading a
    // project) or the system's text; returns the cause.
    EngineResult ReportMissingMedia(const std::string& path) const;

    // One entry's envelope with where it lies; the operations of every track
    // on it (an entry that does not exist has none, and they do nothing).
    struct Envelope;
    Envelope MainEnvelope(LONG entry) const;
    Envelope InsertEnvelope(LONG entry) const;
    Envelope ExAudioEnvelope(LONG row, LONG entry) const;

    BOOL IsTitleValid(LONG index) const;
    // A play or scrub runs: the transitions' ranges come from its cache.
    BOOL IsTransitionCacheInUse() const;
    // What a transition edit did to the sequence, followed in order: the
    // titles over a changed picture discarded, the frame count and what
    // comes later moved along.
    void FollowTransitionEdits(const CTransitionList::SequenceEdits& edits);
    // The settings dialog with its preview reading transition (-1: none).
    int RunTransitionDialog(CEffectParam& record, LONG transition, LONG length, const std::string& name, HWND parent);

    // ---- Frame reading and the audio mix: the run's state ----
    struct ExAudioRowState {
        DWORD hasAudio = 0;
        WORD level = 0;
        WORD rate = 0;
        DWORD count = 0;
        LONG lastEntry = -1;
    };
    // 16-bit stereo, one frame each; per object, so that two timelines'
    // runs never mix into each other's buffers.
    struct MixBuffers {
        std::int16_t main[2 * kMaxFrameSamples] = {};   // Main AV, or A of a transition
        std::int16_t second[2 * kMaxFrameSamples] = {}; // Insert AV, or B of a transition
        std::int16_t rows[2][2 * kMaxFrameSamples] = {};
        std::int16_t out1[2 * kMaxFrameSamples] = {};
        std::int16_t out2[2 * kMaxFrameSamples] = {};
    };
    ExAudioRowState exRowState[2];
    LONG lastMainAudioEntry = -1;
    LONG lastTransitionBEntry = -1;
    LONG lastInsertAudioEntry = -1;
    BOOL insideTransition = FALSE;
    std::unique_ptr<MixBuffers> mixBuffers = std::make_unique<MixBuffers>();

    // One source of a frame's mix: its samples are in the main or second
    // buffer, zero past count.
    struct MixSource {
        BOOL present = FALSE;    // samples were read
        BOOL crossFade = FALSE;  // the two sides of a transition, mixed already
        BOOL frameAudio = FALSE; // taken out of the DV frame itself
        LONG count = 0;
        LONG rate = 0;
        WORD level = 0;
    };
    // Where the frame lies against the transitions: inside one (k), and
    // whether the frame read before lay outside.
    struct TransitionTest {
        BOOL inside = FALSE;
        BOOL entered = FALSE;
        LONG k = -1;
    };
    BOOL AudioRun() const;
    TransitionTest TestTransitionAt(LONG frame);
    EngineResult ReadMainFrame(LONG frame, BYTE* buffer);
    EngineResult ReadInsertFrame(LONG frame, LONG entry, DWORD source, BYTE* buffer, DWORD partLength);
    // The picture: a rendered title, else (withTransitions) a rendered
    // transition, else the clip's stored frame.
    EngineResult ReadFramePicture(LONG frame, CAVIThread* clip, DWORD source, BYTE* buffer, BOOL withTransitions);
    // The clip's full read with its own audio at a level (partLength
    // non-zero: only that much of the frame, as ReadFrameStart reads it).
    EngineResult ReadClipAtLevel(CAVIThread* clip, DWORD source, BYTE* buffer, WORD level, DWORD partLength);
    WORD MainEntryLevel(LONG entry, DWORD source) const;
    WORD InsertEntryLevel(LONG entry, DWORD source) const;
    // The entry's reader selected, and restarted at source unless the
    // audio runs on from the frame before.
    void SyncMainReader(LONG entry, LONG frame, DWORD source, LONG& last, BOOL restart);
    LONG ReadMainStream(LONG entry, DWORD source, std::int16_t* out, LONG count);
    // The Main AV audio of a frame into the main buffer: the cross-fade
    // during a real-time run inside a transition, else the entry's stream,
    // else (dvFrame given) the DV frame's own audio.
    // The sample count is that of countFrame at the clip's rate (-1: of the
    // source frame).
    MixSource ReadMainAudio(LONG frame, LONG entry, DWORD source, const TransitionTest& t, const BYTE* dvFrame,
                            LONG countFrame = -1);
    // The Insert AV stream into the second buffer through the clip's second reader.
    MixSource ReadInsertAudio(LONG entry, DWORD source, WORD level);
    LONG MixTransitionAudio(std::int16_t* out, LONG a, DWORD sourceA, LONG b, DWORD sourceB, LONG count);
    void MixFrameAudio(LONG count, const std::int16_t* main, WORD mainLevel, const std::int16_t* second,
                       WORD secondLevel);
    BOOL AnyRowHasAudio() const;
    BOOL FourChannelActive() const;
    // The sources mixed with the Ex Audio rows into the output pairs; the
    // count, and the rate in rate.
    LONG MixWithExAudio(const MixSource& main, const MixSource& insert, LONG* rate);
    // Main AV and Insert AV audio without Ex Audio: the count and rate.
    LONG MixInsertWithoutRows(const MixSource& main, const MixSource& insert, LONG* rate);
    // The output pairs into the frame's audio blocks.
    void PackMix(LONG frame, BYTE* buffer, LONG count, LONG rate);
    // A generated clip: a one-frame still that every frame number shows.
    static BOOL IsGeneratedClip(const CAVIThread* clip);

    // ---- Rendering transitions and titles: a run's buffers and the state
    // that the calling thread and the job thread share ----
    // A run's buffer, on pages the system may back with large ones.
    struct RenderBufferFree {
        void operator()(BYTE* buffer) const noexcept;
    };
    using RenderBuffer = std::unique_ptr<BYTE[], RenderBufferFree>;
    struct EffectRender {
        // Source rings of field-rate frames (a title uses A only), the
        // pictures decoded from them (a title's still picture in A), four
        // output pictures and one encoded frame.
        RenderBuffer sourceA, sourceB, pictureA, pictureB, output, encodedFrame;
        // Title runs: the picture of a slot that a still marker follows also
        // becomes the still picture.
        std::vector<DWORD> keep;
        // The worker owns rendered and the frame index, the calling thread
        // sourced, encoded and written; the worker draws only while run is
        // set, and inTurn lets the calling thread wait until it has left the
        // rings.
        std::atomic<LONG> workerState{0}; // 0 idle, 1 running, -1 begin refused, 2 stop request
        std::atomic<DWORD> run{0};
        std::atomic<DWORD> inTurn{0};
        std::atomic<DWORD> repeatRequest{0}; // title: the calling thread writes the last frame again
        std::atomic<DWORD> batch{0};
        std::atomic<DWORD> sourced{0}; // two-thread transition: frames read into the rings
        std::atomic<DWORD> rendered{0};
        std::atomic<DWORD> encoded{0};
        std::atomic<DWORD> written{0};
        // Told after each frame drawn, and (work) after each change that may
        // let a two-thread transition's worker draw: either thread waits on
        // the other instead of spinning or sleeping.
        std::mutex drawnLock;
        std::condition_variable drawn;
        std::condition_variable work;
        // Published before run is set.
        DWORD frameIndex = 0; // next to draw: offset into the transition, or frame of the title
        DWORD ringSlots = 0;  // transition: the source slots in use, frame n's slot n mod ringSlots
        const BYTE* nextA = nullptr; // title: the next source slot
        BITMAPINFOHEADER format{};       // of the decoded pictures
        BITMAPINFOHEADER encodeFormat{}; // the DV form the encoder writes
        TransitionFrame frame{};
        MyBmp pictures[3]{}; // A, B, output
        std::string effectName;
        const BYTE* block = nullptr;
        DWORD blockSize = 0;
        EffectContext* job = nullptr;
        RasterElement* element = nullptr; // the title's objects merged
        DWORD staticFrom = 0; // title frames in which neither effect runs
        DWORD staticTo = 0;   // (exclusive)
        // The calling thread's own.
        BYTE recordHeader[8] = {};
        CNoBufferingFile* file = nullptr; // being written
        HWND progress = 0;
        LONG announced = -1; // the frame last sent to the progress window
        BOOL workerStarted = FALSE;
        LONG savedPauseFieldMode = 0;
    } effectRender;

    // Steps both renderers take: output picture n of the ring; record n of
    // a rendered file; the file opened for writing as the effect's, its
    // records written, then reopened for reading; the codec formats; the
    // progress window and the current frame; the checks of a turn (TRUE:
    // cancelled); one output picture encoded, shown and written.
    BYTE* RenderOutputPicture(DWORD n) const;
    EngineResult ReadRenderRecord(CNoBufferingFile* file, LONG record, BYTE* buffer);
    EngineResult OpenRenderFile(std::unique_ptr<CNoBufferingFile>& file, std::unique_ptr<std::string>& name,
                                const std::string& path);
    EngineResult WriteRenderRecord(const BYTE* frame);
    // The run's own cause, else the file's close and reopen (a failure of
    // theirs reported, as a write's is).
    EngineResult FinishRenderFile(const EngineResult& run);
    void SetRenderFormats();
    void BeginRenderProgress(LONG start);
    void AnnounceRenderProgress();
    BOOL RenderTurnCancelled();
    EngineResult EncodeRenderedFrame();
    // A source frame read into a ring slot through read; the slot becomes
    // the still marker when it repeats the previous slot's still clip.
    // The read's cause (reported) when it cannot be read.
    EngineResult ReadRenderSource(BYTE* slot, CAVIThread*& previous, const std::function<EngineResult()>& read);
    // The job thread of a two-processor run: started and running (the cause
    // when refused), kept off the rings while they are refilled, stopped.
    EngineResult StartRenderWorker(LONG mode);
    void HoldRenderWorker();
    void StopRenderWorker();

    EngineResult BeginTransitionRun(LONG k, BOOL ownBuffers);
    // The ring slot of a side for frame `offset` of the transition, and
    // that frame read into it (previous: the side's clip read last).
    BYTE* TransitionSourceSlot(BOOL sideA, DWORD offset) const;
    EngineResult ReadTransitionSource(LONG k, DWORD offset, BOOL sideA, CAVIThread*& previous);
    // One processor: the frames in batches of a ring's length.
    EngineResult RunTransitionBatches(LONG k);
    // Two: the calling thread reads ahead of the worker's drawing and
    // encodes behind it, a ring slot freed by each frame drawn.
    EngineResult RunTransitionPipeline(LONG k);
    BOOL CanDrawTransitionFrame() const;
    void DrawTransitionFrame();
    // The next drawn frame encoded, written, shown and announced.
    EngineResult EncodeTransitionFrame();
    void TellRenderWorker();
    void WaitForDrawnFrame();
    // run: how the run went; the effect counts as rendered only when it
    // went through and its file was finished.
    EngineResult EndTransitionRun(LONG k, BOOL ownBuffers, const EngineResult& run);
    EngineResult RenderTransitionSingle(LONG k, BOOL ownBuffers);
    EngineResult RenderTransitionDual(LONG k, BOOL ownBuffers);

    EngineResult BeginTitleRun(LONG index, BOOL ownBuffers, EffectContext& job);
    EngineResult RunTitleBatches(LONG index, BOOL dual);
    // worker: the job thread draws, and hands a repeated frame to the
    // calling thread.
    EngineResult DrawTitleFrame(BOOL worker);
    EngineResult EndTitleRun(LONG index, BOOL ownBuffers, const EngineResult& run);
    EngineResult RenderTitleSingle(LONG index, BOOL ownBuffers);
    EngineResult RenderTitleDual(LONG index, BOOL ownBuffers);
    // The calling thread writes the last encoded frame once more for a
    // frame of a still that needs no drawing; the write's cause.
    EngineResult RepeatLastTitleFrame();

    // ---- Batch capture of a clip list: the job's steps and state ----
    struct CaptureListRun;
    // Every target reopened for writing, its header written and its capture
    // state prepared; FALSE, said with the file's name, when a named target
    // cannot be made.
    BOOL OpenCaptureTargets(CaptureListRun& run);
    // One item into its target; FALSE when the list ends after it.
    BOOL CaptureListItem(DWORD item, CaptureListRun& run);
    // Its steps: the board's capture started for the list; one turn of its
    // loop (FALSE: the item ends); the board's count followed against the
    // lag limits (FALSE: the item ends); a cued item's deck stopped at the
    // tape's end (TRUE: the item ends); the search for a cued item's in
    // frame; the item's end (FALSE: the list ends).
    struct ListItemRun;
    enum class ListSearch { Looking, Found, Ended };
    BOOL StartListCapture(CaptureListRun& run);
    BOOL ListItemTurn(ListItemRun& it, CaptureListRun& run);
    BOOL FollowListBoard(ListItemRun& it, CaptureListRun& run, DWORD board);
    BOOL ListTapeRanOut(ListItemRun& it);
    ListSearch SearchListInFrame(ListItemRun& it, CaptureListRun& run, DWORD n);
    BOOL FinishListItem(ListItemRun& it, CaptureListRun& run);
    // A ring frame into the target, unless paused; else why not.
    EngineResult WriteListFrame(CAVIThread& target, DWORD ringFrame, DWORD& framesLeft);
    // Every open target finished; after an abort the unfinished ones deleted.
    void FinishCaptureTargets(const CaptureListRun& run);
    std::atomic<DWORD> captureItem{0};
    std::atomic<DWORD> framesCaptured{0};
    std::atomic<DWORD> framesMissed{0};
    std::atomic<DWORD> endItemRequest{0};
    std::atomic<DWORD> endListRequest{0};

    // ---- Playback and the transport: the job thread and the output ----
    // The bodies CAVIThread's job runner runs by mode: the capture job is
    // the clip list, which finishes its own targets (nothing is reopened),
    // the play job the sequence, the other modes the render workers. And the
    // job's end: the object idle before the end message goes out, so that
    // the owner may start the next job.
    void RunCaptureJob() override { CaptureClipList(); }
    void RunPlayJob() override { PlaySequence(); }
    void ReopenCapturedClip() override {}
    void RunOtherJob() override;
    void FinishJob(WPARAM command, LPARAM value) override;
    // Job mode 2, and its steps: one timeline frame into a ring slot and
    // over to the board; the preroll of start .. end and the start (why
    // the play ends before it began: the hardware taken); one turn of the loop (FALSE: it
    // ends), following the board's position, feeding what the ring has room
    // for (FALSE: a frame could not be read, kept in the play) and what
    // follows the feed (a repeat's next pass, the end of the range); the PC
    // sound made to follow the board.
    void PlaySequence();
    struct SequencePlay;
    void RunSequencePlay(SequencePlay& play);
    BOOL FeedSequenceFrame(SequencePlay& play, BYTE* slot);
    EngineResult PrerollSequence(SequencePlay& play, LONG start, LONG end);
    BOOL SequencePlayTurn(SequencePlay& play);
    BOOL FollowBoardWithSequence(SequencePlay& play);
    BOOL FeedSequenceFrames(SequencePlay& play);
    BOOL AfterSequenceFeed(SequencePlay& play);
    void ResyncSequenceAudio(SequencePlay& play);
    // The play's timeline frames: the range, the passes in the ring and
    // what is left to feed.
    CTimelinePlayback playback;
    BOOL OnJobThread() const;
    // The ring frame the next output goes to: the output begun when none of
    // ours is, else a free slot waited for (at most 1 s; with requeue the
    // count is handed to the board again each turn). FALSE: nothing may be
    // written.
    BOOL PrepareOutputSlot(DWORD driverState, BOOL requeue);
    // The slot written at the next output frame queued, the board started
    // or resumed; FALSE when it would not start.
    BOOL QueueOutputSlot(DWORD driverState);
    // The board paused on the frame it shows, with the pause-field mode.
    void PauseOnBoardFrame();
    void StepCursor(UINT command, LONG direction);
    // The frames queued beyond the board's position + 3 withdrawn, from the
    // history too.
    void CutQueue(ShownHistory& history);
    // The edit points around the cursor (CTimelinePlayback's).
    LONG PreviousEditPoint();
    LONG NextEditPoint();
    // The running job's thread, as the thread itself sets it.
    std::atomic<std::thread::id> jobThreadId{};
    // Kept last, so that the job thread is joined before any member it
    // reads is destroyed.
    std::jthread jobThread;
};

// Process-wide flags of timeline runs; each setter returns the previous value.
// Export frame mode: outside a real-time run, the frames read get the mute
// flag and the pause-field mode.
BOOL SetExportFrameMode(BOOL on);
BOOL GetExportFrameMode();
// Sequential audio (a play's pre-roll, the editor's exports): the audio
// readers keep their positions from one frame to the next.
BOOL SetSequentialAudio(BOOL on);
BOOL GetSequentialAudio();

// A bitmap file as a packed device-independent bitmap: the bytes after the
// 14-byte file header, followed by 14 zero bytes. Empty when the file is
// shorter than the header, is not "BM", or cannot be read.
std::vector<BYTE> LoadDibFromFile(CNoBufferingFile& file);
