/*
 * Saves a range of a clip to a new AVI file, as a full or a reference copy, behind a modal
 * progress dialog. Prepare has to return true before the dialog is run, since it trims the range
 * and stores what OnInitDialog hands to the job. From then on WM_COMMAND messages drive the
 * dialog: WindowProc refreshes the progress on one and closes the dialog on the end message, so
 * cancelling only stops the job and leaves the closing to that message.
 */
#include "kovideo/saveclipdialog.h"

#include "dv/dvformat.h"
#include "kovacore/kovaapi.h"
#include "media/mltavi.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "suite/numberedpath.h"
#include "suite/saveclipfields.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kovideo {

namespace saveclipui {

constexpr UINT kDeviceTimer = 0x7FFF;
constexpr std::uint64_t kAllocationUnit = 65536, kHeaderBytes = 2056;
constexpr std::uint64_t kCopyFrameBytes = 126448, kReferenceFrameBytes = 6724;
// With the header, a full copy at its limit takes 2056 + 16983 * 126448 = 2147468440 bytes and a
// reference copy 2147445936, both just below 2^31.
constexpr LONG kMaxCopyFrames = 16983, kMaxReferenceFrames = 319370;

const koedit::SaveClipFields kFields = {
    SaveClipDialog::IDC_PROGRESS, SaveClipDialog::IDC_SOURCE,      SaveClipDialog::IDC_IN,      SaveClipDialog::IDC_OUT,
    SaveClipDialog::IDC_DURATION, SaveClipDialog::IDC_DESTINATION, SaveClipDialog::IDC_POSITION};

std::uint64_t FolderFreeBytes(const std::string& path)
{
    // A bare file name has no parent path; its folder is the current one.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return GetDiskFreeBytes(folder.empty() ? "." : folder);
}

} // namespace saveclipui

using namespace saveclipui;

std::optional<std::string> MakeCopyName(const std::string& folder, const std::string& source, SaveKind kind)
{
    // The count after "_CPY" or "_REF" is the name's trailing number.
    const std::string first =
        std::filesystem::path(source).stem().string() + (kind == SaveKind::Copy ? "_CPY0.avi" : "_REF0.avi");
    koedit::UniquePathFinder finder({});
    finder.CheckDisk(true);
    const std::optional<std::string> free = finder.Unique((std::filesystem::path(folder) / first).string());
    if (!free)
        return std::nullopt;
    return std::filesystem::path(*free).filename().string();
}

LONG MaxSaveFrames(SaveKind kind) { return kind == SaveKind::Copy ? kMaxCopyFrames : kMaxReferenceFrames; }

std::optional<LONG> FitSaveRange(LONG in, LONG out, SaveKind kind, std::uint64_t freeBytes, std::uint64_t replacedBytes)
{
    // Only whole allocation units count. For a reference copy 65536 free bytes leave 63480 after
    // the header, room for 9 frames of 6724.
    const std::uint64_t free = (freeBytes + replacedBytes) / kAllocationUnit * kAllocationUnit;
    const std::uint64_t fits =
        free < kHeaderBytes ? 0 : (free - kHeaderBytes) / (kind == SaveKind::Copy ? kCopyFrameBytes : kReferenceFrameBytes);
    // Both ends belong to the range. The cut to the limit comes before the space check, so 0 to
    // 19999 as a full copy needs room for only 16983 frames and ends at 16982; lack of space
    // refuses the range instead of shortening it.
    const LONG duration = std::min<LONG>(out - in + 1, MaxSaveFrames(kind));
    if (fits < static_cast<std::uint64_t>(std::max<LONG>(duration, 0)))
        return std::nullopt;
    return in + duration - 1;
}

SaveClipDialog::SaveClipDialog(QWidget* parent, koedit::VideoFlags flags)
    : Dialog(parent, koedit::SaveClipLayout(IDD, kFields).Template()), flags_(flags), freeBytes_(FolderFreeBytes),
      progress_(kFields)
{
    BindWindow(this, "SaveClip");
}

SaveClipDialog::~SaveClipDialog()
{
    // The job has to be idle before the members are destroyed; messages are still dispatched
    // during the wait.
    if (job_.IsBusy()) {
        job_.Stop();
        while (job_.IsBusy())
            PumpOneMessage();
    }
    if (GetCallbackWindowHandle() == Hwnd())
        SetCallbackWindowHandle(0);
}

void SaveClipDialog::SetFreeBytes(std::function<std::uint64_t(const std::string& path)> freeBytes)
{
    freeBytes_ = std::move(freeBytes);
}

bool SaveClipDialog::Prepare(const std::string& source, LONG in, LONG out, const std::string& destination,
                             SaveKind kind)
{
    source_ = source;
    destination_ = destination;
    kind_ = kind;
    std::error_code error;
    const std::uint64_t replaced =
        std::filesystem::is_regular_file(destination, error) ? std::filesystem::file_size(destination, error) : 0;
    // file_size returns the largest value on failure, so an error must count as 0 or the sum in
    // FitSaveRange would wrap.
    const std::optional<LONG> fitted = FitSaveRange(in, out, kind, freeBytes_(destination), error ? 0 : replaced);
    if (!fitted) {
        MessageBox(Hwnd(), kNoSpace, "KoVideo", MB_OK | MB_ICONHAND);
        return false;
    }
    in_ = in;
    out_ = *fitted;
    duration_ = out_ - in_ + 1;
    return true;
}

std::string SaveClipDialog::PositionText(LONG frame) const
{
    const koedit::TimecodeParts t = koedit::FrameToTimecode(static_cast<DWORD>(std::max<LONG>(frame, 0)), flags_);
    char text[64];
    std::snprintf(text, sizeof text, "%s  ( %08ld )",
                  dvformat::FormatTimecode(t.hours, t.minutes, t.seconds, t.frames,
                                           dvformat::FrameSeparator(flags_.dropFrame))
                      .c_str(),
                  static_cast<long>(frame));
    return text;
}

bool SaveClipDialog::OnInitDialog()
{
    progress_.Start(*this, {source_, PositionText(in_), PositionText(out_), PositionText(duration_), destination_,
                            PositionText(0)});
    job_.SetSource(source_, in_, out_);
    job_.SetTimelineSource(list_);
    const LONG mode = kind_ == SaveKind::Reference ? kJobReferenceCopy : kJobCopy;
    if (!job_.StartJob(mode, destination_, 0, Hwnd())) {
        // Queued, so that the dialog ends from the event loop after this handler has returned.
        QMetaObject::invokeMethod(this, [this] { EndDialog(IDCANCEL); }, Qt::QueuedConnection);
        return true;
    }
    SetCallbackWindowHandle(Hwnd());
    return true;
}

void SaveClipDialog::UpdateProgress()
{
    if (!isVisible())
        return;
    const LONG f = job_.GetCurrentFrame();
    // With in_ 12 and 30 frames to save, frame 27 gives 15 * 100 / 30 = 50 percent; the last
    // frame, 41, gives 96.
    const LONG p = f - in_;
    progress_.Show(*this, list_ && f < list_->GetFrameCount() ? list_->GetClipPathAt(f) : std::string(),
                   PositionText(p), duration_ > 0 ? static_cast<int>(static_cast<long long>(p) * 100 / duration_) : 0);
}

LRESULT SaveClipDialog::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    if (LOWORD(static_cast<DWORD>(wParam)) == kDeviceTimer) {
        UpdateProgress();
    } else if (wParam == kCaptureEndedCommand) {
        if (GetCallbackWindowHandle() == Hwnd())
            SetCallbackWindowHandle(0);
        EndDialog(cancelled_ || job_.GetWriteFailed() ? IDCANCEL : IDOK);
    }
    return 0;
}

void SaveClipDialog::OnCancel()
{
    // Set before the wait, because the end message may be dispatched inside the loop below, and
    // WindowProc reads this flag to choose IDCANCEL.
    cancelled_ = true;
    if (!job_.IsBusy())
        return;
    job_.RequestStop();
    job_.Stop();
    while (job_.IsBusy()) {
        PumpOneMessage();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace kovideo
