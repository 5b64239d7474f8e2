/*
 * Converts between frame numbers, time codes and tape track numbers, and reads tape positions from
 * the board's information block or from a DV frame's subcode. The kAdjustTapePosition setting
 * decides whether a position comes from track numbers (0) or from time code. The standard in
 * g_dvEngine.geometry and the drop-frame setting are looked up on each conversion, so a number
 * converted under one setting need not convert back under another. A position that cannot be told
 * is -1. Bytes of the information block are read through CopyUntilStable, as they may change
 * during the read.
 */
#include "media/timecode.h"

#include "dv/dvformat.h"
#include "media/devicelink.h"
#include "media/dvglobals.h"

#include <cstdio>
#include <cstring>

namespace {

// All 23 bits of a track number set: no position known.
constexpr DWORD kNoTrack = 0x7FFFFF;

// Where the board's DV information block keeps what tape positions need.
constexpr DWORD kInfoTimecodePacks[3] = {0, 5, 10};
constexpr DWORD kInfoFormatBits = 579;
constexpr DWORD kInfoTrackNumber = 584;
// The time-code packs of the first subcode block of a frame.
constexpr DWORD kFrameTimecodePacks[4] = {dvformat::SyncPackOffset(0), dvformat::SyncPackOffset(2),
                                          dvformat::SyncPackOffset(3), dvformat::SyncPackOffset(5)};

// PAL has no drop-frame counting, so the setting counts only for the other standard.
bool DropFrameNow() { return !g_dvEngine.geometry.pal && EngineGetAdjustment(kAdjustDropFrame) == 1; }

LONG FramesPerSecond() { return g_dvEngine.geometry.pal ? 25 : 30; }

BYTE TapeFormatBits()
{
    // Without an information block the bits stay 0, and the conversions take their 0x00 case.
    const BYTE* info = EngineInfoBlock();
    BYTE bits = 0;
    if (info)
        CopyUntilStable(&bits, info + kInfoFormatBits, 1);
    return bits & 0xC0;
}

// The first valid pack among those at the offsets, as a frame number.
template <std::size_t N>
LONG FirstValidPack(const BYTE* base, const DWORD (&offsets)[N])
{
    // The order of the offsets is the order of preference. The first valid pack settles the
    // result, even when its time code converts to -1.
    for (DWORD offset : offsets) {
        BYTE pack[5];
        CopyUntilStable(pack, base + offset, sizeof pack);
        if (IsValidTimecodePack(pack))
            return TimecodePackToFrame(pack);
    }
    return -1;
}

} // namespace

LONG BoardTimecodeFrame()
{
    const BYTE* info = EngineInfoBlock();
    return info ? FirstValidPack(info, kInfoTimecodePacks) : -1;
}

void FrameToTimecodeIn(DWORD n, LONG fps, BOOL dropFrame, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames)
{
    // At 30 frames a second without drop-frame, frame 6480000 is 60 hours and comes out as hour 0.
    const dvformat::Timecode tc = dvformat::FrameToTimecode(n, fps, dropFrame != FALSE);
    // Non-drop hours wrap at 60; drop-frame hours run on.
    hours = static_cast<WORD>(tc.dropFrame ? tc.hours : tc.hours % 60);
    minutes = static_cast<WORD>(tc.minutes);
    seconds = static_cast<WORD>(tc.seconds);
    frames = static_cast<WORD>(tc.frames);
}

LONG TimecodeToFrameIn(WORD hours, WORD minutes, WORD seconds, WORD frames, LONG fps, BOOL dropFrame)
{
    // Seconds and minutes past 59 carry into the next field.
    const LONGLONG m = LONGLONG(minutes) + seconds / 60;
    // For 0:59:75, the 75 seconds make minute 60 and second 15, and the 60 minutes become hour 1,
    // minute 0. The frames field is passed on without such a carry.
    const LONGLONG frame =
        dvformat::TimecodeToFrame(hours + m / 60, m % 60, seconds % 60, frames, fps, dropFrame != FALSE);
    // A LONG has to hold the result with -1 left free as the failure value, so anything outside 0
    // to 0x7FFFFFFF becomes -1.
    return frame < 0 || frame > 0x7FFFFFFF ? -1 : static_cast<LONG>(frame);
}

void FrameToTimecode(DWORD n, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames)
{
    FrameToTimecodeIn(n, FramesPerSecond(), DropFrameNow(), hours, minutes, seconds, frames);
}

LONG TimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames)
{
    return TimecodeToFrameIn(hours, minutes, seconds, frames, FramesPerSecond(), DropFrameNow());
}

std::string CapturedTotalText(LONG frames)
{
    WORD h, m, s, f;
    FrameToTimecode(static_cast<DWORD>(frames), h, m, s, f);
    char total[128];
    std::snprintf(total, sizeof total, "Total Time : %s [Frame : %ld] captured",
                  dvformat::FormatTimecode(h, m, s, f).c_str(), static_cast<long>(frames));
    return total;
}

bool IsValidTimecodePack(const BYTE* pack)
{
    // A single 0xFF among the four data bytes is enough to reject the pack; FirstValidPack then
    // tries the next copy.
    return pack[0] == 0x13 && pack[1] != 0xFF && pack[2] != 0xFF && pack[3] != 0xFF && pack[4] != 0xFF;
}

LONG TimecodePackToFrame(const BYTE* pack)
{
    // The engine's drop-frame setting counts, not the pack's flag.
    const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
    return TimecodeToFrame(static_cast<WORD>(tc.hours), static_cast<WORD>(tc.minutes), static_cast<WORD>(tc.seconds),
                           static_cast<WORD>(tc.frames));
}

LONG TrackNumberToFrame(DWORD t)
{
    // With positions taken from time code, t is not used at all: the answer is where the board is
    // now.
    if (EngineGetAdjustment(kAdjustTapePosition) != 0)
        return BoardTimecodeFrame();
    if (t == kNoTrack)
        return -1;
    const BYTE format = TapeFormatBits();
    if (g_dvEngine.geometry.pal) {
        switch (format) {
        case 0x00: return static_cast<LONG>(t / 18);
        // This format has 108 tracks to five frames, so track 216 is frame 10. Multiplying first
        // keeps the fraction of 21.6 tracks a frame.
        case 0x40: return static_cast<LONG>(t * 5 / 108);
        case 0x80: return static_cast<LONG>(t / 8);
        default: return static_cast<LONG>(t / 12);
        }
    }
    switch (format) {
    case 0x00: return static_cast<LONG>(t / 15);
    case 0x40: return static_cast<LONG>(t / 18);
    // Rounds up to undo the rounding down in FrameToTrackNumber: frame 1 starts at track 20 / 3 =
    // 6, and (18 + 19) / 20 gives 1 again, where 18 / 20 would give 0.
    case 0x80: return static_cast<LONG>((3 * t + 19) / 20);
    default: return static_cast<LONG>(t / 10);
    }
}

DWORD FrameToTrackNumber(DWORD n)
{
    // This is -1 seen as a DWORD, so an unknown frame becomes an unknown track. Unlike the way
    // back, this conversion does not ask for the tape position setting.
    if (n == 0xFFFFFFFFu)
        return kNoTrack;
    const BYTE format = TapeFormatBits();
    if (g_dvEngine.geometry.pal) {
        switch (format) {
        case 0x00: return 18 * n;
        case 0x40: return 108 * n / 5;
        case 0x80: return 8 * n;
        default: return 12 * n;
        }
    }
    switch (format) {
    case 0x00: return 15 * n;
    case 0x40: return 18 * n;
    case 0x80: return 20 * n / 3;
    default: return 10 * n;
    }
}

LONG TapePositionFromSubcode(const BYTE* frame)
{
    if (EngineGetAdjustment(kAdjustTapePosition) == 0) {
        const BYTE* info = EngineInfoBlock();
        if (!info)
            return -1;
        BYTE word[4];
        CopyUntilStable(word, info + kInfoTrackNumber, sizeof word);
        // The four bytes are put together lowest first, the lowest bit is dropped and 23 bits are
        // kept. Bytes 2C 01 00 00 make 300, thus track 150, which is frame 15 at ten tracks a
        // frame.
        const DWORD track = ((word[0] | word[1] << 8 | word[2] << 16 | DWORD(word[3]) << 24) >> 1) & kNoTrack;
        return track == kNoTrack ? -1 : TrackNumberToFrame(track);
    }
    // A frame without a valid pack gives -1; the board's own time code is asked only when no frame
    // is passed.
    return frame ? FirstValidPack(frame, kFrameTimecodePacks) : BoardTimecodeFrame();
}

DWORD FrameTrackNumber(const BYTE* frame)
{
    // Drops the lowest bit, as is done with the board's track word, so both kinds of track number
    // can go to TrackNumberToFrame.
    return dvformat::SubcodeIdWord(frame, 0) >> 1;
}

LONG FrameTapePosition(const BYTE* frame, bool byTimecode)
{
    // The setting still rules inside both branches: with track positions chosen, even byTimecode
    // reads the board's track number, and with time code chosen, the frame's track number is
    // ignored.
    return byTimecode ? TapePositionFromSubcode(frame) : TrackNumberToFrame(FrameTrackNumber(frame));
}

void CopyUntilStable(void* destination, const void* source, DWORD length)
{
    // The source is written by the driver behind the compiler's back.
    const volatile BYTE* from = static_cast<const volatile BYTE*>(source);
    BYTE* to = static_cast<BYTE*>(destination);
    for (;;) {
        for (DWORD i = 0; i < length; ++i)
            to[i] = from[i];
        bool same = true;
        // A second reading must agree with the copy. If a counter goes from 0x00FF to 0x0100
        // between two bytes, the copy may hold 0x01FF; the low byte then differs here and the
        // copying starts over. There is no limit on the attempts.
        for (DWORD i = 0; i < length && same; ++i)
            same = to[i] == from[i];
        if (same)
            return;
    }
}
