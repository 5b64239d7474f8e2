// The capture command's decisions as tables: each condition that holds the
// command back, the target file's steps by the document's file and the
// settings, and the job by the deck's state.
#include "kovideo/capturerules.h"

#include "media/avithread.h"
#include "media/deckstate.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

// The test first proves that one state lets the command through, then spoils a single condition at
// a time, so a refusal can come only from the condition named in the row.
TEST(CaptureRules, EachConditionHoldsTheCommandBack)
{
    // The values are matched to fields by position, so they depend on the declaration order in
    // CaptureConditions. The three that are true are the registered callback, the connected device
    // and the idle engine.
    const CaptureConditions ready{true, true, false, true, false, false, false, false};
    EXPECT_TRUE(CaptureTaken(ready));
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(CaptureConditions&);
    };
    const Case cases[] = {
        {"no frames reach the view", [](CaptureConditions& c) { c.callbackRegistered = false; }},
        {"no DV device", [](CaptureConditions& c) { c.dvConnected = false; }},
        {"restart pending", [](CaptureConditions& c) { c.restartPending = true; }},
        {"a job runs", [](CaptureConditions& c) { c.engineIdle = false; }},
        {"linked to the editor", [](CaptureConditions& c) { c.linked = true; }},
        {"scrubbing", [](CaptureConditions& c) { c.scrubbing = true; }},
        {"output runs", [](CaptureConditions& c) { c.outputActive = true; }},
        {"searching", [](CaptureConditions& c) { c.searching = true; }},
    };
    for (const Case& c : cases) {
        // Works on a copy, so the ready state stays intact for the next row.
        CaptureConditions conditions = ready;
        c.spoil(conditions);
        EXPECT_FALSE(CaptureTaken(conditions)) << c.name;
    }
}

// The rows fix the order of the decisions. Without a path, numbering picks between a numbered name
// and asking for a file. With a path to a new file, it is written. For an existing file numbering
// comes first, then the refusal of a held file, and last the overwrite question.
TEST(CaptureRules, TargetStepsByFileAndSettings)
{
    using S = CaptureTargetStep;
    struct Case {
        // The first three describe the document's file, where held means the play list has it
        // open; the last two are the settings.
        bool hasPath, exists, held, numbered, ask;
        S step;
    };
    const Case cases[] = {
        {false, false, false, true, true, S::NumberedInFolder},
        {false, false, false, false, true, S::AskForFile},
        {true, false, false, false, true, S::Write},  // a new file is written without a question
        {true, false, false, true, true, S::Write},   // a new file keeps its name even when numbering
        {true, true, false, true, true, S::NumberedBeside},
        {true, true, true, true, true, S::NumberedBeside}, // a fresh name is free of the play list
        {true, true, true, false, true, S::RefuseHeldOpen},
        {true, true, true, false, false, S::RefuseHeldOpen}, // refused even without the question
        {true, true, false, false, true, S::AskOverwrite},
        {true, true, false, false, false, S::Write},
    };
    // The two braced groups build separate arguments, file state and settings. All five flags go
    // into the message because the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(CaptureTargetFor({c.hasPath, c.exists, c.held}, {c.numbered, c.ask}), c.step)
            << c.hasPath << c.exists << c.held << " numbered " << c.numbered << " ask " << c.ask;
    EXPECT_EQ(OverwriteQuestion("D:\\cap\\a.avi"), "D:\\cap\\a.avi\nThis file already exists.\n\nOverwrite existing file?");
}

// Makes the status of a deck that is present, in the given mode. The answered flag is the only one
// ever set, so nothing else in flags can sway the result.
kovadrv::DeckStatus Deck(int mode, bool answered)
{
    kovadrv::DeckStatus status;
    status.present = true;
    status.mode = mode;
    status.flags = answered ? kovadrv::kDeckAnswered : 0;
    return status;
}

// A deck start needs a playback pause, an answered status, no running output and a known position;
// otherwise the job captures the live input. Shift changes only the live job, which then starts
// paused.
TEST(CaptureRules, JobByTheDecksState)
{
    struct Case {
        const char* name;
        int mode;
        bool answered, output, shift;
        // A negative position means none is known, while 0 is a real frame. The subcode position
        // is preferred: with 1200 and 5 the job starts at 1200, with -1 and 77 it starts at 77.
        LONG subcode, driver;
        CaptureJob job;
        // Whether the driver may be asked at all; the rows allow it only when a deck start lacks a
        // subcode position.
        bool asksDriver;
    };
    // Neither live job carries a start position; they differ only in the final paused flag.
    const CaptureJob live{kJobCapture, std::nullopt, false}, livePaused{kJobCapture, std::nullopt, true};
    const Case cases[] = {
        {"paused, subcode position", deck::kModeForwardPause, true, false, false, 1200, 5, {kJobDeckCapture, 1200, false}, false},
        {"reverse pause", deck::kModeReversePause, true, false, false, 30, 5, {kJobDeckCapture, 30, false}, false},
        {"subcode frame 0 is a position", deck::kModeForwardPause, true, false, false, 0, 5, {kJobDeckCapture, 0, false}, false},
        {"no subcode: the driver's position", deck::kModeForwardPause, true, false, false, -1, 77, {kJobDeckCapture, 77, false}, true},
        {"no position at all: the input", deck::kModeForwardPause, true, false, false, -1, -1, live, true},
        {"the deck start ignores Shift", deck::kModeForwardPause, true, false, true, 1200, 5, {kJobDeckCapture, 1200, false}, false},
        {"not answered yet", deck::kModeForwardPause, false, false, false, 1200, 5, live, false},
        {"an output runs", deck::kModeForwardPause, true, true, false, 1200, 5, live, false},
        {"playing", deck::kModePlaying, true, false, false, 1200, 5, live, false},
        {"recording", deck::kModeRecording, true, false, false, 1200, 5, live, false},
        {"record pause", deck::kModeRecordPause, true, false, false, 1200, 5, live, false},
        {"stopped", deck::kModeStopped, true, false, false, -1, 5, live, false},
        {"no tape, Shift", deck::kModeNoTape, true, false, true, -1, 5, livePaused, false},
        {"playing, Shift", deck::kModePlaying, true, false, true, 1200, 5, livePaused, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        // The driver's position is passed as a function so that it is fetched only on demand. The
        // lambda notes the call, which lets the test check that demand as well as the job.
        const CaptureJob job = PlanCaptureJob(Deck(c.mode, c.answered), {c.output, c.shift, c.subcode}, [&] {
            asked = true;
            return c.driver;
        });
        EXPECT_EQ(job, c.job) << c.name;
        EXPECT_EQ(asked, c.asksDriver) << c.name;
    }
}

TEST(CaptureRules, OnlyThePlaybackPausesShowOneFrame)
{
    // Record pause is the telling row: it is a pause too, yet it must not count as showing one
    // frame.
    const std::pair<LONG, bool> cases[] = {
        {deck::kModeForwardPause, true}, {deck::kModeReversePause, true}, {deck::kModeRecordPause, false},
        {deck::kModePlaying, false},     {deck::kModeStopped, false},     {deck::kModeNoTape, false},
        {deck::kModeSearchForwardSlower, false},
    };
    for (const auto& [mode, one] : cases)
        EXPECT_EQ(DeckShowsOneFrame(mode), one) << mode;
}

} // namespace
