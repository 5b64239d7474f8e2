/*
 * Runs a worker thread whose own window receives search hits, turns each into an index entry with
 * a thumbnail and offers it to a receiver window. A hit arrives as a message carrying an owning
 * pointer, and the worker frees it whether or not an entry comes of it. Start and Stop meet the
 * worker through busy_ and window_: Stop waits for the window, closes it and joins the thread.
 */
#include "navisearch/jpegthread.h"

#include "navicontrols/thumbnail.h"
#include "suite/thumbcodec.h"

#include <memory>

namespace navi {

CCreateJpegThread::~CCreateJpegThread() { Stop(); }

bool CCreateJpegThread::Start(HWND receiver, bool pal, int qualitySetting, const char* codecLibrary)
{
    if (busy_.load())
        return false;
    receiver_ = receiver;
    pal_ = pal;
    quality_ = qualitySetting;
    codecLibrary_ = codecLibrary;
    destroyed_ = false;
    // Set before the thread exists, so that a Stop called right after Start sees a busy worker and
    // waits for its window.
    busy_.store(true);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CCreateJpegThread::Stop()
{
    if (!thread_.joinable())
        return;
    // Wait until the window is up, so that the close reaches it.
    while (busy_.load() && Window() == 0)
        std::this_thread::yield();
    if (const HWND window = Window())
        SendMessage(window, WM_CLOSE, 0, 0);
    thread_.join();
}

void CCreateJpegThread::Run()
{
    // Created on this thread because Windows delivers a window's messages to the thread that
    // created it.
    const HWND window = RegisterWindow("JpegWorkerWindow", "",
                                       [this](HWND h, UINT m, WPARAM w, LPARAM l) { return Procedure(h, m, w, l); });
    window_.store(window);
    MSG msg;
    while (window && !destroyed_ && GetMessage(&msg, 0, 0, 0) > 0)
        DispatchMessage(&msg);
    window_.store(0);
    busy_.store(false);
}

LRESULT CCreateJpegThread::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kJpegHit) {
        MakeEntry(reinterpret_cast<IndexSearchHit*>(lParam));
        return 0;
    }
    if (message == WM_CLOSE) {
        // Hits still queued for this window go with it.
        MSG queued;
        // The queue holds the only pointer to such a hit, so removing the message without deleting
        // it would leak the frame.
        while (PeekMessage(&queued, hwnd, 0, 0, PM_REMOVE))
            if (queued.message == WM_COMMAND && LOWORD(queued.wParam) == kJpegHit)
                delete reinterpret_cast<IndexSearchHit*>(queued.lParam);
        destroyed_ = true;
        DestroyWindow(hwnd);
        // A close sent to the window runs inside GetMessage, which only a
        // posted message ends.
        PostQuitMessage(0);
        return 0;
    }
    return 0;
}

// Sets made to 1 only with an entry. A null result leaves 0 when the codec library raised a file
// exception, -2 when memory ran out while the data was created, and otherwise what
// MakeEntryThumbnail returned.
std::unique_ptr<tapeindex::IndexEntry> EntryFromHit(IndexSearchHit& hit, bool pal, int qualitySetting,
                                                    const char* codecLibrary, int* made)
{
    *made = 0;
    auto entry = std::make_unique<tapeindex::IndexEntry>();
    try {
        entry->data = tapeindex::NewIndexData(codecLibrary);
    } catch (const tapeindex::CFileException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        *made = -2;
        return nullptr;
    }
    *made = MakeEntryThumbnail(*entry, hit.frame.data(), pal, qualitySetting);
    if (*made != 1)
        return nullptr;
    // A hit marks a single point on the tape, so the entry starts with no length.
    entry->data->m_in = hit.timecode;
    entry->data->m_out = hit.timecode;
    if (hit.dateValid == 1) {
        entry->data->m_recordingTime = hit.recordingTime;
        entry->data->m_navigatorMode = 1;
    }
    entry->data->m_comment.clear();
    return entry;
}

void CCreateJpegThread::MakeEntry(IndexSearchHit* raw)
{
    std::unique_ptr<IndexSearchHit> hit(raw);
    int made = 0;
    std::unique_ptr<tapeindex::IndexEntry> entry = EntryFromHit(*hit, pal_, quality_, codecLibrary_, &made);
    // Frees the frame copy before the send below, which blocks until the receiver has answered.
    hit.reset();
    if (!entry) {
        if (made == -2)
            PostMessage(receiver_, WM_COMMAND, kSearchNoMemory, 1);
        return;
    }
    // The receiver answers 1 when it took the entry.
    if (SendMessage(receiver_, WM_COMMAND, kJpegEntry, reinterpret_cast<LPARAM>(entry.get())) == 1)
        entry.release();
}

} // namespace navi
