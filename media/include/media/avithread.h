// CAVIThread: the engine's clip object and job runner. One object holds one
// DV AVI clip (or a one-frame still, or nothing) and runs one long job at a
// time on a thread of its own (capture to an AVI, play to the board,
// deck-driven capture, scrub); short operations run on the caller's thread.
// The owner window hears of a job's end through WM_COMMAND:
//   0x8000 (lParam 0)             a capture or copy ended, its file finished
//   32770  (lParam current frame) a play job ended
//   32771  (lParam current frame) a scrub job ended
// Counters and flags that the owner's thread and the job thread both touch
// are atomics.
#pragma once

#include "media/dvclip.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Every Stop of the engine's classes runs under this one lock, so that a
// stop from the user-interface thread and one from the job thread never
// interleave their device calls.
std::mutex& EngineStopLock();

// The application's main window, told of every frame shown on the board.
void SetEngineMainWindow(HWND window);
HWND EngineMainWindow();

// Owner messages (WM_COMMAND wParam).
constexpr WPARAM kCaptureEndedCommand = 0x8000;
constexpr WPARAM kPlayEndedCommand = 32770;
constexpr WPARAM kScrubEndedCommand = 32771;
constexpr WPARAM kFrameShownCommand = 32766; // to the main window, lParam the frame

// Frames the writer may fall behind the board before a capture stops.
constexpr DWORD kMaxCaptureLag = 28;

// The board's ring positions wrap, and a fresh output reports the one before
// 0 until its first frame shows: positions compare by distance.
inline bool RingReached(DWORD position, DWORD target) { return static_cast<LONG>(position - target) >= 0; }

// The size of the repeated steps while Shift is held: 4 frames, 10 once 90
// steps were taken, 1 with Space, 4 with Ctrl and Space, 20 with Ctrl.
struct ShiftStepPace {
    LONG size = 4;
    DWORD steps = 0;
    // One step taken with the keys as they are now; TRUE when the size
    // changed with the keys (going from 4 to 10 is pace, not a change), which
    // cuts back what the steps before queued.
    bool Step(bool space, bool ctrl);
};

enum AviJobMode : LONG { kJobNone = 0, kJobCapture = 1, kJobPlay = 2, kJobDeckCapture = 3, kJobScrub = 4, kJobCopy = 5 };
enum AviJobState : LONG { kStateIdle = 0, kStateCapturing = 1, kStatePlaying = 2, kStateScrubbing = 4, kStateCopying = 5 };

class CAVIThread : public DvClip {
public:
    CAVIThread();
    ~CAVIThread() override;

    // ---- The job ----

    // Starts a job thread; FALSE (nothing changed) while one runs.
    virtual BOOL StartJob(LONG mode, const std::string& path, LONG unused, HWND ownerWindow);
    // Ends the running job under EngineStopLock; the job thread sees the
    // state at its next check and finishes its file.
    virtual void Stop();
    void SetState(LONG state) { jobState = state; }
    LONG GetState() const { return jobState; }
    virtual BOOL IsBusy() const { return busy; }
    // Waits up to ms for the running job to end, without polling; TRUE once
    // no job runs.
    BOOL WaitJobEnd(DWORD ms);
    LONG GetJobMode() const { return jobMode; }

    // ---- Clip ----

    // An empty path only closes. A missing file's cause is returned untold
    // (a project load words it its own way); any other failure is reported
    // and its cause returned.
    virtual EngineResult Open(const std::string& path, BOOL measure);
    // A one-frame still named path, its frame written to a new temporary
    // file or read from a kept one; else why not.
    EngineResult OpenStillFromMemory(const std::string& path, const BYTE* frame, DWORD bytes);
    EngineResult OpenStillFile(const std::string& path, const std::string& file);
    static BOOL IsTmpFileName(const std::string& name);
    // Frame n with its audio adapted to the job (see the source); else why
    // not, as ReadRawFrame says it.
    virtual EngineResult ReadFrame(LONG n, BYTE* buffer);
    virtual EngineResult GetFrame(LONG n, BYTE* buffer) { return ReadFrame(n, buffer); }
    // The first length bytes of frame n, for a search's quick look (a
    // still's frame whole, as ReadFrame gives it); else why not, as
    // ReadFramePart says it, or the still file's read error.
    EngineResult ReadFrameStart(LONG n, BYTE* buffer, DWORD length);
    // The clip's PCM audio of frame n: up to samples stereo samples at the
    // working rate into buffer, their number in delivered; the cause of a
    // read of the file it made that failed (what it did not get is silence).
    EngineResult ReadFrameAudio(LONG n, LONG samples, std::int16_t* buffer, LONG& delivered);
    // Refills the audio read buffer with a second from frame n on (-1
    // continues); past the end of the audio the second is silence. Why the
    // read of the file failed, or a frame outside the clip.
    EngineResult FillAudioBuffer(LONG n);
    // Job types 2 and 4 hear outputRate, the output audio rate of the run
    // they belong to (0: as recorded); others the clip's own rate.
    void SelectAudioRate(LONG jobType, LONG outputRate);
    // A second read position of the same audio (B), read in step with A.
    EngineResult ReadFrameAudioB(LONG n, LONG samples, std::int16_t* buffer, LONG& delivered);
    EngineResult FillAudioBufferB(LONG n);
    // Position A has two slots (0 and 1), each with its own place and
    // buffer; switching saves the one left and resumes the other.
    void SelectAudioReadSlot(LONG slot);
    // Where frame n of a reference AVI lies: the referenced file's path and
    // the record's frame index; -1 when the frame is no reference record.
    LONG GetFrameReference(LONG n, std::string& pathOut);
    // Each record is built from this object's own data-file state when it
    // is written; nothing is shared between objects to reload.
    void ReloadReferenceRecord() {}
    virtual BOOL IsOpen() const { return clipFile.IsOpen(); }
    virtual LONG GetFrameCount() const { return frameCount; }
    virtual void SetCurrentFrame(LONG n) { currentFrame = n; }
    virtual LONG GetCurrentFrame() const { return currentFrame; }
    virtual LONG GetDisplayFrame() const { return displayFrame; }
    // Returns the first frame of the range (see the source).
    LONG SetPlayRange(LONG in, LONG out);

    // ---- Options and state the owner reads and writes ----

    virtual LONG TogglePause() { return paused = 1 - paused; }
    void RequestStartPaused() { startPaused = TRUE; }
    // The next play holds the board paused after its start: 1 one second, 2 three.
    void SetStartDelay(LONG v) { startDelay = v; }
    virtual BOOL IsPaused() const { return paused; }
    virtual void SetPaused(BOOL v) { paused = v; }
    virtual void SetOwnerValue(LONG v) { ownerValue = v; }
    void SetCaptureWave(BOOL v) { captureWave = v; }
    void SetSyncRec(BOOL v) { recordToTape = v; }
    BOOL GetSyncRec() const { return recordToTape; }
    virtual void SetRepeat(BOOL v) { repeat = v; }
    // Frames shown on the board while set carry silent audio.
    void SetMute(BOOL v) { mute = v; }
    virtual LONG AdjustShuttleSpeed(LONG delta);
    virtual BOOL GetScrubMode() const { return scrubMode; }
    virtual LONG GetShuttleSpeed() const { return shuttleSpeed; }
    virtual void SetWheelMessage(UINT id) { wheelMessage = id; }
    WORD GetAudioRate() const { return workingAudioRate; }
    WORD GetSourceAudioRate() const { return sourceAudioRate; }
    void SetSourceAudioRate(WORD r) { sourceAudioRate = r; }
    void SetFrameLimit(DWORD n) { frameLimit = n; }
    virtual LONG GetLag() const { return lag; }
    void SetLag(LONG v) { lag = v; }
    virtual LONG IsWide() const { return wide; }
    // Asks the running job to stop; a capture job waiting for the board's
    // next frame sees it at once.
    void RequestStop();

    // ---- Output to the board ----

    // What showing a frame on the board came to: the main window's answer
    // to the frame notice (0 when the frame could not be shown or no window
    // was asked), and why the frame could not be read.
    struct FrameShown {
        LRESULT answer = 0;
        EngineResult read;
    };
    // Shows frame n on the board without a job. A frame that cannot be read
    // is not queued, so the board keeps the picture it showed; the caller
    // hears why, since a cursor move is no occasion to tell the user.
    FrameShown ShowFrameOnDevice(LONG n);
    virtual void StopOutput(BOOL restoreInput, DWORD channel);
    virtual LONG GetOutputState() const { return outputState; }
    virtual void SetOutputState(LONG v) { outputState = v; }
    virtual DWORD GetNextOutputFrame() const { return nextOutputFrame; }
    virtual void SetNextOutputFrame(DWORD v) { nextOutputFrame = v; }
    virtual DWORD AdvanceOutputFrame();

    // ---- Moving through the clip on the board ----

    virtual void StepForward(UINT command);
    virtual void StepBackward(UINT command);
    virtual LRESULT GoToFirstFrame();
    virtual LRESULT GoToLastFrame();
    virtual LRESULT GoToFrame(LONG n);
    virtual void StartScrub();
    virtual void ScrubLoop();
    virtual void UpdateStatusText();
    const std::string& GetStatusText() const { return statusText; }

    // ---- Capture building blocks (also used by deck capture and copy) ----

    // start 1: begin and start the capture; 0: begin only; -1: no device
    // (nothing that can fail). audioBuffer null: this object's one-second
    // buffer. The board's refusal as HardwareInUse.
    EngineResult PrepareCapture(DWORD dataStartPosition, LONG start, std::int16_t* audioBuffer);
    // One frame of the ring into the file, its video and its audio; else
    // why not.
    EngineResult WriteCapturedFrame(const BYTE* frame);
    // One frame's audio into the second being gathered, the second written
    // once full; the cause when the frame's audio is unusable (reported)
    // or the second cannot be written.
    EngineResult CaptureFrameAudio(const BYTE* frame);
    // bytes of the frame sample buffer, or with 0 a silent frame at the
    // detected rate, into the second.
    EngineResult AppendFrameAudio(LONG bytes);
    // The silent frames owed from before the first audio pack.
    EngineResult FlushPendingSilence();
    // The end of a capture's audio: the silence still owed and the second
    // gathered so far into the file; else why not.
    EngineResult FlushCapturedAudio();
    // The file finished after the loop: its index (rebuilt from what reached
    // the disk after a write failure), its header and its wave; a file left
    // without frames or index is deleted. An owner is shown the total, with
    // why the capture or its file ended short. Ok when the file was finished
    // or nothing was written; else why the index or header could not be
    // written, the file then deleted.
    EngineResult FinishCapture();
    BOOL GetWriteFailed() const { return writeFailed; }
    // A write that failed (written not Ok) makes the capture's end that of a
    // write failure, its cause kept for the capture's report.
    void KeepWriteFailure(const EngineResult& written);

    // ---- The deck (adjustment 266 chooses AV/C or device-type codes) ----
    // Each step answers Ok or why not: NoDvDevice when there is no device
    // or it went, UserCancelled when the job was stopped or asked to stop,
    // ERROR_TIMEOUT when the deck did not do as told in time, the
    // device call's own error when its mailbox stayed busy.

    // One command, retried while the mailbox is busy (at most 10 s).
    EngineResult IssueDeckCommand(DWORD code);
    // Sends code and waits (at most 20 s) until the deck answers in
    // expectedMode, with requireMotion until the tape moved or settled.
    EngineResult DeckCommandAndWait(DWORD code, LONG expectedMode, BOOL requireMotion);
    // Ok once ms passed; else why the wait was interrupted: the job state
    // changed, a stop was requested or the device went.
    EngineResult WaitInterruptible(DWORD ms);
    // Brings the tape to about 150 frames before frame; NoInFrame when the
    // tape shows no position to go from.
    EngineResult LocateDeck(LONG frame);
    // From a stopped deck, steps back to 150 frames before frame and plays;
    // NoInFrame when the deck stops stepping or shows no position.
    EngineResult RewindDeckBefore(LONG frame);
    // Locates and plays the tape before frame. A failure carries the text
    // users know for its step (no in frame; no DV device for a play the
    // deck did not take), a stop stays UserCancelled; the job that cued
    // tells the user once it ends.
    EngineResult CueDeck(LONG frame);
    // Puts the deck into record pause, stepped by adjustment 272 first.
    EngineResult PrepareDeckForSyncRec();
    // Stops a moving deck before the board's own output begins.
    void StopDeckForOutput(BOOL wait);
    // The in/out ranges (tape frames) of a deck-driven capture; an out
    // point of -2 runs until the capture is stopped.
    void ClearCaptureList();
    BOOL AddCaptureRange(DWORD start, DWORD end);

protected:
    // Sound a fill or read cannot get is heard as silence (the buffer keeps
    // zeros for it) and the frame still goes out: its cause goes no further.
    static void HeardAsSilence(const EngineResult&) {}
    // The run rate of this object's own reads alone: outputRate for job
    // types 2 and 4 (returned), else none (kNoAudioRun).
    LONG SelectAudioRun(LONG jobType, LONG outputRate);
    EngineResult FlushAudioChunk() override;
    // The NTSC first-second rate decision, taken once on the first buffered
    // second that really sounds; then the conversion of a buffered second by it.
    void DecideSecondRate(DWORD bytes);
    DWORD ConvertSecondRate(std::int16_t* buffer, DWORD bytes, ResamplerState& first, ResamplerState& second);
    // The start every job takes, on the job thread the caller keeps (each
    // class keeps its own last, so that it is joined before that class's
    // members go): FALSE while a job runs; else the last job's thread joined
    // and the run set up for mode and its owner. The caller then starts it.
    template <class Thread>
    BOOL BeginJob(Thread& worker, LONG mode, HWND ownerWindow)
    {
        if (busy.exchange(TRUE))
            return FALSE;
        // The last job's thread has posted its end message and is returning.
        if (worker.joinable())
            worker.join();
        SetUpJobRun(mode, ownerWindow);
        return TRUE;
    }
    void SetUpJobRun(LONG mode, HWND ownerWindow);
    // A job thread's body: the job of jobMode run, then FinishJob.
    void RunJob();
    // The job over: its settings reset, the object idle, and command (if
    // any) posted to the owner with value.
    virtual void FinishJob(WPARAM command, LPARAM value);
    // What RunJob runs for a capture or deck capture, for a play, and the
    // clip reopened after a capture (Open tells of its failures; a capture
    // of nothing left no file).
    virtual void RunCaptureJob();
    virtual void RunPlayJob() { PlayToDevice(); }
    virtual void ReopenCapturedClip() { (void)Open(clipPath, TRUE); }
    // A job mode of a derived object's own, which ends without a message.
    virtual void RunOtherJob() {}
    // The job bodies.
    void CaptureToAvi();
    void PlayToDevice();
    // The steps of PlayToDevice: the play from its preparation to its end,
    // between the PC sound's reopening and its closing (why it could not
    // start, for the report at the end; a read that failed kept in play);
    // one clip frame read into the next ring slot and over to the board
    // (the hardware taken when there is no slot; the cause of the play's
    // first read that fails kept in play); the preroll (why the play cannot
    // start: the hardware taken or a frame not read); the start (why the
    // play ends before it began); one turn of the loop (FALSE: it ends),
    // following the board's position and queueing what the ring has room
    // for.
    struct ClipPlay;
    EngineResult RunClipPlay(ClipPlay& play);
    EngineResult QueueClipFrame(ClipPlay& play);
    EngineResult PrerollClip(ClipPlay& play);
    EngineResult StartClipOutput();
    BOOL ClipPlayTurn(ClipPlay& play);
    BOOL FollowBoardWithClip(ClipPlay& play);
    BOOL FeedClipFrames(ClipPlay& play);
    // The play range and counters set and the sound read for the play's
    // first frame; why the play cannot start from there.
    virtual EngineResult PrepareOutput();
    // Tells the user of a failed read of this object's file, with the text
    // users know for it.
    virtual void ReportUnreadable(const EngineResult& cause);
    // The play range (the whole clip unless set) and the output counters
    // reset for a new output run.
    void PrepareOutputRange();
    // Once the output runs: a start delay of 1 (one second) or 2 (three
    // seconds) holds the board paused that long.
    void HoldStartDelay();
    // Resynchronises the PC sound with the board: reopened and fed the
    // frames queued in the ring after the board's position.
    void ResyncPcAudio();
    // The steps a play to the board shares with the timeline's play. On the
    // job thread the PC sound is reopened at rate once what it still plays
    // has run out (at most half a second), and closed after the play.
    void ReopenPcAudio(LONG rate);
    void ClosePcAudio();
    // The board's output opened for a play of frames frames (what a
    // recording to tape is started with): begun when the board is idle
    // (emptyRing: with nothing queued), else this object's output, still
    // begun, resumed and held paused. HardwareInUse when the board plays
    // for someone else, would not begin or would not start; the deck's
    // cause with the no-DV-device text when it would not get ready to
    // record (UserCancelled when the play was stopped meanwhile).
    EngineResult OpenPlayOutput(DWORD frames, BOOL emptyRing);
    // The recording (of frames frames) or the playback started; and the
    // opened output started on what the preroll queued: a held output
    // resumed, else started. The board's refusal as HardwareInUse.
    EngineResult StartBoardOutput(DWORD frames);
    EngineResult StartPlayOutput(DWORD frames);
    // One pass of a play's loop on the board's position: the board frame
    // read; FALSE (after Stop) when a stop was asked for or the driver left
    // playback.
    BOOL ReadBoardPosition();
    // A change of the pause flag since wasPaused carried to the board: a
    // pause holds the board's frame with the pause-field mode.
    enum class PauseChange { None, Paused, Resumed };
    PauseChange FollowPauseFlag(BOOL& wasPaused);
    // Stops a running job and waits, dispatching messages, until it ended.
    void StopAndWaitIdle();
    void Step(UINT command, LONG direction);
    // The shuttle by |speed|: frames moved per move, turns held between
    // moves, and the status text.
    struct ShuttleStep {
        LONG step;
        LONG hold;
        const char* text;
    };
    static constexpr ShuttleStep kShuttle[10] = {{0, 0, "STOP"}, {1, 3, "1/4"}, {1, 1, "1/2"},  {1, 0, "x1"},
                                                 {2, 0, "x2"},   {4, 0, "x4"},  {8, 0, "x8"},   {10, 0, "x10"},
                                                 {20, 0, "x20"}, {40, 0, "x40"}};
    // The positions a step or scrub run has shown, by count modulo the ring.
    struct ShownHistory {
        std::vector<LONG> positions;
        DWORD count = 0;
        void Record(LONG n) { positions[count++ % positions.size()] = n; }
        // The position that went into output slot `slot`, the last shown
        // having gone into `lastSlot`.
        LONG At(DWORD slot, DWORD lastSlot) const;
    };
    // A speed change: the frames queued beyond the board's position + 3 are
    // withdrawn; the position of the last frame left queued.
    void WithdrawQueuedFrames(const ShownHistory& history);
    // After a run: the output re-pointed at what the board shows, and that
    // position made current.
    void SettleOnBoardFrame(const ShownHistory& history);
    // Begins the board's capture, with start also starts it; on a failed
    // start what was begun is released. The board's refusal as HardwareInUse.
    EngineResult BeginBoardCapture(BOOL start);
    // Makes the clip's AVI anew with its header and prepares the capture
    // (start as PrepareCapture's). A file that cannot be made is the cause
    // with *made FALSE; a header or preparation that fails takes the files
    // away again, leaves the object idle and is the cause with *made TRUE.
    EngineResult StartAviFile(LONG start, BOOL* made);
    // StartAviFile, then opens the capture WAVE; reports what failed and
    // returns its cause.
    EngineResult BeginAviCapture(LONG start);
    // Each pass of a capture loop: the board's count read; FALSE on a stop
    // request, a lost device or Esc (the job stopped), or (overflow set)
    // when the board ran more than maxLag frames ahead.
    static constexpr DWORD kNoLagLimit = 0xFFFFFFFFu;
    BOOL PollCaptureBoard(DWORD& lastBoard, DWORD maxLag);
    // Stops the deck and waits until it says it stopped.
    EngineResult StopDeck();
    // The same with the stop that works in any mode (a recording deck's).
    EngineResult StopDeckAnyMode();
    // Deck-driven capture (job mode 3).
    void DeckCapture();
    // The capture loops over the board's ring (ringcapture.h), and the one
    // that writes this object's AVI.
    class RingCapture;
    RingCapture AviRingCapture();
    // After an AVI capture's loop: the pause ended and the file finished.
    void EndAviCapture();
    // The search for a range's in frame among the frames the board takes,
    // by the tape position adjustment 265 chooses. exact: the range starts
    // with the frame showing the in point (WAVE); else with the first at or
    // past it (AVI). A frame looked at is a skipped frame, handed back to
    // the board, or with holdSlot kept until the next one has been looked at.
    struct InFrameSearch {
        InFrameSearch(DWORD in, BOOL exact, BOOL holdSlot);
        DWORD in;
        BOOL exact;
        BOOL holdSlot;
        bool byTimecode;
        DWORD limit;    // frames looked at before it gives up: 20 seconds' worth
        LONG last = -1; // the last valid position that differed
        DWORD examined = 0;
    };
    enum class InFrame { Looking, Found, Missing };
    // Ring frame n looked at: Found; Looking (the frame consumed); Missing
    // past the limit, the message shown.
    InFrame SearchInFrame(InFrameSearch& search, DWORD n);
    // The steps of LocateDeck: a tape position where there was none, a
    // wind to 90 s before the target, a search to just before it.
    EngineResult FindDeckPosition(bool avc, LONG& position);
    EngineResult WindDeckTowards(bool avc, LONG target, LONG& position);
    EngineResult SearchDeckTowards(bool avc, LONG target, LONG position);
    // One command, then a wait of ms.
    EngineResult StepDeckOnce(DWORD code, DWORD ms);
    // run for runMs, pause, then step until the deck's time code is timecode.
    EngineResult StepDeckUntil(DWORD timecode, DWORD run, DWORD runMs, DWORD pause, DWORD step);
    enum class DeckWait { Met, TimedOut, Interrupted };
    // Polls the condition for at most ms; interrupted as WaitInterruptible.
    DeckWait WaitForDeck(DWORD ms, const std::function<bool()>& condition);
    // Why a deck wait was interrupted: the device gone (NoDvDevice), else
    // the job stopped (UserCancelled); and a wait's end as a result.
    EngineResult DeckWaitInterrupted() const;
    EngineResult DeckWaitResult(DeckWait wait) const;
    BOOL DeckWaitGoesOn(LONG state) const;
    // A wait inside a job: 1 ms on the job thread; on the user-interface
    // thread one window message dispatched (the wheel dropped).
    void JobWait();
    // A capture's wait for the board's next frame: on the job thread it ends
    // as the board counts a frame or a stop is requested (or after a bound,
    // so that a deck that goes away is seen), without a wake-up every
    // millisecond; else JobWait.
    void WaitBoardFrame(DWORD seen);
    // stopRequest as the word that wait watches and RequestStop wakes.
    DWORD* StopWord();
    // After a job's loop on the user-interface thread: the window messages
    // that queued meanwhile dispatched (the wheel dropped).
    void DispatchPendingMessages();
    // Esc, while the owner window is the active window.
    BOOL EscapePressed() const;
    void PostToOwner(WPARAM command, LPARAM value) const;

    std::atomic<LONG> jobMode{kJobNone};
    std::atomic<LONG> jobState{kStateIdle};
    std::atomic<BOOL> busy{FALSE};
    std::atomic<LONG> lag{0};
    std::atomic<LONG> displayFrame{0};
    std::atomic<DWORD> boardFrame{0};
    std::atomic<DWORD> ringFramesDone{0};
    // Frames a capture took from the board but did not write: paused,
    // before a range's in frame or the sound, between deck ranges.
    std::atomic<DWORD> skippedFrames{0};
    std::atomic<BOOL> paused{FALSE};
    std::atomic<BOOL> startPaused{FALSE};
    // A 32-bit word, so that the capture job's wait for the next frame can
    // watch it together with the board's count (StopWord).
    std::atomic<DWORD> stopRequest{FALSE};
    std::atomic<LONG> shuttleSpeed{0};
    std::atomic<LONG> outputState{0};
    std::atomic<DWORD> nextOutputFrame{0};
    DWORD nextSourceFrame = 0;
    std::atomic<DWORD> frameLimit{0xFFFFFFFFu};
    LONG ownerValue = 0;
    BOOL recordToTape = FALSE;
    BOOL repeat = FALSE;
    BOOL scrubMode = FALSE;
    UINT wheelMessage = 0;
    BOOL mute = FALSE;
    WORD levelPercent = 100;
    BOOL still = FALSE;
    std::string stillFile; // the file a still clip reads
    BOOL writeFailed = FALSE;
    // Why writeFailed was set (KeepWriteFailure); the capture's report carries it.
    EngineResult writeCause;
    BOOL overflow = FALSE;
    // A capture that ended by itself (its frame limit, or a WAVE's second of
    // silence or the deck leaving play): the ring's rest is not taken.
    BOOL normalEnd = FALSE;
    BOOL onOwnThread = FALSE;
    LONG startDelay = 0;
    LONG playRangeIn = -1;
    LONG playRangeOut = -1;
    BOOL playRangeSet = FALSE;
    DWORD ringFrames = 0;
    std::string statusText;
    // Ranges of a deck-driven capture, in tape frames.
    std::vector<DWORD> inPoints;
    std::vector<DWORD> outPoints;

    // The audio second being gathered.
    std::vector<std::int16_t> ownSecond;
    std::vector<std::int16_t> ownSecondPair;
    std::int16_t* audioBufferStart = nullptr;
    std::int16_t* audioWrite = nullptr;
    std::int16_t* secondPairWrite = nullptr;
    DWORD audioBufferBytes = 0; // capacity of the buffer
    DWORD bytesBuffered = 0;
    DWORD secondPairBuffered = 0;
    LONG framesInSecond = 0;
    LONG framesPerAudioSecond = 0;
    LONG pendingSilentFrames = 0;

    // Rate correction of unlocked NTSC audio.
    BOOL rateCorrected = FALSE;
    LONG correctionSource = 0;
    LONG correctedRate = 0; // what a corrected capture's audio is converted to
    ResamplerState resamplerB, resamplerC, resamplerD;

    // Audio read position A.
    struct AudioReadPosition {
        std::vector<std::int16_t> buffer;
        LONG chunk = 0;
        DWORD chunkOffset = 0;
        DWORD bytes = 0;   // in the buffer
        DWORD read = 0;    // bytes of the buffer delivered
        LONG nextFrame = -1;
        ResamplerState resampler; // converting to the working rate
    } audioA;
    // The slot of position A not in use, and position B.
    AudioReadPosition audioOtherSlot;
    LONG audioSlot = 0;
    AudioReadPosition audioB;
    // Positions A (both slots) and B forget the clip they read.
    void ResetAudioReadPositions();
    EngineResult FillAudioPosition(AudioReadPosition& p, LONG n);
    EngineResult ReadAudioPosition(AudioReadPosition& p, LONG n, LONG samples, std::int16_t* buffer,
                                   BOOL exactLastFrame, LONG& delivered);

private:
    // Closes what the clip had open and sets the state of a one-frame still.
    void ResetForStill();
    // A still's one frame, kept in the process-wide frame cache.
    EngineResult ReadStillFrame(BYTE* buffer);
    std::thread thread_;
    // FinishJob clears busy under endMutex and signals ended.
    std::mutex endMutex;
    std::condition_variable ended;
};
