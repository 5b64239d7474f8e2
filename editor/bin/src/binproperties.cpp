// The bin's Properties command: the clip property sheet of the context item,
// with the recording information and reference file of an AVI clip.
#include "koedit/clipbinwindow.h"

#include "media/avithread.h"
#include "media/sndthread.h"
#include "suite/clipkind.h"
#include "suite/filepropsheet.h"
#include "suite/timecodetext.h"

namespace koedit {

void ClipBinHost::RunPropertySheet(CFilePropertySheet& sheet) { sheet.DoModal(); }

// Works on the item that SelectAt last stored in contextIndex_, and borrows the shared m_reader
// for AVI clips, closing it again before the sheet runs.
void ClipBinWindow::ShowClipProperties()
{
    // SelectAt leaves -1 here when the point met no item, so both ends of the range are tested
    // before indexing.
    if (contextIndex_ < 0 || contextIndex_ >= static_cast<int>(items_.size()))
        return;
    const BinItem& item = *items_[static_cast<std::size_t>(contextIndex_)];
    CFilePropertySheet sheet(this);
    sheet.SetFileName(item.path);
    sheet.SetAudioFormat(item.audioRate, 0);
    LONG length = 0;
    if (item.kind == kClipKindAvi) {
        if (m_reader->Open(item.path, FALSE)) {
            length = m_reader->GetFrameCount();
            FillRecInformation(&sheet, m_reader.get(), item.in, item.out, item.in, false, host_->JobRunning(),
                               GetVideoFlags().dropFrame);
            std::string referenced;
            // While a job runs the reference isn't looked up; -1 then takes the same path as a
            // clip without one, and no reference page is added.
            const LONG offset = host_->JobRunning() ? -1 : m_reader->GetFrameReference(item.in, referenced);
            if (offset >= 0) {
                sheet.AddReferencePage();
                sheet.SetReferenceFile(referenced);
                sheet.SetReferencePosition(PropertyFrameText(offset));
            }
            (void)m_reader->Open("", FALSE); // only closes
        } else {
            sheet.RemoveRecPage();
        }
    } else {
        CSNDThread wave;
        if (wave.OpenWave(item.path))
            length = wave.FrameCountOfWave();
        sheet.RemoveRecPage();
    }
    // If the file could not be opened, length is still 0 and the sheet opens with that play time.
    sheet.SetPlayTimeText(PropertyFrameText(length));
    sheet.SetInPointText(PropertyFrameText(item.in));
    sheet.SetOutPointText(PropertyFrameText(item.out));
    // Both points are inclusive: in 10 and out 19 last 10 frames. With out before in, no duration
    // is set.
    if (item.out >= item.in)
        sheet.SetDurationText(PropertyFrameText(item.out - item.in + 1));
    sheet.SetPositionText(PropertyFrameText(item.in));
    sheet.RemoveSheetPage(CFilePropertySheet::kEditPage);
    host_->RunPropertySheet(sheet);
}

} // namespace koedit
