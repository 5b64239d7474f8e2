#include "famdeck.h"

#include "media/timecode.h"
#include "platform/timer.h"

#include <atomic>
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

bool FamilyA(const FamilyTraits& t) { return t.record == kRecordFamilyA; }
LONG Adjustment(const FamilyTraits& t, DWORD familyA, DWORD others)
{
    return g_core.KdvGetAdjustment(FamilyA(t) ? familyA : others);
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

bool Connected(const FamilyTraits& t) { return FamilyA(t) || g_core.KdvIsConnectedDV2(); }

void Settle(const FamilyTraits& t, DWORD delay, DWORD first, DWORD second, LONG timecode)
{
    Sleep(delay);
    famdeck::Send(t, first);
    Sleep(1000);
    famdeck::Send(t, second);
    Sleep(2000);
    for (int i = 0; i < kSettleTries && famdeck::TapeTimecode(t) != timecode; ++i) {
        famdeck::Send(t, second);
        Sleep(800);
    }
}

// The deck positioned by its time code: pre-roll, then record pause.
void CueByTimecode(const FamilyTraits& t, BYTE mode)
{
    const auto preroll = static_cast<short>(Adjustment(t, 18, 272));
    const LONG timecode = famdeck::TapeTimecode(t);
    if (preroll > 0) {
        if (mode == 14 && timecode != -1) {
            famdeck::Send(t, 149);
            Settle(t, 700, 138, 139, timecode);
        }
        for (int i = 0; i < preroll; ++i) {
            famdeck::Send(t, 139);
            Sleep(800);
        }
    } else if (preroll < 0) {
        if (mode == 10 && timecode != -1) {
            famdeck::Send(t, 135);
            Settle(t, 700, 142, 146, timecode);
        }
        for (int i = 0; i < -preroll; ++i) {
            famdeck::Send(t, 146);
            Sleep(800);
        }
        const LONG after = famdeck::TapeTimecode(t);
        if (after != -1) {
            famdeck::Send(t, 149);
            Settle(t, 1000, 138, 139, after);
        }
    }
    famdeck::Send(t, 134);
    Sleep(2500);
}

} // namespace

namespace famdeck {

DWORD DeckControlAdjustment(const FamilyTraits& t) { return FamilyA(t) ? 10 : 266; }

void Cue(const FamilyTraits& t)
{
    const BYTE mode = InfoByte(kInfoMode);
    if (mode == 6)
        return;
    if (FamilyA(t) && (BoundFlags() & kBoundFlagB) && g_core.KdvGetInputChannel() <= 1)
        return;
    const bool positioned = mode == 10 || mode == 14;
    if (g_core.KdvGetAdjustment(DeckControlAdjustment(t)) != 0) {
        if (!positioned) {
            CommandAndWait(t, 66, 2, true);
            CommandAndWait(t, 71, 5, true);
            CommandAndWait(t, 69, 6, true);
        } else {
            CueByTimecode(t, mode);
        }
    } else if (!positioned) {
        CommandAndWait(t, 2, 2, true);
        CommandAndWait(t, 3, 5, true);
        CommandAndWait(t, 5, 6, true);
    } else {
        CommandAndWait(t, 3, 6, true);
    }
}

// With the deck's time-code control on the code is sent once; else the
// deck has answered once it reports the expected mode and, for the stop
// and pause codes, its position has stood still for half a second, for the
// others the position has moved more than ten times.
void CommandAndWait(const FamilyTraits& t, DWORD code, BYTE expectedMode, bool wait)
{
    if (g_core.KdvGetAdjustment(DeckControlAdjustment(t)) != 0) {
        Send(t, code);
        return;
    }
    const bool stillCode = code == 2 || code == 5 || code == 8 || code == 9;
    const DWORD start = timeGetTime();
    DWORD last = Position();
    DWORD since = start;
    int changes = 0;
    while (timeGetTime() - start < kCommandMs) {
        Send(t, code);
        const DWORD p = Position();
        const DWORD now = timeGetTime();
        const bool changed = p != last;
        last = p;
        if (changed)
            since = now;
        if ((InfoByte(kInfoStatus) & 1) && InfoByte(kInfoMode) == expectedMode) {
            if (stillCode) {
                if (!wait || now - since > 500)
                    return;
            } else if (!wait) {
                if (p != kNoPosition)
                    return;
            } else if (p == kNoPosition) {
                changes = 0;
            } else if (changed && ++changes > 10) {
                return;
            }
        }
        Sleep(1);
    }
}

bool Send(const FamilyTraits& t, DWORD code)
{
    const DWORD start = timeGetTime();
    while (Connected(t) && timeGetTime() - start < kSendMs) {
        if (g_core.KdvDeckControl(code))
            return true;
        if (!FamilyA(t))
            Sleep(1);
    }
    return false;
}

LONG TapeTimecode(const FamilyTraits& t)
{
    const BYTE* info = static_cast<const BYTE*>(g_core.GetCordaxAddress());
    if (Adjustment(t, 9, 265) != 0) {
        const bool pal = Adjustment(t, 1, 257) == 1;
        const bool drop = !pal && Adjustment(t, 4, 260) == 1;
        for (int i = 0; i < 3; ++i) {
            const BYTE* pack = info + 5 * i;
            if (!IsValidTimecodePack(pack))
                continue;
            const auto bcd = [](BYTE v, BYTE tensMask) {
                return static_cast<WORD>(((v >> 4) & tensMask) * 10 + (v & 0x0F));
            };
            return TimecodeToFrameIn(bcd(pack[4], 3), bcd(pack[3], 7), bcd(pack[2], 7), bcd(pack[1], 3), pal ? 25 : 30,
                                     drop);
        }
        return -1;
    }
    const DWORD p = Position();
    if (p == kNoPosition)
        return -1;
    const bool pal = Adjustment(t, 1, 257) == 1;
    const auto q = static_cast<LONG>(p);
    switch (info[kInfoFormat] & 0xC0) {
    case 0x00: return pal ? q / 18 : q / 15;
    case 0x40: return pal ? 5 * q / 108 : q / 18;
    case 0x80: return pal ? q / 8 : (3 * q + 19) / 20;
    default: return pal ? q / 12 : q / 10;
    }
}

} // namespace famdeck
