// The tape's time code as the deck steps of board families A to D read it
// from the DV information block: the first subcode pack that carries one
// (with the drop-frame count on NTSC when asked), or the tape position by
// the tape's format. The bound core library is stood in for by a table of
// adjustments and an information block.
#include "famdeck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

CoreSlots g_core{};
OverlaySlots g_overlay{};
DWORD BoundFlags() { return 0; }

namespace {

BYTE g_info[0x300];
std::map<DWORD, LONG> g_adjustments;

void StandIn(std::map<DWORD, LONG> adjustments)
{
    g_adjustments = std::move(adjustments);
    std::memset(g_info, 0, sizeof g_info);
    g_core.GetCordaxAddress = []() -> void* { return g_info; };
    g_core.KdvGetAdjustment = [](DWORD id) -> LONG {
        const auto it = g_adjustments.find(id);
        return it == g_adjustments.end() ? 0 : it->second;
    };
}

struct Pack {
    BYTE bytes[5];
};
constexpr Pack kNone = {{0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Pack kBlank = {{0x13, 0xFF, 0xFF, 0xFF, 0xFF}};

TEST(RthalDeckTimecode, TheFirstSubcodePackWithATimeCodeGivesTheFrame)
{
    struct Case {
        const char* what;
        int record;
        bool pal, drop;
        Pack packs[3];
        LONG frame;
    };
    const Case cases[] = {
        {"00:01:00;02 drop-frame", kRecordFamilyA, false, true, {{{0x13, 0x02, 0x00, 0x01, 0x00}}, kNone, kNone}, 1800},
        {"00:01:00:02", kRecordFamilyA, false, false, {{{0x13, 0x02, 0x00, 0x01, 0x00}}, kNone, kNone}, 1802},
        {"00:10:00;00 drop-frame", kRecordFamilyD, false, true, {{{0x13, 0x00, 0x00, 0x10, 0x00}}, kNone, kNone}, 17982},
        {"PAL 00:00:01:05, no drop", kRecordFamilyA, true, true, {{{0x13, 0x05, 0x01, 0x00, 0x00}}, kNone, kNone}, 30},
        {"23:00:00:05, flag bits", kRecordFamilyA, false, false, {{{0x13, 0xC5, 0x80, 0x80, 0x23}}, kNone, kNone},
         (23 * 3600) * 30 + 5},
        {"a byte 0xFF passes the pack over", kRecordFamilyA, false, false,
         {kBlank, {{0x13, 0x10, 0x00, 0x00, 0x00}}, kNone}, 10},
        {"another pack kind passes it over", kRecordFamilyB, false, false,
         {{{0x14, 0x01, 0x00, 0x00, 0x00}}, kNone, {{0x13, 0x03, 0x00, 0x00, 0x00}}}, 3},
        {"no time code", kRecordFamilyC, false, false, {kBlank, kNone, kBlank}, -1},
    };
    for (const Case& c : cases) {
        const bool a = c.record == kRecordFamilyA || c.record == kRecordFamilyD;
        StandIn({{a ? 9u : 265u, 1}, {a ? 1u : 257u, c.pal ? 1 : 0}, {a ? 4u : 260u, c.drop ? 1 : 0}});
        for (int i = 0; i < 3; ++i)
            std::memcpy(g_info + 5 * i, c.packs[i].bytes, 5);
        EXPECT_EQ(famdeck::TapeTimecode(c.record), c.frame) << c.what;
    }
}

TEST(RthalDeckTimecode, WithoutTheSubcodeTheTapePositionCountsByTheTapeFormat)
{
    struct Case {
        bool pal;
        BYTE format;
        LONG ntscOrPal;
    };
    const Case cases[] = {
        {false, 0x00, 72}, {false, 0x40, 60}, {false, 0x80, 162}, {false, 0xC0, 108},
        {true, 0x00, 60},  {true, 0x40, 50},  {true, 0x80, 135},  {true, 0xC0, 90},
    };
    for (const Case& c : cases) {
        for (const DWORD position : {1080u, 0x7FFFFFu}) {
            StandIn({{1, c.pal ? 1 : 0}});
            g_info[0x243] = static_cast<BYTE>(c.format | 0x05); // bits below 6 carry no format
            const DWORD word = position << 1 | 1;
            std::memcpy(g_info + 0x248, &word, 4);
            EXPECT_EQ(famdeck::TapeTimecode(kRecordFamilyA), position == 1080 ? c.ntscOrPal : -1)
                << (c.pal ? "PAL" : "NTSC") << " format " << int(c.format) << " position " << position;
        }
    }
}

// The cue answers what the deck came to: a deck already in record pause
// needs nothing; with the time-code control on, the codes are sent once
// each; a family B board with no DV device says so. The stand-in deck
// takes every code it is sent.
TEST(RthalDeckCue, AnswersWhatTheDeckCameTo)
{
    static std::vector<DWORD> sent;
    static DWORD connected = 0;
    struct Case {
        const char* what;
        int record;
        BYTE mode;
        DWORD adjustment; // the deck's time-code control
        DWORD dvDevice;
        DWORD code;
        std::vector<DWORD> sent;
    };
    const Case cases[] = {
        {"a deck in record pause", kRecordFamilyA, 6, 10, 1, ERROR_SUCCESS, {}},
        {"family A stopped", kRecordFamilyA, 2, 10, 1, ERROR_SUCCESS, {66, 71, 69}},
        {"family A positioned: by its time code, no pre-roll", kRecordFamilyA, 10, 10, 1, ERROR_SUCCESS, {134}},
        {"family B without a DV device", kRecordFamilyB, 2, 266, 0, ERROR_NOT_READY, {}},
        {"family B positioned without a DV device", kRecordFamilyB, 14, 266, 0, ERROR_NOT_READY, {}},
    };
    for (const Case& c : cases) {
        StandIn({{c.adjustment, 1}});
        g_info[0x24E] = c.mode;
        sent.clear();
        connected = c.dvDevice;
        g_core.KdvDeckControl = [](DWORD code) -> BOOL {
            sent.push_back(code);
            return TRUE;
        };
        g_core.KdvIsConnectedDV2 = []() -> DWORD { return connected; };
        g_core.KdvGetTimecode = []() -> DWORD { return 0xFFFFFFFF; };
        const EngineResult cued = famdeck::Cue(c.record);
        EXPECT_EQ(cued.code, c.code) << c.what;
        EXPECT_EQ(sent, c.sent) << c.what;
    }
}

} // namespace
