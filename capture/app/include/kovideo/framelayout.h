// The main frame's sizes and pane texts, decided without a display.
#pragma once

#include <QPoint>
#include <QSize>

#include <optional>
#include <string>

namespace kovideo {

struct FrameModes {
    bool editorJob = false; // "/335"
    bool player = false;    // "/345"
    bool fullSize = false;  // "FullSize"
    bool playList = true;   // "DrawPlayList"
    bool pal = false;
};

struct SavedPlacement {
    int left = 5, top = 4;
    int width = -1, height = -1; // -1: not saved
};

struct InitialPlacement {
    QSize size;
    std::optional<QPoint> position; // the saved left and top, when they count
};

// The frame's first size: editor job, player, saved size (both parts set),
// or the size of the layout.
InitialPlacement InitialFrameSize(const FrameModes& m, const SavedPlacement& saved);
// The view's client size the frame adjusts itself to.
QSize WantedViewClient(const FrameModes& m);
// Pane 0's width: 717 in the full-size preview outside an editor job.
int StatusPaneWidth(const FrameModes& m);
// Pane 2: "%4d/%4d" with the current entry's number from 1, or "----/%4d"
// without a current entry (current -1).
std::string PlayListPositionText(int current, int count);

} // namespace kovideo
