/*
 * Runs one cue on its own thread, so the caller can poll while the tape moves. StartCue claims
 * `busy`, CueDeck then cues the deck, and only its success leads on to PlayPastTarget. The result
 * is written before `busy` clears, so a caller that sees the thread idle reads a finished value.
 */
#include "jumpthread.h"

#include "media/devicelink.h"
#include "media/timecode.h"
#include "platform/timer.h"

namespace {

constexpr BYTE kDeckPlaying = 7;
constexpr DWORD kInfoDeckModeByte = 590;

BYTE DeckMode()
{
    const BYTE* info = EngineInfoBlock();
    return info ? std::atomic_ref<const BYTE>(info[kInfoDeckModeByte]).load() : 0;
}

} // namespace

CJumpThread::~CJumpThread()
{
    RequestStop();
    if (cue_.joinable())
        cue_.join();
}

BOOL CJumpThread::StartCue(LONG target)
{
    if (busy.exchange(TRUE))
        return FALSE;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // would terminate the process.
    if (cue_.joinable())
        cue_.join();
    target_ = target;
    result_ = {};
    onOwnThread = TRUE; // the engine's waits sleep instead of dispatching
    cue_ = std::thread(&CJumpThread::Body, this);
    return TRUE;
}

void CJumpThread::Body()
{
    stopRequest = FALSE;
    jobState = kStateCapturing;
    result_ = CueDeck(target_);
    if (result_)
        result_ = PlayPastTarget();
    jobState = kStateIdle;
    busy = FALSE;
}

EngineResult CJumpThread::PlayPastTarget()
{
    while (!stopRequest) {
        const LONG p = TapePositionFromSubcode(nullptr);
        if (p != -1 && p >= target_)
            return {};
        if (DeckMode() != kDeckPlaying) {
            stopRequest = TRUE;
            return NoInFrame();
        }
        Sleep(1);
    }
    return UserCancelled();
}
