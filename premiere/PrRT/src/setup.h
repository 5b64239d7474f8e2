// The playback module's setup (selector 34): the dialog over the project's
// preferences block and the overlay quality, and what a change sets off.
// The decision is a plain function; the dialog only shows and takes values.
#pragma once

#include "prefs.h"
#include "rtmodulecontext.h"

#include "prhost/playrecords.h"

// What the dialog edits.
struct RtSetupValues {
    RtPrefs options;
    int overlayQuality = 0; // 0 high, 1 mid, 2 low
    bool hideDecision = false;
};

// After OK: the timeline is rebuilt (selector 34 answers 13), or the host
// re-evaluates the whole timeline, or nothing.
struct RtSetupOutcome {
    bool rebuild = false;
    bool reevaluate = false;
};
RtSetupOutcome DecideSetup(const RtPrefs& before, const RtPrefs& after, bool reevaluateAnswer, LONG versionCode);

// The host's version code for a standard record's version.
LONG HostVersionCode(LONG version);

// The record selector 34 gets: its fourth word points to the project's block.
struct HostSetupRecord {
    LONG reserved[3];
    void* prefs;
};

// Shows the dialog (none without an application: Cancel); IDOK with the
// values taken.
int ShowSetupDialog(RtSetupValues& values);

// Selector 34: the project's block made valid, the dialog, its outcome
// written back; 13 when the timeline is to be rebuilt. With timeline cut
// lists open, an older host is asked whether to re-evaluate them.
LONG RunSetup(HostStdRecord* record, HostSetupRecord* setup, RtModuleContext& module);
