// CCopyThread: copies the in..out range of a clip into a new DV AVI on its
// own thread (job mode 5), the audio converted to the output audio rate.
// Started as mode 6 it makes a reference copy: each video chunk is a
// reference record pointing at the frame where it already lies (the source
// AVI or the source's data file), followed by reference lists, so that a
// clip is saved in a moment without duplicating its frames. With a
// timeline as its source it copies the timeline's frames as they play:
// transitions, titles and the mixed audio.
#pragma once

#include "media/avithread.h"

#include <functional>
#include <memory>

class CMltAvi;

// StartJob's mode for a reference copy (it runs as a copy, job mode 5).
constexpr LONG kJobReferenceCopy = 6;

class CCopyThread : public CAVIThread {
public:
    CCopyThread();
    ~CCopyThread() override;

    // The source clip and its range (in and out inclusive).
    void SetSource(const std::string& path, LONG in, LONG out);
    // A timeline to copy instead of a clip (borrowed; null: a clip copy);
    // the range still comes from SetSource.
    void SetTimelineSource(CMltAvi* timeline) { timeline_ = timeline; }
    // mode 5: copy into destination; 6: reference copy. FALSE while busy.
    BOOL StartJob(LONG mode, const std::string& destination, LONG unused, HWND ownerWindow) override;
    // Ends a running copy: what was written is finished into a valid file
    // and the current frame goes back to the in point.
    void Stop() override;
    // While a copy runs the display frame follows the copy position.
    void UpdateStatusText() override;
    virtual void CopyClipRange();

    // The processor's clock in MHz, its time-stamp counter counted against
    // the millisecond clock for a second; 0 without a counter.
    static DWORD MeasureCpuMhz();
    // The time-stamp counter, 0 where it cannot be read.
    static ULONGLONG ReadTimeStampCounter();

protected:
    bool KeepsDataFile(const std::string& path) const override;
    DWORD VideoChunkSizeOf(LONG n) const override;
    // A copy writes its frames into the one file, with their audio, whatever
    // the program set for captures.
    EngineSettings JobSettings() const override;

private:
    // Consecutive frames whose video chunks have one size.
    struct ChunkGroup {
        DWORD size;
        LONG length;
    };
    // Consecutive frames that lie in one referenced file.
    struct ReferenceRun {
        std::string path;
        std::vector<DWORD> offsets;
    };

    void RunCopy();
    // The timeline's frames in..out, as a play makes them.
    void CopyTimelineRange();
    // The destination created and the copy's header and audio written
    // (a failed header write ends the copy when it starts); the cause when
    // the destination cannot be created.
    EngineResult BeginCopyFile();
    // in..out: read(frame) fills the frame buffer, write(frame) puts it
    // into the copy; then the file is finished. A frame that cannot be read
    // ends the copy, told as unreadablePath's with the read's cause.
    void CopyFrames(const std::function<EngineResult(LONG)>& read, const std::function<EngineResult(LONG)>& write,
                    const std::string& unreadablePath);
    // write(at) and the frame's audio; the cause of a failed write.
    EngineResult WriteCopyFrame(LONG at, const std::function<EngineResult(LONG)>& write);
    // "The file could not be written", as users know it; the report carries the cause.
    void ReportWriteFailure() const;
    // The frame just read, as a reference record pointing at where it lies
    // (or as data when its path does not fit a record).
    EngineResult WriteFrameReference(const std::string& path, DWORD offset, DWORD frameIndex);
    EngineResult WriteReferenceChunk(const BYTE* record, DWORD size);
    EngineResult WriteDataFrame();
    void AddToGroup(DWORD size);
    // After the index: one list per run; the bytes written, 0 on failure.
    DWORD WriteReferenceList(const ReferenceRun& run);
    // Ends the file: index (and lists), or after a write failure the index
    // recovered inside what reached the disk; the header patched.
    void FinishCopy();
    // Reference copy: the destination's old numbered data files deleted.
    void DeleteOldParts();
    void ReportUnreadableSource() const;

    std::unique_ptr<CAVIThread> source_;
    CMltAvi* timeline_ = nullptr;
    std::string sourcePath_;
    LONG in_ = 0;
    LONG out_ = 0;
    BOOL referenceMode_ = FALSE;
    LONG rate_ = 48000;                // the output audio rate of the running copy
    std::atomic<BOOL> stopped_{FALSE}; // Stop ended the copy
    DWORD referenceChunkSize_ = 0; // the frame size, or the size of the last record
    std::vector<ChunkGroup> groups_;
    std::vector<ReferenceRun> runs_;
    BOOL dataFramesWritten_ = FALSE; // frames written as data: no lists
    // Where VideoChunkSizeOf last found a frame: the index asks in order.
    mutable std::size_t groupCursor_ = 0;
    mutable LONG groupCursorStart_ = 0;
    std::vector<BYTE> frame_;
    std::vector<std::int16_t> audio_;
    std::thread copyThread_;
};
