/*
 * Works out window, view and status pane sizes from the display modes, and the text for the play
 * list position.
 */
#include "kovideo/framelayout.h"

#include <cstdio>

namespace kovideo {

InitialPlacement InitialFrameSize(const FrameModes& m, const SavedPlacement& saved)
{
    const int fullHeight = m.pal ? 816 : 720;
    // The order of the tests is the priority: an editor job or a player ignores a saved placement,
    // and a saved one wins over the defaults below.
    if (m.editorJob)
        return {QSize(490, 600), std::nullopt};
    if (m.player)
        return {m.fullSize ? QSize(730, fullHeight) : QSize(490, 600), std::nullopt};
    if (saved.width != -1 && saved.height != -1)
        return {QSize(saved.width, saved.height), QPoint(saved.left, saved.top)};
    if (m.fullSize)
        return {QSize(m.playList ? 958 : 730, fullHeight), std::nullopt};
    return {QSize(m.playList ? 718 : 490, 600), std::nullopt};
}

QSize WantedViewClient(const FrameModes& m)
{
    if (m.editorJob)
        return {480, 503};
    // The play list strip adds 228 pixels in width: 720 becomes 948 and 480 becomes 708. The
    // window sizes above are these plus 10 in width and 97 in height.
    const bool strip = m.playList && !m.player;
    if (m.fullSize)
        return {strip ? 948 : 720, m.pal ? 719 : 623};
    return {strip ? 708 : 480, 503};
}

int StatusPaneWidth(const FrameModes& m) { return m.fullSize && !m.editorJob ? 717 : 477; }

std::string PlayListPositionText(int current, int count)
{
    char text[32];
    // Positions count from 0 but are shown from 1: current 0 of 12 gives "   1/  12". A negative
    // one means no entry and shows dashes.
    if (current < 0)
        std::snprintf(text, sizeof text, "----/%4d", count);
    else
        std::snprintf(text, sizeof text, "%4d/%4d", current + 1, count);
    return text;
}

} // namespace kovideo
