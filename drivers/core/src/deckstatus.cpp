/*
 * Turns the DV information block, which the driver may rewrite at any moment, into one decoded
 * deck status. ReadDeckStatus first copies two ranges of the block into local buffers and decodes
 * only from those. Timecode and recording date each come from the first of several pack positions
 * that holds data. RecordingDateSearch gathers a date pack and a time pack in either order, and
 * its Result gives a value only when both are held and in range.
 */
#include "kovadrv/deckstatus.h"

#include "dv/bcd.h"
#include "kovadrv/kovabuffer.h"

#include <algorithm>

namespace kovadrv {

using dvformat::FromBcd;

namespace {

constexpr std::uint8_t kTimecodePack = 0x13;
constexpr std::uint8_t kSourcePack = 0x60;
constexpr std::uint8_t kDatePack = 0x62;
constexpr std::uint8_t kTimePack = 0x63;
// Clears bits 12 to 21 of the signature word: the upper four bits of pack byte 2 and the lower six
// of byte 3.
constexpr std::uint32_t kSourceSignatureMask = 0xFFC00FFFu;

// The frame's packs lie at the block's start; the deck's fields in the tail
// the AV/C side keeps a copy of.
constexpr std::uint32_t kPackBytes = offsetof(KovaDvInfoBlock, filler069);
constexpr std::uint32_t kTailFirst = KOVA_INFO_COPY_AUDIO_FORMAT;
constexpr std::uint32_t kTailBytes = KOVA_INFO_COPY_DECK_FLAGS + 1 - kTailFirst;
constexpr std::uint32_t kTimecodePacks[] = {offsetof(KovaDvInfoBlock, subcodeSync3),
                                            offsetof(KovaDvInfoBlock, subcodeSync4First),
                                            offsetof(KovaDvInfoBlock, subcodeSync5First)};
// Each offset starts ten bytes read as two five-byte packs; earlier entries take precedence.
constexpr std::uint32_t kDatePairs[] = {offsetof(KovaDvInfoBlock, vauxRecordingDate),
                                        offsetof(KovaDvInfoBlock, subcodeSync4Second),
                                        offsetof(KovaDvInfoBlock, subcodeSync4First)};
// Tail indexes are unsigned differences from kTailFirst, so a field before it would wrap and index
// far outside the copy.
static_assert(KOVA_INFO_COPY_DECK_MODE > kTailFirst && KOVA_INFO_COPY_TRACK_NUMBER > kTailFirst);

// The driver writes the block behind the compiler's back.
void CopyUntilStable(std::uint8_t* to, const std::uint8_t* source, std::uint32_t n)
{
    // Volatile makes the second pass read memory again instead of reusing the values just copied.
    // The loop has no retry limit: it ends only when a whole pass matches the copy.
    const volatile std::uint8_t* from = source;
    for (;;) {
        for (std::uint32_t i = 0; i < n; ++i)
            to[i] = from[i];
        bool same = true;
        for (std::uint32_t i = 0; i < n && same; ++i)
            same = to[i] == from[i];
        if (same)
            return;
    }
}

bool AllFF(const std::uint8_t* bytes, int count)
{
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0xFF; });
}

// Skips the id byte, so a pack with a valid id but no data counts as empty.
bool DataAllFF(const std::uint8_t* pack) { return AllFF(pack + 1, 4); }

Pack PackAt(const std::uint8_t* at)
{
    Pack p;
    std::copy_n(at, p.size(), p.begin());
    return p;
}

std::optional<RecordingDate> PairDate(const std::uint8_t* packs)
{
    for (std::uint32_t at : kDatePairs) {
        if (AllFF(packs + at, 10))
            continue;
        RecordingDateSearch search;
        if (search.Take(packs + at) || search.Take(packs + at + 5))
            return search.Result();
        // The first pair that isn't blank decides: if it is incomplete or out of range, later
        // pairs are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool RecordingDateSearch::Take(const std::uint8_t* pack)
{
    if (pack[0] == kDatePack) {
        const int year = FromBcd(pack[4], 0x0F);
        // Two-digit years up to 90 count from 2000: 5 gives 2005 and 91 gives 1991, while 50 gives
        // 2050, which Result refuses.
        date_ = RecordingDate{year <= 90 ? 2000 + year : 1900 + year, FromBcd(pack[3], 1), FromBcd(pack[2], 3), 0, 0, 0};
    } else if (pack[0] == kTimePack) {
        time_ = RecordingDate{0, 0, 0, FromBcd(pack[4], 3), FromBcd(pack[3], 7), FromBcd(pack[2], 7)};
    }
    return date_ && time_;
}

std::optional<RecordingDate> RecordingDateSearch::Result() const
{
    if (!date_ || !time_)
        return std::nullopt;
    const RecordingDate d{date_->year, date_->month, date_->day, time_->hour, time_->minute, time_->second};
    if (d.year > 2038 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
        return std::nullopt;
    return d;
}

std::optional<std::uint32_t> SourcePackSignature(const std::uint8_t* pack)
{
    if (pack[0] != kSourcePack || DataAllFF(pack))
        return std::nullopt;
    // The cast keeps a byte of 0x80 or more from being shifted into the sign bit of an int.
    const std::uint32_t word = pack[1] | pack[2] << 8 | pack[3] << 16 | std::uint32_t{pack[4]} << 24;
    return word & kSourceSignatureMask;
}

DeckStatus ReadDeckStatus(const std::uint8_t* block)
{
    DeckStatus s;
    if (!block)
        return s;
    std::uint8_t packs[kPackBytes];
    std::uint8_t tail[kTailBytes];
    // The two ranges settle separately, so packs and tail may come from different driver updates.
    CopyUntilStable(packs, block, kPackBytes);
    CopyUntilStable(tail, block + kTailFirst, kTailBytes);
    auto tailByte = [&](std::uint32_t at) { return tail[at - kTailFirst]; };

    s.present = true;
    s.mode = tailByte(KOVA_INFO_COPY_DECK_MODE);
    s.flags = tailByte(KOVA_INFO_COPY_DECK_FLAGS);
    s.audioFormat = tailByte(KOVA_INFO_COPY_AUDIO_FORMAT);
    const std::uint8_t* track = &tail[KOVA_INFO_COPY_TRACK_NUMBER - kTailFirst];
    // Three bytes, lowest first, with bit 0 dropped: 02 01 00 reads as 0x102 and gives 0x81 before
    // the mask.
    s.trackNumber = ((track[0] | track[1] << 8 | std::uint32_t{track[2]} << 16) >> 1) & kNoTrackNumber;

    for (std::uint32_t at : kTimecodePacks)
        if (packs[at] == kTimecodePack && !DataAllFF(packs + at)) {
            s.timecode = dvformat::DecodeTimecodePack(packs + at);
            break;
        }
    s.recorded = PairDate(packs);
    // 0 stands for a missing or blank source pack.
    s.sourceSignature = SourcePackSignature(packs + offsetof(KovaDvInfoBlock, vauxSource)).value_or(0);
    // The raw packs are handed on even when blank, and this one is always the first position, even
    // if the timecode was decoded from a later one.
    s.timecodePack = PackAt(packs + offsetof(KovaDvInfoBlock, subcodeSync3));
    s.sourcePack = PackAt(packs + offsetof(KovaDvInfoBlock, vauxSource));
    s.datePack = PackAt(packs + offsetof(KovaDvInfoBlock, vauxRecordingDate));
    s.timePack = PackAt(packs + offsetof(KovaDvInfoBlock, vauxRecordingTime));
    return s;
}

} // namespace kovadrv
