// RtFileClip: a DV AVI clip on the host's timeline at normal speed. Clips of
// one file share one open AviReader through the module-wide open-file table;
// a clip hands the file's DV frames to the board unchanged where it can and
// decodes them where the segment needs the picture. Also the stricter AVI
// checks DV clips open with, the probe of a file's DV flavour, and the
// vertical field filter some host clip options ask for.
#pragma once

#include "rtobject.h"

#include "aviio/avireader.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

// Host clip flags: 0x001 accepted, 0x040 and 0x080 the field filter (0x080
// also marks the picture as processed), 0x100 for speed changes.
constexpr DWORD kClipFlagsKnown = 0x1C1;
constexpr DWORD kClipFilterFlags = 0x0C0;
constexpr DWORD kClipProcessed = 0x080;

class RtFileClip : public RtObject {
public:
    RtFileClip(RtContext* owner, RtSegment* segment, LONG layer, const HostMediaClip& clip, DWORD clipFlags);
    ~RtFileClip() override;

    BOOL IsSameAs(const RtObject* other) const override;
    BOOL IsPlainSource() const override { return TRUE; }
    LONG TrimStart(LONG frame) override;
    LONG CountStreams() const override { return 1; }
    void AssignStreams(RtSegment* segment) override;
    void BeginRender() override;
    // While the engine plays (threaded decoding), a stream's leading clip
    // hands the frame to its stream's decoder thread here.
    void StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    void RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame) override;
    BOOL IsDirectVideo() const override { return !(flags_ & kClipProcessed); }
    BOOL IsDirectDv() const override { return passThrough_ && !(flags_ & kClipProcessed); }
    LONG DirectDvMask() const override { return IsDirectDv(); }
    std::unique_ptr<RtObject> Clone(RtSegment* segment) const override;

    virtual BOOL IsSpeedClip() const { return FALSE; }
    virtual double GetSpeed() const { return 1.0; }
    // The file's frame for a timeline frame (the last one past the end),
    // read under the file lock; the DV frame size.
    virtual LONG ReadDvFrame(LONG frame, BYTE* buffer);
    virtual LONG GetDvFrame(LONG frame, BYTE* buffer);
    // One field of the vertical filter, from src into dst (the frame's size).
    void FilterField(int field, const BYTE* src, BYTE* dst) const;
    virtual BOOL SkipsPreread() const { return FALSE; }
    // The decoder thread's side: the frame asked for, and its decoding from
    // the reader's ring slot into the picture StartFrame gave (half size:
    // into the picture's top-left quarter, its lines a frame's line apart).
    LONG PendingFrame() const { return pendingFrame_; }
    void DecodeFromRing(const BYTE* dvFrame, bool halfSize);
    // Where the decoder put the last picture.
    const BYTE* Picture() const { return picture_; }

    AviReader* Reader() const { return reader_; }
    LONG InPoint() const { return inPoint_; }
    LONG StreamIndex() const { return stream_; }
    BOOL PassThrough() const { return passThrough_; }
    void AddFollower(RtFileClip* clip) { followers_.push_back(clip); }
    const std::vector<RtFileClip*>& Followers() const { return followers_; }

protected:
    RtFileClip(const RtFileClip& from, RtSegment* segment);
    BOOL Threaded() const;
    // The frame read and decoded into the picture through a work picture,
    // its colours made legal where asked; the work picture, for the caller
    // to give back (null: none to be had, the error picture drawn).
    BYTE* DecodeFrame(LONG frame, BYTE* picture);
    void RenderThreaded(BYTE* picture, BYTE* dvFrame);
    // The field filter over the picture when the clip's flags hold one of
    // filterFlags (the error picture without a work picture), and the DV
    // frame: the decoded one where it passes through, else the
    // not-yet-rendered one.
    void FinishFrame(BYTE* picture, BYTE* dvFrame, DWORD filterFlags);
    // The decoded picture's colours made legal for RGB, when the
    // preferences ask for the RGB emulation.
    void EmulateRgb(BYTE* picture) const;
    // The field filter over the picture, through a work picture.
    void FilterPicture(BYTE* picture, BYTE* work) const;
    // The leader's picture and DV frame to its followers.
    void CopyToFollowers();

    std::string name_;
    LONG inPoint_ = 0;
    DWORD flags_ = 0;
    BOOL passThrough_ = TRUE;
    AviReader* reader_ = nullptr;
    LONG stream_ = -1;
    RtSegment* segment_;
    std::vector<RtFileClip*> followers_;
    LONG pendingFrame_ = 0;
    DWORD optionWord_ = 0;           // computed at the first threaded frame
    BYTE* picture_ = nullptr;        // where the decoder puts the picture
    const BYTE* dvSource_ = nullptr; // the DV frame the picture came from
};

// The field filter's arithmetic: the plain variant truncates, the
// processor's variants round.
void FilterFieldPlain(int field, const BYTE* src, BYTE* dst, LONG lineBytes, LONG height);
void FilterFieldRounded(int field, const BYTE* src, BYTE* dst, LONG lineBytes, LONG height);

// The checks of a DV clip's file and of a file played alone, by the
// board's standard.
const AviHooks& DvClipHooks(BOOL pal);
const AviHooks& SingleFileHooks(BOOL pal);

// 1 when frame 0's DVCPRO mark agrees with the board's DV format.
BOOL ProbeDvFlavour(AviReader& reader, RtContext* owner);
