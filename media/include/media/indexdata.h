// Tape time codes and tape index entries as the programs exchange them in
// files: CTimeCode and CIndexData with their archive forms, and JpegCodec,
// the holder of an entry's thumbnail bytes.
#pragma once

#include "platform/module.h"
#include "platform/object.h"

#include <string>
#include <vector>

class CTimeCode : public CObject {
    DECLARE_SERIAL(CTimeCode)
public:
    WORD GetHours() const { return m_hours; }
    WORD GetMinutes() const { return m_minutes; }
    WORD GetSeconds() const { return m_seconds; }
    WORD GetFrames() const { return m_frames; }
    void SetHours(WORD hours) { m_hours = hours; }
    void SetMinutes(WORD minutes) { m_minutes = minutes; }
    void SetSeconds(WORD seconds) { m_seconds = seconds; }
    void SetFrames(WORD frames) { m_frames = frames; }
    // Hours, minutes, seconds and frames, 16 bits each.
    void Serialize(CArchive& ar) override;

    WORD m_hours = 0;
    WORD m_minutes = 0;
    WORD m_seconds = 0;
    WORD m_frames = 0;
};

// The JPEG bytes of a thumbnail. The programs that make or show thumbnails
// load the codec library into CodecLibrary(); it is released when the last
// holder goes.
class JpegCodec {
public:
    JpegCodec();
    ~JpegCodec();
    JpegCodec(const JpegCodec&) = delete;
    JpegCodec& operator=(const JpegCodec&) = delete;

    // The byte array's archive form: its count, then the bytes.
    void Serialize(CArchive& ar);

    static HMODULE& CodecLibrary();
    static LONG HolderCount();

    std::vector<BYTE> m_bytes;
};

class CIndexData : public CObject {
    DECLARE_SERIAL(CIndexData)
public:
    // Stores the entry with the board's time-code form; loads it converting
    // IN and OUT when they were saved in the other NTSC form.
    void Serialize(CArchive& ar) override;

    static LONG NonDropTimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames);
    static LONG DropTimecodeToFrame(WORD hours, WORD minutes, WORD seconds, WORD frames);
    // In the board's current form.
    static void FrameToTimecode(DWORD frame, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames);

    CTimeCode m_in;
    CTimeCode m_out;
    LONG m_recordingTime = 0; // seconds since 1970-01-01
    std::string m_comment;
    LONG m_navigator[5] = {-1, -1, -1, -1, -1};
    DWORD m_version = 2;
    LONG m_dropFrame = -1; // 1 drop-frame, 0 non-drop IN and OUT
    JpegCodec m_thumbnail;
    DWORD m_navigatorMode = 0;
};
