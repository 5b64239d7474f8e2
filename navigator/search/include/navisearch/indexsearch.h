// The index search worker: it rewinds the tape (or starts where it stands),
// plays it at normal speed capturing every frame, and reports where a new
// recording starts (the recording date jumps), where an interval mark of
// the time code falls, or where the scene changes, to its progress window
// as WM_COMMAND reports (their numbers below). Hits carry a copy of their
// frame for the thumbnail; scene hits go to the JPEG thread's window.
#pragma once

#include "media/scenescore.h"
#include "navisearch/deckdriver.h"
#include "navisearch/jpegthread.h"
#include "navisearch/searchrules.h"

#include <atomic>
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
    IndexSearchProfile& Profile() { return profile_; }

    // Job 500, the index search (the capturing modes 2 to 5); false while
    // a job runs or for a job or mode this worker does not run.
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

    using DeckDriver::GetTapePosition;

private:
    bool CanContinue() override;
    void Run();
    bool StartSequence();
    bool LocateToFrame(LONG target);
    void CaptureRun();
    void Inspect(const BYTE* frame);
    void Hit(const BYTE* frame, const CTimeCode& tc, LONG recordingTime, bool dateValid, bool scene);
    void Report(WORD code, LPARAM lParam = 0);
    void Finish();

    IndexSearchProfile profile_;
    std::thread thread_;
    std::atomic<bool> busy_{false}, cancel_{false}, run_{false}, finishing_{false};
    std::atomic<bool> keepPrevious_{false}, outOfMemory_{false};
    std::atomic<LONG> lastGood_{-1}, lastSeen_{-1};
    // Per run: what the frames before told.
    enum class Dated { unknown, yes, no };
    Dated dated_ = Dated::unknown;
    LONG previousDate_ = 0;
    std::optional<IntervalMarks> marks_;
    media::SceneDetector scenes_;
    bool scenePrimed_ = false;
    bool restartMarks_ = false;
};

} // namespace navi
