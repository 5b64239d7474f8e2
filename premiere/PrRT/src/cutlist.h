// RtCutList: what the host opens for real-time playback, one per project
// timeline or per DV AVI file played alone. It owns the hardware layer's
// device for its lifetime, keeps the timeline as a sorted, non-overlapping
// list of segments and lets the host rebuild it with clip records,
// overwrites, ripple inserts, ripple deletes and shifts. Its segments' clips
// reach it, the engine and the module through its RtContext side.
#pragma once

#include "cutlistshared.h"
#include "rtcontext.h"
#include "rtsegment.h"

#include "rthal/haldevice.h"

#include "aviio/avireader.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RtCutList final : public RtContext {
public:
    // A timeline cut list (no file) or a single-file one; a cut list
    // without a device factory has no device. module outlives it.
    RtCutList(RtModuleContext& module, HostStdRecord* standard, const HostTimelineRecord& timeline,
              HalDevice* (*factory)(int), const char* fileName);
    ~RtCutList();
    RtCutList(const RtCutList&) = delete;
    RtCutList& operator=(const RtCutList&) = delete;

    BOOL IsProjectSupported(BOOL show, LONG flags);
    LONG ProjectFlags() const;
    RtSegment* FindSegment(LONG frame, std::size_t* hint = nullptr);
    LONG BeginList();
    LONG AddClipRecord(const HostClipRecord& clip);
    LONG PlaceSegment(const SegmentDescriptor& record);
    LONG EndList();
    LONG InsertSegment(const SegmentDescriptor& record);
    LONG RemoveRange(const SegmentDescriptor& record);
    // FALSE when the record is refused.
    BOOL ShiftAt(const HostShiftRecord& record);
    void MergeBlankSegments();
    void SaveRenderMarks() const;
    void RestoreRenderMarks();
    LONG QuerySegment(HostQueryRecord& query);

    // RtContext.
    RtRect OverscanRect() const override;
    LONG TimeUnit() const override { return timeUnit_; }
    HalDevice* Device() const override { return device_; }
    const BoardDescription* Board() const override;
    HostServices* Services() const override { return standard_ ? standard_->services : nullptr; }
    const HostUtilityTable* Utility() const override { return standard_ ? standard_->utility : nullptr; }
    BYTE* TakePicture() override;
    void GivePicture(BYTE* picture) override;
    BOOL PassRunning() const override;
    RtFieldPair& FieldPair() override;
    void SubmitDecode(LONG stream, RtFileClip* clip) override;
    BOOL WaitDecode(LONG stream) override;
    BYTE* RingSlotBuffer(LONG stream, LONG frame) override;
    RtModuleContext& Module() const override { return module_; }

    const std::vector<std::unique_ptr<RtSegment>>& Segments() const { return segments_; }
    BOOL FileOpened() const { return fileOpen_; }
    LONG FileFrames() const { return fileFrames_; }
    LONG SourceFlags() const { return sourceFlags_; }
    void SetBufferAudio(BOOL on) { bufferAudio_ = on; }
    void* ClipReference() const { return clipReference_; }
    LONG ServicesVersion() const { return standard_ ? standard_->version : 0; }
    BOOL SingleFile() const { return fileName_; }
    // The board's preview window (selector 5; at first the one the last
    // closed cut list had).
    HWND Window() const { return previewWindow_; }
    BOOL DisplayFlag() const { return displayFlag_; }
    LONG BusBandControl() const { return busBandControl_; }

    // Playback: the current frame, set by the host's selectors and, while a
    // pass runs, by the render thread from what the device has played.
    LONG CurrentFrame() const { return currentFrame_.load(); }
    void SetCurrent(LONG frame);
    void SetPlayedFrame(LONG frame) { currentFrame_ = frame; }
    // The in point a single file plays from first; a later in point before
    // it is raised to it.
    LONG KeepFirstInPoint(LONG in);
    // The prepared segment, if any, ended and dropped; and a segment made
    // the prepared one (begun when it changes).
    void EndPrepared();
    void Prepare(RtSegment* segment);
    // Selector 33: the frame the record names rendered into the host's
    // frame; FALSE when it cannot be (no frame for the host).
    BOOL RenderForHost(const HostRenderRecord& record);
    // The still of the current frame on the board (backward: moved up by
    // one line).
    void ShowStill(BOOL withAudio, BOOL backward);
    void ApplyPauseFieldMode(BYTE* picture) const;
    // The host's timeline audio to the device: from the play range's
    // current frame at a pass's start, for the current frame of a still,
    // and fed while a pass runs (selector 11); in the buffer form when the
    // host asked for it (selector 40), a pass runs and no recording to tape
    // does.
    void StartCutListAudio();
    void WriteCutListFrameAudio();
    void FeedAudio();
    // A valid preferences block adopted, the board initialised for the
    // project's (or the file's) audio rate, aspect and overlay quality.
    void ApplyOutputSettings(const void* prefsBlock);
    void SetDisplayFlag(BOOL on) { displayFlag_ = on; }
    // Singles files count down their first two stills (0 from then on).
    LONG StillCountdown() const { return stillCountdown_; }
    // A change of the board's DV format: the placeholders re-encoded and,
    // on a 6.0 host, the timeline re-evaluated and the user told once.
    void WatchDvFormat();
    // Selector 5: the preview in the window of the record's rectangle; 29:
    // placed again.
    void SetPreviewWindow(const HostWindowRecord& record);
    void PlacePreview();
    // A 5.x host shows its own picture of the current frame where the
    // board's still is not ready.
    void ShowHostPicture();
    // Selector 49: a frame the host rendered shown on the board; FALSE when
    // it is not (another size, or the board records to tape).
    BOOL ShowHostFrame(HostFrame frame);
    // Selector 50.
    void OutputSize(HostOutputRecord& record);

    char tag[4] = {'T', 'S', 'L', 'x'};

private:
    const RtGeometry& Geometry() const { return module_.Geometry(); }
    RtEngineHost& Engine() const { return module_.Engine(); }
    const HostAudioFuncs* AudioFuncs() const;
    bool BufferForm() const;
    int AudioSource() const { return static_cast<int>(reinterpret_cast<std::intptr_t>(clipReference_)); }
    void OpenFile(const char* fileName, LONG flags);
    // Segment index i split at frame `at`: its copy from `at` on, inserted
    // after it; the copy.
    RtSegment* SplitAt(std::size_t i, LONG at);
    void Insert(std::size_t i, std::unique_ptr<RtSegment> segment);
    // A black segment over [start, end] in frames, with the board's timebase.
    std::unique_ptr<RtSegment> BlackSegment(LONG start, LONG end);
    // The segment built from a record, an error segment when that fails.
    std::unique_ptr<RtSegment> Build(const SegmentDescriptor& record);
    LONG LastFrame() const { return 0x0FFFFFFF / timeUnit_; }

    std::vector<std::unique_ptr<RtSegment>> segments_;
    RtModuleContext& module_;
    RtCutListShared& shared_;
    HostStdRecord* standard_;
    std::atomic<LONG> currentFrame_{0};
    LONG stillCountdown_ = 0;
    LONG sourceFlags_ = 0;
    LONG appliedFlags_ = 0;
    LONG timeUnit_ = 1;
    void* clipReference_ = nullptr;
    BYTE display_[20] = {};
    BOOL displayFlag_ = FALSE;
    HWND previewWindow_ = 0;
    RECT previewRect_{};
    RtRect overscan_{};
    BOOL fileName_ = FALSE; // a single-file cut list
    BOOL fileOpen_ = FALSE;
    AviReader* fileReader_ = nullptr; // the file of a single-file cut list
    LONG fileFrames_ = 0;
    LONG firstInPoint_ = 0x10000000;
    BOOL bufferAudio_ = FALSE;
    RtSegment* prepared_ = nullptr;
    HalDevice* device_ = nullptr;
    HalAudio* audio_ = nullptr;
    HWND notifyWindow_ = 0;
    LONG busBandControl_ = 0;
};

// A change of the board's DV format that changes the placeholders: on a
// PAL board, to or from DVCPRO (2).
BOOL DvFormatChangeMatters(int last, int now, BOOL pal);
