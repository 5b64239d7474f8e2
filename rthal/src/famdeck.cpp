#include "famdeck.h"

#include "dv/dvformat.h"
#include "media/timecode.h"
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstring>

namespace {

constexpr std::size_t kInfoFormat = 0x243;
constexpr std::size_t kInfoPosition = 0x248;
constexpr std::size_t kInfoMode = 0x24E;
constexpr std::size_t kInfoStatus = 0x25E;
constexpr DWORD kNoPosition = 0x7FFFFF;
constexpr DWORD kCommandMs = 20000;
constexpr DWORD kSendMs = 10000;
// A tape that never comes back to its time code ends the settling after this many commands.
constexpr int kSettleTries = 30;

// Family D uses family A's core library: its adjustment numbers, its
// sending, no connection test.
bool FamilyA(int record) { return record == kRecordFamilyA || record == kRecordFamilyD; }
LONG Adjustment(int record, DWORD familyA, DWORD others)
{
    return g_core.KdvGetAdjustment(FamilyA(record) ? familyA : others);
}

BYTE InfoByte(std::size_t at)
{
    return std::atomic_ref<BYTE>(static_cast<BYTE*>(g_core.GetCordaxAddress())[at]).load();
}

DWORD Position()
{
    DWORD word;
    std::memcpy(&word, static_cast<BYTE*>(g_core.GetCordaxAddress()) + kInfoPosition, 4);
    return (word >> 1) & kNoPosition;
}

bool Connected(int record) { return FamilyA(record) || g_core.KdvIsConnectedDV2(); }

// A code the core library took, else why not: no device, or no answer in time.
EngineResult SendResult(int record, bool sent)
{
    if (sent)
        return {};
    return Connected(record) ? DeckTimedOut() : NoDvDevice();
}

void Settle(int record, DWORD delay, DWORD first, DWORD second, LONG timecode)
{
    Sleep(delay);
    famdeck::Send(record, first);
    Sleep(1000);
    famdeck::Send(record, second);
    Sleep(2000);
    for (int i = 0; i < kSettleTries && static_cast<LONG>(g_core.KdvGetTimecode()) != timecode; ++i) {
        famdeck::Send(record, second);
        Sleep(800);
    }
}

// The deck positioned by its time code: pre-roll, then record pause; the
// answer is whether the record pause was taken.
EngineResult CueByTimecode(int record, BYTE mode)
{
    const auto preroll = static_cast<short>(Adjustment(record, 18, 272));
    const auto timecode = static_cast<LONG>(g_core.KdvGetTimecode());
    if (preroll > 0) {
        if (mode == 14 && timecode != -1) {
            famdeck::Send(record, 149);
            Settle(record, 700, 138, 139, timecode);
        }
        for (int i = 0; i < preroll; ++i) {
            famdeck::Send(record, 139);
            Sleep(800);
        }
    } else if (preroll < 0) {
        if (mode == 10 && timecode != -1) {
            famdeck::Send(record, 135);
            Settle(record, 700, 142, 146, timecode);
        }
        for (int i = 0; i < -preroll; ++i) {
            famdeck::Send(record, 146);
            Sleep(800);
        }
        const auto after = static_cast<LONG>(g_core.KdvGetTimecode());
        if (after != -1) {
            famdeck::Send(record, 149);
            Settle(record, 1000, 138, 139, after);
        }
    }
    const EngineResult paused = SendResult(record, famdeck::Send(record, 134));
    Sleep(2500);
    return paused;
}

// The deck with its time-code control on, family D: after the code, the
// deck has answered once it reports the expected mode and, for the codes
// that hold the tape, its time code has stood still for half a second, for
// the others the time code has changed more than ten times.
EngineResult WatchTimecode(int record, DWORD code, BYTE expectedMode, bool wait)
{
    constexpr DWORD kHolding[] = {66, 69, 72, 73, 86, 130, 134, 138, 139, 142, 146};
    const bool holding = std::find(std::begin(kHolding), std::end(kHolding), code) != std::end(kHolding);
    const DWORD start = timeGetTime();
    LONG last = famdeck::TapeTimecode(record);
    famdeck::Send(record, code);
    DWORD since = timeGetTime();
    int changes = 0;
    while (timeGetTime() - start < kCommandMs) {
        if ((InfoByte(kInfoStatus) & 0x40) && InfoByte(kInfoMode) == expectedMode) {
            const LONG t = famdeck::TapeTimecode(record);
            const DWORD now = timeGetTime();
            const bool changed = t != last;
            last = t;
            if (changed)
                since = now;
            if (!wait)
                return {};
            if (holding) {
                if (now - since > 500)
                    return {};
            } else if (t == -1) {
                changes = 0;
            } else if (changed && ++changes > 10) {
                return {};
            }
        }
        Sleep(1);
    }
    return DeckTimedOut();
}

} // namespace

namespace famdeck {

DWORD DeckControlAdjustment(int record) { return FamilyA(record) ? 10 : 266; }

EngineResult Cue(int record)
{
    const BYTE mode = InfoByte(kInfoMode);
    if (mode == 6)
        return {};
    if (record == kRecordFamilyA && (BoundFlags() & kBoundFlagB) && g_core.KdvGetInputChannel() <= 1)
        return {};
    const bool positioned = mode == 10 || mode == 14;
    const bool timecode = g_core.KdvGetAdjustment(DeckControlAdjustment(record)) != 0;
    if (timecode && positioned)
        return CueByTimecode(record, mode);
    if (positioned)
        return CommandAndWait(record, 3, 6, true);
    // Stop, play, pause (or their time-code forms), each taken whatever the
    // one before came to.
    const DWORD steps[3][2] = {{2, 2}, {3, 5}, {5, 6}};
    const DWORD timecodeSteps[3][2] = {{66, 2}, {71, 5}, {69, 6}};
    EngineResult ready;
    for (const auto& step : timecode ? timecodeSteps : steps) {
        const EngineResult done = CommandAndWait(record, step[0], static_cast<BYTE>(step[1]), true);
        if (ready && !done)
            ready = done;
    }
    return ready;
}

// With the deck's time-code control on the code is sent once (family D
// watches the time code); else the deck has answered once it reports the
// expected mode and, for the stop and pause codes, its position has stood
// still for half a second, for the others the position has moved more than
// ten times.
EngineResult CommandAndWait(int record, DWORD code, BYTE expectedMode, bool wait)
{
    if (g_core.KdvGetAdjustment(DeckControlAdjustment(record)) != 0) {
        if (record == kRecordFamilyD)
            return WatchTimecode(record, code, expectedMode, wait);
        return SendResult(record, Send(record, code));
    }
    const bool stillCode = code == 2 || code == 5 || code == 8 || code == 9;
    const DWORD start = timeGetTime();
    DWORD last = Position();
    DWORD since = start;
    int changes = 0;
    while (timeGetTime() - start < kCommandMs) {
        Send(record, code);
        const DWORD p = Position();
        const DWORD now = timeGetTime();
        const bool changed = p != last;
        last = p;
        if (changed)
            since = now;
        if ((InfoByte(kInfoStatus) & 1) && InfoByte(kInfoMode) == expectedMode) {
            if (stillCode) {
                if (!wait || now - since > 500)
                    return {};
            } else if (!wait) {
                if (p != kNoPosition)
                    return {};
            } else if (p == kNoPosition) {
                changes = 0;
            } else if (changed && ++changes > 10) {
                return {};
            }
        }
        Sleep(1);
    }
    return DeckTimedOut();
}

bool Send(int record, DWORD code)
{
    const DWORD start = timeGetTime();
    while (Connected(record) && timeGetTime() - start < kSendMs) {
        if (g_core.KdvDeckControl(code))
            return true;
        if (!FamilyA(record))
            Sleep(1);
    }
    return false;
}

LONG TapeTimecode(int record)
{
    const BYTE* info = static_cast<const BYTE*>(g_core.GetCordaxAddress());
    if (Adjustment(record, 9, 265) != 0) {
        const bool pal = Adjustment(record, 1, 257) == 1;
        const bool drop = !pal && Adjustment(record, 4, 260) == 1;
        for (int i = 0; i < 3; ++i) {
            const BYTE* pack = info + 5 * i;
            if (!IsValidTimecodePack(pack))
                continue;
            const dvformat::Timecode t = dvformat::DecodeTimecodePack(pack);
            return TimecodeToFrameIn(static_cast<WORD>(t.hours), static_cast<WORD>(t.minutes),
                                     static_cast<WORD>(t.seconds), static_cast<WORD>(t.frames), pal ? 25 : 30, drop);
        }
        return -1;
    }
    const DWORD p = Position();
    if (p == kNoPosition)
        return -1;
    const bool pal = Adjustment(record, 1, 257) == 1;
    const auto q = static_cast<LONG>(p);
    switch (info[kInfoFormat] & 0xC0) {
    case 0x00: return pal ? q / 18 : q / 15;
    case 0x40: return pal ? 5 * q / 108 : q / 18;
    case 0x80: return pal ? q / 8 : (3 * q + 19) / 20;
    default: return pal ? q / 12 : q / 10;
    }
}

} // namespace famdeck
