// RtParamTrack: a clip's key-frame parameters, copied from the host's key
// list (frames in the timeline's frames from the clip's start, each key's
// parameter block copied). Objects copied for a split segment share it.
#pragma once

#include "prhost/playrecords.h"

#include <memory>
#include <vector>

struct RtParamKey {
    LONG frame;
    std::vector<BYTE> params; // empty when the host gave none
};

struct RtParamTrack {
    std::vector<RtParamKey> keys;

    // The first 32-bit value of key i's block (0 when it has none).
    LONG FirstValue(std::size_t i) const;
};

// A track from the host's keys, whose times are host time (scale per frame).
std::shared_ptr<const RtParamTrack> MakeParamTrack(const HostKeyList& list, LONG scale);
