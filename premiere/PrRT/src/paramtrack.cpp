/*
 * Copies the host's keys one for one, turning their times into frames, and frees the parameter
 * blocks through the same memory functions that allocated them; memory_ must therefore outlive the
 * track.
 */
#include "paramtrack.h"

#include <cstring>

RtParamTrack::RtParamTrack(HostMemoryFuncs* memory, const HostKeyList& list, LONG scale) : memory_(memory)
{
    if (scale <= 0)
        scale = 1;
    // Both functions are required, so that no block is taken that could not be given back.
    const bool canCopy = memory && memory->allocate && memory->dispose;
    for (LONG i = 0; list.keys && i < list.count; ++i) {
        const HostKey& k = list.keys[i];
        // Division drops the remainder: at scale 10, time 29 is frame 2. The key is added even
        // without a block, so indexes match the host's list.
        RtParamKey key{k.time / scale, nullptr, 0};
        if (canCopy && k.params && k.paramSize > 0) {
            key.params = static_cast<BYTE*>(memory->allocate(static_cast<std::size_t>(k.paramSize)));
            if (key.params) {
                std::memcpy(key.params, k.params, static_cast<std::size_t>(k.paramSize));
                key.size = k.paramSize;
            }
        }
        keys.push_back(key);
    }
}

RtParamTrack::~RtParamTrack()
{
    for (const RtParamKey& key : keys)
        if (key.params)
            memory_->dispose(key.params);
}

LONG RtParamTrack::FirstValue(std::size_t i) const
{
    const BYTE* p = keys[i].params;
    if (!p || keys[i].size < 4)
        return 0;
    // Lowest byte first: 10 27 00 00 in hex gives 10000.
    return static_cast<LONG>(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
}

std::shared_ptr<RtParamTrack> MakeParamTrack(HostServices* services, const HostKeyList& list, LONG scale)
{
    return std::make_shared<RtParamTrack>(services ? services->memory : nullptr, list, scale);
}
