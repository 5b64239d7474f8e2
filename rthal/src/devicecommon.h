// What the device classes of the boards share: their interface lookup and
// the reading of one frame's audio from the playback module's pulls.
#pragma once

#include "media/dvglobals.h"
#include "rthal/haldevice.h"

#include <cstdint>
#include <vector>

// The samples the playback module is asked for per pull call.
constexpr int kPullUnit = 768;

// GetInterface of a device that is both HalDevice and HalAudio: 0 and 2 the
// device, 1 and 3 its audio.
void* DeviceInterface(HalDevice* device, HalAudio* audio, int id);

// The block-form pull's one cached second of audio: a frame's sample pairs
// are read from the one or two blocks (a second each) they lie in.
struct PulledBlock {
    std::vector<std::int16_t> samples;
    int index = -1; // the block held; below 0 none
};
// The samples of source frame `index` into out; their count.
int ReadFrameFromBlocks(int source, LONG index, bool pal, int rate, HalBlockPull pull, PulledBlock& block,
                        std::int16_t* out);
