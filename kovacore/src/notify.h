// KovaNotifyApi: the timer notification to the callback window and the
// notification thread that watches the status block's notification counter.
#pragma once

#include "device.h"

#include <atomic>
#include <mutex>
#include <thread>

class KovaNotifyApi final : public KovaPart<IKovaNotifyApi> {
public:
    explicit KovaNotifyApi(KovaDevice& device) : KovaPart(device) {}
    ~KovaNotifyApi() override;

    // Under the global lock.
    KovaResult SetCallbackWindow(HWND window) override;
    KovaResult GetCallbackWindow(HWND* window) override;
    KovaResult EnableCallbackWindow(BOOL enable) override;
    KovaResult SetNotification(DWORD kind, KovaNotifyCallback callback, DWORD_PTR user) override;
    KovaResult GetNotification(DWORD kind, KovaNotifyCallback* callback, DWORD_PTR* user) override;

    // At every open of the device: reads the timer period.
    void Open();
    // At the object's last close: ends this process's timer and the
    // notification thread.
    void Close();
    bool IsOpen() const { return open_.load(); }

private:
    void StopThread();
    void Watch();

    std::atomic<bool> open_{false};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex callbackMutex_;
    KovaNotifyCallback callback_ = nullptr;
    DWORD_PTR user_ = 0;
};
