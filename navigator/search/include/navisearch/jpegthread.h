// The thread that makes entries with thumbnails during the scene search:
// its hidden worker window takes each hit (WM_COMMAND 8090, lParam an
// IndexSearchHit it then owns), makes an entry of its frame and sends it to
// the receiving window (WM_COMMAND 8080, lParam a tapeindex::IndexEntry the
// receiver takes by answering 1). Out of memory it posts WM_COMMAND 209
// with lParam 1 to the receiver. Closing the worker window frees the hits
// still queued.
#pragma once

#include "media/indexdata.h"
#include "platform/window.h"
#include "suite/tapeindex.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace navi {

inline constexpr WORD kJpegHit = 8090;
inline constexpr WORD kJpegEntry = 8080;
inline constexpr WORD kSearchNoMemory = 209;

// A scene-search hit: the time code, recording date and a copy of the frame.
struct IndexSearchHit {
    CTimeCode timecode;
    LONG recordingTime = 0;
    int dateValid = 0;
    std::vector<BYTE> frame;
};

// An entry made from a hit: its thumbnail from the frame copy (patched for
// the decoder), IN = OUT =
// the hit's time code, its recording date when the hit's is valid. Null
// with made -1 (no thumbnail) or -2 (out of memory), or when no entry could
// be made.
std::unique_ptr<tapeindex::IndexEntry> EntryFromHit(IndexSearchHit& hit, bool pal, int qualitySetting,
                                                    const char* codecLibrary, int* made);

class CCreateJpegThread {
public:
    CCreateJpegThread() = default;
    ~CCreateJpegThread();
    CCreateJpegThread(const CCreateJpegThread&) = delete;
    CCreateJpegThread& operator=(const CCreateJpegThread&) = delete;

    // Starts the thread; codecLibrary: the thumbnail codec to bind.
    bool Start(HWND receiver, bool pal, int qualitySetting, const char* codecLibrary);
    bool Busy() const { return busy_.load(); }
    // The worker window once the thread made it; 0 before and after.
    HWND Window() const { return window_.load(); }
    // Closes the worker window and waits for the thread to end.
    void Stop();

private:
    void Run();
    LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void MakeEntry(IndexSearchHit* hit);

    std::thread thread_;
    std::atomic<bool> busy_{false};
    std::atomic<HWND> window_{0};
    bool destroyed_ = false;
    HWND receiver_ = 0;
    bool pal_ = false;
    int quality_ = 50;
    const char* codecLibrary_ = nullptr;
};

} // namespace navi
