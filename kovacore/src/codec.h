// KovaCodecApi: one decode and one encode session of the software DV codec
// per device object, each with its pixel format.
#pragma once

#include "device.h"

#include "zrsoftdv.h"

#include <mutex>

class KovaCodecApi final : public KovaPart<IKovaCodecApi> {
public:
    explicit KovaCodecApi(KovaDevice& device) : KovaPart(device) {}

    KovaResult DecompressBegin(LONG width, LONG height, DWORD bits, DWORD compression) override;
    KovaResult DecompressFrame(const BYTE* frame, void* pixels) override;
    KovaResult DecompressEnd() override;
    KovaResult CompressBegin(LONG width, LONG height, DWORD bits, DWORD compression) override;
    KovaResult CompressFrame(const void* pixels, BYTE* frame) override;
    KovaResult CompressEnd() override;

private:
    struct Session {
        bool open = false;
        BITMAPINFOHEADER format{};
    };

    // Each under the lock: a session opens and closes whole, and a frame
    // call works on a copy of the open session's format.
    KovaResult Begin(Session& session, LONG width, LONG height, DWORD bits, DWORD compression);
    KovaResult End(Session& session);
    bool OpenFormat(const Session& session, BITMAPINFOHEADER& format);

    std::mutex mutex_;
    Session decode_;
    Session encode_;
};

// The format header of every frame call: image size = height x the row
// length in bytes rounded up to four.
BITMAPINFOHEADER KovaCodecFormat(LONG width, LONG height, DWORD bits, DWORD compression);
