// A tape for the simulated deck: a file of raw DV frames (what `ffprobe -f dv`
// reads), with the subcode, VAUX and AAUX packs a camcorder records.
//
// Frames are consumer DV (IEC 61834): 10 (NTSC) or 12 (PAL) DIF sequences of
// 12000 bytes. Within each sequence the packs sit where camcorders put them:
// - subcode: time code (0x13) in every sync block of the first half of the
//   sequences and in sync blocks 0 and 3 of the second half, recording date
//   and time (0x62, 0x63) in sync blocks 1, 2, 4 and 5 of the second half; the
//   absolute track number (23 bits) and blank flag in the sync block IDs;
// - VAUX main area: source, source control, recording date and time
//   (0x60-0x63) as packs 0-3 of VAUX block 0 in odd sequences and packs 9-12
//   of VAUX block 2 in even sequences;
// - AAUX: source (0x50) and source control (0x51) in audio blocks 3 and 4 of
//   even sequences and blocks 0 and 1 of odd sequences, 16-bit samples
//   shuffled over the audio blocks, left channel in the first half of the
//   sequences, right channel in the second.
//
// Blank tape: a stretch never recorded reads as blank frames. A blank frame
// keeps the DIF block structure (every block's ID, the header with the
// standard's DSF bit), so a reader stays in step, but its header marks audio,
// video and subcode as not valid (TF1-TF3 set), it carries no pack and no
// track number, and every other byte is 0xFF. ffmpeg's dv reader counts and
// passes over such frames, at the start of a tape too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sim {

enum class VideoStandard { NTSC, PAL };

constexpr std::size_t dv_frame_size(VideoStandard s) { return s == VideoStandard::NTSC ? 120000 : 144000; }
constexpr int dv_sequence_count(VideoStandard s) { return s == VideoStandard::NTSC ? 10 : 12; }
constexpr int dv_frames_per_second(VideoStandard s) { return s == VideoStandard::NTSC ? 30 : 25; }

struct TapeTimecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool drop_frame = false;
};

struct RecordingDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class TapeFile {
public:
    // Opens an existing tape; the standard comes from the first frame's header.
    // Returns null (with a message in *error) when the file is missing, is not
    // a regular file (never waiting on a FIFO) or is not DV.
    static std::unique_ptr<TapeFile> open(const std::string& path, std::string* error);
    // Makes an empty tape (for recording) of the given standard.
    static std::unique_ptr<TapeFile> create(const std::string& path, VideoStandard standard, std::string* error);

    virtual ~TapeFile() = default;
    virtual VideoStandard standard() const = 0;
    std::size_t frame_size() const { return dv_frame_size(standard()); }
    virtual std::int64_t frame_count() const = 0;
    // False past the end. A blank stretch reads as a frame that is_blank_frame() reports.
    virtual bool read_frame(std::int64_t index, std::uint8_t* dst) const = 0;
    // Writes (overwrites or extends) one frame; false on a write error. Writing
    // past the end fills the gap with blank frames, as recording after a
    // stretch of unrecorded tape does.
    virtual bool write_frame(std::int64_t index, const std::uint8_t* src) = 0;
    // What happened to the file since it was opened (deleted, replaced, cut
    // short), as a sentence; empty when nothing did.
    virtual std::string problem() const = 0;
};

// Pack readers for one frame of the given standard.
bool is_blank_frame(const std::uint8_t* frame, VideoStandard standard);
std::optional<TapeTimecode> read_subcode_timecode(const std::uint8_t* frame, VideoStandard standard);
std::optional<std::uint32_t> read_track_number(const std::uint8_t* frame, VideoStandard standard);
std::optional<RecordingDate> read_recording_date(const std::uint8_t* frame, VideoStandard standard);
// The 16:9 flag of the VAUX source control pack; empty when the frame has none.
std::optional<bool> read_wide(const std::uint8_t* frame, VideoStandard standard);

// Fills a whole frame as unrecorded tape (see above).
void format_blank_frame(std::uint8_t* frame, VideoStandard standard);

// Pack writers. Each writes its packs into every DIF sequence of a recorded
// frame and leaves the rest of the frame alone.
// Time code packs; hours 0-23 (time code wraps at 24 hours).
void write_subcode_timecode(std::uint8_t* frame, VideoStandard standard, const TapeTimecode& tc);
// Absolute track number, in every subcode sync block ID with the blank flag
// set. Readers take a number whose top 8 bits are all set (0x7F8000 and up)
// for "none", so tapes stay below it.
void write_track_number(std::uint8_t* frame, VideoStandard standard, std::uint32_t track);
// VAUX 0x62/0x63 and the subcode copies of them; years 1991-2090.
void write_recording_date(std::uint8_t* frame, VideoStandard standard, const RecordingDate& date);
// VAUX source (0x60) and source control (0x61) packs, 4:3 or 16:9; with
// other_system the control pack names the other standard's broadcast
// system (its display mode still the one of this standard's 16:9).
void write_video_source(std::uint8_t* frame, VideoStandard standard, bool wide, bool other_system = false);

// Tracks per frame of standard-play consumer DV: what the track number counts.
constexpr std::uint32_t dv_tracks_per_frame(VideoStandard s) { return s == VideoStandard::NTSC ? 10 : 12; }

// Audio: 16-bit stereo at 48000, 44100 or 32000 Hz, locked to the video.
// Samples of frame n of a recording (the NTSC counts follow a 5-, 25- or
// 15-frame cycle); 0 for another rate.
int dv_audio_samples_in_frame(VideoStandard standard, int rate, std::int64_t frame_index);
// Writes the AAUX source and source control packs and `count` interleaved
// stereo samples (left first). False, with the frame untouched, when the rate
// is not one of the three or the count is outside the frame's range for it.
bool write_audio(std::uint8_t* frame, VideoStandard standard, int rate, const std::int16_t* samples, int count);
// Consumer DV's four-channel mode: 32000 Hz in 12-bit non-linear codes, the
// first stereo pair (tracks 1 and 2) in the first half of the sequences, the
// second (tracks 3 and 4) in the second half, each 3-byte slot one left and
// one right code. `count` interleaved samples of each pair. False, with the
// frame untouched, when the count is outside the frame's range at 32000 Hz.
bool write_four_channel_audio(std::uint8_t* frame, VideoStandard standard, const std::int16_t* first_pair,
                              const std::int16_t* second_pair, int count);

// Time code arithmetic of the tape's frame numbers (NTSC drop frame skips
// frames 0 and 1 of every minute but each tenth).
TapeTimecode timecode_from_frame(std::int64_t frame, VideoStandard standard, bool drop_frame);
std::int64_t frame_from_timecode(const TapeTimecode& tc, VideoStandard standard);

} // namespace sim
