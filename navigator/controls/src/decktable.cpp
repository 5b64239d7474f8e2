#include "navicontrols/decktable.h"

namespace navi {

namespace {

constexpr int kThresholds[] = {-54, -42, -30, -18, -6, 6, 18, 30, 42, 54};

BYTE RoundChannel(BYTE v) { return v < 64 ? 0 : v < 192 ? 128 : 255; }

bool ReverseMode(int mode) { return mode == 9 || (mode >= 18 && mode <= 23); }

} // namespace

const std::vector<NaviButton>& NaviButtonTable()
{
    static const std::vector<NaviButton> table = {
        {0x0000FF, 10, 40, 64, 74, 10, 40, 8, 74, 314, {351, 352, 353}, "DV Deck PREVIOUS FRAME\nPREVIOUS FRAME"},
        {0x00FF00, 77, 40, 64, 74, 133, 40, 8, 74, 315, {354, 355, 356}, "DV Deck NEXT FRAME\nNEXT FRAME"},
        {0xFF0000, 35, 47, 80, 27, 35, 47, 80, 14, 312, {357, 358, 359}, "DV Deck PAUSE\nPAUSE"},
        {0x00FFFF, 18, 61, 35, 59, 18, 61, 29, 45, 316, {360, 361, 362}, "DV Deck REWIND\nREWIND"},
        {0x808080, 47, 69, 57, 42, 47, 69, 57, 37, 310, {363, 364, 365}, "DV Deck PLAY\nPLAY"},
        {0xFFFF00, 98, 61, 35, 59, 104, 61, 29, 45, 317, {366, 367, 368}, "DV Deck FORWARD\nFORWARD"},
        {0xFF00FF, 35, 106, 80, 27, 35, 106, 80, 27, 311, {369, 370, 371}, "DV Deck STOP\nSTOP"},
        {0xFFFFFF, 6, 10, 140, 28, 6, 10, 140, 28, 319, {379, 380, 381}, nullptr},
        {0x008000, 169, 19, 63, 19, 169, 19, 63, 19, 500, {550, 551, 552}, "Start auto index search\nSEARCH START"},
        {0x800000,
         155,
         51,
         29,
         19,
         155,
         51,
         29,
         19,
         501,
         {553, 554, 555},
         "Jump to previous index\nJUMP TO PREVIOUS TIME CODE"},
        {0x808000,
         186,
         51,
         29,
         19,
         186,
         51,
         29,
         19,
         502,
         {556, 557, 558},
         "Jump to time code location\nJUMP TO TIME CODE"},
        {0xFF8000,
         217,
         51,
         29,
         19,
         217,
         51,
         29,
         19,
         503,
         {559, 560, 561},
         "Jump to next index\nJUMP TO NEXT TIME CODE"},
        {0x0080FF,
         169,
         83,
         63,
         19,
         169,
         83,
         63,
         19,
         504,
         {562, 563, 564},
         "Set the present preview image as contents\nCHANGE THUMBNAIL"},
        {0xFF80FF,
         155,
         115,
         29,
         19,
         155,
         115,
         29,
         19,
         505,
         {565, 566, 567},
         "Set the present location as IN point\nSET AS IN POINT"},
        {0x800080,
         186,
         115,
         29,
         19,
         186,
         115,
         29,
         19,
         506,
         {568, 569, 570},
         "Set the present location as OUT point\nSET AS OUT POINT"},
        {0x80FFFF,
         217,
         115,
         29,
         19,
         217,
         115,
         29,
         19,
         507,
         {571, 572, 573},
         "Apply new IN/OUT setting to list\nAPPLY NEW SETTING"},
    };
    return table;
}

COLORREF RoundHitColour(COLORREF value)
{
    return static_cast<COLORREF>(RoundChannel(value & 0xFF)) | RoundChannel(value >> 8 & 0xFF) << 8 |
           static_cast<COLORREF>(RoundChannel(value >> 16 & 0xFF)) << 16;
}

int HitRow(COLORREF value)
{
    const COLORREF rounded = RoundHitColour(value);
    const auto& table = NaviButtonTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].hit == rounded)
            return static_cast<int>(i);
    return -1;
}

std::vector<COLORREF> BuildHitMap()
{
    std::vector<COLORREF> map(static_cast<std::size_t>(kPanelWidth * kPanelHeight), 0);
    for (const NaviButton& b : NaviButtonTable())
        for (int y = b.hitY; y < b.hitY + b.hitHeight && y < kPanelHeight; ++y)
            for (int x = b.hitX; x < b.hitX + b.hitWidth && x < kPanelWidth; ++x)
                map[static_cast<std::size_t>(y * kPanelWidth + x)] = b.hit;
    return map;
}

int HitTest(const std::vector<COLORREF>& map, int x, int y)
{
    if (map.size() != static_cast<std::size_t>(kPanelWidth * kPanelHeight) || x < 0 || y < 0 || x >= kPanelWidth ||
        y >= kPanelHeight)
        return -1;
    return HitRow(map[static_cast<std::size_t>(y * kPanelWidth + x)]);
}

int ShuttlePosition(int offset)
{
    int position = 0;
    for (int t : kThresholds)
        position += t <= offset ? 1 : 0;
    return position;
}

DWORD ShuttleCode(int position, int deckMode)
{
    static constexpr DWORD kCodes[] = {0x7F97, 0x7F96, 0x7F95, 0x7F94, 0x7F93, 0,
                                       0x7F8F, 0x7F8C, 0x7F87, 0x7F8D, 0x7F91};
    if (position < 0 || position > 10)
        return 0;
    if (position != 5)
        return kCodes[position];
    if (deckMode == 10 || deckMode == 14)
        return 0;
    return ReverseMode(deckMode) ? 0x7F8E : 0x7F8A;
}

DWORD TransportDeckCode(int command)
{
    switch (command) {
    case 310: return 70;
    case 311: return 66;
    case 312: return 69;
    case 313: return 71;
    case 314: return 73;
    case 315: return 72;
    case 316: return 68;
    case 317: return 67;
    default: return command >= 320 && command <= 324 ? static_cast<DWORD>(87 + command - 320) : 0;
    }
}

bool SearchAllowedInMode(int deckMode) { return deckMode != 1 && deckMode != 5 && deckMode != 6; }


std::string DvFormatText(DWORD format)
{
    switch (format) {
    case 257: return "  DVCAM";
    case 258: return "  DVCPRO";
    case 259: return "  LP";
    case 260: return "  SP";
    default: return "";
    }
}

std::string AudioModeText(BYTE audioByte)
{
    switch (audioByte & 7) {
    case 0: return "  48 kHz  16 Bit";
    case 1: return "  44.1 kHz  16 Bit";
    case 2: return "  32 kHz  16 Bit";
    case 6: return "  32 kHz  12 Bit";
    default: return "  No Audio Track";
    }
}

bool StationaryDeckCode(DWORD code)
{
    for (DWORD c : {66u, 69u, 72u, 73u, 86u, 130u, 134u, 138u, 139u, 142u, 146u})
        if (c == code)
            return true;
    return false;
}

bool DeckModeMatches(int mode, int expected)
{
    if (mode == expected)
        return true;
    return (expected == 17 && mode == 8) || (expected == 8 && mode == 17) || (expected == 23 && mode == 9) ||
           (expected == 9 && mode == 23);
}

} // namespace navi
