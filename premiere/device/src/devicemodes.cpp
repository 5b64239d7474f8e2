// The host's transport modes and shuttle speeds as deck commands, and the
// deck's transport modes as host modes.
#include "deviceapp.h"

#include <array>

namespace {

// Deck transport modes (the device library's numbering).
constexpr BYTE kDeckLoading = 1;

// The deck is stopped or winding.
bool StoppedOrWinding(BYTE mode) { return mode >= 2 && mode <= 4; }

constexpr BYTE kNone = 0xFF; // no deck mode

struct ShuttleStep {
    SHORT upTo;    // the highest speed of the step
    DWORD code;    // device-independent deck command
    BYTE modes[2]; // deck modes in which the command is not sent again
};

constexpr ShuttleStep kShuttleSteps[] = {
    {-70, 151, {23, 9}},    {-50, 150, {22, kNone}}, {-20, 149, {21, kNone}}, {-12, 148, {20, kNone}},
    {-5, 147, {19, kNone}}, {4, 138, {10, 14}},      {11, 143, {15, kNone}},  {19, 140, {12, kNone}},
    {49, 135, {7, kNone}},  {69, 141, {13, kNone}},  {0x7FFF, 145, {17, 8}},
};

// The shuttle sends its codes in their alias form, which the device
// library maps back.
constexpr DWORD kShuttleAlias = 0x7F00;

} // namespace

SHORT DeviceControlApp::ModeFromDeck(SHORT stored) const
{
    if (!IsOpen())
        return -1;
    if (recordPrepared || stored == kHostLocating)
        return stored;
    static constexpr std::array<SHORT, 24> kHostModes = {0, 14, 0, 5, 6, 7, 4,  1,  5,  6,  4, 9,
                                                         2, 5,  4, 3, 1, 5, 10, 13, 12, 11, 6, 6};
    const BYTE mode = DeckMode();
    return mode < kHostModes.size() ? kHostModes[mode] : 0;
}

LONG DeviceControlApp::SetMode(SHORT mode)
{
    recordPrepared = FALSE;
    if (!IsOpen())
        return -1;
    const BYTE deck = DeckMode();
    if (deck == kDeckLoading && mode != kHostEject)
        return -1;
    const bool still = StoppedOrWinding(deck);
    switch (mode) {
    case 1: DeckCommand(135); break;
    case 2: DeckCommand(140); break;
    case 3: DeckCommand(143); break;
    case 4: DeckCommand(138); break;
    case 5: DeckCommand(still ? 131 : 145); break;
    case 6: DeckCommand(still ? 132 : 151); break;
    case 7: DeckCommand(133); break;
    case 8:
    case 15: return -1;
    case 9:
        if (still)
            DeckCommand(138);
        DeckCommand(139, 200);
        break;
    case 10:
        if (still)
            DeckCommand(142);
        DeckCommand(146, 200);
        break;
    case 11: DeckCommand(149); break;
    case 12: DeckCommand(148); break;
    case 13: DeckCommand(147); break;
    case 14: DeckCommand(129); break;
    default: DeckCommand(130); break;
    }
    return 0;
}

LONG DeviceControlApp::Shuttle(SHORT speed)
{
    const BYTE deck = DeckMode();
    if (deck == 1 || deck == 5 || deck == 6)
        return -1;
    for (const ShuttleStep& step : kShuttleSteps) {
        if (speed > step.upTo)
            continue;
        if (deck != step.modes[0] && deck != step.modes[1])
            DeckCommand(kShuttleAlias + step.code);
        break;
    }
    return 0;
}
