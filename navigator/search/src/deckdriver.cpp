/*
 * Drives a tape deck by polling: a command is offered until the deck accepts it, then status and
 * position are read until the expected state shows or a time limit runs out. The derived search
 * threads supply CanContinue, which the loops here ask on their rounds, so a cancel or a lost
 * connection ends a wait early. Mode, validity and position are read afresh from the deck's info
 * block on each call, so two calls in a row may see different states.
 */
#include "navisearch/deckdriver.h"

#include "kovadrv/deckstatus.h"
#include "media/deckstate.h"
#include "navicontrols/decktable.h"
#include "navicontrols/dvframeinfo.h"
#include "platform/timer.h"

namespace navi {

namespace {

constexpr DWORD kSendLimitMs = 10000;
constexpr DWORD kSettleMs = 500;
constexpr int kMovingChanges = 10;
constexpr int kStillPolls = 5;
constexpr DWORD kResendGapMs = 1000;
constexpr DWORD kStepShownMs = 1000;

} // namespace

void DeckDriver::Yield() { Sleep(1); }

void DeckDriver::WaitOneFrame() const { Sleep(static_cast<DWORD>(1000 / rate_)); }

DeckDriver::DeckDriver(SearchDeck& deck, bool pal, bool dropFrame)
    : deck_(deck), pal_(pal), dropFrame_(dropFrame && !pal), rate_(pal ? 25 : 30)
{
}

// Sends the command again at the sixth poll in a row without movement, if more than a second has
// passed since the last send. A run of -1 counts as standing still too.
void DeckDriver::ResendWhenStill(DWORD code, LONG position, StillWatch& watch)
{
    watch.polls = position == watch.last ? watch.polls + 1 : 0;
    watch.last = position;
    if (watch.polls > kStillPolls && timeGetTime() - watch.sentAt > kResendGapMs) {
        SendCommand(code);
        watch.polls = 0;
        watch.sentAt = timeGetTime();
    }
}

int DeckDriver::DeckMode()
{
    return kovadrv::ReadDeckStatus(deck_.InfoBlock()).mode;
}

bool DeckDriver::StatusValid()
{
    return kovadrv::ReadDeckStatus(deck_.InfoBlock()).Answered();
}

LONG DeckDriver::GetTapePosition()
{
    const std::optional<CTimeCode> tc = DeckTimecode(kovadrv::ReadDeckStatus(deck_.InfoBlock()));
    return tc ? TimecodeToFrameNumber(*tc, pal_, dropFrame_) : -1;
}

// Answers 1 when the deck took the command, 0 without a connection or after ten seconds of
// refusals, 2 when told to give up. CanContinue is asked only after a refusal, so one try is made
// even after a cancel.
int DeckDriver::SendCommand(DWORD code)
{
    if (!deck_.Connected())
        return 0;
    const DWORD start = timeGetTime();
    while (timeGetTime() - start < kSendLimitMs) {
        if (deck_.Control(code))
            return 1;
        Yield();
        if (!CanContinue())
            return 2;
    }
    return 0;
}

// The stop after a cancel goes through here with the cancel flag still set:
// the command is sent, and the wait ends at once.
bool DeckDriver::CommandAndWait(DWORD code, int expectedMode, bool settle, const std::function<bool()>& giveUp)
{
    LONG position = GetTapePosition();
    if (SendCommand(code) != 1)
        return false;
    const DWORD start = timeGetTime();
    DWORD still = start;
    int changes = 0;
    while (timeGetTime() - start < kDeckWaitLimitMs) {
        if (!CanContinue() || (giveUp && giveUp()))
            return false;
        if (StatusValid() && DeckModeMatches(DeckMode(), expectedMode)) {
            const LONG now = GetTapePosition();
            if (StationaryDeckCode(code)) {
                if (now != position)
                    still = timeGetTime();
                if (!settle || timeGetTime() - still > kSettleMs)
                    return true;
            } else if (now == -1) {
                // An unreadable position drops the count, so a settled start needs its eleven
                // changes without a gap in the time code.
                changes = 0;
            } else {
                changes += now != position ? 1 : 0;
                if (!settle || changes > kMovingChanges)
                    return true;
            }
            position = now;
        }
        Yield();
    }
    return false;
}

bool DeckDriver::Wait(DWORD ms)
{
    const DWORD start = timeGetTime();
    while (timeGetTime() - start < ms) {
        if (!CanContinue())
            return false;
        Yield();
    }
    return true;
}

bool DeckDriver::StepAndWait(DWORD code, DWORD ms)
{
    const LONG from = GetTapePosition();
    SendCommand(code);
    if (!Wait(ms))
        return false;
    // Without a readable start there is nothing to compare with. The outcome of this wait is not
    // passed on: a deck that has not moved after a second still gives true.
    if (from != -1)
        WaitFor([&] { return GetTapePosition() != from; }, kStepShownMs);
    return CanContinue();
}

} // namespace navi
