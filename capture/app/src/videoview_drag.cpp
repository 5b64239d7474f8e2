// The loaded clip dragged out of the view (to the editor, or to the play
// list), with the link header naming its range; a left button while the
// engine shuttles only stops the shuttle.
#include "mainframe.h"
#include "suite/clipdrag.h"
#include "videodoc.h"
#include "videoview.h"

namespace kovideo {

void CMltVideoView::LeftButton()
{
    if (engine_->GetScrubMode()) {
        engine_->AdjustShuttleSpeed(0);
        return;
    }
    const LONG state = engine_->GetState();
    if (sequence_ || state == 1 || state == 3 || document_->PathName().empty() || clipDrag_->Active() ||
        memory_.Load(koedit::KOVA_DRAG_FLAG) != 0)
        return;
    clipDrag_->Start(this, {document_->PathName(), in_, out_, frame_->Hwnd()});
}

} // namespace kovideo
