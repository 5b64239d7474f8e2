// CCopyThread: copies the in..out range of a clip into a new DV AVI on its
// own thread (job mode 5), the audio converted to the output audio rate.
#pragma once

#include "media/avithread.h"

#include <memory>

class CCopyThread : public CAVIThread {
public:
    CCopyThread();
    ~CCopyThread() override;

    // The source clip and its range.
    void SetSource(const std::string& path, LONG in, LONG out);
    // mode 5: copy into destination.
    BOOL StartJob(LONG mode, const std::string& destination, LONG unused, HWND ownerWindow) override;
    void Stop() override;
    virtual void CopyClipRange();

private:
    void RunCopy();

    std::unique_ptr<CAVIThread> source_;
    std::string sourcePath_;
    LONG in_ = 0;
    LONG out_ = 0;
    std::vector<BYTE> frame_;
    std::vector<std::int16_t> audio_;
    std::thread copyThread_;
};
