/*
 * Expands two compact text tables into byte arrays while compiling, then answers two lookups from
 * them and from a third table of opcode and operand pairs. A mode-dependent code goes through
 * KovaModeCommand with the deck's current mode and comes out as a code of 129 to 151, or 0. That
 * result is the input KovaIndependentCommand takes to find the AV/C bytes. The tables are
 * constants, so the lookups share no changing state and can be called in any order.
 */
#include "deck_tables.h"

#include <array>
#include <string_view>

namespace {

using ModeRow = std::array<std::uint8_t, kKovaDeckModes>;

// Each row: "command:modes" entries, the modes as a list of single modes and
// ranges; modes not named send nothing.
constexpr std::array<std::string_view, 15> kTableAText = {
    "",                                                                // 0
    "129:0,2",                                                         // 1
    "130:0,3-23",                                                      // 2
    "133:0,2,6 134:10,14",                                             // 3
    "135:0,2-4,8-23 138:6",                                            // 4
    "134:5 133:6 138:7-9,11-13,15-17 135:10 149:14 142:18-23",         // 5
    "131:0,2,4 136:7,9-23",                                            // 6
    "132:0,2-3 137:7-8,10-23",                                         // 7
    "144:7,21 136:9 139:10-11 138:14,18 143:19 140:20 141:22 145:23",  // 8
    "149:7,16 137:8 142:10-11 148:12 150:13 146:14,18 147:15 151:17",  // 9
    "140:7-8,10-11,13,15-17 148:9,14,18-19,21-23",                     // 10
    "143:7-8,10-13,16-17 147:9,14,18,20-23",                           // 11
    "144:7-8,10-13,15,17 149:9,14,18-20,22-23",                        // 12
    "141:7-8,10-12,15-17 150:9,14,18-21,23",                           // 13
    "145:7-8,10-13,15-16 151:9,14,18-22",                              // 14
};

// Row i belongs to code 64 + i, so a row put in the middle shifts the meaning of those after it.
// Code 69 in mode 19 gives 142, for instance, which table C turns into 0xC3, 0x6D.
constexpr std::array<std::string_view, 28> kTableBText = {
    "",                                                                    // 64
    "129:0,2",                                                             // 65
    "130:3-23",                                                            // 66
    "131:0,2,4 130:3 136:7,9-16,18-23 135:8,17",                           // 67
    "132:0,2-3 130:4 137:7-8,10-22 135:9,23",                              // 68
    "138:0,2,7-9,12-13,15-17 134:5 133:6 135:10-11,14,18 142:19-23",       // 69
    "135:0,2-4,8-23 138:6",                                                // 70
    "133:0,2,6 134:10-11,14,18",                                           // 71
    "139:0,2,10-11,14,18 131:4 136:9 143:19 140:20 135:21 141:22 145:23",  // 72
    "146:0,2,10-11,14,18 132:3 149:7,16 137:8 148:12 150:13 147:15 151:17", // 73
    "143:0,2-4,7-14,16-23",                                                // 74
    "147:0,2-4,7-18,20-23",                                                // 75
    "140:0,2-4,7-11,13-23",                                                // 76
    "148:0,2-4,7-19,21-23",                                                // 77
    "135:0,2-4,7-23",                                                      // 78
    "149:0,2-4,7-20,22-23",                                                // 79
    "141:0,2-4,7-12,14-23",                                                // 80
    "150:0,2-4,7-21,23",                                                   // 81
    "145:0,2-4,7-16,18-23",                                                // 82
    "151:0,2-4,7-22",                                                      // 83
    "136:0,2-4,7,9-23 135:8",                                              // 84
    "137:0,2-4,7-8,10-23 135:9",                                           // 85
    "139:10-11 146:14,18",                                                 // 86
    "143:3,7-8,10-13,15-17 147:4,9,14,18-23",                              // 87
    "140:3,7-8,10-13,15-17 148:4,9,14,18-23",                              // 88
    "135:3,7-8,10-13,15-17 149:4,9,14,18-23",                              // 89
    "141:3,7-8,10-13,15-17 150:4,9,14,18-23",                              // 90
    "145:3,7-8,10-13,15-17 151:4,9,14,18-23",                              // 91
};

// Table C from code 129 on (128 sends nothing).
constexpr KovaTapeCommand kTableC[kKovaLastIndependentCode - kKovaFirstIndependentCode] = {
    {0xC1, 0x60}, // 129 LOAD MEDIUM, EJECT
    {0xC4, 0x60}, // 130 WIND, STOP
    {0xC4, 0x75}, // 131 WIND, FAST FORWARD
    {0xC4, 0x65}, // 132 WIND, REWIND
    {0xC2, 0x75}, // 133 RECORD, RECORD
    {0xC2, 0x7D}, // 134 RECORD, RECORD PAUSE
    {0xC3, 0x75}, // 135 PLAY, FORWARD
    {0xC3, 0x3F}, // 136 PLAY, FASTEST FORWARD
    {0xC3, 0x4F}, // 137 PLAY, FASTEST REVERSE
    {0xC3, 0x7D}, // 138 PLAY, FORWARD PAUSE
    {0xC3, 0x30}, // 139 PLAY, NEXT FRAME
    {0xC3, 0x35}, // 140 PLAY, SLOW FORWARD 3
    {0xC3, 0x39}, // 141 PLAY, FAST FORWARD 1
    {0xC3, 0x6D}, // 142 PLAY, REVERSE PAUSE
    {0xC3, 0x32}, // 143 PLAY, SLOW FORWARD 6
    {0xC3, 0x38}, // 144 PLAY, X1
    {0xC3, 0x3E}, // 145 PLAY, FAST FORWARD 6
    {0xC3, 0x40}, // 146 PLAY, PREVIOUS FRAME
    {0xC3, 0x42}, // 147 PLAY, SLOW REVERSE 6
    {0xC3, 0x45}, // 148 PLAY, SLOW REVERSE 3
    {0xC3, 0x48}, // 149 PLAY, X1 REVERSE
    {0xC3, 0x49}, // 150 PLAY, FAST REVERSE 1
    {0xC3, 0x4E}, // 151 PLAY, FAST REVERSE 6
};

// Moves `at` past the digits and leaves it on the first character that is not one. Without a digit
// it returns 0 and does not move, so the caller has to step over separators itself.
constexpr std::uint32_t Number(std::string_view text, std::size_t& at)
{
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    return value;
}

// Reads one row by position, without checking the separators. "135:0,2-4,8-23 138:6" stores 135 at
// modes 0, 2, 3, 4 and 8 to 23, then 138 at mode 6. Because the tables are constexpr, a mode above
// 23 indexes past the row and stops the build.
constexpr ModeRow ParseRow(std::string_view text)
{
    // The zero fill is what makes an unnamed mode read as "send nothing"; an empty text returns
    // the row as it is here.
    ModeRow row{};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::uint32_t command = Number(text, at);
        ++at; // ':'
        while (at < text.size() && text[at] != ' ') {
            const std::uint32_t first = Number(text, at);
            // A single mode is a range of one, so both forms share the loop below.
            std::uint32_t last = first;
            if (at < text.size() && text[at] == '-') {
                ++at;
                last = Number(text, at);
            }
            // A mode named twice in a row keeps the later command. The cast loses nothing, since
            // the codes end at 151 and fit a byte.
            for (std::uint32_t mode = first; mode <= last; ++mode)
                row[mode] = static_cast<std::uint8_t>(command);
            if (at < text.size() && text[at] == ',')
                ++at;
        }
        if (at < text.size())
            ++at; // ' '
    }
    return row;
}

// N comes from the text array, so the parsed table and the bounds checks against its size follow
// when a row is added at the end.
template <std::size_t N>
constexpr std::array<ModeRow, N> ParseTable(const std::array<std::string_view, N>& text)
{
    std::array<ModeRow, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = ParseRow(text[i]);
    return table;
}

constexpr auto kTableA = ParseTable(kTableAText);
constexpr auto kTableB = ParseTable(kTableBText);

// Spot checks of the parser: a single mode beside ranges (6), the end of a range (23) and an
// unnamed mode (1).
static_assert(kTableA[4][6] == 138 && kTableA[4][23] == 135 && kTableA[4][1] == 0);
static_assert(kTableB[69 - 64][19] == 142 && kTableB[69 - 64][1] == 0);

// Subtracted from a code to get its row: 91 - 64 = 27, the last of 28.
constexpr std::uint32_t kFirstTableB = 64;

} // namespace

// Code 128 is refused along with those below it, which lets the array start at 129: code 129 reads
// entry 0 and 151 reads entry 22, the last of 23.
std::optional<KovaTapeCommand> KovaIndependentCommand(std::uint32_t code)
{
    if (code <= kKovaFirstIndependentCode || code > kKovaLastIndependentCode)
        return std::nullopt;
    return kTableC[code - kKovaFirstIndependentCode - 1];
}

// Two results must be kept apart: 0 means the code is known but sends nothing in this mode, while
// an empty result means the code or mode is out of range.
std::optional<std::uint32_t> KovaModeCommand(std::uint32_t code, std::uint32_t mode)
{
    // Checked before either table, as the mode indexes the rows of both.
    if (mode >= kKovaDeckModes)
        return std::nullopt;
    if (code < kTableA.size())
        return kTableA[code][mode];
    // Code 63 fails the first test; code 92 passes it but gives row 28 and fails the second. Codes
    // 15 to 63 therefore end in the empty result.
    if (code >= kFirstTableB && code - kFirstTableB < kTableB.size())
        return kTableB[code - kFirstTableB][mode];
    return std::nullopt;
}
