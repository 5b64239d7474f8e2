// The file property sheet of the loaded clip, or of the sequence's entry
// under the current frame: times, recording information, reference.
#include "videoview.h"

#include "mainframe.h"
#include "videodoc.h"

#include "kovideo/filepropertysheet.h"
#include "media/mltavi.h"

#include <vector>

namespace kovideo {

namespace {

// Buffer sizes for one full frame in each TV standard; UpdateRecordingInfo picks one by pal_.
constexpr DWORD kFrameBytesPal = 144000, kFrameBytesNtsc = 120000;

std::string AudioText(LONG rate)
{
    // The engine's codes 32016 and 32012 are 32 kHz at 16 and 12 bits.
    if (rate == 32012)
        return AudioFormatText(32000, 12);
    // Any code but the two special ones is taken as a rate in hertz at 16 bits, so 44100 passes
    // through unchanged.
    return AudioFormatText(rate == 32016 ? 32000 : rate, 16);
}

} // namespace

// Collects the times for the sheet from one of two sources: the sequence's entry under the current
// frame, or the loaded clip with its marks. The sheet is modal, so the method returns when it is
// closed.
void CMltVideoView::OnFileProperties()
{
    if (document_->PathName().empty() || !engine_->IsOpen())
        return;
    FilePropertySheet sheet(frame_);
    const koedit::VideoFlags flags = Flags();
    const auto text = [flags](LONG frame) { return FramePositionText(frame, flags); };
    const LONG current = engine_->GetCurrentFrame();
    std::string path = document_->PathName();
    LONG position = 0, recIn = 0, recOut = 0;
    bool hasRange = true;
    if (sequence_ && engine_ == sequence_.get()) {
        LONG index = -1;
        DWORD in = 0, out = 0;
        // Replaces path with the entry's file and yields its index and range. With no entry at
        // this frame there is nothing to describe.
        if (!sequence_->GetMainClipAt(current, &path, &index, &in, &out, TRUE))
            return;
        LONG length = 0;
        sequence_->GetMainEntryInfo(index, nullptr, nullptr, nullptr, &length);
        const LONG start = sequence_->GetMainEntryStart(index);
        // Both ends count, hence the + 1 for durations. With in 100, out 249 and start 500, the
        // span is 149, the duration 150 and the last sequence frame 649; current frame 520 is
        // frame 120 of the file.
        const LONG span = static_cast<LONG>(out - in);
        sheet.SetTimes(FilePropertySheet::FileInfo, text(length), text(static_cast<LONG>(in)),
                       text(static_cast<LONG>(out)), text(span + 1), text(current + static_cast<LONG>(in) - start));
        sheet.SetTimes(FilePropertySheet::EditInfo, text(sequence_->GetFrameCount()), text(start), text(start + span),
                       text(span + 1), text(current));
        position = current;
        recIn = start;
        recOut = start + span;
    } else {
        sheet.ShowPage(FilePropertySheet::EditInfo, false);
        // While the engine is busy the frame on display is used as the position.
        position = engine_->IsBusy() ? engine_->GetDisplayFrame() : current;
        // Equal marks are a range of one frame. With out before in, the duration and the recording
        // times at the marks stay blank.
        hasRange = out_ >= in_;
        sheet.SetTimes(FilePropertySheet::FileInfo, text(engine_->GetFrameCount()), text(in_), text(out_),
                       hasRange ? text(out_ - in_ + 1) : std::string(), text(position));
        recIn = in_;
        recOut = out_;
    }
    sheet.SetFileName(path);
    sheet.PageOf(FilePropertySheet::FileInfo)->SetText(FilePropertySheet::IDC_AUDIO, AudioText(engine_->GetAudioRate()));

    // Lends the local sheet to UpdateRecordingInfo. It must be set before that call and cleared
    // after exec, or the member would point at a destroyed dialog.
    sheet_ = {&sheet, recIn, recOut, hasRange, false};
    UpdateRecordingInfo(position, false);
    if (!engine_->IsBusy()) {
        std::string referenced;
        // A negative offset means the frame refers to no other file.
        const LONG offset = engine_->GetFrameReference(position, referenced);
        if (offset >= 0) {
            sheet.ShowPage(FilePropertySheet::ReferenceInfo, true);
            sheet.SetReference(referenced, text(offset));
        }
    }
    sheet.exec();
    sheet_ = {};
}

// Fills the recording page for the given frame and for both ends of the range. Without an open
// sheet it does nothing, so callers need not check.
void CMltVideoView::UpdateRecordingInfo(LONG position, bool refresh)
{
    if (!sheet_.sheet || sheet_.recRemoved)
        return;
    // Reading frames would compete with a running job. The page is taken away instead, and
    // recRemoved keeps it away for as long as this sheet is open.
    if (jobKind_ != 0 || engine_->IsBusy()) {
        sheet_.sheet->ShowPage(FilePropertySheet::RecInfo, false);
        sheet_.recRemoved = true;
        return;
    }
    std::vector<BYTE> frame(pal_ ? kFrameBytesPal : kFrameBytesNtsc);
    // Gives an empty text both for a frame that cannot be read and for one without a timecode.
    const auto timecodeAt = [&](LONG n) {
        if (!ReadEngineFrame(n, frame.data(), true))
            return std::string();
        const std::string tc = FrameRecInfo(frame.data(), dropFrame_).position;
        return tc == kNoInformationText ? std::string() : tc;
    };
    const std::string in = sheet_.hasRange ? timecodeAt(sheet_.in) : std::string();
    const std::string out = sheet_.hasRange ? timecodeAt(sheet_.out) : std::string();
    // The placeholders remain if the frame at the position cannot be read.
    koedit::RecInfoTexts texts{kNoInformationText, kNoInformationText, kNoInformationText, kNoInformationText};
    if (ReadEngineFrame(position, frame.data(), true))
        texts = FrameRecInfo(frame.data(), dropFrame_);
    sheet_.sheet->SetRecInfo(texts, in, out);
    if (refresh)
        sheet_.sheet->PageOf(FilePropertySheet::RecInfo)->update();
}

} // namespace kovideo
