/*
 * Decides whether a capture may start, where it writes and which job it runs. The functions work
 * from the facts passed in and only return a decision; the caller has to carry it out. The one
 * call outwards is the deck query that PlanCaptureJob makes through its callback.
 */
#include "kovideo/capturerules.h"

#include "media/avithread.h"
#include "media/deckstate.h"

namespace kovideo {

bool CaptureTaken(const CaptureConditions& c)
{
    return c.callbackRegistered && c.dvConnected && !c.restartPending && c.engineIdle && !c.linked && !c.scrubbing &&
           !c.outputActive && !c.searching;
}

CaptureTargetStep CaptureTargetFor(const CaptureTargetFacts& facts, const CaptureTargetSettings& settings)
{
    if (!facts.hasPath)
        return settings.createNewFileName ? CaptureTargetStep::NumberedInFolder : CaptureTargetStep::AskForFile;
    if (!facts.fileExists)
        return CaptureTargetStep::Write;
    // Automatic naming is tested before the play list and overwrite questions, so with it on an
    // existing file leads to a new name and neither question arises.
    if (settings.createNewFileName)
        return CaptureTargetStep::NumberedBeside;
    // The capture could not write a file a play list entry holds open: it
    // is refused before the question.
    if (facts.playListHolds)
        return CaptureTargetStep::RefuseHeldOpen;
    return settings.checkOverwrite ? CaptureTargetStep::AskOverwrite : CaptureTargetStep::Write;
}

std::string OverwriteQuestion(const std::string& path)
{
    return path + "\nThis file already exists.\n\nOverwrite existing file?";
}

CaptureJob PlanCaptureJob(const kovadrv::DeckStatus& status, const CaptureJobFacts& facts,
                          const std::function<LONG()>& askDeckFrame)
{
    if (!facts.outputActive && status.Answered() && DeckShowsOneFrame(status.mode)) {
        // The deck is asked only when the subcode gave no frame, that is, a negative number.
        const LONG position = facts.subcodeFrame >= 0 ? facts.subcodeFrame : askDeckFrame();
        if (position >= 0)
            return {kJobDeckCapture, position, false};
    }
    // A paused deck that yields no position also ends up here. Shift counts only for this job.
    return {kJobCapture, std::nullopt, facts.shiftHeld};
}

bool DeckShowsOneFrame(int mode)
{
    return mode == deck::kModeForwardPause || mode == deck::kModeReversePause;
}

} // namespace kovideo
