// The index search worker: it rewinds the tape (or starts where it stands)
// and reports where a new recording starts (the recording date jumps),
// where an interval mark of the time code falls, or where the scene
// changes, to its progress window as WM_COMMAND reports (their numbers
// below): the fast search inspects frames captured at speed, the standard
// search polls the deck's date at speed and finds each break again at
// normal speed, the other searches capture every frame at normal speed.
// Hits carry a copy of their frame for the thumbnail; scene hits go to the
// JPEG thread's window. The same worker moves the tape to the previous or
// the next recording start.
#pragma once

#include "media/scenescore.h"
#include "navisearch/deckdriver.h"
#include "navisearch/jpegthread.h"
#include "navisearch/searchrules.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace navi {

// Reports (wParam) to the progress window.
inline constexpr WORD kSearchNewEntry = 4200;      // sent: an entry at the current position
inline constexpr WORD kSearchFirstEntry = 4210;    // sent: the first entry at the current position
inline constexpr WORD kSearchBlank = 4220;         // sent: the last entry ends at the last good time code
inline constexpr WORD kSearchStopped = 4230;       // sent: the last entry ends at the stop position
inline constexpr WORD kSearchHit = 5000;           // sent: lParam an IndexSearchHit the receiver takes
inline constexpr WORD kSearchCannotStart = 8030;   // sent
inline constexpr WORD kSearchCaptureEnded = 8040;  // sent: the last entry ends at the last time code seen
inline constexpr WORD kSearchEnded = kSearchNoMemory; // posted, lParam 1 when memory ran out

// Jobs.
inline constexpr int kJobIndexSearch = 500;
inline constexpr int kJobPreviousStart = 501;
inline constexpr int kJobNextStart = 503;

// How long the deck runs at speed before its frames or dates count, in
// milliseconds (the tape's first seconds at speed are passed over).
struct SearchLeadIns {
    DWORD forward = 2000;
    DWORD reverse = 3000; // the jump to the previous recording start
};

// Profile section "IndexSearch".
struct IndexSearchProfile {
    int nextPrevPreRollSec = 2, nextPrevPreRollFrame = 0, recDataDurationSec = 3;
    int frameStepSec = 1, frameStepFrame = 0;
    int vr = 0, sp = 0;
};
IndexSearchProfile LoadIndexSearchProfile();
// "Vr" and "Sp" are never written.
void SaveIndexSearchProfile(const IndexSearchProfile& profile);

// What the settings dialog and the main frame hand the worker for a run.
struct IndexSearchSettings {
    int mode = 2; // 0 fast, 1 standard, 2 slow, 3 interval, 4 slow + interval, 5 slow + scene
    bool interval = false, slow = true;
    int intervalMinutes = 1;
    int sensitivity = 2; // 1 High, 2 Medium, 3 Low
    bool dvcpro = false, dvcam = false;
};

class CIndexSearchThread : private DeckDriver {
public:
    CIndexSearchThread(SearchDeck& deck, bool pal, bool dropFrame);
    // Waits for a running job; writes the profile back.
    ~CIndexSearchThread();
    CIndexSearchThread(const CIndexSearchThread&) = delete;
    CIndexSearchThread& operator=(const CIndexSearchThread&) = delete;

    IndexSearchSettings settings;
    HWND progressWindow = 0;
    HWND jpegWindow = 0;
    std::atomic<bool> startHere{false};
    SearchLeadIns leadIns;
    IndexSearchProfile& Profile() { return profile_; }

    // Job 500, the index search in the settings' mode, or the jump to the
    // previous (501) or next (503) recording start; false while a job runs
    // or for another job or mode.
    bool StartJob(int job);
    bool IsBusy() const { return busy_.load(); }
    void Cancel() { cancel_.store(true); }
    // Waits for the worker thread to end.
    void Join();
    // Set with the first hit after the marks restart behind a blank stretch.
    bool KeepPrevious() const { return keepPrevious_.load(); }

    // The positions the reports name (frame numbers, -1 for none).
    LONG LastGood() const { return lastGood_.load(); }
    LONG LastSeen() const { return lastSeen_.load(); }
    LONG StopPosition() const { return lastStop_.load(); }

    using DeckDriver::GetTapePosition;

private:
    // What the information block tells of the frame the deck shows.
    struct LiveFacts {
        bool dated = false;
        LONG time = 0;      // the recording date and time
        LONG position = -1; // the time code's frame number
        DWORD source = 0;   // the source signature
    };
    enum class Dated { unknown, yes, no };

    bool CanContinue() override;
    void Run();
    bool StartSequence();
    bool RewindToBeginning();
    LONG PositionOnTimecode();
    bool LocateToFrame(LONG target);
    // Sends code and polls the position until reached says so, at most
    // 40 s, sending the code again while the position stands still.
    void PlayUntil(DWORD code, const std::function<bool(LONG)>& reached);
    bool DeckStands();
    // Whether the deck reports that it stands within a moment.
    bool StandsSoon();
    // The deck runs in this mode (or its alternative), its block answered.
    bool AtSpeed(int mode);
    // The block shows a recorded frame that has no time code.
    bool RecordedWithoutTimecode();
    // Sends a moving code and waits until the deck runs at it, settled.
    bool RunAndWait(DWORD code, int mode);
    LiveFacts ReadLiveDate();
    // The live date, read over a few frames while the block shows none.
    LiveFacts ReadLiveDateOverFrames();
    // The date rule between two polls in the tape's order.
    bool PollBreak(const LiveFacts& earlier, const LiveFacts& later, const DateBreakRule& rule) const;
    DWORD StepMs() const { return settings.dvcpro ? 800 : 500; }
    // Mode 0.
    void FastRun();
    void ReportNewest(LONG recordingTime, bool dateValid);
    // Mode 1.
    void StandardRun();
    bool FindBreakByStepping(LONG target, bool withTimecode, LONG until);
    bool CaptureFirstAfterBreak(LONG until);
    void FindRecordingEnd();
    void FindRecordingStart(bool resumedInBlank);
    // Jobs 501 and 503.
    void JumpToRecording(bool previous);
    void StepOntoRecordingStart(LONG target);
    void CaptureRun();
    void Inspect(const BYTE* frame);
    // The captured frames in order, each given back once inspected, until the
    // search ends, inspect returns false, or stands says the deck stands with
    // every captured frame seen.
    void InspectCaptured(const std::function<bool()>& stands, const std::function<bool(const BYTE*)>& inspect);
    // The recording-date rule of the capturing searches on one frame; true
    // when it reported the frame.
    bool DateRule(const BYTE* frame, const std::optional<CTimeCode>& tc, bool dated, LONG recordingTime,
                  std::optional<DWORD> source);
    void RememberDate(bool dated, LONG recordingTime, std::optional<DWORD> source);
    void Hit(const BYTE* frame, const CTimeCode& tc, LONG recordingTime, bool dateValid, bool scene);
    void Report(WORD code, LPARAM lParam = 0);
    void Finish();

    IndexSearchProfile profile_;
    std::thread thread_;
    std::atomic<bool> busy_{false}, cancel_{false}, run_{false}, finishing_{false};
    std::atomic<bool> keepPrevious_{false}, outOfMemory_{false};
    std::atomic<LONG> lastGood_{-1}, lastSeen_{-1}, lastStop_{-1};
    int job_ = -1;
    // Per run: what the frames before told.
    Dated dated_ = Dated::unknown;
    LONG previousDate_ = 0;
    std::optional<DWORD> previousSource_;
    std::optional<IntervalMarks> marks_;
    media::SceneDetector scenes_;
    bool scenePrimed_ = false;
    bool restartMarks_ = false;
};

} // namespace navi
