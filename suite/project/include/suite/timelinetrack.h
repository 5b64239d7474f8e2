// The tracks as the engine, the project file and the timeline window number
// them.
#pragma once

namespace koedit {

// Track ids as the engine and the project number them.
enum TimelineTrack : int {
    kTrackMainAV = 0,
    kTrackInsertAV = 1,
    kTrackExAudio1 = 2,
    kTrackExAudio2 = 3,
    kTrackTransitions = 4,
    kTrackTitle = 5,
};

} // namespace koedit
