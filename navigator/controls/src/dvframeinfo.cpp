#include "navicontrols/dvframeinfo.h"

#include "dv/bcd.h"
#include "dv/dvformat.h"
#include "media/timecode.h"


namespace navi {

namespace {

constexpr DWORD kSequenceBytes = 12000;
constexpr DWORD kSubcodeBlocks[] = {80, 160};
constexpr int kPacksPerBlock = 6;
constexpr BYTE kTimecodePack = 0x13;

int Sequences(bool pal) { return pal ? 12 : 10; }

const BYTE* SubcodePack(const BYTE* sequence, int block, int k) { return sequence + kSubcodeBlocks[block] + 6 + 8 * k; }

bool AllDataFF(const BYTE* pack) { return pack[1] == 0xFF && pack[2] == 0xFF && pack[3] == 0xFF && pack[4] == 0xFF; }

std::optional<tapeindex::RecordingDate> IndexDate(const std::optional<kovadrv::RecordingDate>& d)
{
    if (!d)
        return std::nullopt;
    return tapeindex::RecordingDate{d->year, d->month, d->day, d->hour, d->minute, d->second};
}

CTimeCode FromTimecode(const dvformat::Timecode& t)
{
    CTimeCode tc;
    tc.m_frames = static_cast<WORD>(t.frames);
    tc.m_seconds = static_cast<WORD>(t.seconds);
    tc.m_minutes = static_cast<WORD>(t.minutes);
    tc.m_hours = static_cast<WORD>(t.hours);
    return tc;
}

} // namespace

std::optional<CTimeCode> FrameTimecode(const BYTE* frame, bool pal)
{
    for (int s = 0; s < Sequences(pal); ++s)
        for (int block = 0; block < 2; ++block)
            for (int k = 0; k < kPacksPerBlock; ++k) {
                const BYTE* pack = SubcodePack(frame + s * kSequenceBytes, block, k);
                if (pack[0] != kTimecodePack)
                    continue;
                if (AllDataFF(pack))
                    return std::nullopt;
                return FromTimecode(dvformat::DecodeTimecodePack(pack));
            }
    return std::nullopt;
}

std::optional<tapeindex::RecordingDate> FrameRecordingDate(const BYTE* frame, bool pal)
{
    kovadrv::RecordingDateSearch search;
    for (int s = 0; s < Sequences(pal); ++s) {
        const BYTE* sequence = frame + s * kSequenceBytes;
        const bool odd = s % 2 != 0;
        if (search.Take(sequence + (odd ? 253 : 458)) || search.Take(sequence + (odd ? 258 : 463)))
            return IndexDate(search.Result());
        for (int block = 0; block < 2; ++block)
            for (int k = 0; k < kPacksPerBlock; ++k)
                if (search.Take(SubcodePack(sequence, block, k)))
                    return IndexDate(search.Result());
    }
    return std::nullopt;
}

std::optional<DWORD> FrameSourceSignature(const BYTE* frame, bool pal)
{
    for (int s = 0; s < Sequences(pal); ++s) {
        if (const auto signature = kovadrv::SourcePackSignature(frame + s * kSequenceBytes + (s % 2 ? 243 : 448)))
            return signature;
    }
    return std::nullopt;
}

void PatchSourceControl(BYTE* frame, bool pal)
{
    for (int s = 0; s < Sequences(pal); ++s)
        frame[s * kSequenceBytes + (s % 2 ? 251 : 456)] = 0xFC;
}

std::optional<CTimeCode> DeckTimecode(const kovadrv::DeckStatus& deck)
{
    return deck.timecode ? std::optional(FromTimecode(*deck.timecode)) : std::nullopt;
}

std::optional<tapeindex::RecordingDate> DeckRecordingDate(const kovadrv::DeckStatus& deck)
{
    return IndexDate(deck.recorded);
}

LONG TimecodeToFrameNumber(const CTimeCode& tc, bool pal, bool dropFrame)
{
    return TimecodeToFrameIn(tc.m_hours, tc.m_minutes, tc.m_seconds, tc.m_frames, pal ? 25 : 30, !pal && dropFrame);
}

CTimeCode FrameNumberToTimecode(DWORD frame, bool pal, bool dropFrame)
{
    CTimeCode tc;
    FrameToTimecodeIn(frame, pal ? 25 : 30, !pal && dropFrame, tc.m_hours, tc.m_minutes, tc.m_seconds, tc.m_frames);
    return tc;
}

std::string TimecodeText(const CTimeCode& tc, bool dropFrame)
{
    return dvformat::FormatTimecode(tc.m_hours, tc.m_minutes, tc.m_seconds, tc.m_frames,
                                    dvformat::FrameSeparator(dropFrame));
}

} // namespace navi
