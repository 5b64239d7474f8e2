#include "media/timecode.h"

#include "media/devicelink.h"
#include "media/dvglobals.h"

#include <cstring>

namespace {

constexpr DWORD kFramesPer10Minutes = 17982; // drop-frame: 10 × 1800 − 9 × 2
constexpr DWORD kFramesPerHourDrop = 107892;
constexpr DWORD kNoTrack = 0x7FFFFF;

// Where the board's DV information block keeps what tape positions need.
constexpr DWORD kInfoTimecodePacks[3] = {0, 5, 10};
constexpr DWORD kInfoFormatBits = 579;
constexpr DWORD kInfoTrackNumber = 584;
// The time-code packs of the first subcode block of a frame.
constexpr DWORD kFrameTimecodePacks[4] = {86, 102, 110, 126};

bool DropFrameNow() { return !g_dvEngine.geometry.pal && EngineGetAdjustment(kAdjustDropFrame) == 1; }

LONG FramesPerSecond() { return g_dvEngine.geometry.pal ? 25 : 30; }

int Bcd(BYTE v, BYTE tensMask) { return (v & 0x0F) + 10 * ((v >> 4) & tensMask); }

BYTE TapeFormatBits()
{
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
    for (DWORD offset : offsets) {
        BYTE pack[5];
        CopyUntilStable(pack, base + offset, sizeof pack);
        if (IsValidTimecodePack(pack))
            return TimecodePackToFrame(pack);
    }
    return -1;
}

LONG BoardTimecodeFrame()
{
    const BYTE* info = EngineInfoBlock();
    return info ? FirstValidPack(info, kInfoTimecodePacks) : -1;
}

} // namespace

void FrameToTimecodeIn(DWORD n, LONG fps, BOOL dropFrame, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames)
{
    if (!dropFrame || fps != 30) {
        const DWORD f = static_cast<DWORD>(fps);
        frames = static_cast<WORD>(n % f);
        seconds = static_cast<WORD>((n / f) % 60);
        minutes = static_cast<WORD>((n / f / 60) % 60);
        hours = static_cast<WORD>((n / f / 3600) % 60);
        return;
    }
    const DWORD t = n % kFramesPer10Minutes;
    const DWORD tens = (n / kFramesPer10Minutes) % 6;
    hours = static_cast<WORD>(n / kFramesPerHourDrop);
    if (t < 1800) {
        frames = static_cast<WORD>(t % 30);
        seconds = static_cast<WORD>((t / 30) % 60);
        minutes = static_cast<WORD>(10 * tens + (t / 1800) % 60);
    } else {
        // Each later minute of the ten skips its labels 0 and 1.
        const DWORD u = t - 2;
        const DWORD v = u % 1798 + 2;
        frames = static_cast<WORD>(v % 30);
        seconds = static_cast<WORD>(v / 30);
        minutes = static_cast<WORD>(10 * tens + (u / 1798) % 60);
    }
}

LONG TimecodeToFrameIn(WORD hours, WORD minutes, WORD seconds, WORD frames, LONG fps, BOOL dropFrame)
{
    LONGLONG frame;
    if (!dropFrame || fps != 30) {
        frame = ((LONGLONG(hours) * 60 + minutes) * 60 + seconds) * fps + frames;
    } else {
        const LONGLONG m = LONGLONG(minutes) + seconds / 60;
        const LONGLONG s = seconds % 60;
        const LONGLONG u = (m % 60) % 10;
        LONGLONG f = frames;
        if (u != 0 && s == 0 && f < 2)
            f = 2; // a dropped label counts as the minute's first frame
        frame = ((hours + m / 60) * 6 + (m % 60) / 10) * kFramesPer10Minutes + s * 30 + u * 1800 - 2 * u + f;
    }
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

bool IsValidTimecodePack(const BYTE* pack)
{
    return pack[0] == 0x13 && pack[1] != 0xFF && pack[2] != 0xFF && pack[3] != 0xFF && pack[4] != 0xFF;
}

LONG TimecodePackToFrame(const BYTE* pack)
{
    return TimecodeToFrame(static_cast<WORD>(Bcd(pack[4], 0x03)), static_cast<WORD>(Bcd(pack[3], 0x07)),
                           static_cast<WORD>(Bcd(pack[2], 0x07)), static_cast<WORD>(Bcd(pack[1], 0x03)));
}

LONG TrackNumberToFrame(DWORD t)
{
    if (EngineGetAdjustment(kAdjustTapePosition) != 0)
        return BoardTimecodeFrame();
    if (t == kNoTrack)
        return -1;
    const BYTE format = TapeFormatBits();
    if (g_dvEngine.geometry.pal) {
        switch (format) {
        case 0x00: return static_cast<LONG>(t / 18);
        case 0x40: return static_cast<LONG>(t * 5 / 108);
        case 0x80: return static_cast<LONG>(t / 8);
        default: return static_cast<LONG>(t / 12);
        }
    }
    switch (format) {
    case 0x00: return static_cast<LONG>(t / 15);
    case 0x40: return static_cast<LONG>(t / 18);
    case 0x80: return static_cast<LONG>((3 * t + 19) / 20);
    default: return static_cast<LONG>(t / 10);
    }
}

DWORD FrameToTrackNumber(DWORD n)
{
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
        const DWORD track = ((word[0] | word[1] << 8 | word[2] << 16 | DWORD(word[3]) << 24) >> 1) & kNoTrack;
        return track == kNoTrack ? -1 : TrackNumberToFrame(track);
    }
    return frame ? FirstValidPack(frame, kFrameTimecodePacks) : BoardTimecodeFrame();
}

DWORD FrameTrackNumber(const BYTE* frame)
{
    return DWORD(frame[84] >> 5) | DWORD(frame[83] & 0x0F) << 3 | DWORD(frame[92] >> 4) << 7 |
           DWORD(frame[91] & 0x0F) << 11 | DWORD(frame[100] >> 4) << 15 | DWORD(frame[99] & 0x0F) << 19;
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
        for (DWORD i = 0; i < length && same; ++i)
            same = to[i] == from[i];
        if (same)
            return;
    }
}
