// Batch capture of a clip list: each item of the list that AppendAviFile
// built goes into its own AVI, either cued from tape and taken from its in
// frame on, or back to back from the running input, one continuous capture
// split into files of the given lengths. The frames, their audio and the
// files' indexes are written by each target's own capture blocks.
#include "media/mltavi.h"

#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <algorithm>
#include <unistd.h>

namespace {

const char kWriteError[] = "書き込みエラーが発生しました。キャプチャを中止します。";

// The in frame of an item without tape position.
constexpr DWORD kNoTapePosition = 0xFFFFFFFFu;
// An item without tape position that lags raises the limit by this much; the
// limit comes back once the lag is this far below the one it was raised from.
constexpr DWORD kLagRaise = 10;
constexpr DWORD kLagRecover = 5;
// Seconds of frames an item waits for its in frame.
constexpr DWORD kInFrameSearchSeconds = 20;

} // namespace

struct CMltAvi::CaptureListRun {
    DWORD items = 0;
    std::vector<bool> opened; // the target's file was made for this run
    BOOL deckControlled = FALSE;
    // The lag limit of items without tape position: base, raised, and the
    // one in force.
    DWORD baseLimit = 0;
    DWORD raisedLimit = 0;
    DWORD limit = 0;
    BOOL lastItem = FALSE;
    BOOL capturing = FALSE;  // the board captures for the list
    DWORD nextFrame = 0;     // the ring frame to take next
    LONG runningItem = -1;   // the item the list was at when it ended
    EngineResult ended;      // why the list ended early: a cue, the board
};

void CMltAvi::CaptureClipList()
{
    CaptureListRun run;
    run.items = static_cast<DWORD>(std::min(clipPool.size(), captureList.size()));
    // The timeline's own write-failed flag tells the owner the list was aborted.
    writeFailed = FALSE;
    if (run.items == 0)
        return;
    if (captureList[0].in != kNoTapePosition && !EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>()) {
        ReportResult(owner, NoDvDevice(), MB_OK);
        writeFailed = TRUE;
        return;
    }
    // A target that cannot be made stops the list before the deck moves:
    // nothing is captured and the list stays for the user to correct.
    if (!OpenCaptureTargets(run)) {
        writeFailed = TRUE;
        FinishCaptureTargets(run);
        return;
    }
    // Without a thread of its own the list keeps the board's capture begun
    // throughout; on one each item begins and ends it.
    if (!onOwnThread && !EngineCall<&EngineDeviceLink::KdvBeginCapture>()) {
        writeFailed = TRUE;
        FinishCaptureTargets(run);
        return;
    }

    paused = startPaused.load();
    SetState(kStateCapturing);
    boardFrame = 0;
    ringFramesDone = 0;
    displayFrame = 0;
    const bool avc = deck::UsesAvcCommands();
    const LONG mode = deck::Mode();
    // A deck that does not stop is found out by the first cue; a list
    // without cues takes what the input brings, played or not.
    if (run.deckControlled && mode != deck::kModePlaying && mode != deck::kModeForwardPause &&
        mode != deck::kModeReversePause)
        (void)StopDeck();
    else if (!run.deckControlled && mode != deck::kModePlaying)
        (void)DeckCommandAndWait(avc ? deck::kAvcPlay : deck::kTypePlay, deck::kModePlaying, FALSE);

    run.baseLimit = captureLagLimit;
    run.raisedLimit = std::min(run.baseLimit + kLagRaise, kMaxCaptureLag);
    run.limit = run.baseLimit;
    endListRequest = FALSE;
    endItemRequest = FALSE;
    overflow = FALSE;
    lag = 0;
    framesCaptured = 0;
    framesMissed = 0;

    for (DWORD i = 0; i < run.items && GetState() == kStateCapturing; ++i) {
        if (!clipPool[i]->clipFile.IsOpen())
            continue;
        if (!CaptureListItem(i, run))
            break;
    }
    ReportUnlessCancelled(owner, run.ended);

    ringFramesDone = 0;
    if (GetState() == kStateCapturing)
        Stop();
    else
        writeFailed = TRUE;
    DispatchPendingMessages();
    paused = FALSE;
    startPaused = FALSE;

    FinishCaptureTargets(run);
    // The list is in; a deck that does not stop loses none of it.
    if (run.deckControlled)
        (void)StopDeckAnyMode();

    if (writeFailed || !owner)
        return;
    const std::string total = CapturedTotalText(static_cast<LONG>(framesCaptured));
    if (overflow) {
        ReportResult(owner, EngineResult{ERROR_WRITE_FAULT, {}, std::string(kTextDiskTooSlow) + "\n\n" + total}, MB_ICONWARNING);
        overflow = FALSE;
    } else {
        ReportCapturedTotal(owner, total, {});
    }
}

BOOL CMltAvi::OpenCaptureTargets(CaptureListRun& run)
{
    run.opened.assign(run.items, false);
    for (DWORD i = 0; i < run.items; ++i) {
        CAVIThread& target = *clipPool[i];
        run.deckControlled = run.deckControlled || captureList[i].in != kNoTapePosition;
        (void)target.clipFile.Close(); // the file is made anew
        target.dataFile.CloseAndRelease(TRUE);
        if (target.referenceClip)
            target.CloseReferenceSources();
        // An item without a file name is passed over, as it asks for no file.
        if (target.clipPath.empty())
            continue;
        if (EngineResult opened = target.clipFile.Open(target.clipPath, CNoBufferingFile::modeWrite); !opened) {
            ReportFileFailure(owner, opened);
            return FALSE;
        }
        BuildAviHeader();
        if (EngineResult header = target.WriteAviHeader(); !header) {
            // Not a target to capture into: what was made of it goes.
            (void)target.clipFile.Close();
            unlink(target.clipPath.c_str());
            ReportFileFailure(owner, header);
            return FALSE;
        }
        run.opened[i] = true;
        // Without the board nothing of it can fail.
        (void)target.PrepareCapture(target.clipFile.GetPosition(), -1, nullptr);
        target.captureWave = captureWave;
        target.waveOpen = FALSE;
        // Without its WAVE file the item is captured with the clip's own sound.
        if (captureWave)
            if (EngineResult opened = target.OpenCaptureWave(); !opened)
                ReportFileFailure(owner, opened);
    }
    return TRUE;
}

// One item of the list: its target and range, and how far it got.
struct CMltAvi::ListItemRun {
    CAVIThread* target = nullptr;
    DWORD in = 0;
    BOOL fromTape = FALSE;
    DWORD framesLeft = 0;
    BOOL capturing = FALSE; // past the in frame
    EngineResult written;   // why the target refused its last frame or sound
    LONG lastPosition = -1;
    DWORD examined = 0;
    DWORD searchLimit = 0;
    deck::RunOffWatch runOff;
};

BOOL CMltAvi::CaptureListItem(DWORD item, CaptureListRun& run)
{
    ListItemRun it;
    it.target = clipPool[item].get();
    it.in = captureList[item].in;
    it.fromTape = it.in != kNoTapePosition;
    it.framesLeft = captureList[item].frames;
    it.capturing = !it.fromTape;
    it.searchLimit = kInFrameSearchSeconds * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond);
    captureItem = item;
    run.runningItem = static_cast<LONG>(item);
    ringFramesDone = 0;
    displayFrame = 0;
    stopRequest = FALSE;
    if (item + 1 == run.items)
        run.lastItem = TRUE;
    if (run.lastItem)
        run.limit = kMaxCaptureLag;

    if (it.fromTape)
        run.ended = CueDeck(static_cast<LONG>(it.in));
    if (run.ended && (it.fromTape || !run.capturing) && !StartListCapture(run))
        run.ended = HardwareInUse();
    if (!run.ended) {
        writeFailed = TRUE;
        return FALSE;
    }
    while (GetState() == kStateCapturing && ListItemTurn(it, run)) {
    }
    return FinishListItem(it, run);
}

BOOL CMltAvi::StartListCapture(CaptureListRun& run)
{
    if ((onOwnThread && !EngineCall<&EngineDeviceLink::KdvBeginCapture>()) ||
        !EngineCall<&EngineDeviceLink::KdvStartCapture>())
        return FALSE;
    run.capturing = TRUE;
    run.nextFrame = boardFrame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrame>();
    EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(run.nextFrame);
    return TRUE;
}

BOOL CMltAvi::ListItemTurn(ListItemRun& it, CaptureListRun& run)
{
    if (stopRequest || !EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>()) {
        Stop();
        return FALSE;
    }
    if (endListRequest.exchange(FALSE)) {
        run.lastItem = TRUE;
        run.limit = kMaxCaptureLag;
    }
    if (endItemRequest.exchange(FALSE))
        return FALSE;
    const DWORD board = EngineCall<&EngineDeviceLink::KdvGetCapturedFrame>();
    if (board != boardFrame && !FollowListBoard(it, run, board))
        return FALSE;
    if (run.nextFrame >= boardFrame) {
        if (ListTapeRanOut(it))
            return FALSE;
        JobWait();
        return TRUE;
    }
    it.runOff.FrameCame();

    const DWORD n = run.nextFrame;
    if (!it.capturing) {
        const ListSearch search = SearchListInFrame(it, run, n);
        if (search != ListSearch::Found)
            return search == ListSearch::Looking;
    }
    if (it.framesLeft > 0 && !(it.written = WriteListFrame(*it.target, n, it.framesLeft)))
        return FALSE;
    run.nextFrame = n + 1;
    EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
    return it.framesLeft != 0;
}

BOOL CMltAvi::FollowListBoard(ListItemRun& it, CaptureListRun& run, DWORD board)
{
    boardFrame = board;
    const DWORD behind = board - run.nextFrame;
    lag = static_cast<LONG>(behind);
    if (it.fromTape) {
        if (behind > kMaxCaptureLag) {
            overflow = TRUE;
            return FALSE;
        }
    } else if (behind > run.limit) {
        // The writer falls behind: this file ends early so that the next
        // one starts nearer the board, with more room to lag.
        if (behind > kMaxCaptureLag) {
            overflow = TRUE;
            run.lastItem = TRUE;
        } else {
            run.limit = run.limit == run.baseLimit ? run.raisedLimit : kMaxCaptureLag;
        }
        return FALSE;
    } else if (!run.lastItem && run.limit != run.baseLimit) {
        const DWORD from = run.limit == run.raisedLimit ? run.baseLimit : run.raisedLimit;
        if (behind + kLagRecover <= from)
            run.limit = from;
    }
    if (EscapePressed()) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

BOOL CMltAvi::ListTapeRanOut(ListItemRun& it)
{
    if (!it.fromTape || !it.runOff.RanOut())
        return FALSE;
    // The item keeps what it took; one that never reached its in frame
    // says so, as when the search runs out.
    if (!it.capturing)
        ReportResult(owner, NoInFrame(), MB_OK);
    return TRUE;
}

CMltAvi::ListSearch CMltAvi::SearchListInFrame(ListItemRun& it, CaptureListRun& run, DWORD n)
{
    const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
    const bool byTimecode = EngineGetAdjustment(kAdjustTapePosition) != 0;
    const LONG position = frame ? FrameTapePosition(frame, byTimecode) : -1;
    BOOL jumpedBack = FALSE;
    if (position >= 0) {
        if (it.lastPosition >= 0 && position != it.lastPosition) {
            if (position >= static_cast<LONG>(it.in))
                it.capturing = TRUE;
            else if (it.lastPosition >= static_cast<LONG>(it.in))
                it.capturing = jumpedBack = TRUE;
        }
        it.lastPosition = position;
    }
    if (!it.capturing) {
        // The slot stays held until the next frame has been looked at.
        run.nextFrame = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n);
        if (++it.examined > it.searchLimit) {
            ReportResult(owner, NoInFrame(), MB_OK);
            return ListSearch::Ended;
        }
        return ListSearch::Looking;
    }
    // The tape ran back over the in frame: the item starts with the frame
    // before the jump.
    if (jumpedBack && !(it.written = WriteListFrame(*it.target, n - 1, it.framesLeft)))
        return ListSearch::Ended;
    return ListSearch::Found;
}

BOOL CMltAvi::FinishListItem(ListItemRun& it, CaptureListRun& run)
{
    CAVIThread& target = *it.target;
    framesCaptured = framesCaptured + ringFramesDone;
    framesMissed = framesMissed + it.framesLeft;
    target.frameCount = static_cast<LONG>(target.frameOffsets.size());
    // Silence owed for frames before the first audio pack goes into the last
    // chunk rather than being left behind in the buffer.
    if (it.written)
        it.written = target.FlushCapturedAudio();
    target.KeepWriteFailure(it.written);
    if (it.fromTape) {
        EngineCall<&EngineDeviceLink::KdvStopCapture>();
        if (onOwnThread)
            EngineCall<&EngineDeviceLink::KdvEndCapture>();
        run.capturing = FALSE;
    }
    if (!it.written) {
        // The write failure is what the user hears of.
        if (it.fromTape)
            (void)StopDeckAnyMode();
        ReportResult(owner, WithText(it.written, kWriteError), MB_ICONSTOP);
        Stop();
        return FALSE;
    }
    return GetState() == kStateCapturing && !run.lastItem;
}

EngineResult CMltAvi::WriteListFrame(CAVIThread& target, DWORD ringFrame, DWORD& framesLeft)
{
    if (paused)
        return {};
    const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(ringFrame);
    if (!frame)
        return BoardFrameLost();
    // The target's resampler states restart after its final flush.
    if (framesLeft == 1)
        target.rateChanged = TRUE;
    if (EngineResult written = target.WriteCapturedFrame(frame); !written)
        return written;
    ringFramesDone = ringFramesDone + 1;
    displayFrame = static_cast<LONG>(ringFramesDone);
    --framesLeft;
    return {};
}

void CMltAvi::FinishCaptureTargets(const CaptureListRun& run)
{
    const BOOL aborted = writeFailed;
    const BOOL keepFiles = GetPrivateProfileInt("KOVA", "KeepCapFiles", 0, "tirvane.ini") != 0;
    for (DWORD i = 0; i < run.items; ++i) {
        CAVIThread& target = *clipPool[i];
        if (target.clipFile.IsOpen()) {
            // The list shows one summary for all its files.
            const HWND targetOwner = target.owner;
            target.owner = 0;
            const EngineResult finished = target.FinishCapture();
            target.owner = targetOwner;
            // Its file is gone, or its parallel WAVE file lacks sound that did
            // not reach the disk: the list did not capture it whole.
            if (!finished) {
                ReportFileFailure(owner, finished);
                writeFailed = TRUE;
            }
        }
        if (!aborted || !run.opened[i])
            continue;
        // The ones not begun go; the rest stay only when captured files are
        // kept.
        if (static_cast<LONG>(i) > run.runningItem || !keepFiles) {
            unlink(target.clipPath.c_str());
            target.DeleteDataFiles();
            if (target.captureWave)
                unlink(target.wavePath.c_str());
        }
    }
}
