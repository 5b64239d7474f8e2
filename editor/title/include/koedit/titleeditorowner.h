// What the title editor needs of the window that opened it: the timeline's
// transport, its position, the timing it keeps for the clip, the preview
// window's size and the picture it shows.
#pragma once

#include "platform/wintypes.h"

namespace koedit {

class TitleEditorOwner {
public:
    virtual ~TitleEditorOwner() = default;
    // Stops a running playback; restore puts the current frame back on the
    // board.
    virtual void StopPlayback(bool restore) = 0;
    virtual void Play() = 0;
    virtual void JumpToFrame(LONG frame) = 0;
    // The editor's working timing changed on the motion page.
    virtual void ApplyEditorTiming() = 0;
    // The view's "Full Preview size".
    virtual void FullPreviewSize() = 0;
    // A finished DV frame shown in the preview window, and taken away again.
    virtual void ShowDvFrame(const BYTE* frame) = 0;
    virtual void DropDvFrame() = 0;
};

} // namespace koedit
