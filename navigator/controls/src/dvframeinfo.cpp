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
constexpr BYTE kDatePack = 0x62;
constexpr BYTE kTimePack = 0x63;
constexpr BYTE kSourcePack = 0x60;
constexpr DWORD kSourceSignatureMask = 0xFFC00FFFu;
constexpr DWORD kInfoSourcePack = 85;
constexpr DWORD kInfoDatePairs[] = {95, 15, 5};

int Sequences(bool pal) { return pal ? 12 : 10; }

const BYTE* SubcodePack(const BYTE* sequence, int block, int k) { return sequence + kSubcodeBlocks[block] + 6 + 8 * k; }

bool AllDataFF(const BYTE* pack) { return pack[1] == 0xFF && pack[2] == 0xFF && pack[3] == 0xFF && pack[4] == 0xFF; }

bool AllFF(const BYTE* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0xFF)
            return false;
    return true;
}

DWORD SourceSignature(const BYTE* pack)
{
    return (DWORD{pack[1]} | DWORD{pack[2]} << 8 | DWORD{pack[3]} << 16 | DWORD{pack[4]} << 24) & kSourceSignatureMask;
}

CTimeCode TimecodeOfPack(const BYTE* pack)
{
    CTimeCode tc;
    tc.m_frames = static_cast<WORD>(dvformat::FromBcd(pack[1], 3));
    tc.m_seconds = static_cast<WORD>(dvformat::FromBcd(pack[2], 7));
    tc.m_minutes = static_cast<WORD>(dvformat::FromBcd(pack[3], 7));
    tc.m_hours = static_cast<WORD>(dvformat::FromBcd(pack[4], 3));
    return tc;
}

struct DateSearch {
    std::optional<tapeindex::RecordingDate> date, time;

    // True once both halves were seen.
    bool Take(const BYTE* pack)
    {
        if (pack[0] == kDatePack) {
            const int year = dvformat::FromBcd(pack[4], 0x0F);
            date = tapeindex::RecordingDate{year <= 90 ? 2000 + year : 1900 + year,
                                            dvformat::FromBcd(pack[3], 1),
                                            dvformat::FromBcd(pack[2], 3),
                                            0,
                                            0,
                                            0};
        } else if (pack[0] == kTimePack) {
            time = tapeindex::RecordingDate{
                0, 0, 0, dvformat::FromBcd(pack[4], 3), dvformat::FromBcd(pack[3], 7), dvformat::FromBcd(pack[2], 7)};
        }
        return date && time;
    }

    std::optional<tapeindex::RecordingDate> Result() const
    {
        tapeindex::RecordingDate d = *date;
        d.hour = time->hour;
        d.minute = time->minute;
        d.second = time->second;
        if (d.year > 2038 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
            d.second > 59)
            return std::nullopt;
        return d;
    }
};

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
                return TimecodeOfPack(pack);
            }
    return std::nullopt;
}

std::optional<tapeindex::RecordingDate> FrameRecordingDate(const BYTE* frame, bool pal)
{
    DateSearch search;
    for (int s = 0; s < Sequences(pal); ++s) {
        const BYTE* sequence = frame + s * kSequenceBytes;
        const bool odd = s % 2 != 0;
        if (search.Take(sequence + (odd ? 253 : 458)) || search.Take(sequence + (odd ? 258 : 463)))
            return search.Result();
        for (int block = 0; block < 2; ++block)
            for (int k = 0; k < kPacksPerBlock; ++k)
                if (search.Take(SubcodePack(sequence, block, k)))
                    return search.Result();
    }
    return std::nullopt;
}

std::optional<DWORD> FrameSourceSignature(const BYTE* frame, bool pal)
{
    for (int s = 0; s < Sequences(pal); ++s) {
        const BYTE* pack = frame + s * kSequenceBytes + (s % 2 ? 243 : 448);
        if (pack[0] == kSourcePack && !AllDataFF(pack))
            return SourceSignature(pack);
    }
    return std::nullopt;
}

void PatchSourceControl(BYTE* frame, bool pal)
{
    for (int s = 0; s < Sequences(pal); ++s)
        frame[s * kSequenceBytes + (s % 2 ? 251 : 456)] = 0xFC;
}

std::optional<CTimeCode> InfoBlockTimecode(const BYTE* infoBlock)
{
    for (int i = 0; i < kInfoPackCount; ++i) {
        const BYTE* pack = infoBlock + 5 * i;
        if (pack[0] == kTimecodePack && !AllDataFF(pack))
            return TimecodeOfPack(pack);
    }
    return std::nullopt;
}

std::optional<tapeindex::RecordingDate> InfoBlockRecordingDate(const BYTE* infoBlock)
{
    for (DWORD at : kInfoDatePairs) {
        if (AllFF(infoBlock + at, 10))
            continue;
        DateSearch search;
        if (search.Take(infoBlock + at) || search.Take(infoBlock + at + 5))
            return search.Result();
        return std::nullopt;
    }
    return std::nullopt;
}

DWORD InfoBlockSourceSignature(const BYTE* infoBlock)
{
    const BYTE* pack = infoBlock + kInfoSourcePack;
    return pack[0] == kSourcePack && !AllDataFF(pack) ? SourceSignature(pack) : 0;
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
