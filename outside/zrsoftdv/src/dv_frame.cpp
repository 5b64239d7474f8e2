#include "dv_frame.h"

#include <cstring>

namespace zrsoftdv {

namespace {

constexpr std::size_t kBlock = 80;
constexpr std::size_t kSubcode0 = 80;
constexpr std::size_t kVaux0 = 240;
constexpr int kVauxBlocks = 3;
constexpr int kPacksPerVauxBlock = 15;
constexpr std::uint8_t kNoInfo = 0xFF;

bool is_header_block(const std::uint8_t* b, int sequence)
{
    return (b[0] >> 5) == 0 && (b[1] >> 4) == sequence && b[2] == 0;
}

// The VAUX main area of a sequence: pack i (0 source, 1 source control) is
// pack i of VAUX block 0 in odd sequences and pack 9 + i of block 2 in even ones.
std::size_t vaux_main_pack(int sequence, int i)
{
    return sequence % 2 ? kVaux0 + 3 + 5 * i : kVaux0 + 2 * kBlock + 3 + 5 * (9 + i);
}

} // namespace

std::size_t checked_frame_size(const std::uint8_t* frame, std::size_t size, std::string* why)
{
    if (size != 0 && size < kBlock) {
        *why = "DV frame of " + std::to_string(size) + " bytes is truncated";
        return 0;
    }
    if (!is_header_block(frame, 0)) {
        *why = "not a DV frame: no DIF header block at its start";
        return 0;
    }
    const std::size_t want = (frame[3] & 0x80) ? kPalFrameBytes : kNtscFrameBytes;
    if (size != 0 && size != want) {
        *why = "DV frame of " + std::to_string(size) + " bytes; its header announces " +
               (want == kPalFrameBytes ? "PAL (144000 bytes)" : "NTSC (120000 bytes)") +
               (size < want ? ": truncated" : "");
        return 0;
    }
    const int sequences = static_cast<int>(want / kSequenceBytes);
    for (int s = 1; s < sequences; ++s)
        if (!is_header_block(frame + kSequenceBytes * s, s)) {
            *why = "not a DV frame: DIF sequence " + std::to_string(s) + " has no header block";
            return 0;
        }
    return want;
}

Fields shown_fields(const std::uint8_t* frame, std::size_t frame_size)
{
    const int sequences = static_cast<int>(frame_size / kSequenceBytes);
    for (int s = 0; s < sequences; ++s) {
        const std::uint8_t* p = frame + kSequenceBytes * s + vaux_main_pack(s, 1);
        if (p[0] != 0x61)
            continue;
        if (p[3] & 0x80)
            return Fields::Both;
        return (p[3] & 0x40) ? Fields::First : Fields::Second;
    }
    return Fields::Both;
}

void mark_consumer(std::uint8_t* frame, std::size_t frame_size)
{
    const int sequences = static_cast<int>(frame_size / kSequenceBytes);
    const bool pal = frame_size == kPalFrameBytes;
    for (int s = 0; s < sequences; ++s) {
        std::uint8_t* seq = frame + kSequenceBytes * s;
        // Header: standard-play tape format, transmit flags clear, application ids 000.
        seq[4] = 0x68;
        seq[5] = seq[6] = seq[7] = 0x78;
        // Subcode: sync blocks 0-11 over the two blocks, the first half of the
        // sequences flagged, application id 000 in sync blocks 0 and 6, no
        // track number and no packs (the deck's recording fills them).
        for (int k = 0; k < 12; ++k) {
            std::uint8_t* id = seq + kSubcode0 + (k / 6) * kBlock + 3 + 8 * (k % 6);
            id[0] = static_cast<std::uint8_t>((s < sequences / 2 ? 0x80 : 0x00) | (k % 6 == 0 ? 0x0F : 0x7F));
            id[1] = static_cast<std::uint8_t>(0xF0 | k);
            std::memset(id + 2, kNoInfo, 6);
        }
        for (int b = 0; b < kVauxBlocks; ++b)
            std::memset(seq + kVaux0 + b * kBlock + 3, kNoInfo, 5 * kPacksPerVauxBlock);
        // Source: colour, SD signal type, the 50-field bit for PAL. Source
        // control: copy free, original recording, 4:3 full frame, both fields
        // of an interlaced picture (broadcast system 1 for PAL).
        const std::uint8_t source[5] = {0x60, 0xFF, 0xFF, static_cast<std::uint8_t>(pal ? 0xE0 : 0xC0), 0xFF};
        const std::uint8_t control[5] = {0x61, 0x3F, 0xC8, static_cast<std::uint8_t>(pal ? 0xFD : 0xFC), 0xFF};
        std::memcpy(seq + vaux_main_pack(s, 0), source, 5);
        std::memcpy(seq + vaux_main_pack(s, 1), control, 5);
    }
}

} // namespace zrsoftdv
