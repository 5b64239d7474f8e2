#include "viewtitles.h"

#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "platform/dialogs.h"
#include "previewpane.h"
#include "trelmview.h"

#include <QApplication>

namespace koedit {

namespace {

constexpr int kFullPreviewSize = 32819, kRestorePreviewSize = 32861;
// The position slider's code for a jump to a frame.
constexpr int kThumbPosition = 4;

TitleEditingView MakeView(CTrelmView& view, TimelineWindow& timeline, PreviewPane& preview)
{
    TitleEditingView v;
    v.stopPlayback = [&timeline](bool) { timeline.StopCommand(); };
    v.play = [&timeline] { timeline.Play(); };
    v.jumpToFrame = [&timeline](LONG frame) { timeline.OnPositionScroll(kThumbPosition, frame, false); };
    v.fullPreviewSize = [&view] { view.PreviewSize(kFullPreviewSize); };
    v.restorePreviewSize = [&view] { view.PreviewSize(kRestorePreviewSize); };
    v.showDvFrame = [&view, &preview](const BYTE* frame) { preview.ShowFrame(frame, view.Pal(), 0); };
    v.dropDvFrame = [] {};
    return v;
}

} // namespace

ViewTitles::ViewTitles(CTrelmView& view, TimelineWindow& timeline, PreviewPane& preview)
    : timeline_(timeline), editing_(timeline.Sequence(), *this, &preview, MakeView(view, timeline, preview))
{
}

void ViewTitles::Poll()
{
    if (editing_.IsTitleEditorFinished())
        editing_.CloseTitleEditor((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
}

void ViewTitles::RedrawTracks() { timeline_.RedrawAll(); }

void ViewTitles::ShowMessage(const std::string& text)
{
    MessageBox(0, text.c_str(), "KoEdit", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace koedit
