#include "paramtrack.h"

#include <cstring>

LONG RtParamTrack::FirstValue(std::size_t i) const
{
    const std::vector<BYTE>& p = keys[i].params;
    if (p.size() < 4)
        return 0;
    return static_cast<LONG>(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
}

std::shared_ptr<const RtParamTrack> MakeParamTrack(const HostKeyList& list, LONG scale)
{
    auto track = std::make_shared<RtParamTrack>();
    if (scale <= 0)
        scale = 1;
    for (LONG i = 0; list.keys && i < list.count; ++i) {
        const HostKey& k = list.keys[i];
        RtParamKey key{k.time / scale, {}};
        if (k.params && k.paramSize > 0) {
            const auto* p = static_cast<const BYTE*>(k.params);
            key.params.assign(p, p + k.paramSize);
        }
        track->keys.push_back(std::move(key));
    }
    return track;
}
