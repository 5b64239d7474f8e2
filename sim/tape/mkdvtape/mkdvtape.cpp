// mkdvtape: makes a test tape, a raw DV file as a camcorder would have
// recorded it: one or more recordings, each with its own pictures (scenes),
// tone, recording date and time, with subcode time code and absolute track
// numbers, optionally separated by stretches of blank tape.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sim/bytes.h"
#include "sim/tape.h"
#include "zrsoftdv.h"

namespace {

// Builds a synthetic DV tape from command-line options. parse() turns the arguments into a checked
// Options; main() converts its durations to frame counts, checks the disk has room, creates the
// file and writes frames in order at one rising index. A recorded frame starts as a copy of an
// encoded picture, then has its source, time code, track number, date and audio written over it
// before it goes to the file. Blank stretches repeat one prepared frame. Errors end in fail(),
// which exits with status 2 and deletes the output once g_made holds its path.
const char kUsage[] =
    "usage: mkdvtape --out FILE [options]\n"
    "  --standard ntsc|pal     video standard (ntsc)\n"
    "  --seconds S             length of the tape in seconds, blank stretches included (5)\n"
    "  --recordings N          number of recordings (1)\n"
    "  --scenes K              pictures per recording, shown in turn (1)\n"
    "  --motion                the band and the bars of each picture move from frame to frame\n"
    "  --blank S               blank tape between recordings, in seconds (0)\n"
    "  --blank-end S           blank tape after the last recording, in seconds (0)\n"
    "  --timecode HH:MM:SS:FF  time code of the first frame (00:00:00:00)\n"
    "  --timecode-jump S       the time code jumps S seconds at each new recording (0: continuous)\n"
    "  --timecode-restart      the time code starts again at 00:00:00:00 after each blank stretch\n"
    "  --no-timecode           the recordings carry no time code (their dates as ever)\n"
    "  --drop-frame            NTSC drop-frame time code\n"
    "  --wide                  16:9 pictures\n"
    "  --other-system          the source-control packs name the other standard's broadcast system\n"
    "  --audio-rate R          48000, 44100 or 32000 (48000)\n"
    "  --four-channel          32000 Hz 12-bit audio in two stereo pairs, tracks 3/4 a fifth above 1/2\n"
    "  --date YYYY-MM-DDTHH:MM:SS  recording date and time of the first recording (2024-01-01T10:00:00)\n"
    "  --date-step S           each recording starts S seconds after the previous one ends (3600)\n";

struct Options {
    sim::VideoStandard standard = sim::VideoStandard::NTSC;
    double seconds = 5;
    int recordings = 1;
    int scenes = 1;
    double blank = 0;
    double blank_end = 0;
    // Its own drop_frame member stays false here; main() combines these four numbers with the
    // separate drop_frame option below.
    sim::TapeTimecode timecode;
    double timecode_jump = 0;
    bool timecode_restart = false;
    bool no_timecode = false;
    bool drop_frame = false;
    bool wide = false;
    bool other_system = false;
    bool motion = false;
    int audio_rate = 48000;
    bool four_channel = false;
    // Tells a rate the user typed from the 48000 default, so --four-channel can replace the
    // default but refuse a conflicting request.
    bool audio_rate_given = false;
    // Once parsed, tm_year counts from 1900 and tm_mon from 0, and the time is taken as UTC.
    std::tm date{};
    long long date_step = 3600;
    std::string out;
};

// The tape file once it is made: a failure after that removes it, so that
// no partial tape is left to pass for a whole one.
std::string g_made;

// Does not return, so callers go on without an else branch.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "mkdvtape: %s\n", message.c_str());
    // Empty until main() has created the tape, so a bad option or a full disk leaves a file
    // already at that path alone.
    if (!g_made.empty())
        ::unlink(g_made.c_str());
    std::exit(2);
}

// A date that exists: timegm carries 31 February into March.
bool real_date(const std::tm& date)
{
    // timegm normalises its argument in place, so it gets a copy and the original stays for the
    // comparison.
    std::tm copy = date;
    const std::time_t t = timegm(&copy);
    std::tm back{};
    gmtime_r(&t, &back);
    // 2023-02-29 comes back as 1 March: the month differs and the date is refused. The time of day
    // needs no comparison, as parse() has already checked its range.
    return back.tm_year == date.tm_year && back.tm_mon == date.tm_mon && back.tm_mday == date.tm_mday;
}

// Drop-frame time code has no frames 0 and 1 at the start of each minute
// but every tenth.
bool real_timecode(const sim::TapeTimecode& t, bool drop_frame)
{
    // With drop frame, 00:01:00:00 is refused, while 00:01:00:02 and 00:10:00:00 pass.
    return !drop_frame || t.seconds != 0 || t.frames >= 2 || t.minutes % 10 == 0;
}

// Fails unless the folder of path has room for bytes more (a file already
// there gives its room back when it is replaced).
void check_space(const std::string& path, std::uint64_t bytes)
{
    const std::size_t slash = path.rfind('/');
    // A bare file name means the current folder. A slash at position 0 needs its own case, because
    // the text before it is empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        fail("cannot write in " + folder + ": " + std::strerror(errno));
    // f_bavail is what an unprivileged user may still fill, counted in units of f_frsize. It is
    // widened to 64 bits before the multiplication so that the product cannot wrap in a narrower
    // type.
    std::uint64_t room = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    struct stat st {};
    // A failed stat adds no room: there is then no old file to count on.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        room += static_cast<std::uint64_t>(st.st_size);
    if (bytes > room)
        fail("the tape needs " + std::to_string(bytes) + " bytes and " + folder + " has room for " +
             std::to_string(room));
}

double parse_seconds(const char* opt, const char* text)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double v = std::strtod(text, &end);
    // end == text catches text with no number and *end catches trailing characters. Writing !(v >=
    // 0) rather than v < 0 also refuses NaN, and infinity falls to the 24-hour limit.
    if (errno || end == text || *end || !(v >= 0) || v > 24 * 3600)
        fail(std::string(opt) + ": not a number of seconds: " + text);
    return v;
}

// Both bounds are inclusive. Callers that narrow the result to int rely on max fitting in one.
long long parse_int(const char* opt, const char* text, long long min, long long max)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // On overflow strtoll returns the nearest limit and sets errno, so the errno test is needed
    // besides the range test.
    if (errno || end == text || *end || v < min || v > max)
        fail(std::string(opt) + ": expected a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not " + text);
    return v;
}

// The options that take no value.
struct Flag {
    const char* name;
    bool Options::*field;
};
// A new switch needs an entry here, its bool in Options and a line in kUsage; parse() then handles
// it without a branch of its own.
constexpr Flag kFlags[] = {
    {"--drop-frame", &Options::drop_frame},     {"--wide", &Options::wide},
    {"--four-channel", &Options::four_channel}, {"--timecode-restart", &Options::timecode_restart},
    {"--no-timecode", &Options::no_timecode},   {"--other-system", &Options::other_system},
    {"--motion", &Options::motion},
};

const Flag* find_flag(const std::string& name)
{
    // Null is no error here: parse() takes it to mean an option that expects a value.
    for (const Flag& flag : kFlags)
        if (name == flag.name)
            return &flag;
    return nullptr;
}

// Options may come in any order and a repeated one overrides the earlier, so checks that involve
// two options wait until the loop is done.
Options parse(int argc, char** argv)
{
    Options o;
    // The month is left at 0, which is January, giving the default date that the usage text
    // states.
    o.date.tm_year = 2024 - 1900;
    o.date.tm_mday = 1;
    o.date.tm_hour = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        // Flags are matched before the test for a following value, so one may stand last on the
        // command line.
        if (const Flag* flag = find_flag(a)) {
            o.*(flag->field) = true;
            continue;
        }
        if (i + 1 >= argc)
            fail(a + " needs a value (or is unknown)\n" + kUsage);
        // Moving i on keeps the value from being read as an option in the next turn, even when it
        // begins with dashes.
        const char* v = argv[++i];
        if (a == "--standard") {
            if (!std::strcmp(v, "ntsc"))
                o.standard = sim::VideoStandard::NTSC;
            else if (!std::strcmp(v, "pal"))
                o.standard = sim::VideoStandard::PAL;
            else
                fail(std::string("--standard: ntsc or pal, not ") + v);
        } else if (a == "--seconds") {
            o.seconds = parse_seconds("--seconds", v);
        } else if (a == "--recordings") {
            o.recordings = static_cast<int>(parse_int("--recordings", v, 1, 1000));
        } else if (a == "--scenes") {
            o.scenes = static_cast<int>(parse_int("--scenes", v, 1, 100));
        } else if (a == "--blank") {
            o.blank = parse_seconds("--blank", v);
        } else if (a == "--blank-end") {
            o.blank_end = parse_seconds("--blank-end", v);
        } else if (a == "--timecode") {
            sim::TapeTimecode& t = o.timecode;
            char tail = 0;
            // Exactly four conversions must succeed: a fifth means that tail caught a character
            // after the frames. The starred set skips the separator without being counted, so
            // 01:00:00;02 is accepted. Frames up to 29 pass here because --standard may still
            // follow; the PAL limit is tested after the loop.
            if (std::sscanf(v, "%d:%d:%d%*[:;.]%d%c", &t.hours, &t.minutes, &t.seconds, &t.frames, &tail) != 4 ||
                t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 || t.seconds > 59 ||
                t.frames < 0 || t.frames > 29)
                fail(std::string("--timecode: HH:MM:SS:FF, not ") + v);
        } else if (a == "--timecode-jump") {
            o.timecode_jump = parse_seconds("--timecode-jump", v);
        } else if (a == "--audio-rate") {
            o.audio_rate = static_cast<int>(parse_int("--audio-rate", v, 0, 1000000));
            o.audio_rate_given = true;
            if (o.audio_rate != 48000 && o.audio_rate != 44100 && o.audio_rate != 32000)
                fail(std::string("--audio-rate: 48000, 44100 or 32000, not ") + v);
        } else if (a == "--date") {
            std::tm& d = o.date;
            char tail = 0;
            // As with the time code, a seventh conversion into tail means trailing text. The
            // fields hold calendar numbers during these checks.
            if (std::sscanf(v, "%d-%d-%dT%d:%d:%d%c", &d.tm_year, &d.tm_mon, &d.tm_mday, &d.tm_hour, &d.tm_min,
                            &d.tm_sec, &tail) != 6 ||
                d.tm_year < 1991 || d.tm_year > 2090 || d.tm_mon < 1 || d.tm_mon > 12 || d.tm_mday < 1 ||
                d.tm_mday > 31 || d.tm_hour > 23 || d.tm_min > 59 || d.tm_sec > 59 || d.tm_hour < 0 || d.tm_min < 0 ||
                d.tm_sec < 0)
                fail(std::string("--date: YYYY-MM-DDTHH:MM:SS between 1991 and 2090, not ") + v);
            // Shifted to the struct tm convention only after the range checks, and before
            // real_date(), which needs it: 2024-01 becomes 124 and 0.
            d.tm_year -= 1900;
            d.tm_mon -= 1;
            if (!real_date(d))
                fail(std::string("--date: there is no such day as ") + v);
        } else if (a == "--date-step") {
            o.date_step = parse_int("--date-step", v, 0, 100LL * 365 * 24 * 3600);
        } else if (a == "--out") {
            o.out = v;
        } else {
            fail("unknown option " + a + "\n" + kUsage);
        }
    }
    if (o.out.empty())
        fail(std::string("--out FILE is required\n") + kUsage);
    if (o.drop_frame && o.standard == sim::VideoStandard::PAL)
        fail("--drop-frame is for NTSC time code");
    if (o.standard == sim::VideoStandard::PAL && o.timecode.frames > 24)
        fail("--timecode: PAL time code counts 25 frames");
    if (!real_timecode(o.timecode, o.drop_frame))
        fail("--timecode: drop-frame time code skips frames 0 and 1 of this minute");
    if (o.four_channel) {
        if (o.audio_rate_given && o.audio_rate != 32000)
            fail("--four-channel records at 32000 Hz, not " + std::to_string(o.audio_rate));
        o.audio_rate = 32000;
    }
    return o;
}

// Components run from 0 to 1 while hue_colour() works on them and from 0 to 255 in what it
// returns.
struct Colour {
    double r, g, b;
};

Colour hue_colour(double hue, double value)
{
    // A hue is a fraction of the colour circle and wraps at 1; it must not be negative, as fmod
    // keeps the sign. For hue 0.25 and value 0.75, h is 1.5 and x is 0.5, so case 1 gives about
    // 96, 191, 0.
    const double h = std::fmod(hue, 1.0) * 6;
    const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
    Colour c{};
    switch (static_cast<int>(h)) {
    case 0: c = {1, x, 0}; break;
    case 1: c = {x, 1, 0}; break;
    case 2: c = {0, 1, x}; break;
    case 3: c = {0, x, 1}; break;
    case 4: c = {x, 0, 1}; break;
    default: c = {1, 0, x}; break;
    }
    return {255 * value * c.r, 255 * value * c.g, 255 * value * c.b};
}

// Scene g: a field of its own colour with bars of the neighbouring hues
// across the lower third and a band whose height tells the scenes apart.
// At step n of a moving picture the band has gone down 8n lines and the
// bars 8n pixels to the right (both wrap round).
std::vector<std::uint8_t> scene_picture(int g, int lines, int step)
{
    // Successive scenes land far apart on the circle: scenes 0, 1 and 2 have hues 0, 0.618 and
    // 0.236.
    const double hue = g * 0.618034;
    // A row takes 2160 bytes, a multiple of four, so it meets the row alignment of a Windows
    // bitmap without padding.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(720) * 3 * lines);
    const int band_top = (g * 37 + 8 * step) % (lines / 2);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < 720; ++x) {
            Colour c;
            // Eight bars, 90 pixels wide, step the hue by an eighth; the integer division picks
            // the bar. Adding 720 before subtracting keeps the remainder from going negative. At
            // step 1, x = 0 maps to 712, which is bar 7, and bar 0 starts at x = 8.
            if (y >= lines * 2 / 3)
                c = hue_colour(hue + ((x + 720 - 8 * step % 720) % 720 / 90) / 8.0, 0.85);
            else if (y >= band_top && y < band_top + lines / 8)
                c = hue_colour(hue + 0.5, 0.5);
            else
                c = hue_colour(hue, 0.75);
            std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 720 + x) * 3;
            // 24-bit bitmaps store blue first.
            p[0] = static_cast<std::uint8_t>(c.b);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.r);
        }
    return rgb;
}

std::vector<std::uint8_t> encode_scene(zrsoftdv::DvEncoder& encoder, int g, int step, sim::VideoStandard standard)
{
    const int lines = standard == sim::VideoStandard::PAL ? 576 : 480;
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = 720;
    bi.biHeight = -lines;  // rows top to bottom
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    std::vector<std::uint8_t> frame(sim::dv_frame_size(standard));
    // The temporary picture lives until this whole expression ends, so its pointer stays valid
    // during the call.
    if (encoder.encode(bi, scene_picture(g, lines, step).data(), frame.data(), frame.size()) != zrsoftdv::Result::Ok)
        fail("cannot encode a picture: " + encoder.error());
    return frame;
}

// Sample n of a sine of the given frequency, amplitude 8000.
std::int16_t tone_sample(double frequency, std::int64_t n, int rate)
{
    // Time comes from the running sample number, not from a sum of steps, so rounding does not
    // build up and the wave joins smoothly from one frame to the next.
    const double t = static_cast<double>(n) / rate;
    return static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * frequency * t)));
}

// Four-channel audio: tracks 1/2 the recording's tone and its octave, as in
// stereo, tracks 3/4 a fifth above each, so that each pair is told apart.
void write_four_channel_tones(std::uint8_t* frame, sim::VideoStandard s, double tone, std::int64_t& sample, int count)
{
    // sample is a reference: it moves on by count, so the next frame's tones continue where these
    // stop.
    std::vector<std::int16_t> first(2 * static_cast<std::size_t>(count)), second(first.size());
    for (int i = 0; i < count; ++i, ++sample) {
        first[2 * i] = tone_sample(tone, sample, 32000);
        first[2 * i + 1] = tone_sample(2 * tone, sample, 32000);
        // A fifth is the ratio 3:2. For a 440 Hz recording the four tracks are 440, 880, 660 and
        // 1320 Hz.
        second[2 * i] = tone_sample(1.5 * tone, sample, 32000);
        second[2 * i + 1] = tone_sample(3 * tone, sample, 32000);
    }
    if (!sim::write_four_channel_audio(frame, s, first.data(), second.data(), count))
        fail("cannot put " + std::to_string(count) + " samples of four-channel audio in a frame");
}

// A camcorder that finds blank tape where it starts recording has no time
// code to follow on from: it counts from 00:00:00:00 again.
std::int64_t timecode_after_blank(std::int64_t tc_frame, std::int64_t blank_frames, bool restart)
{
    // Recordings that follow each other with no blank frames between them keep counting even with
    // restart on.
    return restart && blank_frames > 0 ? 0 : tc_frame;
}

// A camcorder that records no time code leaves the subcode's time code
// packs empty: a deck reads the recording's dates but no tape position.
void write_timecode(std::uint8_t* frame, sim::VideoStandard s, std::int64_t tc_frame, bool drop_frame, bool none)
{
    if (!none)
        sim::write_subcode_timecode(frame, s, sim::timecode_from_frame(tc_frame, s, drop_frame));
}

sim::RecordingDate to_recording_date(std::time_t t)
{
    // gmtime_r mirrors the timegm in main(), so the machine's time zone and summer time do not
    // shift the recorded dates.
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    const sim::VideoStandard s = o.standard;
    const int fps = sim::dv_frames_per_second(s);
    // Durations use the true NTSC rate of about 29.97, while fps is the nominal 30 that the
    // recording clock divides by. So 60 seconds of NTSC tape is 1798 frames.
    const double rate = s == sim::VideoStandard::NTSC ? 30000.0 / 1001 : 25.0;
    auto frames_of = [&](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * rate)); };

    const std::int64_t total = frames_of(o.seconds);
    const std::int64_t blank = frames_of(o.blank);
    const std::int64_t blank_end = frames_of(o.blank_end);
    // N recordings have N - 1 gaps between them. Ten seconds of PAL with three recordings, --blank
    // 1 and --blank-end 2 leaves 250 - 50 - 50 = 150 frames. Too much blank tape makes this
    // negative, which the next test catches.
    const std::int64_t recorded = total - blank * (o.recordings - 1) - blank_end;
    // One frame per scene is the least that works: below it a recording could be shorter than its
    // list of scenes and skip some.
    if (recorded < o.recordings * o.scenes)
        fail("--seconds " + std::to_string(o.seconds) + " leaves too little tape for " + std::to_string(o.recordings) +
             " recording(s) of " + std::to_string(o.scenes) + " scene(s) beside the blank stretches");

    // Blank frames take as many bytes as recorded ones, so the whole length counts.
    check_space(o.out, static_cast<std::uint64_t>(total) * sim::dv_frame_size(s));
    std::string error;
    auto tape = sim::TapeFile::create(o.out, s, &error);
    if (!tape)
        fail(error);
    // Only a regular file is remembered, so fail() does not delete a device or a pipe named by
    // --out.
    struct stat made {};
    if (::stat(o.out.c_str(), &made) == 0 && S_ISREG(made.st_mode))
        g_made = o.out;

    zrsoftdv::DvEncoder encoder;
    std::vector<std::uint8_t> blank_frame(sim::dv_frame_size(s));
    sim::format_blank_frame(blank_frame.data(), s);
    // Room for 2000 left and right pairs; the largest frame, PAL at 48000 Hz, holds at most 1944.
    std::vector<std::int16_t> pcm(2 * 2000);

    // timegm may change its argument and o is const, hence the copy.
    std::tm first_date = o.date;
    std::time_t date = timegm(&first_date);
    // Kept as a plain frame number, so advancing and jumping are simple additions; skipped
    // drop-frame labels matter only when it is turned back into a time code.
    std::int64_t tc_frame = sim::frame_from_timecode({o.timecode.hours, o.timecode.minutes, o.timecode.seconds,
                                                      o.timecode.frames, o.drop_frame},
                                                     s);
    // Position on the whole tape, advanced by recorded and blank frames alike.
    std::int64_t at = 0;
    for (int r = 0; r < o.recordings; ++r) {
        // The first recordings take one frame more each until the remainder is used up: 100 frames
        // over 3 recordings give 34, 33 and 33.
        const std::int64_t length = recorded / o.recordings + (r < recorded % o.recordings ? 1 : 0);
        const double tone = 440.0 + 220.0 * r;
        std::int64_t sample = 0;
        std::vector<std::uint8_t> picture;
        std::vector<std::uint8_t> frame;
        // Matches no scene, so the first frame is encoded whether or not --motion is given.
        int scene = -1;
        for (std::int64_t n = 0; n < length; ++n, ++at, ++tc_frame) {
            // Shares the recording out evenly: with 3 scenes in 100 frames, frames 0-33 show scene
            // 0, 34-66 scene 1 and 67-99 scene 2.
            const int want = static_cast<int>(n * o.scenes / length);
            // A still scene is encoded once and reused; with --motion each frame needs its own
            // encoding.
            if (want != scene || o.motion) {
                scene = want;
                // Numbering runs on across recordings, so with 3 scenes each the second recording
                // uses pictures 3 to 5. The motion step counts from the start of the recording,
                // not of the scene.
                picture = encode_scene(encoder, r * o.scenes + scene, o.motion ? static_cast<int>(n) : 0, s);
            }
            // The writers below change the frame, so they work on a copy and the picture stays as
            // encoded for reuse. They must follow this line, which would overwrite their packs.
            sim::copy_bytes(frame, picture.data(), picture.size());
            sim::write_video_source(frame.data(), s, o.wide, o.other_system);
            write_timecode(frame.data(), s, tc_frame, o.drop_frame, o.no_timecode);
            // Follows the tape position, not the recording: NTSC frame 10 gets track 100, and
            // after a gap the number has moved on by the gap's length.
            sim::write_track_number(frame.data(), s, static_cast<std::uint32_t>(at) * sim::dv_tracks_per_frame(s));
            // Integer division makes the clock tick once per fps frames.
            sim::write_recording_date(frame.data(), s, to_recording_date(date + n / fps));

            // A tone per recording, the right channel an octave above the left.
            const int count = sim::dv_audio_samples_in_frame(s, o.audio_rate, n);
            if (o.four_channel) {
                write_four_channel_tones(frame.data(), s, tone, sample, count);
            } else {
                for (int i = 0; i < count; ++i, ++sample) {
                    pcm[2 * i] = tone_sample(tone, sample, o.audio_rate);
                    pcm[2 * i + 1] = tone_sample(2 * tone, sample, o.audio_rate);
                }
                sim::write_audio(frame.data(), s, o.audio_rate, pcm.data(), count);
            }
            if (!tape->write_frame(at, frame.data()))
                fail("cannot write " + o.out + ": " + std::strerror(errno));
        }
        // The next recording's date counts from this one's end; blank tape adds no time. After 300
        // NTSC frames and the default step, it moves on by 3610 seconds.
        date += length / fps + o.date_step;
        // The loop has left tc_frame one past the last frame, so a jump of 0 continues without a
        // break.
        tc_frame += frames_of(o.timecode_jump);
        const std::int64_t gap = r + 1 < o.recordings ? blank : blank_end;
        // Applied after the jump, so a restart discards the jump as well.
        tc_frame = timecode_after_blank(tc_frame, gap, o.timecode_restart);
        // tc_frame stands still here, so without a restart the time code carries on as if there
        // were no gap. The frames are written out because a stretch at the end has no later frame
        // whose writing would fill it.
        for (std::int64_t n = 0; n < gap; ++n, ++at)
            if (!tape->write_frame(at, blank_frame.data()))
                fail("cannot write " + o.out + ": " + std::strerror(errno));
    }
    return 0;
}
