// One Main AV entry of the timeline: its clip's frames in .. in + duration - 1
// and the level envelope over them. The track is an ordered run of them
// without gaps; the transitions hang between them.
#pragma once

#include "media/audiolevel.h"
#include "media/avithread.h"

#include <memory>

struct MainEntry {
    CAVIThread* clip = nullptr;
    DWORD in = 0;
    DWORD duration = 0;
    std::unique_ptr<CAviAudioLevel> level = nullptr;
};
