// The searches that run the tape at speed: the fast search (mode 0) that
// inspects the frames captured at speed, the standard search (mode 1) that
// polls the deck's date at speed and finds each break again at normal
// speed, and the jumps to the previous or next recording start.
#include "navisearch/indexsearch.h"

#include "kovadrv/deckstatus.h"
#include "media/deckstate.h"
#include "navicontrols/decktable.h"
#include "navicontrols/dvframeinfo.h"
#include "suite/recdate.h"

#include <algorithm>
#include <cstring>

namespace navi {

namespace {

// Polls in a row without data that make a blank stretch.
constexpr int kNoDataPolls = 30;
constexpr int kMaxFrameSteps = 300;
// Frame steps that read the deck's date wait this long for it.
constexpr DWORD kDateStepMs = 800;
// A break is searched again from this far before the poll that saw it.
constexpr LONG kBreakBackSeconds = 5;
// The reverse play past a recording's first date runs on this long.
constexpr DWORD kRunOnMs = 5000;
constexpr DWORD kDvcproResumeMs = 500;
// The tape's first frames count as its start.
constexpr LONG kTapeStartFrames = 30;
constexpr DWORD kTapeStartSettleMs = 1000;
// At the tape's ends the block empties a moment before the deck reports
// that it stands.
constexpr DWORD kStandsWithinMs = 500;
// Frames in a row without time code that show the deck in a blank stretch;
// reads a frame apart without a date that show the dates have ended.
constexpr int kBlankFramesInARow = 3;
// The bytes of the information block that hold the packs.

} // namespace

bool CIndexSearchThread::DeckStands()
{
    const int mode = DeckMode();
    return mode == deck::kModeStopped || mode == deck::kModeRewind;
}

bool CIndexSearchThread::RecordedWithoutTimecode()
{
    const LiveFacts live = ReadLiveDate();
    return live.dated && live.position == -1;
}

// On tape recorded without time code no position runs to count: the deck's
// mode is enough there.
bool CIndexSearchThread::RunAndWait(DWORD code, int mode)
{
    const auto runsWithoutTimecode = [this, mode] { return AtSpeed(mode) && RecordedWithoutTimecode(); };
    return CommandAndWait(code, mode, true, runsWithoutTimecode) || runsWithoutTimecode();
}

bool CIndexSearchThread::StandsSoon() { return WaitFor([this] { return DeckStands(); }, kStandsWithinMs); }

// While the deck changes speed the block holds no frame for a moment: its
// polls tell nothing yet.
bool CIndexSearchThread::AtSpeed(int mode) { return StatusValid() && DeckModeMatches(DeckMode(), mode); }

CIndexSearchThread::LiveFacts CIndexSearchThread::ReadLiveDate()
{
    LiveFacts facts;
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(deck_.InfoBlock());
    if (!deckState.present)
        return facts;
    if (const auto date = DeckRecordingDate(deckState)) {
        facts.dated = true;
        facts.time = tapeindex::RecordingDateToTime(*date);
    }
    if (const auto tc = DeckTimecode(deckState))
        facts.position = TimecodeToFrameNumber(*tc, pal_, dropFrame_);
    facts.source = deckState.sourceSignature;
    return facts;
}

// A block without a date is read again a frame later, twice: a frame the
// board missed leaves the block empty for a moment, while blank tape (or
// the dates' end where the deck steps) reads empty in frames in a row.
CIndexSearchThread::LiveFacts CIndexSearchThread::ReadLiveDateOverFrames()
{
    LiveFacts facts = ReadLiveDate();
    for (int read = 1; read < kBlankFramesInARow && !facts.dated; ++read) {
        WaitOneFrame();
        facts = ReadLiveDate();
    }
    return facts;
}

// Within one recording the date runs on with the tape: the later poll's
// date is taken back by the whole seconds of tape between the two, so that
// polls far apart (the frame the deck stood on and its first poll at speed)
// are judged as if they were neighbours.
bool CIndexSearchThread::PollBreak(const LiveFacts& earlier, const LiveFacts& later, const DateBreakRule& rule) const
{
    LONG passed = 0;
    if (earlier.position != -1 && later.position > earlier.position)
        passed = (later.position - earlier.position) / rate_;
    return IsDateBreak(earlier.time, later.time - passed, rule);
}

void CIndexSearchThread::FastRun()
{
    // The frame the deck stands on is the first one inspected: a recording
    // that begins before the capture does still makes an entry.
    LiveFacts previous = ReadLiveDate();
    Dated dated = previous.dated ? Dated::yes : Dated::unknown;
    bool inspected = false; // a dated frame of the capture came
    if (!CommandAndWait(deck::kAvcSearchForwardSlower, deck::kModeSearchForwardSlower, true) ||
        !Wait(leadIns.forward) || !deck_.BeginCapture())
        return;
    const DateBreakRule rule = PollBreakRule(3, profile_.vr, profile_.sp, settings.dvcpro);
    InspectCaptured([this] { return DeckStands(); },
                    [&](const BYTE* frame) {
                        const std::optional<CTimeCode> tc = FrameTimecode(frame, pal_);
                        const std::optional<tapeindex::RecordingDate> date = FrameRecordingDate(frame, pal_);
                        if (date) {
                            const LiveFacts now{true, tapeindex::RecordingDateToTime(*date),
                                                tc ? TimecodeToFrameNumber(*tc, pal_, dropFrame_) : -1};
                            if (dated == Dated::no || (dated == Dated::yes && PollBreak(previous, now, rule)))
                                ReportNewest(now.time, true);
                            previous = now;
                            inspected = true;
                        } else if (dated == Dated::yes && inspected) {
                            if (GetTapePosition() == -1) {
                                lastGood_.store(lastSeen_.load());
                                Report(kSearchBlank);
                            } else {
                                ReportNewest(0, false);
                            }
                        }
                        dated = date ? Dated::yes : Dated::no;
                        if (tc)
                            lastSeen_.store(TimecodeToFrameNumber(*tc, pal_, dropFrame_));
                        return true;
                    });
    deck_.EndCapture();
    if (!cancel_.load())
        Report(kSearchCaptureEnded);
}

// At speed the newest frame captured is the nearest to where the deck is:
// it becomes the entry, with the inspected frame's date; without a time
// code (or, for a dated report, a date) of its own, the deck is sent fast
// play again instead.
void CIndexSearchThread::ReportNewest(LONG recordingTime, bool dateValid)
{
    const DWORD captured = deck_.CapturedFrames();
    const BYTE* newest = captured ? deck_.CapturedFrame(captured - 1) : nullptr;
    const std::optional<CTimeCode> tc = newest ? FrameTimecode(newest, pal_) : std::nullopt;
    if (!tc || (dateValid && !FrameRecordingDate(newest, pal_))) {
        SendCommand(deck::kAvcSearchForwardSlower);
        return;
    }
    Hit(newest, *tc, recordingTime, dateValid, false);
}

void CIndexSearchThread::StandardRun()
{
    if ((settings.dvcpro || profile_.vr) && !Wait(leadIns.forward))
        return;
    const DateBreakRule rule = PollBreakRule(3, profile_.vr, profile_.sp, settings.dvcpro);
    const LONG back = kBreakBackSeconds * rate_ + profile_.nextPrevPreRollFrame;
    Dated dated = Dated::unknown;
    LiveFacts previous;
    LONG foundUpTo = -1;
    // The frame the deck stands on counts as the first poll, so that a break
    // passed while the deck comes up to speed is found too; a block that
    // still shows a frame before the break just found tells nothing. Only
    // dates polled at speed make a following gap a blank stretch: the block
    // may read empty for a moment as the deck comes up to speed.
    bool polled = false;
    const auto startFrom = [&](const LiveFacts& here) {
        const bool usable = here.dated && here.position > foundUpTo;
        dated = usable ? Dated::yes : Dated::unknown;
        previous = usable ? here : LiveFacts{};
        polled = false;
    };
    startFrom(ReadLiveDate());
    if (!RunAndWait(deck::kAvcSearchForwardSlower, deck::kModeSearchForwardSlower))
        return;
    int noData = 0;
    bool resumeFast = false, resumedInBlank = false;
    while (CanContinue() && !cancel_.load() && !outOfMemory_.load()) {
        if (DeckStands()) {
            Report(kSearchStopped);
            return;
        }
        if (resumeFast) {
            resumeFast = false;
            resumedInBlank = GetTapePosition() == -1;
            SendCommand(deck::kAvcSearchForwardSlower);
        }
        if (!AtSpeed(deck::kModeSearchForwardSlower)) {
            Yield();
            continue;
        }
        const LiveFacts live = ReadLiveDate();
        // Until the deck is past the break just found, the block may still
        // show a frame before it.
        if (live.position != -1 && live.position <= foundUpTo) {
            Yield();
            continue;
        }
        if (live.dated) {
            if (live.position != -1)
                lastStop_.store(live.position);
            const bool afterBlank = dated == Dated::no;
            const bool breakHere = dated == Dated::yes && PollBreak(previous, live, rule);
            if (afterBlank) {
                FindRecordingStart(resumedInBlank);
            } else if (breakHere) {
                if (settings.dvcpro)
                    SendCommand(deck::kAvcForwardPause);
                CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
                // The break lies after the last poll of the recording before
                // it, however far apart the polls came.
                const LONG seen = lastStop_.load();
                const LONG from = previous.position != -1 ? std::min(previous.position, seen) : seen;
                FindBreakByStepping(from - back, GetTapePosition() != -1, seen + 2 * rate_);
            }
            if (afterBlank || breakHere) {
                // Behind a blank stretch the time code may count from 0
                // again: only what lies before the deck now is behind it.
                foundUpTo = afterBlank ? GetTapePosition() : std::max(foundUpTo, lastSeen_.load());
                startFrom(ReadLiveDate());
                noData = 0;
                SendCommand(deck::kAvcSearchForwardSlower);
                if (settings.dvcpro)
                    Wait(kDvcproResumeMs);
                continue;
            }
            dated = Dated::yes;
            previous = live;
            polled = true;
            noData = 0;
        } else if ((dated == Dated::yes && polled) || (dated == Dated::unknown && ++noData > kNoDataPolls)) {
            // A blank stretch has begun when the block stays without a date
            // for a few frames (behind a recording's end found already the
            // tape is known to be blank until the next dates: polls without
            // data there look for no second end), or the tape ends, where
            // the deck stands by itself. The deck is paused at once: at
            // speed it would run on over a short blank stretch into the next
            // recording. The recording's end is found, then the tape goes on
            // at normal speed and, at the next poll, fast.
            if (dated == Dated::yes && ReadLiveDateOverFrames().dated) {
                Yield();
                continue;
            }
            if (!CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true,
                                [this] { return DeckStands(); }) &&
                DeckStands())
                continue;
            const LONG seen = lastStop_.load();
            LONG here = GetTapePosition();
            if (here != -1 && here < seen) {
                // The deck ran on past the blank stretch into a recording
                // whose time code counts from 0 again: back into the blank.
                // A block read while the deck changes mode may be empty for
                // a moment: the blank shows in frames in a row.
                SendCommand(deck::kAvcReversePlay);
                int blankFrames = 0;
                WaitFor(
                    [&] {
                        if (!AtSpeed(deck::kModeReversePlaying))
                            return false;
                        here = GetTapePosition();
                        blankFrames = here == -1 ? blankFrames + 1 : 0;
                        WaitOneFrame();
                        return blankFrames >= kBlankFramesInARow;
                    },
                    kDeckWaitLimitMs);
            }
            if (here == -1)
                FindRecordingEnd();
            else
                FindBreakByStepping(seen - back, true, seen + 2 * rate_);
            SendCommand(deck::kAvcPlay);
            resumeFast = true;
            dated = Dated::no;
            noData = 0;
        }
        Yield();
    }
}

// Winds back before the break the polls passed at speed and finds its
// first frame: by capturing at normal speed when the tape gives a time
// code, else by frame steps reading the deck's date (the entry is then
// made where the deck stands).
bool CIndexSearchThread::FindBreakByStepping(LONG target, bool withTimecode, LONG until)
{
    target = std::max<LONG>(target, 0);
    const DateBreakRule rule = CaptureBreakRule(profile_.vr, profile_.sp);
    LONG position = GetTapePosition();
    if (position == -1) {
        // On tape without time code the dates tell where the deck is: the
        // reverse play ends once they break going back, in the recording
        // before the break.
        SendCommand(withTimecode ? deck::kAvcPlay : deck::kAvcReversePlay);
        std::optional<LONG> later;
        const auto behindTheBreak = [&] {
            const LiveFacts live = ReadLiveDate();
            if (withTimecode || !live.dated)
                return false;
            const bool behind = later && IsDateBreak(live.time, *later, rule);
            later = live.time;
            return behind;
        };
        if (!WaitFor([&] { return (position = GetTapePosition()) != -1 || behindTheBreak(); }, kDeckWaitLimitMs))
            return false;
    }
    if (position - target > rate_)
        PlayUntil(deck::kAvcReversePlay, [&](LONG p) { return p - target <= rate_; });
    if (!CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true))
        return false;
    if (withTimecode)
        return CaptureFirstAfterBreak(until);
    LiveFacts before = ReadLiveDateOverFrames();
    for (int step = 0; step < kMaxFrameSteps; ++step) {
        if (!StepAndWait(deck::kAvcNextFrame, kDateStepMs))
            return false;
        const LiveFacts now = ReadLiveDateOverFrames();
        if (now.dated && (!before.dated || IsDateBreak(before.time, now.time, rule))) {
            Report(kSearchNewEntry);
            return true;
        }
        before = now;
    }
    return false;
}

// Plays, and reports the first captured frame that starts a recording (or
// the blank stretch met first); frames past until end the search.
bool CIndexSearchThread::CaptureFirstAfterBreak(LONG until)
{
    SendCommand(deck::kAvcPlay);
    if (!Wait(leadIns.forward) || !deck_.BeginCapture())
        return false;
    dated_ = Dated::unknown;
    previousSource_.reset();
    bool found = false;
    InspectCaptured([this] { return DeckStands(); },
                    [&](const BYTE* frame) {
                        const std::optional<CTimeCode> tc = FrameTimecode(frame, pal_);
                        const std::optional<tapeindex::RecordingDate> date = FrameRecordingDate(frame, pal_);
                        const LONG time = date ? tapeindex::RecordingDateToTime(*date) : 0;
                        const std::optional<DWORD> source = FrameSourceSignature(frame, pal_);
                        const bool endsRecording = !date && dated_ == Dated::yes;
                        found = DateRule(frame, tc, date.has_value(), time, source) || endsRecording;
                        RememberDate(date.has_value(), time, source);
                        if (!tc)
                            return !found;
                        const LONG n = TimecodeToFrameNumber(*tc, pal_, dropFrame_);
                        lastSeen_.store(n);
                        // Frames past until end the search.
                        return !found && n <= until;
                    });
    deck_.EndCapture();
    return found;
}

// The polls ran into tape without time code: back to where it can be read,
// then frame by frame while the dates go on; the last dated frame is where
// the recording ends.
void CIndexSearchThread::FindRecordingEnd()
{
    // Where no time code comes back (the deck stood at the tape's end), the
    // end stays where the polls last saw a date: frame steps over blank tape
    // would find none.
    SendCommand(deck::kAvcReversePlay);
    if (!WaitFor([&] { return GetTapePosition() != -1 || DeckStands(); }, kDeckWaitLimitMs) ||
        GetTapePosition() == -1) {
        Report(kSearchStopped);
        return;
    }
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    LONG lastDated = -1;
    for (int step = 0; step < kMaxFrameSteps && CanContinue(); ++step) {
        const LiveFacts live = ReadLiveDateOverFrames();
        if (!live.dated)
            break;
        lastDated = live.position;
        SendCommand(deck::kAvcNextFrame);
        if (!Wait(kDateStepMs))
            break;
    }
    if (lastDated != -1)
        lastStop_.store(lastDated);
    Report(kSearchStopped);
}

// A recording after a blank stretch: back in reverse to its first dates,
// then its first frame is captured (at the tape's start, the entry is made
// at frame 0; DVCAM and DVCPRO decks are not located there).
void CIndexSearchThread::FindRecordingStart(bool resumedInBlank)
{
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    const bool locatesToZero = !settings.dvcam && !settings.dvcpro;
    if (resumedInBlank) {
        if (locatesToZero)
            LocateToFrame(0);
        Report(kSearchFirstEntry);
        return;
    }
    SendCommand(deck::kAvcReversePlay);
    LONG earliest = -1;
    int failed = 0;
    while (CanContinue() && !DeckStands()) {
        const LiveFacts live = ReadLiveDate();
        if (live.dated) {
            failed = 0;
            if (live.position != -1)
                earliest = live.position;
        } else if (earliest != -1 || ++failed > kNoDataPolls) {
            break;
        }
        WaitOneFrame();
    }
    Wait(kRunOnMs);
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    if (earliest == -1)
        return;
    if (earliest <= 1) {
        if (locatesToZero && LocateToFrame(0))
            Report(kSearchNewEntry);
        return;
    }
    CaptureFirstAfterBreak(earliest + 2 * rate_);
}

void CIndexSearchThread::JumpToRecording(bool previous)
{
    if (settings.dvcpro)
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    if (!RunAndWait(deck::kAvcPlay, deck::kModePlaying) ||
        !CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true))
        return;
    if (GetTapePosition() == -1) {
        Report(kSearchCannotStart);
        return;
    }
    // Going forward the paused frame is the first poll, so that a start
    // passed during the lead-in is still the next one; going back the
    // lead-in passes over the start of the recording the tape stands in.
    LiveFacts before = previous ? LiveFacts{} : ReadLiveDate();
    SendCommand(previous ? deck::kAvcSearchReverseSlower : deck::kAvcSearchForwardSlower);
    if (!Wait(previous ? leadIns.reverse : leadIns.forward))
        return;
    const DateBreakRule rule =
        PollBreakRule(profile_.recDataDurationSec, profile_.vr, profile_.sp, settings.dvcpro);
    LONG breakAt = -1, lastPosition = GetTapePosition();
    int unreadable = 0;
    // Only dates polled at speed make a following gap a blank stretch.
    bool stands = false, polled = false;
    while (CanContinue()) {
        if (DeckStands()) {
            stands = true;
            break;
        }
        if (!AtSpeed(previous ? deck::kModeSearchReverseSlower : deck::kModeSearchForwardSlower)) {
            Yield();
            continue;
        }
        const LiveFacts live = ReadLiveDate();
        if (!live.dated) {
            // A blank stretch after dates, or no dates at all.
            if (polled || ++unreadable > kNoDataPolls) {
                stands = StandsSoon();
                break;
            }
        } else {
            if (live.position != -1)
                lastPosition = live.position;
            // Travelling back, a step back is the way of travel.
            const bool breakHere =
                before.dated && (previous ? PollBreak(live, before, rule) : PollBreak(before, live, rule));
            if (breakHere) {
                breakAt = live.position;
                break;
            }
            before = live;
            polled = true;
            unreadable = 0;
        }
        Yield();
    }
    if (!CanContinue())
        return;
    if (stands) {
        // At the tape's end the next start is not there; at its beginning
        // the previous start is the tape's first frame.
        if (!previous)
            return;
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        const LONG here = GetTapePosition();
        if (here == -1 || here < kTapeStartFrames) {
            LocateToFrame(0);
            Wait(kTapeStartSettleMs);
            CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        }
        return;
    }
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    const LONG preRoll = profile_.nextPrevPreRollSec * rate_;
    LONG target = (breakAt != -1 ? breakAt : lastPosition) - preRoll - rate_ - profile_.nextPrevPreRollFrame;
    if (breakAt == -1 && !previous)
        target = lastPosition - preRoll;
    // Going forward the start lies after the last poll before the break,
    // however far apart the polls came.
    if (breakAt != -1 && !previous && before.position != -1)
        target = std::min(target, before.position);
    StepOntoRecordingStart(std::max<LONG>(target, 0));
}

// Winds to the target before a recording start, then steps frame by frame
// onto the start: the first frame whose date breaks from the frame before
// (later by more than "RecDataDurationSec", or any step back) or whose
// source differs; the deck pauses there.
void CIndexSearchThread::StepOntoRecordingStart(LONG target)
{
    const LONG reach = target - (profile_.frameStepSec * rate_ + profile_.frameStepFrame);
    LONG position = GetTapePosition();
    if (position != -1 && position < reach) {
        PlayUntil(deck::kAvcPlay, [&](LONG p) { return p >= reach; });
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    } else if (position > target) {
        PlayUntil(deck::kAvcReversePlay, [&](LONG p) { return p < target; });
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    }
    position = GetTapePosition();
    if (position > target && !StepAndWait(deck::kAvcPreviousFrame, StepMs()))
        return;
    const DateBreakRule rule{profile_.recDataDurationSec, 0};
    LiveFacts before = ReadLiveDateOverFrames();
    for (int step = 0; step < kMaxFrameSteps; ++step) {
        if (!StepAndWait(deck::kAvcNextFrame, StepMs()))
            return;
        const LiveFacts now = ReadLiveDateOverFrames();
        if (before.dated && now.dated && (IsDateBreak(before.time, now.time, rule) || now.source != before.source))
            break;
        before = now;
    }
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
}

} // namespace navi
