// What a component instance holds, shared by the sources of the layer.
#pragma once

#include "quicktime.h"

#include <vector>

struct ComponentRecord {
    OSType type = 0;
    OSType subType = 0;
    // Standard compression of pictures.
    SCSpatialSettings spatial{QtType('r', 'a', 'w', ' '), 0, 32, 1023};
    SCTemporalSettings temporal{0, 30 << 16, 0};
    // Standard compression of sound.
    std::uint32_t soundRate = 44100u << 16; // unsigned 16.16
    std::int16_t soundSize = 16;
    std::int16_t soundChannels = 2;
    OSType soundCompression = QtType('s', 'o', 'w', 't');
    // The movie exporter's sources.
    struct Source {
        OSType trackType;
        TimeScale scale;
        std::int32_t trackID;
        MovieExportGetPropertyProc getProperty;
        MovieExportGetDataProc getData;
        void* refcon;
    };
    std::vector<Source> sources;
};

namespace quicktime {

// The codecs the picture component offers, the compressors the sound one does.
bool IsPictureCodec(OSType codec);
bool IsSoundCompressor(OSType compressor);

} // namespace quicktime
