// The core library of a board family with a hardware playback unit (board
// families A, B and C), as a software model: the board's state, common
// memory block, DV information block, picture ring and family A's audio DMA
// ring live in one shared section, so that every program on the machine
// sees one board. A hardware clock in the program that began the playback
// sends one ring frame per frame period: it records what it sent (see
// family_capture.h), fills an overlay it was told to fill, and records to
// the deck's tape (each picture encoded with the audio sent beside it)
// while synchronous recording runs.
//
// Its settings, in "tvboard.ini": section "Board", keys "Standard" (1 PAL),
// "FramePeriodMs" (the hardware's frame period, for tests that need no real
// time), "Clock" ("Stepped": no clock runs, a test steps the frame periods
// with SimStepFrame) and "SerialKind" (byte 5 of the serial record); "Capture", "File"
// (where the sent frames are recorded); "Deck", "Tape" (the deck's tape, raw
// DV frames) and "Log" (the deck command codes it took, one a line).
//
// Compiled once per family: TV_FAMILY 0 (A), 1 (B) or 2 (C).
#include "sim/family_capture.h"
#include "sim/tape.h"

#include "dv/dvformat.h"
#include "platform/profile.h"
#include "platform/shm.h"
#include "zrsoftdv.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int family = TV_FAMILY;
constexpr std::int32_t state_begun = family == 0 ? 17 : 512;
constexpr std::int32_t state_playing = family == 0 ? 18 : 513;
constexpr std::int32_t state_paused = family == 0 ? 19 : 514;
constexpr DWORD adjust_standard = family == 0 ? 1 : 257;
constexpr DWORD adjust_overlay_format = family == 0 ? 2 : 258;
constexpr const char* section_names[] = {"tvboard-a", "tvboard-b", "tvboard-c"};
constexpr char settings_file[] = "tvboard.ini";

constexpr int ring_frames = 24;
// Each ring frame: the frame audio area of families B and C, then the picture.
constexpr std::size_t audio_area = 8640;
constexpr std::size_t picture_max = 720 * 2 * 576;
constexpr std::size_t slot_bytes = audio_area + picture_max;
constexpr int audio_blocks = 8;
// The DV playback ring of the tape output (family C).
constexpr int dv_frames = 32;
constexpr std::size_t dv_bytes = 144000;
constexpr std::size_t audio_ring_max = audio_blocks * 4800 * 4;

// DV information block offsets.
constexpr std::size_t info_tape_position = 0x248;
constexpr std::size_t info_deck_mode = 0x24E;
constexpr std::size_t info_deck_status = 0x25E;
constexpr std::uint32_t no_position = 0x7FFFFF;

struct board_words {
    std::int32_t state, played, queued, error, sync_left, rate, channel, audio_read, block_bytes, begun_by;
    std::int32_t overlay_pitch, overlay_format, overlay_width, overlay_height, tape_position;
    std::int32_t dv_ring; // 1 while the playback runs on the DV ring
    std::int32_t fetched; // the DV ring's frame fetched for the next period (-1 none)
    std::int32_t adjustments[512];
};

struct board_section {
    BYTE common[8192];
    BYTE info[1024];
    board_words words;
    BYTE ring[ring_frames * slot_bytes];
    BYTE audio[audio_ring_max];
    BYTE dv[dv_frames * dv_bytes];
};

std::atomic_ref<std::int32_t> word(std::int32_t& w) { return std::atomic_ref<std::int32_t>(w); }

struct process_side {
    std::mutex lock;
    int opens = 0;
    std::unique_ptr<SharedSection> section;
    std::jthread clock;
    std::atomic<BYTE*> overlay{nullptr};
    FILE* capture = nullptr;
    FILE* tape = nullptr;
    std::int64_t audio_ticks = 0;
    bool flowing = false;
};

process_side& side()
{
    static process_side p;
    return p;
}

board_section& board() { return *static_cast<board_section*>(side().section->data()); }
board_words& words() { return board().words; }

bool pal() { return word(words().adjustments[adjust_standard]).load() == 1; }
int height() { return pal() ? 576 : 480; }
std::size_t picture_bytes() { return static_cast<std::size_t>(720) * 2 * height(); }
BYTE* picture(std::int32_t frame)
{
    const std::size_t slot = static_cast<std::size_t>(static_cast<std::uint32_t>(frame) % ring_frames);
    return board().ring + slot * slot_bytes + audio_area;
}
BYTE* dv_slot(std::int32_t frame)
{
    return board().dv + static_cast<std::size_t>(static_cast<std::uint32_t>(frame) % dv_frames) * dv_bytes;
}
std::size_t dv_frame_bytes() { return pal() ? 144000 : 120000; }
std::size_t audio_ring_bytes() { return static_cast<std::size_t>(word(words().block_bytes).load()) * audio_blocks; }

std::string setting(const char* section, const char* key)
{
    char value[1024] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, settings_file);
    return value;
}

int le16(const BYTE* p) { return p[0] | (p[1] << 8); }

// Family A: the samples of one frame period taken from the audio DMA ring.
void take_ring_audio(std::vector<std::int16_t>& out)
{
    process_side& p = side();
    const std::int64_t rate = word(words().rate).load();
    const std::int64_t k = p.audio_ticks++;
    const auto total = [&](std::int64_t n) { return pal() ? n * rate / 25 : n * rate * 1001 / 30000; };
    const std::size_t count = static_cast<std::size_t>(total(k + 1) - total(k));
    const std::size_t ring = audio_ring_bytes();
    if (ring == 0)
        return;
    out.resize(count * 2);
    std::size_t at = static_cast<std::size_t>(word(words().audio_read).load()) % ring;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&out[2 * i], board().audio + at, 4);
        at = (at + 4) % ring;
    }
    word(words().audio_read).store(static_cast<std::int32_t>(at));
}

// Families B and C: the frame audio area in front of the picture, in its two
// parts of up to three chunks each; a header that does not describe its
// part counts as a layout error.
void take_area_audio(const BYTE* shown, std::vector<std::int16_t>& out, std::int32_t& errors)
{
    const BYTE* headers[2] = {shown - 7200, shown - 8640};
    const int n = le16(headers[0] + 2);
    if (n <= 0 || n > 2000) {
        ++errors;
        return;
    }
    const bool long_frame = n == 1068 || n == 1472 || n == 1602;
    for (int part = 0; part < 2; ++part) {
        const BYTE* header = headers[part];
        const int count = part == 0 ? (n + 1) / 2 : n / 2;
        if (le16(header) != 2 * count || le16(header + 2) != n || le16(header + 4) != (long_frame ? 1 : 0))
            ++errors;
        const std::size_t chunks[3][2] = {{64, 344}, {2880, 360}, {5760, 360}};
        int left = count;
        for (const auto& chunk : chunks) {
            const int take = std::min<int>(left, static_cast<int>(chunk[1]));
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(take) * 2);
            std::memcpy(out.data() + at, header + chunk[0], static_cast<std::size_t>(take) * 4);
            left -= take;
        }
    }
}

void write_capture(const sim::families::sent_frame& f)
{
    process_side& p = side();
    if (!p.capture) {
        const std::string path = setting("Capture", "File");
        if (path.empty() || !(p.capture = std::fopen(path.c_str(), "ab")))
            return;
    }
    const std::int32_t count = static_cast<std::int32_t>(f.samples.size() / 2);
    std::fwrite(&f.frame, 4, 1, p.capture);
    std::fwrite(&f.picture_hash, 8, 1, p.capture);
    std::fwrite(&f.layout_errors, 4, 1, p.capture);
    std::fwrite(&f.centre_luma, 4, 1, p.capture);
    std::fwrite(&count, 4, 1, p.capture);
    if (count > 0)
        std::fwrite(f.samples.data(), 4, static_cast<std::size_t>(count), p.capture);
    std::fflush(p.capture);
}

// Y of the middle pixel of a DV frame's picture (0 when it does not decode,
// as the all-zero still does not).
std::int32_t decoded_centre_luma(const BYTE* dv)
{
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(height());
    std::vector<BYTE> decoded(picture_bytes());
    if (SoftCodecDecodeDV(dv, &format, decoded.data()) != 0)
        return 0;
    return decoded[static_cast<std::size_t>(height() / 2) * 1440 + 720];
}

// The deck records a DV frame: the one sent from the DV ring, or the
// picture as the hardware encodes it with the audio it sent beside it.
void record_to_tape(const BYTE* shown, bool dv, const std::vector<std::int16_t>& samples)
{
    process_side& p = side();
    if (!p.tape) {
        const std::string path = setting("Deck", "Tape");
        if (path.empty() || !(p.tape = std::fopen(path.c_str(), "ab")))
            return;
    }
    if (dv) {
        std::fwrite(shown, 1, dv_frame_bytes(), p.tape);
        std::fflush(p.tape);
        return;
    }
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(height());
    std::vector<BYTE> frame(pal() ? 144000 : 120000);
    SoftCodecEncodeDV(&format, shown, frame.data());
    sim::write_audio(frame.data(), pal() ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC,
                     word(words().rate).load(), samples.data(), static_cast<int>(samples.size() / 2));
    std::fwrite(frame.data(), 1, frame.size(), p.tape);
    std::fflush(p.tape);
}

// The board fills the overlay surface it was given with the shown picture
// scaled to the size it was told (UYVY when the core was told so, else YUY2).
void fill_overlay(const BYTE* shown)
{
    BYTE* surface = side().overlay.load();
    const std::int32_t pitch = word(words().overlay_pitch).load();
    const int width = std::min<int>(word(words().overlay_width).load(), 720) & ~1;
    const int lines = std::min<int>(word(words().overlay_height).load(), height());
    if (!surface || pitch < 2 * width)
        return;
    const bool uyvy = word(words().overlay_format).load() == 2;
    for (int y = 0; y < lines; ++y) {
        const BYTE* from = shown + static_cast<std::size_t>(y * height() / lines) * 1440;
        BYTE* to = surface + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < width; x += 2) {
            const BYTE* pair = from + 4 * (x * 720 / width / 2);
            const BYTE yuy2[4] = {from[2 * (x * 720 / width)], pair[1], from[2 * ((x + 1) * 720 / width)], pair[3]};
            const BYTE out[4] = {uyvy ? yuy2[1] : yuy2[0], uyvy ? yuy2[0] : yuy2[1], uyvy ? yuy2[3] : yuy2[2],
                                 uyvy ? yuy2[2] : yuy2[3]};
            std::memcpy(to + 2 * x, out, 4);
        }
    }
}

void send(std::int32_t frame)
{
    const bool dv = word(words().dv_ring).load() != 0;
    const BYTE* shown = dv ? dv_slot(frame) : picture(frame);
    sim::families::sent_frame f;
    f.frame = frame;
    if (dv) {
        f.picture_hash = sim::families::picture_hash(shown, dv_frame_bytes());
        f.centre_luma = decoded_centre_luma(shown);
        write_capture(f);
        if (word(words().sync_left).load() > 0) {
            record_to_tape(shown, true, f.samples);
            word(words().sync_left).fetch_sub(1);
        }
        return;
    }
    f.picture_hash = sim::families::picture_hash(shown, picture_bytes());
    f.centre_luma = shown[static_cast<std::size_t>(height() / 2) * 1440 + 720];
    if (family == 0)
        take_ring_audio(f.samples);
    else
        take_area_audio(shown, f.samples, f.layout_errors);
    write_capture(f);
    fill_overlay(shown);
    if (word(words().sync_left).load() > 0) {
        record_to_tape(shown, false, f.samples);
        word(words().sync_left).fetch_sub(1);
    }
}

// The DV ring's hardware, and the picture ring's of families B and C,
// fetch each frame one period before they send it and count the frame they
// send: a frame fetched before a pause is still sent, and the count stays
// one behind the frames on their way. A picture ring with nothing to fetch
// while frames flow has run dry: a playback error.
void fetching_tick(bool picture_ring)
{
    board_words& w = words();
    const std::int32_t state = word(w.state).load();
    if (state != state_playing && state != state_paused)
        return;
    const std::int32_t fetched = word(w.fetched).exchange(-1);
    if (fetched >= 0) {
        send(fetched);
        word(w.played).store(fetched);
    }
    const std::int32_t next = word(w.played).load() + 1;
    if (state != state_playing)
        return;
    if (next < word(w.queued).load()) {
        word(w.fetched).store(next);
        side().flowing = picture_ring;
    } else if (std::exchange(side().flowing, false)) {
        word(w.error).store(1);
    }
}

// One frame period of the board's hardware, in the program that began the playback.
void tick()
{
    board_words& w = words();
    BYTE* info = board().info;
    if (info[info_deck_mode] == 5) {
        const std::int32_t position = word(w.tape_position).fetch_add(10) + 10;
        std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(info + info_tape_position))
            .store(static_cast<std::uint32_t>(position) << 1);
    }
    if (word(w.begun_by).load() != getpid())
        return;
    if (word(w.dv_ring).load() != 0 || family != 0) {
        fetching_tick(word(w.dv_ring).load() == 0);
        return;
    }
    if (word(w.state).load() != state_playing)
        return;
    const std::int32_t played = word(w.played).load();
    // A queue that runs dry while frames flow is a playback error; the
    // board then repeats the frame it shows.
    if (played + 1 >= word(w.queued).load()) {
        if (std::exchange(side().flowing, false))
            word(w.error).store(1);
        return;
    }
    side().flowing = true;
    word(w.error).store(0);
    send(played + 1);
    word(w.played).store(played + 1);
}

void run_clock(std::stop_token stop)
{
    const int period = static_cast<int>(GetPrivateProfileInt("Board", "FramePeriodMs", 0, settings_file));
    const auto step = std::chrono::milliseconds(period > 0 ? period : pal() ? 40 : 33);
    std::mutex lock;
    std::condition_variable_any stopped;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock hold(lock);
    while (!stop.stop_requested()) {
        next += step;
        if (stopped.wait_until(hold, stop, next, [] { return false; }))
            break;
        tick();
    }
}

bool stepped_clock() { return setting("Board", "Clock") == "Stepped"; }

void init_board(void* data)
{
    auto* b = static_cast<board_section*>(data);
    b->words.rate = 48000;
    b->words.block_bytes = 4800 * 4;
    b->words.overlay_format = -1;
    b->words.tape_position = 1000;
    b->words.fetched = -1;
    b->words.adjustments[adjust_standard] =
        static_cast<std::int32_t>(GetPrivateProfileInt("Board", "Standard", 0, settings_file));
    b->info[info_deck_mode] = 2;
    b->info[info_deck_status] = 0x41;
    const std::uint32_t none = no_position << 1;
    std::memcpy(b->info + info_tape_position, &none, 4);
}

bool held_by_other()
{
    const std::int32_t owner = word(words().begun_by).load();
    return owner != 0 && owner != getpid() && kill(owner, 0) == 0;
}

} // namespace

#define TV_EXPORT extern "C" __attribute__((visibility("default")))

TV_EXPORT BOOL VPOpen(DWORD)
{
    process_side& p = side();
    std::lock_guard hold(p.lock);
    if (p.opens == 0) {
        p.section = SharedSection::Open(section_names[family], sizeof(board_section), init_board);
        if (!p.section)
            return FALSE;
        if (!stepped_clock())
            p.clock = std::jthread(run_clock);
    }
    ++p.opens;
    return TRUE;
}

TV_EXPORT BOOL VPClose()
{
    process_side& p = side();
    std::lock_guard hold(p.lock);
    if (p.opens == 0)
        return FALSE;
    if (--p.opens == 0) {
        p.clock = {};
        if (word(words().begun_by).load() == getpid()) {
            word(words().state).store(0);
            word(words().begun_by).store(0);
        }
        for (FILE** file : {&p.capture, &p.tape}) {
            if (*file)
                std::fclose(std::exchange(*file, nullptr));
        }
        p.section.reset();
    }
    return TRUE;
}

TV_EXPORT void* KdvGetCommonMem() { return board().common; }
TV_EXPORT void* GetCordaxAddress() { return board().info; }
TV_EXPORT DWORD KdvGetDriverState() { return static_cast<DWORD>(word(words().state).load()); }
TV_EXPORT LONG KdvGetAdjustment(DWORD id) { return word(words().adjustments[id % 512]).load() & 0xFFFF; }
TV_EXPORT BOOL KdvSetAdjustment(DWORD id, LONG value)
{
    word(words().adjustments[id % 512]).store(value);
    return TRUE;
}
TV_EXPORT DWORD KdvGetSamplingRate() { return static_cast<DWORD>(word(words().rate).load()); }
TV_EXPORT BOOL KdvSetSamplingRate(DWORD rate)
{
    word(words().rate).store(static_cast<std::int32_t>(rate));
    return TRUE;
}
TV_EXPORT DWORD KdvGetInputChannel() { return static_cast<DWORD>(word(words().channel).load()); }
TV_EXPORT BOOL KdvSetInputChannel(DWORD channel)
{
    word(words().channel).store(static_cast<std::int32_t>(channel));
    return TRUE;
}
TV_EXPORT DWORD KdvIsConnectedDV2() { return 1; }
TV_EXPORT void KdvGetHardwareSerial(BYTE* record)
{
    std::memset(record, 0, 8);
    record[5] = static_cast<BYTE>(GetPrivateProfileInt("Board", "SerialKind", 0, settings_file));
}

// The overlay the board fills: family A's overlay format is told by
// adjustment 2 (1: UYVY), families B and C pass it.
TV_EXPORT BOOL KdvStartOverlay(HWND, BYTE* surface, int width, int height, int)
{
    word(words().overlay_format).store(KdvGetAdjustment(adjust_overlay_format) == 1 ? 2 : 0);
    word(words().overlay_pitch).store(1440);
    word(words().overlay_width).store(width);
    word(words().overlay_height).store(height);
    side().overlay = surface;
    return TRUE;
}
TV_EXPORT BOOL KdvStartOverlay2(HWND, BYTE* surface, int width, int height, int format, int pitch)
{
    word(words().overlay_format).store(format);
    word(words().overlay_pitch).store(pitch);
    word(words().overlay_width).store(width);
    word(words().overlay_height).store(height);
    side().overlay = surface;
    return TRUE;
}
TV_EXPORT BOOL KdvStopOverlay()
{
    side().overlay = nullptr;
    return TRUE;
}

// The deck: the command codes move it between stop (2), play (5, the tape
// position runs) and record pause (6).
TV_EXPORT BOOL KdvDeckControl(DWORD code)
{
    const std::string log = setting("Deck", "Log");
    if (FILE* file = log.empty() ? nullptr : std::fopen(log.c_str(), "a")) {
        std::fprintf(file, "%u\n", static_cast<unsigned>(code));
        std::fclose(file);
    }
    BYTE& mode = board().info[info_deck_mode];
    switch (code) {
    case 2:
    case 66:
    case 130: mode = 2; break;
    case 3:
    case 71: mode = 5; break;
    case 5:
    case 69:
    case 134: mode = 6; break;
    default: break;
    }
    if (mode != 5 && mode != 6) {
        const std::uint32_t none = no_position << 1;
        std::memcpy(board().info + info_tape_position, &none, 4);
    }
    return TRUE;
}
// The deck's time code: the first subcode pack of the DV information block
// that carries one (0x13, no byte 0xFF), counted at 30 frames a second.
TV_EXPORT DWORD KdvGetTimecode()
{
    const BYTE* info = board().info;
    for (int i = 0; i < 3; ++i) {
        const BYTE* pack = info + 5 * i;
        if (pack[0] != 0x13 || std::find(pack + 1, pack + 5, 0xFF) != pack + 5)
            continue;
        const dvformat::Timecode t = dvformat::DecodeTimecodePack(pack);
        return static_cast<DWORD>(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 30 + t.frames);
    }
    return 0xFFFFFFFF;
}
// The recording begins with the next frames: a begun playback starts with
// the first frame queued.
TV_EXPORT BOOL KdvSyncRecStart(DWORD frames)
{
    word(words().sync_left).store(static_cast<std::int32_t>(frames));
    if (word(words().state).load() == state_begun) {
        const std::int32_t queued = word(words().queued).load();
        if (word(words().played).load() > queued - 1)
            word(words().played).store(queued - 1);
        word(words().state).store(state_playing);
    }
    return TRUE;
}
TV_EXPORT BOOL KdvSyncRecAbort()
{
    word(words().sync_left).store(0);
    return TRUE;
}
TV_EXPORT DWORD KdvIsSyncRec() { return word(words().sync_left).load() > 0 ? 1 : 0; }

TV_EXPORT void MavGetVideoDMAInfo(DWORD* descriptor, DWORD* ring)
{
    if (descriptor)
        *descriptor = 0;
    *ring = ring_frames;
}

TV_EXPORT BOOL MavBeginPlayback()
{
    board_words& w = words();
    if (word(w.state).load() != 0 && held_by_other())
        return FALSE;
    word(w.begun_by).store(getpid());
    word(w.dv_ring).store(0);
    // Nothing shown yet: the first frame queued is ring frame 0.
    word(w.played).store(-1);
    word(w.queued).store(0);
    word(w.fetched).store(-1);
    word(w.error).store(0);
    word(w.state).store(state_begun);
    return TRUE;
}
// A start begins a new flow of frames: an earlier playback error is over.
TV_EXPORT BOOL MavStartPlayback()
{
    const std::int32_t state = word(words().state).load();
    if (state != state_begun && state != state_paused)
        return state == state_playing;
    word(words().error).store(0);
    side().flowing = false;
    word(words().state).store(state_playing);
    return TRUE;
}
// A stop drops the frame fetched for the next period.
TV_EXPORT BOOL MavStopPlayback()
{
    word(words().fetched).store(-1);
    const std::int32_t state = word(words().state).load();
    if (state != state_playing && state != state_paused)
        return state == state_begun;
    word(words().state).store(state_begun);
    return TRUE;
}
TV_EXPORT BOOL MavEndPlayback()
{
    if (word(words().state).load() != state_begun)
        return word(words().state).load() == 0;
    word(words().state).store(0);
    word(words().begun_by).store(0);
    return TRUE;
}
TV_EXPORT BOOL MavPausePlayback(BOOL pause)
{
    std::int32_t from = pause ? state_playing : state_paused;
    return word(words().state).compare_exchange_strong(from, pause ? state_paused : state_playing);
}
TV_EXPORT void MavSetPlaybackFrame(DWORD frames) { word(words().queued).store(static_cast<std::int32_t>(frames)); }
TV_EXPORT DWORD MavGetPlaybackFrame() { return static_cast<DWORD>(word(words().played).load()); }
TV_EXPORT BYTE* MavGetPlaybackFrameAddr(DWORD frame) { return picture(static_cast<std::int32_t>(frame)); }
TV_EXPORT DWORD MavGetPlaybackError() { return static_cast<DWORD>(word(words().error).load()); }
TV_EXPORT void MavClearPlaybackError() { word(words().error).store(0); }

// Family A's audio DMA ring: blocks of a tenth of a second.
TV_EXPORT DWORD MavSetupAudioEx(DWORD rate, DWORD)
{
    const std::int32_t bytes = static_cast<std::int32_t>(rate / 10 * 4);
    word(words().rate).store(static_cast<std::int32_t>(rate));
    word(words().block_bytes).store(bytes);
    return static_cast<DWORD>(bytes);
}
TV_EXPORT void MavGetAudioDMAInfo(DWORD* descriptor, DWORD* blocks)
{
    if (descriptor)
        *descriptor = 0;
    *blocks = audio_blocks;
}
TV_EXPORT BYTE* MavGetAudioDMAAddr(DWORD) { return board().audio; }
TV_EXPORT void MavSetAudioDMABank(DWORD)
{
    word(words().audio_read).store(0);
    side().audio_ticks = 0;
}
TV_EXPORT BYTE* MavGetAudioResumeAddr() { return board().audio + word(words().audio_read).load(); }

// The stepped clock, for the test that steps it: how many of the frames
// queued the board has yet to send (a fetched frame among them, which a
// pause still sends), and one frame period of the hardware.
TV_EXPORT int SimFramesWaiting()
{
    board_words& w = words();
    const std::int32_t state = word(w.state).load();
    const bool fetched = word(w.fetched).load() >= 0;
    if (state != state_playing)
        return state == state_paused && fetched ? 1 : 0;
    return std::max<int>(fetched ? 1 : 0, word(w.queued).load() - word(w.played).load() - 1);
}
TV_EXPORT void SimStepFrame() { tick(); }

// Family C's DV playback ring for the tape output: the same transport as
// the picture ring, over DV frames.
TV_EXPORT BOOL KdvBeginPlayback()
{
    if (!MavBeginPlayback())
        return FALSE;
    word(words().dv_ring).store(1);
    return TRUE;
}
TV_EXPORT BOOL KdvStartPlayback() { return MavStartPlayback(); }
TV_EXPORT BOOL KdvStopPlayback() { return MavStopPlayback(); }
TV_EXPORT BOOL KdvEndPlayback() { return MavEndPlayback(); }
TV_EXPORT BOOL KdvPausePlayback(BOOL pause) { return MavPausePlayback(pause); }
TV_EXPORT void KdvSetPlaybackFrame(DWORD frames) { MavSetPlaybackFrame(frames); }
TV_EXPORT DWORD KdvGetPlaybackFrame() { return MavGetPlaybackFrame(); }
TV_EXPORT BYTE* KdvGetPlaybackFrameAddr(DWORD frame) { return dv_slot(static_cast<std::int32_t>(frame)); }
