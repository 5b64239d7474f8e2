/*
 * Stores and loads a clip's index data: thumbnail, comment, navigator values and in and out
 * timecodes. Loading converts the timecodes to the board's drop-frame form when they were saved in
 * the other one. The codec objects also share one library handle, which is released with the last
 * of them.
 */
#include "media/indexdata.h"

#include "media/devicelink.h"
#include "media/timecode.h"

IMPLEMENT_SERIAL(CTimeCode, CObject, 1)
IMPLEMENT_SERIAL(CIndexData, CObject, 2)

namespace {

LONG g_holders = 0;

bool BoardIsPal() { return EngineGetAdjustment(kAdjustVideoStandard) == 1; }

LONG BoardDropFrame() { return EngineGetAdjustment(kAdjustDropFrame) == 1 ? 1 : 0; }

} // namespace

void CTimeCode::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_hours << m_minutes << m_seconds << m_frames;
    else
        ar >> m_hours >> m_minutes >> m_seconds >> m_frames;
}

JpegCodec::JpegCodec() { ++g_holders; }

JpegCodec::~JpegCodec()
{
    if (--g_holders == 0 && CodecLibrary()) {
        // The handle is cleared after the release so that a later codec does not find a library
        // that is gone.
        FreeLibrary(CodecLibrary());
        CodecLibrary() = nullptr;
    }
}

HMODULE& JpegCodec::CodecLibrary()
{
    static HMODULE library = nullptr;
    return library;
}

LONG JpegCodec::HolderCount() { return g_holders; }

void JpegCodec::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar.WriteByteArray(m_bytes);
    else
        ar.ReadByteArray(m_bytes);
}

// Both branches must keep the same field order, because the archive holds bare values without
// names.
void CIndexData::Serialize(CArchive& ar)
{
    m_thumbnail.Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_recordingTime << m_comment;
        for (LONG v : m_navigator)
            ar << v;
        // Loading has put the timecodes into the board's NTSC form, so the flag is saved to match.
        // A PAL board keeps the flag it loaded.
        if (!BoardIsPal())
            m_dropFrame = BoardDropFrame();
        ar << m_dropFrame;
        m_in.Serialize(ar);
        m_out.Serialize(ar);
        ar << m_navigatorMode;
        return;
    }

    ar >> m_recordingTime >> m_comment;
    for (LONG& v : m_navigator)
        ar >> v;
    // Read before the timecodes, as it decides their conversion. On a non-drop board, a drop-frame
    // 00:01:00:02 is frame 1800 and becomes 00:01:00:00.
    ar >> m_dropFrame;
    const LONG boardDrop = BoardDropFrame();
    for (CTimeCode* tc : {&m_in, &m_out}) {
        tc->Serialize(ar);
        if (BoardIsPal() || m_dropFrame == boardDrop)
            continue;
        // Saved in the other NTSC form: through the frame number into ours.
        const LONG frame = boardDrop
                               ? NonDropTimecodeToFrame(tc->m_hours, tc->m_minutes, tc->m_seconds, tc->m_frames)
                               : DropTimecodeToFrame(tc->m_hours, tc->m_minutes, tc->m_seconds, tc->m_frames);
        FrameToTimecode(static_cast<DWORD>(frame), tc->m_hours, tc->m_minutes, tc->m_seconds, tc->m_frames);
    }
    ar >> m_navigatorMode;
}

LONG CIndexData::NonDropTimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames)
{
    return TimecodeToFrameIn(hours, minutes, seconds, frames, 30, FALSE);
}

LONG CIndexData::DropTimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames)
{
    return TimecodeToFrameIn(hours, minutes, seconds, frames, 30, TRUE);
}

// Gives the board's own form: 25 frames a second on PAL, where drop-frame never applies, otherwise
// 30.
void CIndexData::FrameToTimecode(DWORD frame, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames)
{
    const bool pal = BoardIsPal();
    FrameToTimecodeIn(frame, pal ? 25 : 30, !pal && BoardDropFrame() == 1, hours, minutes, seconds, frames);
}
