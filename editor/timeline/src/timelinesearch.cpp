// Scene and index search on the timeline: the timeline's own frames read
// one by one on the user-interface thread, with the events run between
// them so that Esc (the Stop command) cancels; the jump to a frame and the
// return to where the last play started.
#include "koedit/timelinewindow.h"

#include "koedit/indexpoint.h"
#include "kovacore/kovaapi.h"
#include "media/enginemessages.h"
#include "media/scenescore.h"
#include "suite/timecodetext.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

#include <cstdio>
#include <new>
#include <vector>

namespace koedit {

namespace {

// Mouse-wheel events that arrive during a search are dropped.
class DropWheel : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Wheel; }
};

// What a search holds for its length: the frame buffer, the wait cursor,
// no device notifications and no wheel events.
class SearchScope {
public:
    explicit SearchScope(DWORD frameBytes) : saved_(GetCallbackWindowHandle())
    {
        try {
            frame.resize(frameBytes);
        } catch (const std::bad_alloc&) {
            frame.clear();
        }
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        SetCallbackWindowHandle(0);
        qApp->installEventFilter(&dropWheel_);
    }
    ~SearchScope()
    {
        qApp->removeEventFilter(&dropWheel_);
        SetCallbackWindowHandle(saved_);
        QApplication::restoreOverrideCursor();
    }
    std::vector<BYTE> frame;

private:
    HWND saved_;
    DropWheel dropWheel_;
};

// A frame the search cannot read ends it, said with its clip and the cause.
bool ReadSearchFrame(CMltAvi& sequence, HWND owner, LONG n, BYTE* frame)
{
    const EngineResult read = sequence.ReadTimelineFrame(n, frame);
    if (!read)
        sequence.ReportFrameReadFailure(owner, n, read);
    return read.Ok();
}

std::string SearchText(const char* what, LONG frame)
{
    char text[128];
    std::snprintf(text, sizeof text, "Search %s %s  [%ld frame]   STOP(Esc):cancel", what,
                  FormatFrameTimecode(static_cast<DWORD>(frame)).c_str(), static_cast<long>(frame));
    return text;
}

} // namespace

bool TimelineWindow::PumpSearch()
{
    QApplication::processEvents();
    return m_searchState != 2;
}

void TimelineWindow::JumpToPreviousScene() { JumpToScene(false); }

void TimelineWindow::JumpToNextScene() { JumpToScene(true); }

void TimelineWindow::JumpToScene(bool forward)
{
    if (m_searchState != 0 || !HasTimeline())
        return;
    StopPlayback(false);
    const LONG p = CurrentFrame(), n = FrameCount();
    const bool pal = geometry_.Pal();
    SearchScope scope(geometry_.FrameSize());
    if (scope.frame.empty())
        return;
    m_searchState = 1;
    media::SceneDetector detector;
    // The first frame only primes the detector. A frame that cannot be
    // read ends the search where it started.
    const bool primed = ReadSearchFrame(m_sequence, Hwnd(), p, scope.frame.data());
    if (primed)
        detector.Detect(scope.frame.data(), pal, 1);
    const LONG step = forward ? 1 : -1;
    for (LONG i = p + step; primed && (forward ? i < n : i >= 0); i += step) {
        host_->SetStatusText(SearchText("scene", i));
        if (!ReadSearchFrame(m_sequence, Hwnd(), i, scope.frame.data()))
            break;
        if (detector.Detect(scope.frame.data(), pal, 1)) {
            // The change lies between i - step and i; going back, the scene
            // starts after it, and one at frame 0 is the start.
            m_sequence.GoToFrame(forward || i == 0 ? i : i + 1);
            ShowPosition();
            break;
        }
        if (!PumpSearch())
            break;
    }
    host_->SetStatusText(" ");
    m_searchState = 0;
}

void TimelineWindow::JumpToIndex(int direction)
{
    if (m_searchState != 0 || !HasTimeline())
        return;
    StopPlayback(false);
    const LONG p = CurrentFrame(), n = FrameCount();
    const bool forward = direction != 0;
    if ((!forward && p == 0) || (forward && p == n - 1))
        return;
    LONG b = forward ? p : p - 1;
    const VideoFlags flags{geometry_.Pal(), !geometry_.Pal() && GetVideoFlags().dropFrame};
    SearchScope scope(geometry_.FrameSize());
    if (scope.frame.empty())
        return;
    m_searchState = 1;
    IndexPointDetector detector(flags);
    LONG reached = b;
    bool unreadable = false;
    while (m_searchState != 2) {
        if (forward && b >= n) {
            reached = n - 1;
            break;
        }
        if (!forward && b <= 0) {
            reached = 0;
            break;
        }
        if (!PumpSearch())
            break;
        // The whole timeline frame: its packs are what the timeline produces there.
        if (!ReadSearchFrame(m_sequence, Hwnd(), b, scope.frame.data())) {
            unreadable = true;
            break;
        }
        if (detector.Check(scope.frame.data())) {
            reached = forward ? b : (b < n - 1 ? b + 1 : b);
            break;
        }
        host_->SetStatusText(SearchText("index", b));
        b += forward ? 1 : -1;
    }
    if (m_searchState != 2 && !unreadable) {
        m_sequence.GoToFrame(reached);
        ShowPosition();
    }
    m_searchState = 0;
    host_->SetStatusText(" ");
}

void TimelineWindow::JumpToFrame(LONG frame)
{
    StopPlayback(false);
    m_sequence.GoToFrame(frame);
    ShowPosition();
}

void TimelineWindow::ReturnToPlayStart()
{
    if (HasTimeline() && static_cast<DWORD>(m_playStart) < static_cast<DWORD>(FrameCount()))
        JumpToFrame(m_playStart);
}

} // namespace koedit
