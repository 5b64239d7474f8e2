// When the preview plays a frame's sound on the computer.
#include "preview.h"

#include <gtest/gtest.h>

namespace {

// Runs the rows in order through PreviewSoundPlays with one shared lastPaused, so a row's answer
// can depend on the rows before it.
TEST(PreviewSound, PlaysInPlayModesAndOncePerFrameInPause)
{
    struct Case {
        const char* name;
        PreviewSoundState state;
        bool plays;
    };
    // Keep the last three rows in this order: frame 200 sounds, its repeat is silent, and 199
    // sounds because it differs, although it is lower.
    const Case cases[] = {
        {"play", {true, true, false, 7, 100}, true},
        {"slow reverse", {true, true, false, 20, 100}, true},
        {"record", {true, true, false, 5, 100}, true},
        {"unsettled status", {false, true, false, 7, 100}, false},
        {"no valid stream", {true, false, true, 7, 100}, false},
        {"winding", {true, true, true, 3, 100}, false},
        {"stopped, stream running", {true, true, true, 2, 100}, true},
        {"stopped, no stream", {true, true, false, 2, 100}, false},
        {"pause, a new frame", {true, true, true, 10, 200}, true},
        {"pause, the same frame again", {true, true, true, 10, 200}, false},
        {"frame step back, another frame", {true, true, true, 14, 199}, true},
    };
    // No row uses frame -1, so the first paused frame counts as new.
    LONG lastPaused = -1;
    for (const Case& c : cases)
        EXPECT_EQ(PreviewSoundPlays(c.state, lastPaused), c.plays) << c.name;
    EXPECT_EQ(lastPaused, 199);
}

} // namespace
