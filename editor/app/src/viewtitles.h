// The view's side of the title editor: a double click on a title clip
// opens it over the preview pane, and the device's periodic notification
// takes the result back once the editor has closed.
#pragma once

#include "koedit/titleediting.h"

namespace koedit {

class CTrelmView;
class PreviewPane;
class TimelineWindow;

class ViewTitles : public TitleClipsHost {
public:
    ViewTitles(CTrelmView& view, TimelineWindow& timeline, PreviewPane& preview);
    void EditTitle(LONG index) { editing_.EditTitle(index, false); }
    void EditTitleAtPosition() { editing_.EditTitleAtPosition(); }
    // Each device notification: a closed editor's result goes to its clip
    // (rendered at once when Ctrl is held).
    void Poll();
    bool EditorOpen() const { return editing_.Editor() != nullptr; }

    // TitleClipsHost
    void RedrawTracks() override;
    void ShowMessage(const std::string& text) override;

private:
    TimelineWindow& timeline_;
    TitleEditing editing_;
};

} // namespace koedit
