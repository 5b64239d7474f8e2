// Subcode and VAUX packs of consumer DV frames: blank frames, time code,
// absolute track number, recording date and time, source and source control.
#include <cstring>

#include "dv_layout.h"

namespace sim {

using namespace dv;

namespace {

constexpr std::uint8_t kTimecodePack = 0x13;
constexpr std::uint8_t kSubcodeDatePack = 0x62;
constexpr std::uint8_t kSubcodeTimePack = 0x63;
constexpr std::uint8_t kVauxSource = 0x60;
constexpr std::uint8_t kVauxSourceControl = 0x61;
constexpr std::uint8_t kVauxDate = 0x62;
constexpr std::uint8_t kVauxTime = 0x63;

// Header byte 4: standard-play consumer tape (format bits 11) and track
// application 000 (IEC 61834), the form the board itself writes for DV.
constexpr std::uint8_t kHeaderFormat = 0x68;
// Header bytes 5-7 of a blank frame: transmit flag set (no valid data) and
// application id 000.
constexpr std::uint8_t kHeaderInvalid = 0xF8;

// Which subcode sync blocks (0-11) carry which pack: time code everywhere in
// the first half; in the second half time code at 0, 3, 6, 9 and the
// recording date and time after each.
std::uint8_t subcode_pack_kind(VideoStandard std, int s, int k)
{
    if (first_half(std, s))
        return kTimecodePack;
    switch (k % 3) {
    case 0: return kTimecodePack;
    case 1: return kSubcodeDatePack;
    default: return kSubcodeTimePack;
    }
}

Section block_section(int b)
{
    if (b == 0)
        return kHeader;
    if (b < 3)
        return kSubcode;
    if (b < 6)
        return kVaux;
    return (b - 6) % 16 == 0 ? kAudio : kVideo;
}

int block_number(int b)
{
    switch (block_section(b)) {
    case kHeader: return 0;
    case kSubcode: return b - 1;
    case kVaux: return b - 3;
    case kAudio: return (b - 6) / 16;
    default: return b - 7 - (b - 6) / 16;
    }
}

// The 24-bit word of a group of three sync blocks: the track number in bits
// 1-23 above the blank flag. Each sync block carries 8 bits of it, in the low
// nibble of ID 0 and the high nibble of ID 1.
void write_sync_ids(std::uint8_t* seq, VideoStandard std, int s, int k, std::uint32_t word)
{
    std::uint8_t* id = seq + SyncBlockOffset(k);
    const std::uint8_t part = static_cast<std::uint8_t>(word >> (8 * (k % 3)));
    // Bits 6-4: application id 000 in sync blocks 0 and 6, the index, skip and
    // photo tags ("none") in the others.
    const std::uint8_t tags = (k % 6 == 0) ? 0x00 : 0x70;
    id[0] = static_cast<std::uint8_t>((first_half(std, s) ? 0x80 : 0x00) | tags | (part >> 4));
    id[1] = static_cast<std::uint8_t>(((part & 0x0F) << 4) | k);
    id[2] = kNoInfo;
}

bool pack_has_data(const std::uint8_t* p) { return p[1] != kNoInfo || p[2] != kNoInfo || p[3] != kNoInfo || p[4] != kNoInfo; }

void put_pack(std::uint8_t* p, std::uint8_t id, int b1, int b2, int b3, int b4)
{
    p[0] = id;
    p[1] = static_cast<std::uint8_t>(b1);
    p[2] = static_cast<std::uint8_t>(b2);
    p[3] = static_cast<std::uint8_t>(b3);
    p[4] = static_cast<std::uint8_t>(b4);
}

const std::uint8_t* find_vaux_pack(const std::uint8_t* frame, VideoStandard std, std::uint8_t id, int main_index)
{
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s) {
        const std::uint8_t* p = frame + VauxMainPackOffset(s, main_index);
        if (p[0] == id && pack_has_data(p))
            return p;
    }
    return nullptr;
}

const std::uint8_t* find_subcode_pack(const std::uint8_t* frame, VideoStandard std, std::uint8_t id)
{
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s)
        for (int k = 0; k < 2 * kSyncBlocksPerSubcode; ++k) {
            const std::uint8_t* p = sequence(frame, s) + SyncPackOffset(k);
            if (p[0] == id && pack_has_data(p))
                return p;
        }
    return nullptr;
}

bool header_ok(const std::uint8_t* seq, int s)
{
    return (seq[0] >> 5) == kHeader && (seq[1] >> 4) == s && seq[2] == 0;
}

} // namespace

void format_blank_frame(std::uint8_t* frame, VideoStandard std)
{
    std::memset(frame, kNoInfo, dv_frame_size(std));
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s) {
        std::uint8_t* seq = sequence(frame, s);
        for (int b = 0; b < kBlocksPerSequence; ++b) {
            std::uint8_t* blk = seq + kBlockBytes * b;
            blk[0] = static_cast<std::uint8_t>((block_section(b) << 5) | 0x1F);
            blk[1] = static_cast<std::uint8_t>((s << 4) | 0x07);
            blk[2] = static_cast<std::uint8_t>(block_number(b));
        }
        seq[3] = std == VideoStandard::PAL ? 0xBF : 0x3F;
        seq[4] = kHeaderFormat;
        seq[5] = seq[6] = seq[7] = kHeaderInvalid;
        for (int k = 0; k < 2 * kSyncBlocksPerSubcode; ++k)
            write_sync_ids(seq, std, s, k, 0xFFFFFF);
    }
}

bool is_blank_frame(const std::uint8_t* frame, VideoStandard std)
{
    return header_ok(frame, 0) && (frame[5] & frame[6] & frame[7] & 0x80) != 0;
}

void write_subcode_timecode(std::uint8_t* frame, VideoStandard std, const TapeTimecode& tc)
{
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s) {
        std::uint8_t* seq = sequence(frame, s);
        for (int k = 0; k < 2 * kSyncBlocksPerSubcode; ++k)
            if (subcode_pack_kind(std, s, k) == kTimecodePack)
                put_pack(seq + SyncPackOffset(k), kTimecodePack, (tc.drop_frame ? 0x40 : 0x00) | ToBcd(tc.frames),
                         ToBcd(tc.seconds), ToBcd(tc.minutes), ToBcd(tc.hours));
    }
}

std::optional<TapeTimecode> read_subcode_timecode(const std::uint8_t* frame, VideoStandard std)
{
    const std::uint8_t* p = find_subcode_pack(frame, std, kTimecodePack);
    if (!p)
        return std::nullopt;
    const dvformat::Timecode tc = dvformat::DecodeTimecodePack(p);
    return TapeTimecode{static_cast<int>(tc.hours), tc.minutes, tc.seconds, tc.frames, tc.dropFrame};
}

void write_track_number(std::uint8_t* frame, VideoStandard std, std::uint32_t track)
{
    const std::uint32_t word = ((track & 0x7FFFFF) << 1) | 1;
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s)
        for (int k = 0; k < 2 * kSyncBlocksPerSubcode; ++k)
            write_sync_ids(sequence(frame, s), std, s, k, word);
}

std::optional<std::uint32_t> read_track_number(const std::uint8_t* frame, VideoStandard std)
{
    // The first group of three sync blocks whose last byte is set gives the
    // word, the way the board's driver reads it.
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s)
        for (int g = 0; g < 4; ++g) {
            const std::uint32_t word = dvformat::SubcodeIdWord(sequence(frame, s), g);
            if ((word >> 16) == 0xFF)
                continue;
            const std::uint32_t track = word >> 1;
            if (track == 0x7FFFFF)
                return std::nullopt;
            return track;
        }
    return std::nullopt;
}

void write_recording_date(std::uint8_t* frame, VideoStandard std, const RecordingDate& d)
{
    // No time zone, day of week or frame count: camcorders often leave them out.
    const int date[4] = {0xFF, 0xC0 | ToBcd(d.day), 0xE0 | ToBcd(d.month), ToBcd(d.year % 100)};
    const int time[4] = {0xFF, 0x80 | ToBcd(d.second), 0x80 | ToBcd(d.minute), 0xC0 | ToBcd(d.hour)};
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s) {
        std::uint8_t* seq = sequence(frame, s);
        put_pack(frame + VauxMainPackOffset(s, 2), kVauxDate, date[0], date[1], date[2], date[3]);
        put_pack(frame + VauxMainPackOffset(s, 3), kVauxTime, time[0], time[1], time[2], time[3]);
        for (int k = 0; k < 2 * kSyncBlocksPerSubcode; ++k) {
            const std::uint8_t kind = subcode_pack_kind(std, s, k);
            if (kind == kSubcodeDatePack)
                put_pack(seq + SyncPackOffset(k), kind, date[0], date[1], date[2], date[3]);
            else if (kind == kSubcodeTimePack)
                put_pack(seq + SyncPackOffset(k), kind, time[0], time[1], time[2], time[3]);
        }
    }
}

std::optional<RecordingDate> read_recording_date(const std::uint8_t* frame, VideoStandard std)
{
    const std::uint8_t* date = find_vaux_pack(frame, std, kVauxDate, 2);
    const std::uint8_t* time = find_vaux_pack(frame, std, kVauxTime, 3);
    if (!date || !time) {
        date = find_subcode_pack(frame, std, kSubcodeDatePack);
        time = find_subcode_pack(frame, std, kSubcodeTimePack);
    }
    if (!date || !time)
        return std::nullopt;
    RecordingDate d;
    const int yy = FromBcd(date[4], 0xF);
    d.year = yy > 90 ? 1900 + yy : 2000 + yy;
    d.month = FromBcd(date[3], 0x1);
    d.day = FromBcd(date[2], 0x3);
    d.hour = FromBcd(time[4], 0x3);
    d.minute = FromBcd(time[3], 0x7);
    d.second = FromBcd(time[2], 0x7);
    return d;
}

void write_video_source(std::uint8_t* frame, VideoStandard std, bool wide, bool other_system)
{
    const bool pal = std == VideoStandard::PAL;
    // 625-line frames use broadcast system 1, whose full-height 16:9 display
    // mode is 7; 525-line frames system 0 with mode 2.
    const int display = wide ? (pal ? 7 : 2) : 0;
    const int system = pal != other_system ? 1 : 0;
    const int n = dv_sequence_count(std);
    for (int s = 0; s < n; ++s) {
        put_pack(frame + VauxMainPackOffset(s, 0), kVauxSource, 0xFF, 0xFF, pal ? 0xE0 : 0xC0, 0xFF);
        // Copy free, recorded here, interlaced frames with both fields.
        put_pack(frame + VauxMainPackOffset(s, 1), kVauxSourceControl, 0x3F, 0xC8 | display, 0xFC | system, 0xFF);
    }
}

std::optional<bool> read_wide(const std::uint8_t* frame, VideoStandard std)
{
    const std::uint8_t* p = find_vaux_pack(frame, std, kVauxSourceControl, 1);
    if (!p)
        return std::nullopt;
    return dvformat::IsWideControlPack(p);
}

} // namespace sim
