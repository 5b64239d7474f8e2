// Deck control: single commands and waits on the deck's answer, bringing the
// tape to a frame, cueing it before an in point, readying it for a recording
// and stopping it before the board's own output. The deck is driven with
// the device-independent AV/C codes (adjustment 266 set) or with the codes
// that the device library chooses by the connected device's type.
#include "media/avithread.h"

#include "media/deckstate.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Offsets in the common memory block: the outside editor's device-control
// module is open, and so is its deck dialog.
constexpr DWORD kCommonDeviceControlOpen = 5128;
constexpr DWORD kCommonDeckDialogOpen = 5132;

// As the largest DWORD this would pass a "tc >= goal" test, so readings are compared with it
// before they are compared by value.
constexpr DWORD kNoTimecode = 0xFFFFFFFFu;

// Frames kept between a located tape and the frame asked for.
constexpr LONG kPreroll = 150;

// The locate's DVCPRO variant (slower searches, a longer wind margin); the
// modules' build has none.
bool LocateForDvcpro() { return !g_dvEngine.moduleBuild && deck::IsDvcpro(); }

LONG FramesPerSecond() { return g_dvEngine.geometry.framesPerSecond; }

// A frame as KdvGetTimecode packs a time code: hours in the top byte.
DWORD PackedTimecode(LONG frame)
{
    // With the largest unit in the highest byte, comparing packed values as numbers follows tape
    // order: 01:02:03:04 becomes 0x01020304.
    WORD h, m, s, f;
    FrameToTimecode(static_cast<DWORD>(frame), h, m, s, f);
    return static_cast<DWORD>(h) << 24 | static_cast<DWORD>(m) << 16 | static_cast<DWORD>(s) << 8 | f;
}

// The deck's time code as a frame, -1 when it has none.
LONG DeckTimecodeFrame()
{
    // The fields start at -1, so one that the call leaves unset counts as no time code.
    short h = -1, m = -1, s = -1, f = -1;
    EngineCall<&EngineDeviceLink::KdvGetTimecodePtr>(&h, &m, &s, &f);
    if (h < 0 || m < 0 || s < 0 || f < 0)
        return -1;
    return TimecodeToFrame(static_cast<WORD>(h), static_cast<WORD>(m), static_cast<WORD>(s), static_cast<WORD>(f));
}

// Where the tape is, as each command set reckons it: the tape position, or
// the board's absolute track number as a frame.
LONG DeckPosition(bool avc)
{
    // Both command sets give -1 when the position is unknown, and callers test for a negative
    // value.
    if (avc)
        return TapePositionFromSubcode(nullptr);
    const DWORD track = deck::BoardTrackNumber();
    return track == deck::kNoTrack ? -1 : TrackNumberToFrame(track);
}

template <std::size_t N>
bool IsOneOf(DWORD code, const DWORD (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

DWORD CommonWord(DWORD offset)
{
    BYTE* common = static_cast<BYTE*>(EngineCall<&EngineDeviceLink::KdvGetCommonMem>());
    // Without the common block the word reads as 0, which callers take as "not open".
    return common ? std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(common + offset)).load() : 0;
}

// Runs the steps in turn until one fails: Ok, or that step's cause.
template <class... Step> EngineResult InTurn(Step&&... step)
{
    // The fold stops at the first failure: if the second of three steps fails, the third is not
    // run and the second's cause is returned.
    EngineResult result;
    (void)((result = step()).Ok() && ...);
    return result;
}

} // namespace

// A no-job caller (state 0) waits as long as nothing changes; a job's wait
// ends as soon as its state leaves the value it had when the wait began, a
// stop is asked for or the device goes.
BOOL CAVIThread::DeckWaitGoesOn(LONG state) const
{
    return jobState == state && !stopRequest && EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>();
}

// Polls until the condition holds, the time is up or the wait is interrupted. Interruption is
// tested first and the time last, so the condition gets at least one look even with ms 0 and wins
// over a timeout in the same pass. It is called once per pass, which lets callers count readings
// in it.
CAVIThread::DeckWait CAVIThread::WaitForDeck(DWORD ms, const std::function<bool()>& condition)
{
    const LONG state = jobState;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!DeckWaitGoesOn(state))
            return DeckWait::Interrupted;
        if (condition())
            return DeckWait::Met;
        if (Clock::now() >= until)
            return DeckWait::TimedOut;
        JobWait();
    }
}

EngineResult CAVIThread::DeckWaitInterrupted() const
{
    // The connection is asked for afresh: a missing device explains the interruption, and anything
    // else counts as a cancel.
    return EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>() ? UserCancelled() : NoDvDevice();
}

EngineResult CAVIThread::DeckWaitResult(DeckWait wait) const
{
    switch (wait) {
    case DeckWait::Met: return {};
    case DeckWait::TimedOut: return DeckTimedOut();
    default: return DeckWaitInterrupted();
    }
}

EngineResult CAVIThread::WaitInterruptible(DWORD ms)
{
    // The condition is never met, so running out of time is the normal end and gives Ok.
    const DeckWait waited = WaitForDeck(ms, [] { return false; });
    return waited == DeckWait::TimedOut ? EngineResult{} : DeckWaitInterrupted();
}

// Tries to hand over one command for up to 10 seconds. The first try comes before the job state
// and stop request are looked at, so a stop command can still be sent after a job was cancelled.
// Success means the command was accepted, not that the deck has carried it out.
EngineResult CAVIThread::IssueDeckCommand(DWORD code)
{
    if (!EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>())
        return NoDvDevice();
    // The mailbox takes a command only once the driver has sent the last one.
    const LONG state = jobState;
    const auto until = Clock::now() + 10s;
    for (;;) {
        // Cleared before each try, so that the error returned at the end belongs to this call and
        // not to earlier work.
        SetLastError(ERROR_SUCCESS);
        if (EngineCall<&EngineDeviceLink::KdvDeckControl>(code))
            return {};
        // A mailbox that stayed busy: the device's own word for it.
        if (Clock::now() >= until)
            return LastErrorResult();
        if (!DeckWaitGoesOn(state))
            return DeckWaitInterrupted();
        JobWait();
    }
}

// Sends a command and waits up to 20 seconds for the deck to answer in expectedMode. With
// requireMotion the position must also confirm it: a settling command needs 500 ms without a
// change, and any other needs more than 10 changes. AV/C gets the command once, a device-type deck
// on each pass.
EngineResult CAVIThread::DeckCommandAndWait(DWORD code, LONG expectedMode, BOOL requireMotion)
{
    // Commands that end with the tape standing still.
    static constexpr DWORD kAvcSettle[] = {66, 69, 72, 73, 86, 130, 134, 138, 139, 142, 146};
    static constexpr DWORD kTypeSettle[] = {2, 5, 8, 9};
    const bool avc = deck::UsesAvcCommands();
    // The two command sets number their codes separately, so a code is looked up in the table of
    // the set in use.
    const bool settle = avc ? IsOneOf(code, kAvcSettle) : IsOneOf(code, kTypeSettle);
    const BYTE answerBit = avc ? deck::kStatusAnswered : deck::kStatusDeviceReady;
    // AV/C follows the tape position, the device-type commands the raw track number.
    const auto position = [avc]() -> LONG {
        if (avc)
            return TapePositionFromSubcode(nullptr);
        const DWORD track = deck::BoardTrackNumber();
        return track == deck::kNoTrack ? -1 : static_cast<LONG>(track);
    };

    // Taken before the command goes out, so that movement is measured from where the tape was.
    LONG last = position();
    if (avc)
        if (EngineResult sent = IssueDeckCommand(code); !sent)
            return sent;
    const LONG state = jobState;
    LONG changes = 0;
    auto still = Clock::now();
    const auto deadline = still + 20s;
    while (Clock::now() < deadline) {
        // A device-type deck is told again on every pass.
        if (!avc)
            if (EngineResult sent = IssueDeckCommand(code); !sent)
                return sent;
        if (!DeckWaitGoesOn(state))
            return DeckWaitInterrupted();
        const LONG now = position();
        if (now != last) {
            last = now;
            still = Clock::now();
            // Losing the position starts the count again, so the changes must add up while the
            // position stays readable. The test below needs 11 of them.
            changes = now < 0 ? 0 : changes + 1;
        }
        if ((deck::Status() & answerBit) && deck::Mode() == expectedMode) {
            if (!requireMotion) {
                // Without requireMotion the expected mode is enough for AV/C and for settling
                // commands. A device-type command that runs the tape also needs a readable track
                // number.
                if (avc || settle || now >= 0)
                    return {};
            } else if (settle ? Clock::now() - still >= 500ms : changes > 10) {
                return {};
            }
        }
        JobWait();
    }
    return DeckTimedOut();
}

EngineResult CAVIThread::StopDeck() { return DeckCommandAndWait(deck::StopCode(), deck::kModeStopped, FALSE); }

EngineResult CAVIThread::StopDeckAnyMode()
{
    return DeckCommandAndWait(deck::UsesAvcCommands() ? deck::kStopAnyMode : deck::kTypeStop, deck::kModeStopped,
                              FALSE);
}

// Finds out where the tape is when no position shows. It first plays the tape and looks for the
// usual position; if none appears, it rewinds and takes the deck's time code. On success the tape
// may be playing, paused or still rewinding, depending on which way worked, so callers must not
// assume a mode.
EngineResult CAVIThread::FindDeckPosition(bool avc, LONG& position)
{
    if (avc) {
        if (EngineResult played = DeckCommandAndWait(deck::kAvcPlay, deck::kModePlaying, FALSE); !played)
            return played;
        const DeckWait found = WaitForDeck(10000, [&] {
            position = DeckPosition(true);
            return deck::Answered() && position >= 0;
        });
        // Only a timeout goes on to the rewind; a found position or an interruption ends the
        // search here.
        if (found != DeckWait::TimedOut)
            return DeckWaitResult(found);
        if (EngineResult rewinding =
                InTurn([&] { return DeckCommandAndWait(deck::kStopAnyMode, deck::kModeStopped, FALSE); },
                       [&] { return IssueDeckCommand(deck::kAvcRewind); });
            !rewinding)
            return rewinding;
    } else {
        if (EngineResult paused =
                InTurn([&] { return DeckCommandAndWait(deck::kTypeStop, deck::kModeStopped, FALSE); },
                       [&] { return WaitInterruptible(1000); },
                       [&] { return DeckCommandAndWait(deck::kTypePlay, deck::kModePlaying, FALSE); },
                       [&] { return DeckCommandAndWait(deck::kTypePause, deck::kModeForwardPause, FALSE); });
            !paused)
            return paused;
        // One reading is enough here, as the tape has been played and is now paused.
        position = DeckPosition(false);
        if (position >= 0)
            return {};
        if (EngineResult rewinding =
                InTurn([&] { return DeckCommandAndWait(deck::kTypeStop, deck::kModeStopped, FALSE); },
                       [&] { return IssueDeckCommand(deck::kTypeRewind); });
            !rewinding)
            return rewinding;
    }
    // Rewinding: the deck's own time code tells where the tape is.
    const BYTE answerBit = avc ? deck::kStatusAnswered : deck::kStatusDeviceReady;
    // The deck must have left the stopped mode first; otherwise the loop below would take the old
    // stop for the end of the tape.
    if (EngineResult moving = DeckWaitResult(
            WaitForDeck(15000, [&] { return (deck::Status() & answerBit) && deck::Mode() != deck::kModeStopped; }));
        !moving)
        return moving;
    const LONG state = jobState;
    // This loop has no time limit of its own: it ends with a time code, with the tape stopped or
    // gone, or with an interruption.
    for (;;) {
        const LONG mode = deck::Mode();
        // A tape that ends or stops before it shows a time code has none to find.
        if (mode == deck::kModeNoTape || mode == deck::kModeStopped)
            return NoInFrame();
        if (!DeckWaitGoesOn(state))
            return DeckWaitInterrupted();
        position = DeckTimecodeFrame();
        if (position >= 0)
            return {};
        JobWait();
    }
}

// Winds at full speed to a point short of the target, pauses there and refreshes position.
// LocateDeck calls it for distances over 120 seconds, which exceeds the margin, so the goal lies
// between the tape and the target. At 30 frames per second with a 90-second margin, going from 0
// to 9000 gives the goal 9000 - 2700 = 6300; going back from 9000 to 1000 gives 3700.
EngineResult CAVIThread::WindDeckTowards(bool avc, LONG target, LONG& position)
{
    const bool back = target < position;
    const LONG margin = (avc && LocateForDvcpro() ? 120 : 90) * FramesPerSecond();
    const DWORD goal = PackedTimecode(back ? target + margin : target - margin);
    const BYTE answerBit = avc ? deck::kStatusAnswered : deck::kStatusDeviceReady;
    if (EngineResult winding =
            InTurn([&] { return DeckCommandAndWait(deck::StopCode(), deck::kModeStopped, FALSE); },
                   [&] {
                       return IssueDeckCommand(avc ? (back ? deck::kAvcRewind : deck::kAvcWindForward)
                                                   : (back ? deck::kTypeRewind : deck::kTypeWindForward));
                   },
                   [&] {
                       return DeckWaitResult(WaitForDeck(
                           15000, [&] { return (deck::Status() & answerBit) && deck::Mode() != deck::kModeStopped; }));
                   });
        !winding)
        return winding;

    // The wind ends two readings past the goal, or when the time code stands.
    const LONG identicalLimit = avc ? 30 : 10;
    // Starting from the missing value makes absent readings count as identical, so a deck that
    // shows no time code while winding also ends the wait.
    DWORD previous = kNoTimecode;
    LONG beyond = 0, identical = 0;
    const DeckWait wound = WaitForDeck(10000, [&] {
        const DWORD tc = EngineCall<&EngineDeviceLink::KdvGetTimecode>();
        // Two readings in a row are needed, so that a single misread time code does not end the
        // wind.
        beyond = tc != kNoTimecode && (back ? tc <= goal : tc >= goal) ? beyond + 1 : 0;
        identical = tc == previous ? identical + 1 : 0;
        previous = tc;
        return beyond >= 2 || identical >= identicalLimit;
    });
    // A time code that stands still also counts as Met, which is why the position is read anew
    // after the pause and the goal is not taken as reached.
    if (wound != DeckWait::Met) {
        // A stopped job leaves the tape standing, not winding on; the wind's
        // own end is the cause.
        if (stopRequest)
            (void)IssueDeckCommand(deck::StopCode());
        return DeckWaitResult(wound);
    }

    // AV/C waits for a position to appear before pausing, while the device-type branch uses fixed
    // one-second waits around its commands.
    const EngineResult paused =
        avc ? InTurn([&] { return DeckCommandAndWait(deck::kAvcStop, deck::kModeStopped, FALSE); },
                     [&] { return IssueDeckCommand(deck::kAvcPlay); },
                     [&] {
                         // A play that shows no position yet still pauses.
                         const DeckWait shown = WaitForDeck(10000, [] { return DeckPosition(true) >= 0; });
                         return shown == DeckWait::Interrupted ? DeckWaitInterrupted() : EngineResult{};
                     },
                     [&] { return DeckCommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, FALSE); })
            : InTurn([&] { return DeckCommandAndWait(deck::kTypeStop, deck::kModeStopped, FALSE); },
                     [&] { return WaitInterruptible(1000); },
                     [&] { return DeckCommandAndWait(deck::kTypePlay, deck::kModePlaying, FALSE); },
                     [&] { return DeckCommandAndWait(deck::kTypePause, deck::kModeForwardPause, FALSE); },
                     [&] { return WaitInterruptible(1000); });
    // Read only after a successful pause. It may still be -1, which SearchDeckTowards answers by
    // searching backwards.
    if (paused)
        position = DeckPosition(avc);
    return paused;
}

// Searches at picture speed until the tape is about where playback should begin. It returns Ok at
// once when the tape is already a short way before the target; otherwise it starts the search,
// confirms that the deck is searching and follows the position. The deck is left as the search
// ended, stopped or still moving, and CueDeck deals with both.
EngineResult CAVIThread::SearchDeckTowards(bool avc, LONG target, LONG position)
{
    const bool dvcpro = LocateForDvcpro();
    const LONG fps = FramesPerSecond();
    // At 30 frames per second this is 150 frames, or 150 + 300 = 450 for DVCPRO. With target 850
    // and the smaller margin, a tape at 750 needs no search, one at 0 searches forward and one at
    // 850 searches back.
    const LONG margin = kPreroll + (dvcpro ? 10 * fps : 0);
    const bool back = position < 0 || position >= target;
    if (!back && target - position < margin)
        return {};
    const LONG modeA = back ? deck::kModeSearchReverse : deck::kModeSearchForward;
    const LONG modeB = back ? deck::kModeSearchReverseSlower : deck::kModeSearchForwardSlower;
    // The deck may report either of two speeds for the same direction, and both count as the
    // search having started.
    const auto accepted = [&] {
        const LONG mode = deck::Mode();
        return mode == modeA || mode == modeB;
    };

    if (avc) {
        const DWORD code = back ? (dvcpro ? deck::kAvcSearchReverseSlower : deck::kAvcSearchReverse)
                                : (dvcpro ? deck::kAvcSearchForwardSlower : deck::kAvcSearchForward);
        if (EngineResult sent = IssueDeckCommand(code); !sent)
            return sent;
        // No answer within 5 seconds is tolerated, because the look below checks the mode itself;
        // only an interruption ends the search here.
        if (WaitForDeck(5000, [] { return deck::Answered(); }) == DeckWait::Interrupted)
            return DeckWaitInterrupted();
    } else {
        const DWORD code = back ? deck::kTypeSearchReverse : deck::kTypeSearchForward;
        const auto until = Clock::now() + 10s;
        // The prefix and the search code are sent as a pair until the deck shows a search mode or
        // has stopped, for at most 10 seconds.
        do {
            if (Clock::now() >= until)
                return DeckTimedOut();
            if (EngineResult sent = InTurn([&] { return IssueDeckCommand(deck::kTypeSearchPrefix); },
                                           [&] { return IssueDeckCommand(code); });
                !sent)
                return sent;
        } while (!accepted() && deck::Mode() != deck::kModeStopped);
    }

    // Going back the tape may stop a little after the target (DVCPRO
    // decks run on); going forward the preroll is enough.
    const LONG backLimit = dvcpro && target > 10 * fps ? target + 3 * fps : target;
    // AV/C positions are tested on one side only. Track numbers must also lie within 60 seconds,
    // so that a wild reading does not count: going back to 5000 at 30 frames per second accepts
    // 3201 to 5000.
    const auto reached = [&](LONG p) {
        if (avc)
            return back ? p <= backLimit : p + margin >= target;
        if (back)
            return p > target - 60 * fps && p <= target;
        return p + kPreroll >= target && p + kPreroll <= target + 60 * fps;
    };
    // One look at the deck: 1 there, -1 stuck (or its stop refused, the
    // cause kept), 0 still searching.
    EngineResult stuck = DeckTimedOut();
    // Set once the deck shows a search mode together with a readable position. Until then arrival
    // is not judged by position and the 60-second limit keeps restarting.
    bool following = false;
    LONG last = -1, inARow = 0;
    auto moved = Clock::now();
    const auto look = [&]() -> LONG {
        const LONG mode = deck::Mode();
        if (mode == deck::kModeStopped)
            return 1;
        const LONG p = DeckPosition(avc);
        if (!following) {
            following = accepted() && p >= 0;
            moved = Clock::now();
            return 0;
        }
        // Repeated and unreadable positions are skipped, so arrival takes two different readings
        // in succession that both satisfy reached.
        if (p >= 0 && p != last) {
            moved = Clock::now();
            last = p;
            inARow = reached(p) ? inARow + 1 : 0;
            if (inARow >= 2)
                return 1;
        }
        // A deck that drops into reverse pause while searching back goes no further, so it is
        // stopped and taken as there.
        if (back && mode == deck::kModeReversePause) {
            if (EngineResult stopped = IssueDeckCommand(deck::StopCode()); !stopped) {
                stuck = stopped;
                return -1;
            }
            return 1;
        }
        // After the search is under way, 60 seconds without a new position mean the deck is stuck.
        return Clock::now() - moved >= 60s ? -1 : 0;
    };
    LONG outcome = 0;
    // Both 1 and -1 end the wait as Met, so the outcome has to be looked at afterwards to tell
    // arrival from a stuck deck.
    const DeckWait searched = WaitForDeck(90000, [&] { return (outcome = look()) != 0; });
    if (searched != DeckWait::Met)
        return DeckWaitResult(searched);
    return outcome > 0 ? EngineResult{} : stuck;
}

// Brings the tape near a point 150 frames before the frame, or to 0 when the frame is earlier than
// that: frame 1000 gives 850 and frame 100 gives 0. The position is established first, then a long
// distance is covered by winding, and a search does the rest.
EngineResult CAVIThread::LocateDeck(LONG frame)
{
    const bool avc = deck::UsesAvcCommands();
    const LONG target = frame < kPreroll ? 0 : frame - kPreroll;
    if (EngineResult waited = WaitInterruptible(1000); !waited)
        return waited;
    LONG position = DeckPosition(avc);
    if (position < 0)
        if (EngineResult found = FindDeckPosition(avc, position); !found)
            return found;
    // At 30 frames per second winding starts beyond 3600 frames; shorter distances are left to the
    // search alone.
    if (std::labs(target - position) > 120 * FramesPerSecond())
        if (EngineResult wound = WindDeckTowards(avc, target, position); !wound)
            return wound;
    return SearchDeckTowards(avc, target, position);
}

// Used by CueDeck when the locate left the deck stopped. The tape is played and paused so that a
// picture stands, then stepped back until it is at or before the target, and finally set playing.
EngineResult CAVIThread::RewindDeckBefore(LONG frame)
{
    const bool avc = deck::UsesAvcCommands();
    const LONG target = frame < kPreroll ? 0 : frame - kPreroll;
    const EngineResult paused =
        avc ? InTurn([&] { return WaitInterruptible(5000); },
                     [&] { return DeckCommandAndWait(deck::kAvcPlay, deck::kModePlaying, FALSE); },
                     [&] { return DeckCommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, FALSE); },
                     [&] { return WaitInterruptible(3000); })
            : InTurn([&] { return DeckCommandAndWait(deck::kTypePlay, deck::kModePlaying, FALSE); },
                     [&] { return DeckCommandAndWait(deck::kTypePause, deck::kModeForwardPause, FALSE); });
    if (!paused)
        return paused;

    // Frame by frame back to the target: AV/C reads the deck's time code,
    // the device-type commands the board's track number.
    LONG last = -1, distinct = 0, invalid = 0, repeats = 0;
    // The limit of 300 different positions is twice the preroll. Reaching it is no failure: the
    // tape is played from wherever it then stands.
    while (distinct < 300) {
        // A deck that stopped stepping back has left the frame behind.
        if (avc && deck::Mode() == deck::kModeStopped)
            return NoInFrame();
        const EngineResult stepped =
            avc ? InTurn([&] { return IssueDeckCommand(deck::kStepBack); }, [&] { return WaitInterruptible(500); })
                : InTurn([&] { return DeckCommandAndWait(deck::kTypeSearchReverse, deck::kModeReversePause, FALSE); },
                         [&] { return WaitInterruptible(1000); });
        if (!stepped)
            return stepped;
        const LONG position = avc ? DeckTimecodeFrame() : DeckPosition(false);
        if (position < 0) {
            // The fifth unreadable position in a row gives up; a readable one in between starts
            // the count again.
            if (++invalid > 4)
                return NoInFrame();
            continue;
        }
        invalid = 0;
        // For AV/C the third repeat without a new position ends the stepping and the tape plays
        // from there. A device-type deck is simply told to step again.
        if (position == last) {
            // The tape's beginning, or a deck that no longer steps.
            if (avc && ++repeats >= 3)
                break;
            continue;
        }
        repeats = 0;
        last = position;
        ++distinct;
        if (position <= target)
            break;
    }
    return DeckCommandAndWait(avc ? deck::kAvcPlay : deck::kTypePlay, deck::kModePlaying, FALSE);
}

// On success the deck is playing ahead of the frame. A locate that ends with the tape moving or
// paused goes straight to play, and one that ends stopped goes through RewindDeckBefore. Each
// failure is given a text for the user along with its cause.
EngineResult CAVIThread::CueDeck(LONG frame)
{
    if (EngineResult located = LocateDeck(frame); !located)
        return FailureWithText(located, kTextNoInFrame);
    const bool avc = deck::UsesAvcCommands();
    if (deck::Mode() != deck::kModeStopped) {
        // Only the device-type commands must prove motion here; AV/C has its own check for a
        // readable position below.
        if (EngineResult played = DeckCommandAndWait(avc ? deck::kAvcPlay : deck::kTypePlay, deck::kModePlaying, !avc);
            !played)
            return FailureWithText(played, kTextNoDvDevice);
        if (!avc)
            return {};
    } else if (EngineResult rewound = RewindDeckBefore(frame); !rewound) {
        return FailureWithText(rewound, kTextNoInFrame);
    }
    if (!avc)
        return {};
    // A position that does not show within 4 seconds is accepted, since the deck is already
    // playing; an interruption is not.
    if (WaitForDeck(4000, [] { return deck::Answered() && TapePositionFromSubcode(nullptr) >= 0; }) ==
        DeckWait::Interrupted)
        return FailureWithText(DeckWaitInterrupted(), kTextNoInFrame);
    return {};
}

EngineResult CAVIThread::StepDeckOnce(DWORD code, DWORD ms)
{
    // Waits a fixed time and does not check the deck's mode, so ms must allow for the mechanism to
    // finish the step.
    return InTurn([&] { return IssueDeckCommand(code); }, [&] { return WaitInterruptible(ms); });
}

// Runs the tape past a frame, pauses it and steps back to that frame from the far side. The step
// must move against the run, as in reverse play followed by next-frame steps.
EngineResult CAVIThread::StepDeckUntil(DWORD timecode, DWORD run, DWORD runMs, DWORD pause, DWORD step)
{
    if (EngineResult stepped =
            InTurn([&] { return StepDeckOnce(run, runMs); }, [&] { return StepDeckOnce(pause, 1000); },
                   [&] { return StepDeckOnce(step, 2000); });
        !stepped)
        return stepped;
    // The match is exact and the loop has no limit of its own: it ends at that time code or when a
    // step fails. Callers therefore make sure beforehand that the time code is not kNoTimecode.
    while (EngineCall<&EngineDeviceLink::KdvGetTimecode>() != timecode)
        if (EngineResult stepped = StepDeckOnce(step, 800); !stepped)
            return stepped;
    return {};
}

// Brings the deck into record pause from whatever mode it is in. A deck already there is left
// alone. One paused in playback keeps its place on the tape, moved under AV/C by the timing
// adjustment; any other deck is stopped before record pause is set up.
EngineResult CAVIThread::PrepareDeckForSyncRec()
{
    const LONG mode = deck::Mode();
    if (mode == deck::kModeRecordPause)
        return {};
    const bool paused = mode == deck::kModeForwardPause || mode == deck::kModeReversePause;
    if (!deck::UsesAvcCommands()) {
        // A paused device-type deck goes into record pause directly with the record command; from
        // other modes it takes stop, record and pause in turn.
        if (paused)
            return DeckCommandAndWait(deck::kTypeRecord, deck::kModeRecordPause, FALSE);
        return InTurn([&] { return DeckCommandAndWait(deck::kTypeStop, deck::kModeStopped, FALSE); },
                      [&] { return DeckCommandAndWait(deck::kTypeRecord, deck::kModeRecording, FALSE); },
                      [&] { return DeckCommandAndWait(deck::kTypePause, deck::kModeRecordPause, FALSE); });
    }

    if (paused) {
        // The recording starts that many frames after (or before) the
        // paused frame; the steps come back to it from the other side
        // first, so that the deck's mechanism takes up its slack.
        const DWORD t = EngineCall<&EngineDeviceLink::KdvGetTimecode>();
        // A stop request left from earlier would make the waits between the steps below end at
        // once as cancelled.
        stopRequest = FALSE;
        const LONG k = static_cast<LONG>(EngineGetAdjustment(deck::kAdjustSyncRecTiming));
        // A value of 3 steps three frames forward and -2 steps two frames back; 0 goes straight to
        // record pause. The slack is taken up first only if the deck was paused in the opposite
        // direction.
        if (k > 0) {
            if (mode == deck::kModeReversePause && t != kNoTimecode)
                if (EngineResult back =
                        StepDeckUntil(t, deck::kAvcReversePlay, 700, deck::kAvcForwardPause, deck::kAvcNextFrame);
                    !back)
                    return back;
            for (LONG i = 0; i < k; ++i)
                if (EngineResult stepped = StepDeckOnce(deck::kAvcNextFrame, 800); !stepped)
                    return stepped;
        } else if (k < 0) {
            if (mode == deck::kModeForwardPause && t != kNoTimecode)
                if (EngineResult back =
                        StepDeckUntil(t, deck::kAvcPlay, 700, deck::kAvcReversePause, deck::kAvcPreviousFrame);
                    !back)
                    return back;
            for (LONG i = 0; i < -k; ++i)
                if (EngineResult stepped = StepDeckOnce(deck::kAvcPreviousFrame, 800); !stepped)
                    return stepped;
            // Read after the backward steps, so it names the new starting frame. The tape then
            // runs back for a second and steps forward to that frame, making the last movement a
            // forward one.
            const DWORD t2 = EngineCall<&EngineDeviceLink::KdvGetTimecode>();
            if (t2 != kNoTimecode)
                if (EngineResult back =
                        StepDeckUntil(t2, deck::kAvcReversePlay, 1000, deck::kAvcForwardPause, deck::kAvcNextFrame);
                    !back)
                    return back;
        }
        // A deck that never reaches record pause would record nothing.
        return DeckCommandAndWait(deck::kAvcRecordPause, deck::kModeRecordPause, FALSE);
    }

    // A deck that is neither paused nor stopped is stopped first, so that record pause is asked
    // for from a standing tape.
    if (mode != deck::kModeStopped)
        if (EngineResult stopped = DeckCommandAndWait(deck::kStopAnyMode, deck::kModeStopped, FALSE); !stopped)
            return stopped;
    if (EngineResult ready = DeckCommandAndWait(deck::kAvcRecordPause, deck::kModeRecordPause, FALSE); !ready)
        return ready;
    if (EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>())
        EngineCall<&EngineDeviceLink::KdvSetInputChannel>(EngineCall<&EngineDeviceLink::KdvGetInputChannel>());
    return {};
}

// Stops a deck that is running by itself before the board sends its own output. It does nothing
// while recording to tape, without a device, when the outside editor controls the deck, when the
// board is already playing or holding output, when no DV stream runs or when there is no tape.
void CAVIThread::StopDeckForOutput(BOOL wait)
{
    if (recordToTape || !EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>())
        return;
    // The outside editor's deck dialog drives the deck itself.
    if (CommonWord(kCommonDeviceControlOpen) && CommonWord(kCommonDeckDialogOpen))
        return;
    const DWORD driver = EngineCall<&EngineDeviceLink::KdvGetActualDriverState>();
    if ((driver >= kDriverPlaybackBegun && driver <= kDriverPlaybackPaused) || driver == deck::kDriverOutputHold)
        return;
    if (!EngineCall<&EngineDeviceLink::ZELIsDVStreamRunning>())
        return;
    const LONG mode = deck::Mode();
    if (mode == deck::kModeNoTape)
        return;
    // A deck that has not answered yet is stopped anyway.
    const bool dvcproWinding =
        deck::IsDvcpro() && (mode == deck::kModeWindForward || mode == deck::kModeRewind);
    // A deck that has answered and is not moving needs no stop. Winding on DVCPRO is tested
    // separately, so it leads to a stop whatever IsMoving says.
    if (deck::Answered() && !dvcproWinding && !deck::IsMoving(mode))
        return;
    if (!IssueDeckCommand(deck::StopCode()).Ok() || !wait)
        return;
    // The extra half second follows a timeout too; only an interruption skips it.
    if (WaitForDeck(5000, [] { return deck::Answered() && deck::Mode() == deck::kModeStopped; }) !=
        DeckWait::Interrupted)
        (void)WaitInterruptible(500);
}

void CAVIThread::ClearCaptureList()
{
    // The two lists belong together by index, so they are cleared and extended together.
    inPoints.clear();
    outPoints.clear();
}

BOOL CAVIThread::AddCaptureRange(DWORD start, DWORD end)
{
    // The range is stored as given, without comparing its ends or looking for overlaps with
    // earlier ranges.
    inPoints.push_back(start);
    outPoints.push_back(end);
    return TRUE;
}

namespace deck {

std::string DeckModeName(DWORD mode)
{
    // The mode number is the index, so the order must follow the deck's mode codes: 2 gives "STOP"
    // and 7 gives "PLAY BACK". Mode 0 and numbers from 24 up give an empty string.
    static const char* const kNames[] = {"",
                                         "EJECT",
                                         "STOP",
                                         "FAST FORWARD",
                                         "REWIND",
                                         "RECORD",
                                         "RECORD PAUSE",
                                         "PLAY BACK",
                                         "CUE",
                                         "REVIEW",
                                         "PLAY BACK PAUSE",
                                         "FRAME",
                                         "1/5",
                                         "x2",
                                         "- PLAY BACK PAUSE",
                                         "1/10",
                                         "x1",
                                         "x20",
                                         "- FRAME",
                                         "- 1/10",
                                         "- 1/5",
                                         "- x1",
                                         "- x2",
                                         "- x20"};
    return mode < std::size(kNames) ? kNames[mode] : "";
}

// Tells when the deck's incoming sound should be heard for a given mode. Modes that are not listed
// are silent.
InputSound InputSoundRule(DWORD mode)
{
    switch (mode) {
    case kModeRecording:
    case kModeRecordPause:
    case kModePlaying:
    // By the table in DeckModeName, these bare numbers are single frames, 1/10, 1/5 and x1 in both
    // directions; the x2 and x20 modes are not among them.
    case 11:
    case 12:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21: return InputSound::Plays;
    case kModeNoTape:
    case kModeStopped: return InputSound::WhileStreamRuns;
    // A pause is expected to stand still, so its sound depends on the time code moving.
    case kModeForwardPause:
    case kModeReversePause: return InputSound::WhenTimecodeChanges;
    default: return InputSound::Silent;
    }
}

} // namespace deck
