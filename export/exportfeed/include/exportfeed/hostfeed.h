// An export split over two threads: the plug-in's encoding and writing run
// on a thread of their own, while the thread that called the export serves
// them the host's pictures, a few frames ahead, and its sound on request.
// The host is called only on its own thread, one call at a time, pictures in
// rising order, as by a plug-in of one thread; its decoding of the next
// pictures overlaps the plug-in's work on the current one.
#pragma once

#include "exportprocs.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace exportfeed {

// The host's picture into the plug-in's form, bytes long.
using Convert = void (*)(const BYTE* source, BYTE* destination, std::size_t bytes);
// Runs on the exporting thread between the host's calls and while it waits
// for the plug-in (the progress window's input); false stops the pictures.
using Pump = std::function<bool()>;

class HostFeed {
public:
    // Pictures pulled ahead of the one the plug-in holds.
    static constexpr unsigned kAhead = 2;

    // Pulls frames 0 to frames - 1, bytes each, through host.video; convert
    // null copies them as the host gives them.
    HostFeed(const ExportCallbacks& host, unsigned frames, std::size_t bytes, Convert convert = nullptr);
    HostFeed(const HostFeed&) = delete;
    HostFeed& operator=(const HostFeed&) = delete;

    // On the exporting thread: runs work on a thread of its own and serves
    // it until it returns; work's result.
    int Run(const std::function<int()>& work, const Pump& pump = nullptr);

    // On work's thread. The picture of frame, asked in rising order, valid
    // until the next call; null when the host gave none, for a frame behind
    // the one held or past the end, and once the pump stopped the feed.
    const BYTE* Picture(unsigned frame);
    // host.audio; the samples are copied out, valid until the next call.
    const void* Audio(int firstSample, unsigned* count);
    // The pump asked for the stop (a cancel, not a failure).
    bool Stopped();
    // The frame the plug-in last asked for.
    unsigned Held();

private:
    void Serve(const Pump& pump);
    bool CanPull() const;
    void PullPicture(std::unique_lock<std::mutex>& lock);
    void ServeAudio(std::unique_lock<std::mutex>& lock);

    const ExportCallbacks host_;
    const unsigned frames_;
    const std::size_t bytes_;
    const Convert convert_;
    std::vector<std::vector<BYTE>> slots_; // frame f in slot f % slots_.size()
    std::vector<std::int16_t> samples_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned pulled_ = 0; // frames below are in their slots
    unsigned held_ = 0;   // the lowest frame the plug-in may still ask for
    bool failed_ = false; // the host gave no picture for frame pulled_
    bool stopped_ = false;
    bool workDone_ = false;
    // A request for sound, from work's thread to the exporting thread.
    bool audioAsked_ = false;
    int audioFirst_ = 0;
    unsigned audioCount_ = 0;
    bool audioGot_ = false;
};

} // namespace exportfeed
