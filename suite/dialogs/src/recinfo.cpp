/*
 * Turns four DV tape packs (timecode, source, date and time) into display texts. The packs come
 * either from a deck's status or from fixed offsets near the start of a frame, and both routes
 * meet in ReadRecInfoPacks. A pack is recognised by its header byte; where that does not match,
 * the text stays kNoInformation.
 */
#include "suite/recinfo.h"

#include "dv/bcd.h"
#include "dv/dvformat.h"

#include <chrono>
#include <cstdio>

namespace koedit {

namespace {

// The same packs inside a DV frame: the subcode time code of sync block 3,
// then the VAUX source, recording date and recording time packs of the
// first sequence.
constexpr std::size_t kFrameTimecode = dvformat::SyncPackOffset(3), kFrameSource = dvformat::VauxMainPackOffset(0, 0),
                      kFrameDate = dvformat::VauxMainPackOffset(0, 2), kFrameTime = dvformat::VauxMainPackOffset(0, 3);
// The time pack's five bytes must fit in kRecInfoBytes, because FillRecInformation reads no more
// of a frame than that.
static_assert(kFrameTimecode == 110 && kFrameSource == 448 && kFrameTime + 5 <= kRecInfoBytes);

std::string Position(const BYTE* p, bool dropFrame)
{
    // 0x13 is the header of a timecode pack, and four 0xFF bytes after it mean that no timecode
    // was recorded.
    if (p[0] != 0x13 || (p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF))
        return kNoInformation;
    const dvformat::Timecode tc = dvformat::DecodeTimecodePack(p);
    return dvformat::FormatTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, dvformat::FrameSeparator(dropFrame));
}

std::string Source(const BYTE* p)
{
    if (p[0] != 0x60)
        return kNoInformation;
    const BYTE pc1 = p[1], pc2 = p[2], pc3 = p[3], pc4 = p[4];
    // The low half of pc2 holds the hundreds: pc1 0x25 with a low half of 1 is channel 125.
    const int channel = dvformat::FromBcd(pc1) + (pc2 & 0x0F) * 100;
    const bool none = pc1 == 0xFF && (pc2 & 0x0F) == 0x0F && pc4 == 0xFF;
    const bool muse = pc1 == 0xEE && (pc2 & 0x0F) == 0x0E && pc4 == 0xFF;
    char text[32];
    // The top two bits of pc3 choose the kind of source; its other bits are ignored.
    switch (pc3 & 0xC0) {
    case 0x00: return none ? "Camera" : kNoInformation;
    case 0x40: return none ? "Line" : muse ? "Line ( MUSE )" : kNoInformation;
    case 0x80:
        if (pc4 != 0xFF)
            return kNoInformation;
        std::snprintf(text, sizeof text, "Cable Ch%d", channel);
        return text;
    default:
        if (none)
            return kNoInformation;
        if (muse)
            return "Pre-recorded tape";
        std::snprintf(text, sizeof text, "Tuner Ch%d", channel);
        return text;
    }
}

} // namespace

RecInfoTexts ReadRecInfo(const kovadrv::DeckStatus& deck, bool dropFrame)
{
    return ReadRecInfoPacks(
        {deck.timecodePack.data(), deck.sourcePack.data(), deck.datePack.data(), deck.timePack.data()}, dropFrame);
}

RecInfoTexts ReadRecInfoPacks(const RecInfoPacks& packs, bool dropFrame)
{
    RecInfoTexts t{Position(packs.timecode, dropFrame), Source(packs.source), kNoInformation, kNoInformation};
    const BYTE* d = packs.date;
    const BYTE* c = packs.time;
    bool allFF = true;
    for (int i = 1; i <= 4; ++i)
        allFF = allFF && d[i] == 0xFF && c[i] == 0xFF;
    // Date and time stand or fall together: if either header is wrong, both keep kNoInformation.
    if (d[0] != 0x62 || c[0] != 0x63 || allFF)
        return t;
    const int day = dvformat::FromBcd(d[2], 3), month = dvformat::FromBcd(d[3], 1);
    const int twoDigit = dvformat::FromBcd(d[4]);
    // Two digits up to 90 fall in the 2000s: 24 is 2024, 90 is 2090, and 91 is 1991.
    const int year = twoDigit <= 90 ? 2000 + twoDigit : 1900 + twoDigit;
    // Starts with Sunday because c_encoding counts from Sunday as 0.
    static const char* const kWeekdays[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // A date the calendar does not hold has no day of the week.
    const char* weekday = date.ok() ? kWeekdays[std::chrono::weekday(std::chrono::sys_days(date)).c_encoding()] : "";
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d  %s", year, month, day, weekday);
    t.date = text;
    // Seconds come before minutes and hours in the pack, so the bytes are read backwards from 4 to
    // 2.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", dvformat::FromBcd(c[4], 3), dvformat::FromBcd(c[3], 7),
                  dvformat::FromBcd(c[2], 7));
    t.time = text;
    return t;
}

RecInfoTexts ReadFrameRecInfo(const BYTE* frame, bool dropFrame)
{
    return ReadRecInfoPacks({frame + kFrameTimecode, frame + kFrameSource, frame + kFrameDate, frame + kFrameTime},
                            dropFrame);
}

} // namespace koedit
