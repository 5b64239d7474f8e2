// RtParamTrack: a clip's key-frame parameters, copied from the host's key
// list (frames in the timeline's frames from the clip's start, each key's
// parameter block copied into a block of the host's memory, given back when
// the track goes). Objects copied for a split segment share it.
#pragma once

#include "prhost/playrecords.h"

#include <memory>
#include <vector>

struct RtParamKey {
    LONG frame;
    BYTE* params; // in the host's memory; none when the host gave none
    LONG size;
};

class RtParamTrack {
public:
    // scale: host time per frame. A block the host cannot allocate leaves
    // its key without one.
    RtParamTrack(HostMemoryFuncs* memory, const HostKeyList& list, LONG scale);
    ~RtParamTrack();
    RtParamTrack(const RtParamTrack&) = delete;
    RtParamTrack& operator=(const RtParamTrack&) = delete;

    // The first 32-bit value of key i's block (0 when it has none).
    LONG FirstValue(std::size_t i) const;

    std::vector<RtParamKey> keys;

private:
    HostMemoryFuncs* memory_;
};

std::shared_ptr<RtParamTrack> MakeParamTrack(HostServices* services, const HostKeyList& list, LONG scale);
