// RtPicturePool: the work pictures the clips of every cut list borrow while
// rendering, from the host's memory, 16-byte aligned. A given-back picture
// is kept as a spare for the next taker; beyond eight spares it goes back
// to the host.
#pragma once

#include "prhost/playrecords.h"

#include "platform/wintypes.h"

#include <cstddef>
#include <mutex>
#include <vector>

class RtPicturePool {
public:
    RtPicturePool() = default;
    RtPicturePool(const RtPicturePool&) = delete;
    RtPicturePool& operator=(const RtPicturePool&) = delete;

    // A spare, or size bytes from the host's memory; null when the host
    // gives none.
    BYTE* Take(HostServices* services, std::size_t size);
    // Null and a picture not in use are passed over.
    void Give(BYTE* picture);
    // Every spare back to the host: the next pictures may have another size.
    void Drain();

private:
    struct Picture {
        void* raw;
        BYTE* aligned;
        HostServices* services;
    };
    static void Dispose(const Picture& picture);

    std::mutex lock_;
    std::vector<Picture> spares_;
    std::vector<Picture> inUse_;
};
