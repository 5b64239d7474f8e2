/*
 * Hands arbitrary bytes to the tape code as a file and traps when a promise is broken. A refused
 * file must come with an error text; an accepted one has its first frames read, then is offered
 * one more frame at its end, which must be counted and readable if the write succeeds.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "sim/tape.h"

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Enough frames to reach a second recording or a blank stretch of a seed.
constexpr std::int64_t kFramesRead = 4;

// The results are dropped: the point is to run the readers over whatever bytes the frame holds.
void ReadPacks(const std::uint8_t* frame, sim::VideoStandard standard)
{
    sim::is_blank_frame(frame, standard);
    sim::read_subcode_timecode(frame, standard);
    sim::read_track_number(frame, standard);
    sim::read_recording_date(frame, standard);
    sim::read_wide(frame, standard);
}

} // namespace

int FuzzTapeFile(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-tape-", data, size);
    if (path.empty())
        return 0;
    std::string error;
    if (auto tape = sim::TapeFile::open(path, &error)) {
        const sim::VideoStandard standard = tape->standard();
        std::vector<std::uint8_t> frame(tape->frame_size());
        const std::int64_t frames = tape->frame_count();
        for (std::int64_t i = 0; i < std::min(frames, kFramesRead); ++i)
            if (tape->read_frame(i, frame.data()))
                ReadPacks(frame.data(), standard);
        // Recording after the end keeps every frame there was.
        sim::format_blank_frame(frame.data(), standard);
        sim::write_track_number(frame.data(), standard, 1);
        // Index frames is one past the last, so this appends; a refused write is allowed and skips
        // the checks inside.
        if (tape->write_frame(frames, frame.data())) {
            if (tape->frame_count() != frames + 1 || !tape->read_frame(frames, frame.data()))
                __builtin_trap();
            ReadPacks(frame.data(), standard);
        }
        if (!tape->problem().empty())
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    unlink(path.c_str());
    return 0;
}
