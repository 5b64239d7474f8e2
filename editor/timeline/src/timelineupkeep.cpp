// What the timeline does for the view around the board's hand-over (clip
// files a sibling may change are closed and checked again), the track
// scroll bar's place below the film strip.
#include "koedit/timelinewindow.h"

#include <QScrollBar>

#include <algorithm>

namespace koedit {

void TimelineWindow::RefreshChangedClipsIfOpen()
{
    // A running job reads the clips' files: they stay open.
    if (!HasTimeline() || m_sequence.IsBusy())
        return;
    m_sequence.RefreshChangedClips();
    revalidationSeen_ = false;
}

bool TimelineWindow::RevalidateClipsOnTimer()
{
    // The engine answers with its last result until the next refresh: the
    // change is followed once. A running job reads the clips: not now.
    if (!HasTimeline() || m_sequence.IsBusy() || revalidationSeen_ || !m_sequence.RevalidateClips())
        return false;
    revalidationSeen_ = true;
    host_->TakeUndoSnapshot();
    host_->PositionChanged(FrameCount(), CurrentFrame());
    if (CurrentFrame() >= FrameCount())
        m_sequence.SetCurrentFrame(std::max<LONG>(FrameCount() - 1, 0));
    Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    host_->MarkModified();
    return true;
}

void TimelineWindow::RelayoutTrackScrollBar()
{
    const int bar = m_trackScrollBar->sizeHint().width();
    const int top = geometry_.TracksTop() + 4;
    m_trackScrollBar->setGeometry(width() - bar, top, bar, std::max(height() - top, 0));
    update();
}

} // namespace koedit
