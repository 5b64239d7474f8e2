/*
 * Works out which command codes a button, a wheel notch or a jog step needs in the deck's present
 * mode, then carries them out. The builders only return a DeckProgram, a list of sends and waits;
 * RunDeckProgram is the one place here that sends it to the deck. Extended programs use single
 * codes, while basic ones often need a speed code followed by a direction code and sometimes a
 * wait in between. DeckJog keeps state across notches: Step starts or changes the motion, and Tick
 * ends it once notches stop coming. The last functions turn deck status and timecode into text and
 * frame numbers.
 */
#include "suite/deckcodes.h"

#include "dv/dvformat.h"
#include "kovacore/kovaapi.h"
#include "media/timecode.h"
#include "suite/deckcommands.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace koedit {

namespace {

DeckAction Send(DWORD code) { return {DeckAction::Send, code, {}}; }
DeckAction WaitWhile(std::vector<int> modes) { return {DeckAction::WaitWhile, 0, std::move(modes)}; }
DeckAction WaitUntil(std::vector<int> modes) { return {DeckAction::WaitUntil, 0, std::move(modes)}; }

bool In(int mode, std::initializer_list<int> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}
bool Between(int mode, int first, int last) { return mode >= first && mode <= last; }
bool MovesForward(int mode) { return In(mode, {7, 8, 12, 15, 16, 17}); }
bool MovesBackward(int mode) { return In(mode, {9, 19, 20, 21, 23}); }

void Append(DeckProgram& to, const DeckProgram& more) { to.insert(to.end(), more.begin(), more.end()); }

// Fixed codes: extended, basic.
struct FixedButton {
    DeckButton button;
    DWORD extended, basic;
};
// ButtonProgram expects to find a row for every button except PlayPauseToggle, so a new DeckButton
// needs one here. The four rows with basic 0 never have that 0 sent: their basic codes depend on
// the mode and come from the switch in ButtonProgram.
constexpr FixedButton kFixed[] = {
    {DeckButton::Stop, 66, 2},      {DeckButton::Play, 70, 4},       {DeckButton::Pause, 69, 5},
    {DeckButton::Rec, 71, 3},       {DeckButton::Speed1_10, 87, 11}, {DeckButton::Speed1_5, 88, 10},
    {DeckButton::SpeedX1, 89, 12},  {DeckButton::SpeedX2, 90, 13},   {DeckButton::SpeedX20, 91, 14},
    {DeckButton::Rewind, 68, 0},    {DeckButton::Forward, 67, 0},    {DeckButton::PrevFrame, 73, 0},
    {DeckButton::NextFrame, 72, 0},
};

// Modes that need one code are answered first. From the others the deck must reach one of the
// listed modes before 14 may follow: in mode 7 the program is 9, wait, 14.
DeckProgram RewindBasic(int mode)
{
    if (In(mode, {1, 2, 3, 5, 6}))
        return DeckCodes({7});
    if (mode == deck::kModeRewind)
        return DeckCodes({2});
    // Pressing Rewind again in these modes sends 4, the basic code of Play.
    if (In(mode, {9, 23}))
        return DeckCodes({4});
    if (mode == 17)
        return DeckCodes({9});
    DeckProgram p;
    // Leaving forward search takes a 9 of its own. Without the wait, the next 9 could go out while
    // the deck still reports the search.
    if (mode == deck::kModeSearchForward)
        p = {Send(9), WaitWhile({deck::kModeSearchForward})};
    Append(p, {Send(9), WaitUntil({9, 14, 18, 19, 20, 21, 22, 23}), Send(14)});
    return p;
}

// The mirror of RewindBasic: 8 takes the place of 9 as direction code, and the wait lists the
// forward modes.
DeckProgram ForwardBasic(int mode)
{
    if (In(mode, {1, 2, 4, 5, 6}))
        return DeckCodes({6});
    if (mode == deck::kModeWindForward)
        return DeckCodes({2});
    if (In(mode, {8, 17}))
        return DeckCodes({4});
    if (mode == 23)
        return DeckCodes({8});
    DeckProgram p;
    if (mode == deck::kModeSearchReverse)
        p = {Send(8), WaitWhile({deck::kModeSearchReverse})};
    Append(p, {Send(8), WaitUntil({7, 8, 10, 11, 12, 13, 15, 16, 17}), Send(14)});
    return p;
}

// The lists only point at their arrays, which live as long as kShuttle because the rows are braced
// in place at namespace scope. A row built inside a function would leave them dangling after it
// returns.
struct ShuttleRow {
    std::initializer_list<int> modes;
    DWORD forwardExtended;
    std::initializer_list<DWORD> forwardBasic;
    const char* forwardLabel;
    DWORD backwardExtended;
    std::initializer_list<DWORD> backwardBasic;
    const char* backwardLabel;
};
// 0 and {}: nothing sent.
const ShuttleRow kShuttle[] = {
    {{7, 16}, 141, {13, 8}, " x2", 140, {10, 8}, " 1/5"},
    {{8}, 0, {}, "", 141, {13, 8}, " x2"},
    {{17}, 0, {}, " x20", 141, {13, 8}, " x2"},
    {{9}, 150, {13, 9}, " -x2", 0, {}, ""},
    {{23}, 150, {13, 9}, " -x2", 0, {}, " -x20"},
    {{10, 11, 14, 18}, 143, {11, 8}, " 1/10", 147, {11, 9}, " -1/10"},
    {{12}, 135, {4}, " x1", 143, {11, 8}, " 1/10"},
    {{13}, 145, {14, 8}, " x20", 135, {4}, " x1"},
    {{15}, 140, {10, 8}, " 1/5", 138, {5, 8}, ""},
    {{19}, 142, {5}, "", 148, {10, 9}, " -1/5"},
    {{20}, 147, {11, 9}, " -1/10", 149, {12, 9}, " -x1"},
    {{21}, 148, {10, 9}, " -1/5", 150, {13, 9}, " -x2"},
    {{22}, 149, {12, 9}, " -x1", 151, {14, 9}, " -x20"},
};

// The entry for a mode is at mode - 1, so 7 gives PLAY. Modes 10 and 14 have null entries, which
// is why DeckStatusText must deal with the pauses before it looks here.
const char* const kStatusTexts[] = {"EJECT",  "STOP",    "FAST FORWARD", "REWIND", "RECORD", "REC PAUSE", "PLAY", "CUE",
                                    "REVIEW", nullptr,   "FRAME",        "1/5",    "x2",     nullptr,     "1/10", "x1",
                                    "x20",    "- FRAME", "- 1/10",       "- 1/5",  "- x1",   "- x2",      "- x20"};

} // namespace

DeckProgram DeckCodes(std::initializer_list<DWORD> codes)
{
    DeckProgram p;
    for (DWORD c : codes)
        p.push_back(Send(c));
    return p;
}

bool IsPausedMode(int mode) { return mode == deck::kModeForwardPause || mode == deck::kModeReversePause; }

DeckProgram ButtonProgram(DeckButton button, int mode, bool extended)
{
    if (button == DeckButton::PlayPauseToggle) {
        // Forward play and reverse x1 both count as running, so the toggle pauses them; any other
        // mode gets the play code.
        const bool pause = mode == deck::kModePlaying || mode == kModeReverseX1;
        return DeckCodes({extended ? (pause ? 69u : 70u) : (pause ? 5u : 4u)});
    }
    const FixedButton* fixed = std::find_if(std::begin(kFixed), std::end(kFixed),
                                            [button](const FixedButton& f) { return f.button == button; });
    if (extended)
        return DeckCodes({fixed->extended});
    switch (button) {
    case DeckButton::Rewind: return RewindBasic(mode);
    case DeckButton::Forward: return ForwardBasic(mode);
    case DeckButton::PrevFrame:
        // The first 9 is there to leave the search; the second follows once the mode has changed
        // or the wait has run out.
        if (mode == deck::kModeSearchForward)
            return {Send(9), WaitWhile({deck::kModeSearchForward}), Send(9)};
        return DeckCodes({9});
    case DeckButton::NextFrame:
        // An empty program is a valid answer: RunDeckProgram then sends nothing.
        if (mode == deck::kModePlaying)
            return {};
        if (mode == kModeReverseX1)
            return DeckCodes({4});
        if (mode == deck::kModeSearchReverse)
            return {Send(8), WaitWhile({deck::kModeSearchReverse}), Send(8)};
        return DeckCodes({8});
    default: return DeckCodes({fixed->basic});
    }
}

// Leaves *button untouched when it returns false, so callers must test the result first.
bool ViewDeckButton(int command, DeckButton* button)
{
    static const std::pair<int, DeckButton> kView[] = {
        {ID_DECK_STOP, DeckButton::Stop},
        {ID_DECK_PLAY, DeckButton::Play},
        {ID_DECK_PAUSE, DeckButton::Pause},
        {ID_DECK_REC, DeckButton::Rec},
        {ID_DECK_SLOW_1_10, DeckButton::Speed1_10},
        {ID_DECK_SLOW_1_5, DeckButton::Speed1_5},
        {ID_DECK_SPEED_X1, DeckButton::SpeedX1},
        {ID_DECK_FAST_X2, DeckButton::SpeedX2},
        {ID_DECK_FAST_X20, DeckButton::SpeedX20},
        {ID_DECK_REWIND, DeckButton::Rewind},
        {ID_DECK_FORWARD, DeckButton::Forward},
        {ID_DECK_PREV_FRAME, DeckButton::PrevFrame},
        {ID_DECK_NEXT_FRAME, DeckButton::NextFrame},
        {ID_DECK_PLAY_PAUSE, DeckButton::PlayPauseToggle},
    };
    for (const auto& [id, b] : kView)
        if (id == command) {
            *button = b;
            return true;
        }
    return false;
}

// Each notch moves one row along the speed scale, judged by the mode the deck reports, not by a
// stored speed. Forward from mode 10 gives 143, or 11 then 8, labelled 1/10; the next notch finds
// mode 15 and gives 140, or 10 then 8, labelled 1/5. A mode without a row yields an empty step.
ShuttleStep ShuttleProgram(int mode, bool forward, bool extended)
{
    for (const ShuttleRow& row : kShuttle) {
        if (!In(mode, row.modes))
            continue;
        const DWORD code = forward ? row.forwardExtended : row.backwardExtended;
        ShuttleStep step;
        step.label = forward ? row.forwardLabel : row.backwardLabel;
        // The extended code decides for both command sets: where it is 0 the basic list is not
        // sent either. The label is still set, so mode 17 keeps showing x20 at the end of the
        // scale.
        if (code != 0)
            step.codes = extended ? DeckCodes({code}) : DeckCodes(forward ? row.forwardBasic : row.backwardBasic);
        return step;
    }
    return {};
}

// Classes 0 to 3 are single frame, 1/5, x1 and x20, and values outside are clamped. Class 1
// backward gives 148, or 10 then 9, the same codes ShuttleProgram uses for -1/5.
DeckProgram JogStepProgram(int speedClass, bool forward, bool extended)
{
    static const DWORD kExtended[4][2] = {{139, 146}, {140, 148}, {135, 149}, {145, 151}};
    const int c = std::clamp(speedClass, 0, 3);
    if (extended)
        return DeckCodes({kExtended[c][forward ? 0 : 1]});
    const DWORD direction = forward ? 8 : 9;
    switch (c) {
    case 0: return DeckCodes({direction});
    case 1: return DeckCodes({10, direction});
    case 2: return forward ? DeckCodes({4}) : DeckCodes({12, 9});
    default: return DeckCodes({14, direction});
    }
}

DeckProgram WindEndProgram(int mode, bool extended)
{
    if (!extended)
        return DeckCodes({5});
    if (MovesForward(mode))
        return DeckCodes({138});
    if (MovesBackward(mode))
        return DeckCodes({142});
    return {};
}

// Only the basic form waits for the pause to be reported; the extended form is a single code with
// no wait.
DeckProgram JogPauseProgram(int mode, bool extended)
{
    if (IsPausedMode(mode))
        return {};
    if (extended)
        return DeckCodes({138});
    return {Send(5), WaitUntil({deck::kModeForwardPause, deck::kModeReversePause})};
}

// Brings a stopped or winding deck to a pause so that a step can follow. The basic codes get there
// through play, and each wait keeps the next code back until the deck has changed mode. Other
// modes need no start and give an empty program.
DeckProgram JogStartProgram(int mode, bool extended)
{
    if (!In(mode, {deck::kModeStopped, deck::kModeWindForward, deck::kModeRewind}))
        return {};
    if (extended)
        return DeckCodes({mode == deck::kModeRewind ? 142u : 138u});
    return {Send(4), WaitUntil({deck::kModePlaying}), Send(5),
            WaitUntil({deck::kModeForwardPause, deck::kModeReversePause})};
}

// Blocks until the program is through. A wait that runs out is not an error: the next action
// follows anyway, so a deck that never changes mode costs at most about kDeckWaitMs for each wait.
void RunDeckProgram(DeckIo& deck, const DeckProgram& program)
{
    for (const DeckAction& action : program) {
        if (action.kind == DeckAction::Send) {
            deck.Send(action.code);
            continue;
        }
        const bool whileIn = action.kind == DeckAction::WaitWhile;
        // Each wait has its own start time. The unsigned difference stays right when the
        // millisecond counter wraps past zero.
        const DWORD start = deck.Now();
        // The user interface keeps running while the deck changes mode.
        while (deck.Now() - start < kDeckWaitMs) {
            const int mode = deck.Mode();
            const bool inSet = std::find(action.modes.begin(), action.modes.end(), mode) != action.modes.end();
            // WaitWhile ends when the mode has left the set, WaitUntil when it has entered it; one
            // comparison serves both.
            if (inSet != whileIn)
                break;
            deck.Pump();
        }
    }
}

// Calls timer_ only on a change, so notches during a motion do not restart the running period.
void DeckJog::SetTimer(bool run)
{
    if (run != timerRunning_)
        timer_(run);
    timerRunning_ = run;
}

// Handles one notch. With the timer off it pauses the deck and steps one frame; with the timer on
// and state Idle, the time since the last notch picks the speed; during a motion the deck is sent
// a code only if the speed class or the direction changes.
void DeckJog::Step(bool forward, Keys keys)
{
    const bool ext = extended_();
    const bool shift = keys.shift && !keys.keyboard;
    const bool ctrl = keys.ctrl && !keys.keyboard;
    int next = -1;
    if (!timerRunning_) {
        RunDeckProgram(deck_, JogPauseProgram(deck_.Mode(), ext));
        next = 0;
        SetTimer(true);
        state_ = Idle;
    } else if (state_ == Idle) {
        state_ = Moving;
        const DWORD interval = deck_.Now() - lastNotch_;
        const bool dvcpro = dvcpro_ && dvcpro_();
        const DWORD fast = dvcpro ? 70 : 50, slow = dvcpro ? 120 : 100;
        // Without keys or DVCPRO, 30 ms since the last notch gives class 2, 70 ms gives class 1,
        // and 150 ms gives class 0 and stays Idle, as a single frame needs no winding down.
        if (interval < fast && !shift && !ctrl)
            next = 2;
        else if (interval >= slow && !ctrl) {
            state_ = Idle;
            next = 0;
        } else if (interval >= slow)
            next = 1;
        else
            next = keys.shift ? 3 : 1;
    } else {
        const int mode = deck_.Mode();
        // A notch against the motion is used up by stopping it. With the timer off, the next notch
        // starts afresh with a pause and a single frame.
        if ((forward && MovesBackward(mode)) || (!forward && MovesForward(mode))) {
            RunDeckProgram(deck_, ext ? DeckCodes({forward ? 138u : 142u}) : DeckCodes({5}));
            state_ = Idle;
            SetTimer(false);
            lastNotch_ = deck_.Now();
            return;
        }
        state_ = Moving;
        // When the wanted class already runs, next stays -1 and only lastNotch_ is renewed, so the
        // deck is not sent the same speed again.
        if (class_ != 2 && !shift && !ctrl)
            next = 2;
        else if (shift && class_ != 3)
            next = 3;
        else if (ctrl && class_ != 1)
            next = 1;
    }
    lastNotch_ = deck_.Now();
    if (next < 0)
        return;
    class_ = next;
    RunDeckProgram(deck_, JogStepProgram(class_, forward, ext));
}

// A motion ends on the second tick without a notch: the first turns Moving into WindingDown, and a
// notch in between sets it back to Moving.
void DeckJog::Tick()
{
    if (state_ == Moving)
        state_ = WindingDown;
    else if (state_ == WindingDown) {
        RunDeckProgram(deck_, WindEndProgram(deck_.Mode(), extended_()));
        state_ = Idle;
    }
    if (state_ == Idle)
        SetTimer(false);
}

void DeckJog::Stop()
{
    if (state_ == Idle)
        return;
    RunDeckProgram(deck_, WindEndProgram(deck_.Mode(), extended_()));
    state_ = Idle;
    SetTimer(false);
}

// Returns -1 without sending a code when there is no tape or the deck is recording, so the wheel
// cannot disturb a recording. Otherwise it returns the mode to judge the notch by, read again if a
// start program ran.
int StartJogNotch(DeckIo& board, bool extended)
{
    const int mode = board.Mode();
    if (mode == deck::kModeNoTape || mode == deck::kModeRecording || mode == deck::kModeRecordPause)
        return -1;
    const DeckProgram start = JogStartProgram(mode, extended);
    if (start.empty())
        return mode;
    RunDeckProgram(board, start);
    return board.Mode();
}

void JogOrShuttleStep(DeckIo& board, DeckJog& jog, bool forward, bool shuttle, bool extended, DeckJog::Keys keys)
{
    const int mode = StartJogNotch(board, extended);
    if (mode < 0)
        return;
    if (shuttle)
        RunDeckProgram(board, ShuttleProgram(mode, forward, extended).codes);
    else
        jog.Step(forward, keys);
}

const char* DeckStatusText(int status, bool shuttling)
{
    if (status == deck::kModeForwardPause)
        return shuttling ? "PAUSE" : "PLAY PAUSE";
    if (status == deck::kModeReversePause)
        return shuttling ? "PAUSE" : "- PLAY PAUSE";
    return Between(status, 1, 23) ? kStatusTexts[status - 1] : "";
}

// All bits set in any one field means no timecode, and the result is then -1.
LONG DeckTimecodeFrame(short hours, short minutes, short seconds, short frames, VideoFlags flags)
{
    const short none = static_cast<short>(0xFFFF);
    if (hours == none || minutes == none || seconds == none || frames == none)
        return -1;
    return TimecodeToFrame(hours, minutes, seconds, frames, flags);
}

// Tries three 5-byte packs in a row and takes the first with id 0x13 and no 0xFF among its data
// bytes. If that one gives no valid frame, the later packs are not tried and
// KdvGetTimecodePtrNoWait answers instead, as it does when info is null.
LONG ReadTapeFrame(const BYTE* info, VideoFlags flags)
{
    if (info) {
        for (int i = 0; i < 3; ++i) {
            BYTE pack[5];
            CopyUntilStable(pack, info + 5 * i, sizeof pack);
            if (pack[0] != 0x13 || std::count(pack + 1, pack + 5, 0xFF) != 0)
                continue;
            const dvformat::Timecode t = dvformat::DecodeTimecodePack(pack);
            const LONG frame = TimecodeToFrame(t.hours, t.minutes, t.seconds, t.frames, flags);
            if (frame >= 0)
                return frame;
            break;
        }
    }
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    return DeckTimecodeFrame(h, m, s, f, flags);
}

// The middle entry means no offset and each entry beside it is one second. With 11 items, index 7
// adds 2 seconds, 50 frames in PAL or 60 otherwise. Going back stops at 0; going past the 32-bit
// range leaves the frame unchanged, and -1 stays -1.
LONG ApplyOffset(LONG frame, int index, int items, bool pal)
{
    if (frame == -1)
        return -1;
    const int seconds = index - items / 2;
    if (seconds == 0)
        return frame;
    const long long k = static_cast<long long>(seconds < 0 ? -seconds : seconds) * (pal ? 25 : 30);
    if (seconds < 0)
        return frame > k ? static_cast<LONG>(frame - k) : 0;
    const long long moved = static_cast<long long>(static_cast<DWORD>(frame)) + k;
    return moved > 0xFFFFFFFFll ? frame : static_cast<LONG>(moved);
}

} // namespace koedit
