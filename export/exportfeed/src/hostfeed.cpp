#include "exportfeed/hostfeed.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace exportfeed {

namespace {

// How often the pump runs at least while the exporting thread has nothing
// to fetch: the progress window's input stays answered.
constexpr std::chrono::milliseconds kPumpPeriod{10};

} // namespace

HostFeed::HostFeed(const ExportCallbacks& host, unsigned frames, std::size_t bytes, Convert convert)
    : host_(host), frames_(frames), bytes_(bytes), convert_(convert),
      slots_(std::min(frames, kAhead + 1), std::vector<BYTE>(bytes)), samples_(2 * kExportAudioChunk)
{
}

int HostFeed::Run(const std::function<int()>& work, const Pump& pump)
{
    int result = 0;
    std::thread worker([&] {
        result = work();
        std::lock_guard lock(mutex_);
        workDone_ = true;
        changed_.notify_all();
    });
    Serve(pump);
    worker.join();
    return result;
}

void HostFeed::Serve(const Pump& pump)
{
    std::unique_lock lock(mutex_);
    while (!workDone_) {
        // Sound first: the plug-in waits for it, while pictures are ahead.
        if (audioAsked_)
            ServeAudio(lock);
        else if (CanPull())
            PullPicture(lock);
        else
            changed_.wait_for(lock, kPumpPeriod, [&] { return workDone_ || audioAsked_ || CanPull(); });
        if (!pump || workDone_)
            continue;
        lock.unlock();
        const bool go = pump();
        lock.lock();
        if (!go && !stopped_) {
            stopped_ = true;
            changed_.notify_all();
        }
    }
}

bool HostFeed::CanPull() const
{
    // The slot is free once the plug-in has moved past the frame it held.
    return !stopped_ && !failed_ && pulled_ < frames_ && pulled_ < held_ + slots_.size();
}

void HostFeed::PullPicture(std::unique_lock<std::mutex>& lock)
{
    const unsigned frame = pulled_;
    // The slot is the exporting thread's alone until pulled_ passes it.
    lock.unlock();
    const void* picture = host_.video(frame);
    if (picture) {
        BYTE* slot = slots_[frame % slots_.size()].data();
        if (convert_)
            convert_(static_cast<const BYTE*>(picture), slot, bytes_);
        else
            std::memcpy(slot, picture, bytes_);
    }
    lock.lock();
    if (picture)
        ++pulled_;
    else
        failed_ = true;
    changed_.notify_all();
}

void HostFeed::ServeAudio(std::unique_lock<std::mutex>& lock)
{
    const int first = audioFirst_;
    unsigned count = audioCount_;
    // The plug-in waits for the answer: samples_ is free to fill.
    lock.unlock();
    const void* samples = host_.audio(first, &count);
    count = samples ? std::min(count, kExportAudioChunk) : 0;
    if (samples)
        std::memcpy(samples_.data(), samples, std::size_t{count} * 4);
    lock.lock();
    audioCount_ = count;
    audioGot_ = samples != nullptr;
    audioAsked_ = false;
    changed_.notify_all();
}

const BYTE* HostFeed::Picture(unsigned frame)
{
    std::unique_lock lock(mutex_);
    if (frame < held_ || frame >= frames_ || stopped_)
        return nullptr;
    held_ = frame;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopped_ || failed_ || pulled_ > frame; });
    if (stopped_ || pulled_ <= frame)
        return nullptr;
    return slots_[frame % slots_.size()].data();
}

const void* HostFeed::Audio(int firstSample, unsigned* count)
{
    std::unique_lock lock(mutex_);
    audioFirst_ = firstSample;
    audioCount_ = *count;
    audioAsked_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !audioAsked_; });
    *count = audioCount_;
    return audioGot_ ? samples_.data() : nullptr;
}

bool HostFeed::Stopped()
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

unsigned HostFeed::Held()
{
    std::lock_guard lock(mutex_);
    return held_;
}

} // namespace exportfeed
