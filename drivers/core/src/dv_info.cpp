// The DV information block: the newest received frame's subcode packs, VAUX
// source and recording date and time packs, absolute track number, audio
// format and DIF header bits, then the tail the AV/C side keeps.
#include "context.h"

namespace kovadrv {

namespace {

// Byte offsets within a DIF sequence, whose blocks are 80 bytes: the header is block 0, subcode
// blocks 1 and 2, VAUX blocks 3 to 5.
constexpr std::uint32_t kSubcodeBlocks[] = {80, 160};
constexpr std::uint32_t kVauxBlocks[] = {240, 320, 400};
// Fifteen packs of five bytes after the three ID bytes end at byte 78, inside the 80-byte block.
constexpr std::uint32_t kVauxPacks = 15;
constexpr std::uint32_t kAudioBlocks = 9;
constexpr std::uint32_t kPackBytes = 5;

constexpr std::uint8_t kPackVauxSource = 0x60;
constexpr std::uint8_t kPackRecordingDate = 0x62;
constexpr std::uint8_t kPackRecordingTime = 0x63;
constexpr std::uint8_t kPackAauxSource = 0x50;

// Sync block k of a subcode block: its two ID bytes and its pack.
constexpr std::uint32_t sync_id(std::uint32_t k) { return 3 + 8 * k; }
// For k = 3 the ID bytes are at 27 and 28 and the pack at 30 to 34; byte 29 between them is not
// used here.
constexpr std::uint32_t sync_pack(std::uint32_t k) { return 6 + 8 * k; }

constexpr std::uint32_t kTrackNumber = offsetof(KovaDvInfoBlock, trackNumber);

} // namespace

// Each byte is atomic by itself, with no order between bytes, so a reader on the other side can
// see a field half old and half new.
std::uint8_t DriverContext::info_get(std::uint32_t offset) { return KovaShared(info()[offset]).load(std::memory_order_relaxed); }

void DriverContext::info_set(std::uint32_t offset, std::uint8_t value)
{
    KovaShared(info()[offset]).store(value, std::memory_order_relaxed);
}

void DriverContext::info_fill(std::uint32_t offset, std::uint32_t n, std::uint8_t value)
{
    for (std::uint32_t i = 0; i < n; ++i)
        info_set(offset + i, value);
}

void DriverContext::info_copy(std::uint32_t offset, const std::uint8_t* from, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n; ++i)
        info_set(offset + i, from[i]);
}

// Used when no frame arrived, so that an earlier frame's values do not stay readable as current
// ones. 0xFF is the same absent mark that parse_frame writes.
void DriverContext::clear_frame_fields()
{
    info_fill(0, offsetof(KovaDvInfoBlock, reserved14F), 0xFF);
    info_fill(kTrackNumber, 3, 0xFF);
}

// The frame must hold the current standard's full number of sequences; the caller checks its first
// header bytes beforehand. Packs and track number that are missing become 0xFF, but the audio
// format and header bits keep their previous values when the frame has none.
void DriverContext::parse_frame(const std::uint8_t* frame)
{
    auto sequence = [&](std::uint32_t i) { return frame + i * KOVA_DIF_SEQUENCE_BYTES; };
    info_fill(kTrackNumber, 3, 0xFF);

    // VAUX packs: the last of each kind in frame order wins.
    const std::uint8_t* source = nullptr;
    const std::uint8_t* date = nullptr;
    const std::uint8_t* time = nullptr;
    // The loop only remembers pointers into the frame. Each field is then written once with its
    // final pack, so readers do not see the earlier candidates pass through.
    for (std::uint32_t i = 0; i < sequences; ++i) {
        for (std::uint32_t block : kVauxBlocks) {
            const std::uint8_t* vaux = sequence(i) + block;
            // The top three bits of a block's first byte give its section type, and 010 is VAUX. A
            // first byte of 0x56 gives 2 and is read; a block of another type is skipped whole.
            if ((vaux[0] >> 5) != 0b010)
                continue;
            for (std::uint32_t k = 0; k < kVauxPacks; ++k) {
                const std::uint8_t* pack = vaux + 3 + kPackBytes * k;
                if (pack[0] == kPackVauxSource)
                    source = pack;
                else if (pack[0] == kPackRecordingDate)
                    date = pack;
                else if (pack[0] == kPackRecordingTime)
                    time = pack;
            }
        }
    }
    auto put_pack = [this](std::uint32_t offset, const std::uint8_t* pack) {
        if (pack)
            info_copy(offset, pack, kPackBytes);
        else
            info_fill(offset, kPackBytes, 0xFF);
    };
    put_pack(offsetof(KovaDvInfoBlock, vauxSource), source);
    put_pack(offsetof(KovaDvInfoBlock, vauxRecordingDate), date);
    put_pack(offsetof(KovaDvInfoBlock, vauxRecordingTime), time);
    info_fill(offsetof(KovaDvInfoBlock, filler05A), sizeof(KovaDvInfoBlock::filler05A), 0xFF);
    info_fill(offsetof(KovaDvInfoBlock, filler069), sizeof(KovaDvInfoBlock::filler069), 0xFF);

    // Absolute track number from the sync block IDs, three sync blocks a group.
    bool found = false;
    // Sync blocks 0 to 2 form one group and 3 to 5 the other, tried in each subcode block in turn.
    // The first group that qualifies ends the search.
    for (std::uint32_t i = 0; i < sequences && !found; ++i) {
        for (std::uint32_t block : kSubcodeBlocks) {
            for (std::uint32_t first : {0u, 3u}) {
                std::uint8_t bytes[3];
                for (std::uint32_t j = 0; j < 3; ++j) {
                    const std::uint8_t* id = sequence(i) + block + sync_id(first + j);
                    // Joins the low half of the first ID byte to the high half of the second; the
                    // cast drops the rest. IDs 0xA1 and 0x2F give 0xA12, kept as 0x12.
                    bytes[j] = static_cast<std::uint8_t>(id[0] * 16 + id[1] / 16);
                }
                // Only the third byte decides whether the group counts as present. If no group
                // passes, the 0xFF fill from the start of the method stands.
                if (bytes[2] != 0xFF) {
                    info_copy(kTrackNumber, bytes, 3);
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }

    // Subcode packs: the first sequence in range with one there, first
    // subcode block before second.
    auto subcode = [&](std::uint32_t offset, std::uint32_t sync, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i)
            for (std::uint32_t block : kSubcodeBlocks) {
                const std::uint8_t* pack = sequence(i) + block + sync_pack(sync);
                // A pack whose first byte is 0xFF is empty. The return leaves only the lambda, so
                // the 0xFF fill below is reached just when the whole range had no pack.
                if (pack[0] != 0xFF) {
                    info_copy(offset, pack, kPackBytes);
                    return;
                }
            }
        info_fill(offset, kPackBytes, 0xFF);
    };
    // Sync blocks 4 and 5 can carry different packs in each half of the frame, so each half gets
    // its own field. With 10 sequences the ranges are 0 to 4 and 5 to 9.
    const std::uint32_t half = sequences / 2;
    subcode(offsetof(KovaDvInfoBlock, subcodeSync3), 3, 0, sequences);
    subcode(offsetof(KovaDvInfoBlock, subcodeSync4First), 4, 0, half);
    subcode(offsetof(KovaDvInfoBlock, subcodeSync5First), 5, 0, half);
    subcode(offsetof(KovaDvInfoBlock, subcodeSync4Second), 4, half, sequences);
    subcode(offsetof(KovaDvInfoBlock, subcodeSync5Second), 5, half, sequences);
    info_fill(offsetof(KovaDvInfoBlock, filler019), sizeof(KovaDvInfoBlock::filler019), 0xFF);

    // Audio format from the AAUX source packs; the last usable one wins.
    bool usable = false;
    std::uint8_t rate = 0, quantisation = 0;
    for (std::uint32_t i = 0; i < sequences; ++i) {
        for (std::uint32_t k = 0; k < kAudioBlocks; ++k) {
            // The pack follows the three ID bytes of an audio block. Audio blocks start at byte
            // 480 and recur every 16 blocks, which is 1280 bytes.
            const std::uint8_t* pack = sequence(i) + 483 + 1280 * k;
            if (pack[0] != kPackAauxSource || pack[1] == 0xFF || pack[2] == 0xFF || pack[3] == 0xFF ||
                pack[4] == 0xFF)
                continue;
            usable = true;
            // Bits 5 to 3 give the rate, with values above 2 stored as 3, and bits 2 to 0 the
            // quantisation. A byte of 0x09 gives rate 1 and quantisation 4, stored as 5. A
            // quantisation code other than 0 or 1 keeps what an earlier pack set.
            const std::uint8_t smp = (pack[4] >> 3) & 7;
            rate = smp <= 2 ? smp : 3;
            const std::uint8_t qu = pack[4] & 7;
            if (qu == 0)
                quantisation = 0;
            else if (qu == 1)
                quantisation = 4;
        }
    }
    if (usable)
        info_set(offsetof(KovaDvInfoBlock, audioFormat), static_cast<std::uint8_t>(quantisation + rate));

    // DIF header bits from the first sequence that has them.
    for (std::uint32_t i = 0; i < sequences; ++i) {
        const std::uint8_t b = sequence(i)[4];
        // A set top bit means this sequence does not give the bits. Otherwise bits 6 and 5 move up
        // to 7 and 6: 0x3F is stored as 0x40.
        if (!(b & 0x80)) {
            info_set(offsetof(KovaDvInfoBlock, headerBits), static_cast<std::uint8_t>(((b >> 5) & 3) << 6));
            break;
        }
    }
}

// frame_step calls this after the mailbox, timecode and deck mode steps and before it wakes
// waiters, so a woken reader finds the copy made in the same run.
void DriverContext::write_info_tail()
{
    info_fill(offsetof(KovaDvInfoBlock, zeroWords), sizeof(KovaDvInfoBlock::zeroWords), 0);
    for (std::uint32_t i = 0; i < KOVA_INFO_TAIL_BYTES; ++i)
        info_set(offsetof(KovaDvInfoBlock, tailCopy) + i, info_get(KOVA_INFO_TAIL + i));
}

} // namespace kovadrv
