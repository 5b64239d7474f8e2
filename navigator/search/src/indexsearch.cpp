#include "navisearch/indexsearch.h"

#include "media/deckstate.h"
#include "navicontrols/dvframeinfo.h"
#include "navicontrols/naviprofile.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "suite/recdate.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

namespace navi {

namespace {

constexpr DWORD kLocateLimitMs = 40000;
constexpr int kMaxLocateChanges = 300;
constexpr int kMaxUnreadable = 5;
constexpr int kMaxFlips = 6;

constexpr const char* kSection = "IndexSearch";

const NaviProfileKey<IndexSearchProfile> kProfileKeys[] = {
    {"NextPrevPreRollSec", &IndexSearchProfile::nextPrevPreRollSec, 2},
    {"NextPrevPreRollFrame", &IndexSearchProfile::nextPrevPreRollFrame, 0},
    {"RecDataDurationSec", &IndexSearchProfile::recDataDurationSec, 3},
    {"FrameStepSec", &IndexSearchProfile::frameStepSec, 1},
    {"FrameStepFrame", &IndexSearchProfile::frameStepFrame, 0},
    {"Vr", &IndexSearchProfile::vr, 0, false},
    {"Sp", &IndexSearchProfile::sp, 0, false},
};

} // namespace

IndexSearchProfile LoadIndexSearchProfile() { return LoadNaviProfileKeys(kSection, kProfileKeys); }

void SaveIndexSearchProfile(const IndexSearchProfile& p) { SaveNaviProfileKeys(kSection, kProfileKeys, p); }

CIndexSearchThread::CIndexSearchThread(SearchDeck& deck, bool pal, bool dropFrame)
    : DeckDriver(deck, pal, dropFrame), profile_(LoadIndexSearchProfile())
{
}

CIndexSearchThread::~CIndexSearchThread()
{
    Cancel();
    Join();
    SaveIndexSearchProfile(profile_);
}

void CIndexSearchThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

bool CIndexSearchThread::StartJob(int job)
{
    const bool indexSearch = job == kJobIndexSearch && settings.mode >= 0 && settings.mode <= 5;
    if (busy_.load() || !(indexSearch || job == kJobPreviousStart || job == kJobNextStart))
        return false;
    Join();
    job_ = job;
    busy_.store(true);
    run_.store(true);
    cancel_.store(false);
    keepPrevious_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// While finishing, the stop sequence goes on after a cancel.
bool CIndexSearchThread::CanContinue()
{
    return run_.load() && (!cancel_.load() || finishing_.load()) && deck_.Connected();
}

void CIndexSearchThread::Report(WORD code, LPARAM lParam) { SendMessage(progressWindow, WM_COMMAND, code, lParam); }

void CIndexSearchThread::Run()
{
    deck_.SetCaptureBusy(true);
    finishing_.store(false);
    outOfMemory_.store(false);
    lastGood_.store(-1);
    lastSeen_.store(-1);
    lastStop_.store(-1);
    bool reportEnd = false;
    if (job_ != kJobIndexSearch) {
        JumpToRecording(job_ == kJobPreviousStart);
    } else if (StartSequence()) {
        reportEnd = true;
        if (settings.mode == 0)
            FastRun();
        else if (settings.mode == 1)
            StandardRun();
        else
            CaptureRun();
    }
    Finish();
    deck_.SetCaptureBusy(false);
    if (!cancel_.load() || !reportEnd)
        PostMessage(progressWindow, WM_COMMAND, kSearchEnded, outOfMemory_.load() ? 1 : 0);
    run_.store(false);
    startHere.store(false);
    cancel_.store(false);
    job_ = -1;
    busy_.store(false);
}

bool CIndexSearchThread::StartSequence()
{
    if (settings.dvcpro)
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    const bool markFromHere = startHere.load() || settings.dvcam || settings.dvcpro;
    if (startHere.load()) {
        if (!CommandAndWait(deck::kAvcPlay, deck::kModePlaying, true) ||
            !CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true))
            return false;
        if (PositionOnTimecode() == -1)
            return false;
    } else {
        if (!RewindToBeginning())
            return false;
        RunAndWait(deck::kAvcPlay, deck::kModePlaying);
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        if (!settings.dvcam && !settings.dvcpro && !LocateToFrame(0))
            return false;
    }
    Report(kSearchFirstEntry);
    if (settings.interval) {
        marks_.emplace(settings.intervalMinutes, pal_, dropFrame_);
        const LONG here = GetTapePosition();
        marks_->StartAt(markFromHere && here >= 0 ? FrameNumberToTimecode(static_cast<DWORD>(here), pal_, dropFrame_)
                                                  : CTimeCode{});
    } else {
        marks_.reset();
    }
    finishing_.store(true);
    return true;
}

// The tape is at its beginning when the deck stops again after showing
// REWIND. A tape already at its beginning stops at once, without ever
// showing REWIND: there a stop that lasts counts. A stop read at once may
// still be the answer to a status asked before the rewind.
bool CIndexSearchThread::RewindToBeginning()
{
    if (!CommandAndWait(deck::kAvcStop, deck::kModeStopped, true) || SendCommand(deck::kAvcRewind) != 1)
        return false;
    constexpr DWORD kStopLastsMs = 1000;
    const DWORD start = timeGetTime();
    bool rewound = false;
    bool stopped = false;
    DWORD stoppedSince = 0;
    while (CanContinue()) {
        const int mode = StatusValid() ? DeckMode() : -1;
        rewound = rewound || mode == deck::kModeRewind;
        if (mode != deck::kModeStopped) {
            stopped = false;
        } else if (!stopped) {
            stopped = true;
            stoppedSince = timeGetTime();
        }
        if (stopped && (rewound || timeGetTime() - stoppedSince >= kStopLastsMs))
            return true;
        if (!stopped && DeckMode() != deck::kModeRewind && timeGetTime() - start > kDeckWaitLimitMs)
            return false;
        Yield();
    }
    return false;
}

// Where the deck stands on tape without time code, it plays forward until
// one can be read and pauses; the position then, or -1. A recorded frame
// without time code shows a recording that has none: the deck plays no
// further looking for one.
LONG CIndexSearchThread::PositionOnTimecode()
{
    LONG position = GetTapePosition();
    if (position == -1) {
        SendCommand(deck::kAvcPlay);
        WaitFor(
            [&] {
                const LiveFacts live = ReadLiveDate();
                position = live.position;
                return position != -1 || live.dated;
            },
            kDeckWaitLimitMs);
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        position = GetTapePosition();
    }
    return position;
}

// Winds near the target by play (or reverse play), then steps frame by
// frame onto it. No time code lies below frame 0: winding back to the first
// frames ends within their first half second (behind a blank stretch the
// tape's time code starts again at 0, and the reverse play would pass into
// the recording before), and a deck that ran on into the blank before them
// plays forward onto them again; each frame left costs a step.
bool CIndexSearchThread::LocateToFrame(LONG target)
{
    LONG position = PositionOnTimecode();
    const LONG reach = target - (profile_.frameStepSec * rate_ + profile_.frameStepFrame);
    if (position != -1 && (target - position > rate_ || position - target > rate_)) {
        if (target > position)
            PlayUntil(deck::kAvcPlay, [&](LONG p) { return p >= reach; });
        else
            PlayUntil(deck::kAvcReversePlay, [&](LONG p) { return p < std::max<LONG>(target, rate_ / 2); });
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        PositionOnTimecode();
    }
    int unreadable = 0, flips = 0, changes = 0, lastDirection = 0;
    LONG last = GetTapePosition();
    while (CanContinue()) {
        position = GetTapePosition();
        if (position == target)
            return true;
        if (position == -1) {
            if (++unreadable >= kMaxUnreadable)
                return true;
        } else {
            unreadable = 0;
        }
        const int mode = DeckMode();
        if (mode != deck::kModeForwardPause && mode != deck::kModeReversePause)
            return false;
        const int direction = position < target ? 1 : -1;
        if (lastDirection && direction != lastDirection && ++flips > kMaxFlips)
            return false;
        lastDirection = direction;
        SendCommand(direction > 0 ? deck::kAvcNextFrame : deck::kAvcPreviousFrame);
        if (!Wait(StepMs()))
            return false;
        const LONG now = GetTapePosition();
        if (now != last && ++changes >= kMaxLocateChanges)
            return false;
        last = now;
    }
    return false;
}

void CIndexSearchThread::PlayUntil(DWORD code, const std::function<bool(LONG)>& reached)
{
    SendCommand(code);
    StillWatch watch{GetTapePosition()};
    const DWORD start = timeGetTime();
    while (timeGetTime() - start < kLocateLimitMs && CanContinue()) {
        const LONG position = GetTapePosition();
        if (position != -1 && reached(position))
            return;
        ResendWhenStill(code, position, watch);
        WaitOneFrame();
    }
}

void CIndexSearchThread::CaptureRun()
{
    // Capture begins before the deck plays: frames that pass while the deck
    // comes up to speed are inspected too, so that a scene or recording
    // starting in the tape's first seconds is not lost.
    if (!deck_.BeginCapture())
        return;
    SendCommand(deck::kAvcPlay);
    dated_ = Dated::unknown;
    previousSource_.reset();
    scenes_.Reset();
    scenePrimed_ = false;
    restartMarks_ = false;
    InspectCaptured([this] { return DeckMode() == deck::kModeStopped; },
                    [this](const BYTE* frame) {
                        Inspect(frame);
                        return true;
                    });
    deck_.EndCapture();
    if (!cancel_.load())
        Report(kSearchCaptureEnded);
}

void CIndexSearchThread::InspectCaptured(const std::function<bool()>& stands,
                                         const std::function<bool(const BYTE*)>& inspect)
{
    DWORD next = 0;
    bool goOn = true;
    while (goOn && CanContinue() && !cancel_.load() && !outOfMemory_.load()) {
        if (next >= deck_.CapturedFrames()) {
            if (stands())
                break;
            Yield();
            continue;
        }
        if (const BYTE* frame = deck_.CapturedFrame(next))
            goOn = inspect(frame);
        deck_.ReleaseFrames(++next);
    }
}

void CIndexSearchThread::Inspect(const BYTE* frame)
{
    const std::optional<CTimeCode> tc = FrameTimecode(frame, pal_);
    const std::optional<tapeindex::RecordingDate> date = FrameRecordingDate(frame, pal_);
    const LONG recordingTime = date ? tapeindex::RecordingDateToTime(*date) : 0;
    const std::optional<DWORD> source = FrameSourceSignature(frame, pal_);
    bool reported = false;
    if (settings.mode == 5 && tc) {
        // The detector is primed with the run's first frame.
        const bool change = scenes_.Detect(frame, pal_, settings.sensitivity);
        if (change && scenePrimed_) {
            Hit(frame, *tc, recordingTime, date.has_value(), true);
            reported = true;
        }
        scenePrimed_ = true;
    }
    if (settings.slow && !reported) {
        reported = DateRule(frame, tc, date.has_value(), recordingTime, source);
        if (reported && date && marks_)
            marks_->StartAt(*tc);
    }
    if (settings.mode == 3) {
        if (!date && dated_ == Dated::yes) {
            Report(kSearchCaptureEnded);
            restartMarks_ = true;
        } else if (restartMarks_ && tc) {
            // The first readable frame after a blank stretch starts an entry
            // of its own, and the marks count from it.
            restartMarks_ = false;
            keepPrevious_.store(true);
            Hit(frame, *tc, recordingTime, date.has_value(), false);
            reported = true;
            marks_->StartAt(*tc);
        }
    }
    if (marks_ && tc && !reported && marks_->Frame(*tc)) {
        keepPrevious_.store(false);
        Hit(frame, *tc, recordingTime, date.has_value(), false);
    }
    RememberDate(date.has_value(), recordingTime, source);
    if (tc)
        lastSeen_.store(TimecodeToFrameNumber(*tc, pal_, dropFrame_));
}

// A dated frame after undated ones, or whose date or source breaks from the
// frame before, starts a recording; an undated frame after dated ones ends
// one: at a blank stretch (no time code either) the last entry ends at the
// last good time code, else the frame starts an undated entry.
bool CIndexSearchThread::DateRule(const BYTE* frame, const std::optional<CTimeCode>& tc, bool dated,
                                  LONG recordingTime, std::optional<DWORD> source)
{
    if (dated) {
        const bool sourceChanged = source && previousSource_ && *source != *previousSource_;
        const bool breakHere =
            dated_ == Dated::no ||
            (dated_ == Dated::yes &&
             (sourceChanged || IsDateBreak(previousDate_, recordingTime, CaptureBreakRule(profile_.vr, profile_.sp))));
        if (!breakHere || !tc)
            return false;
        Hit(frame, *tc, recordingTime, true, false);
        return true;
    }
    if (dated_ != Dated::yes)
        return false;
    if (GetTapePosition() == -1) {
        lastGood_.store(lastSeen_.load());
        Report(kSearchBlank);
        return false;
    }
    if (!tc)
        return false;
    Hit(frame, *tc, 0, false, false);
    return true;
}

void CIndexSearchThread::RememberDate(bool dated, LONG recordingTime, std::optional<DWORD> source)
{
    dated_ = dated ? Dated::yes : Dated::no;
    if (dated) {
        previousDate_ = recordingTime;
        previousSource_ = source;
    }
}

void CIndexSearchThread::Hit(const BYTE* frame, const CTimeCode& tc, LONG recordingTime, bool dateValid, bool scene)
{
    std::unique_ptr<IndexSearchHit> hit;
    try {
        hit = std::make_unique<IndexSearchHit>();
        hit->frame.assign(frame, frame + (pal_ ? kPalFrameBytes : kNtscFrameBytes));
    } catch (const std::bad_alloc&) {
        outOfMemory_.store(true);
        if (scene) {
            SendCommand(deck::kAvcStop);
            MessageBox(0, "SeceneSearch\n", "KoNavi", MB_OK);
        }
        return;
    }
    hit->timecode = tc;
    hit->recordingTime = recordingTime;
    hit->dateValid = dateValid ? 1 : 0;
    if (scene) {
        // The JPEG thread owns what it is handed.
        if (PostMessage(jpegWindow, WM_COMMAND, kJpegHit, reinterpret_cast<LPARAM>(hit.get())))
            hit.release();
        return;
    }
    // The dialog takes the hit by answering 1.
    if (SendMessage(progressWindow, WM_COMMAND, kSearchHit, reinterpret_cast<LPARAM>(hit.get())) == 1)
        hit.release();
}

// A cancelled run reports where the tape stands and stops the deck.
void CIndexSearchThread::Finish()
{
    if (!cancel_.load())
        return;
    if (finishing_.load()) {
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        const LONG here = GetTapePosition();
        std::atomic<LONG>& kept = settings.mode == 1 ? lastStop_ : lastSeen_;
        if (here != -1 || kept.load() == -1)
            kept.store(here);
        Report(settings.mode == 1 ? kSearchStopped : kSearchCaptureEnded);
    }
    if (DeckMode() != deck::kModeStopped)
        CommandAndWait(deck::kAvcStop, deck::kModeStopped, true);
    finishing_.store(false);
}

} // namespace navi
