// KovaCaptureApi: capture from the DV input in place, frame by frame, and the
// idle receive that keeps the input monitored between captures and playbacks.
#pragma once

#include "device.h"

class KovaCaptureApi final : public KovaPart<IKovaCaptureApi> {
public:
    explicit KovaCaptureApi(KovaDevice& device) : KovaPart(device) {}

    // State changes, under the global lock.
    KovaResult BeginCapture() override;
    KovaResult StartCapture() override;
    KovaResult StopCapture() override;
    KovaResult EndCapture() override;
    // Frame exchange, without the lock.
    KovaResult GetCapturedFrame(DWORD* frames) override;
    KovaResult GetFrameAddr(DWORD frame, BYTE** address) override;
    KovaResult SetCapturedFrame(DWORD frames) override;
    KovaResult WaitCapturedFrame(DWORD seen, DWORD milliseconds, DWORD* stop, DWORD* frames) override;

    // For callers that hold the global lock (the device's close).
    KovaResult StopCaptureLocked();
    KovaResult EndCaptureLocked();

    // The receive program between captures and playbacks. The caller holds
    // the handshake with the interrupt routine.
    KovaResult StartIdleReceive();
    // Nothing when the idle receive does not run; false when its program did
    // not stop.
    bool StopIdleReceive();

private:
    KovaResult BeginCaptureLocked();
};
