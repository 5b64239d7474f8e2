/*
 * Saves a clip, or the whole timeline when the source path is empty, as a complete or a reference
 * AVI. ChooseDestination asks for a name until SaveClipJob::SetJob accepts one or the user gives
 * up; SetJob fixes the range and checks the length limit and disk space. Start then hands that
 * stored job to the copy thread, so it must follow a successful SetJob. While the thread runs,
 * Tick reports progress, and Ended tells the outcome from the cancel flag and the presence of the
 * destination.
 */
#include "koedit/saveclip.h"

#include "dv/dvformat.h"
#include "media/mltavi.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace koedit {

namespace {

bool Exists(const std::string& path, ULONGLONG* size = nullptr)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (size)
        *size = static_cast<ULONGLONG>(st.st_size);
    return true;
}

// A bare "clip.avi" gives ".", "/clip.avi" gives "/", and "/a/clip.avi" gives "/a".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

const char* SaveClipTitle(bool timeline, bool reference)
{
    if (timeline)
        return reference ? "タイムラインを参照ＡＶＩとして保存" : "タイムラインをＡＶＩファイルに保存";
    return reference ? "クリップを参照ＡＶＩとして保存" : "クリップをＡＶＩファイルに保存";
}

// Takes the first free number in the folder: "/v/tape.avi" becomes "tape_CPY0.avi", or
// "tape_CPY1.avi" if that exists. Only the last extension is cut, and the name comes back without
// its folder.
std::string ProposeCopyName(const std::string& source, const std::string& folder, bool reference)
{
    const std::size_t slash = source.rfind('/');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    const std::string base = name + (reference ? "_REF" : "_CPY");
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (unsigned n = 0;; ++n) {
        const std::string candidate = base + std::to_string(n) + ".avi";
        if (!Exists(dir + candidate))
            return candidate;
    }
}

// Compares the text alone, ignoring case, without resolving links or relative parts. The casts
// matter because tolower is undefined for negative char values.
bool SamePath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool ChooseDestination(const SaveClipRequest& request, SaveClipJob& job, HWND owner, std::string* chosen,
                       std::string* folder)
{
    const bool timeline = request.source.empty();
    FileDialogRequest dialog;
    dialog.owner = owner;
    dialog.open = false;
    dialog.title = SaveClipTitle(timeline, request.reference);
    dialog.filter = "AVI File (*.avi)|*.avi||";
    dialog.defaultExt = "avi";
    dialog.folder = request.folder;
    dialog.fileName =
        timeline ? request.proposedName
                 : ProposeCopyName(request.source, request.folder.empty() ? "." : request.folder, request.reference);
    dialog.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    std::vector<std::string> names;
    // A refused name, whether the source itself or one SetJob rejects, brings the dialog back in
    // the folder just visited. The folder is handed out for refused names too, the chosen path
    // only on success.
    while (FileDialog(dialog, names) == IDOK && !names.empty()) {
        const std::string& name = names.front();
        *folder = FolderOf(name);
        dialog.folder = *folder;
        if (!timeline && SamePath(name, request.source)) {
            MessageBox(owner, kSameFileName, "KoEdit", MB_OK | MB_ICONSTOP);
            continue;
        }
        if (job.SetJob(request.source, request.in, request.out, name, request.reference)) {
            *chosen = name;
            return true;
        }
    }
    return false;
}

// Drop-frame counting is kept for NTSC alone. An empty freeSpace function falls back to the real
// disk query.
SaveClipJob::SaveClipJob(bool pal, bool dropFrame, FreeSpace freeSpace)
    : pal_(pal), dropFrame_(dropFrame && !pal),
      freeSpace_(freeSpace ? std::move(freeSpace)
                           : FreeSpace([](const std::string& f) { return GetDiskFreeBytes(f); })),
      copy_(std::make_unique<CCopyThread>())
{
}

// The wait function does nothing, so this spins until the copy thread has stopped and copy_ can be
// destroyed.
SaveClipJob::~SaveClipJob()
{
    if (copy_->IsBusy())
        Cancel([] {});
}

// The complete file's frame carries the standard's DV frame with its index
// and audio share; a reference frame only its record.
LONGLONG SaveClipJob::FrameBytes(bool pal, bool reference) { return reference ? 6724 : (pal ? 144000 : 120000) + 6448; }

// A complete AVI stays below 2 GiB.
LONG SaveClipJob::MaxFrames(bool pal, bool reference)
{
    // For complete files this gives 2147483648 / 126448 = 16983 NTSC frames, or 14273 PAL frames
    // at 150448 bytes.
    return reference ? 319370 : static_cast<LONG>((1LL << 31) / FrameBytes(pal, false));
}

bool SaveClipJob::SetJob(const std::string& source, LONG in, LONG out, const std::string& destination, bool reference)
{
    source_ = source;
    destination_ = destination;
    in_ = in;
    out_ = out;
    reference_ = reference;
    // Both ends belong to the range: 0 to 29 is 30 frames.
    duration_ = out - in + 1;
    ULONGLONG existing = 0;
    ULONGLONG free = freeSpace_(FolderOf(destination));
    if (Exists(destination, &existing))
        free += existing; // it will be replaced
    // Free space is cut to whole 64 KiB blocks less 2056 bytes. With 1000000 bytes free that
    // leaves 980984, room for 7 complete NTSC frames; less than one block gives a negative value,
    // taken as no room.
    const LONGLONG usable = static_cast<LONGLONG>(free & ~0xFFFFull) - 2056;
    const LONGLONG fit = usable < 0 ? 0 : usable / FrameBytes(pal_, reference);
    const LONG limit = MaxFrames(pal_, reference);
    // Shortening comes before the space check, so a long range needs room only for the frames that
    // will be written. It informs the user and goes on, while lack of space refuses the job.
    if (duration_ > limit) {
        out_ = in + limit - 1;
        duration_ = limit;
        char text[256];
        std::snprintf(text, sizeof text, kRangeShortened, static_cast<long>(limit));
        MessageBox(0, text, "Save clip", MB_OK | MB_ICONINFORMATION);
    }
    if (fit < duration_) {
        MessageBox(0, kNoDiskSpace, "Save clip", MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

bool SaveClipJob::Start(HWND owner)
{
    cancelled_ = false;
    copy_->SetSource(source_, in_, out_);
    copy_->SetTimelineSource(timeline_);
    return copy_->StartJob(reference_ ? kJobReferenceCopy : 5, destination_, 0, owner) != FALSE;
}

// The clip path is left as it was when there is no timeline or no clip at the position. Percent
// counts from the in point: frame 150 of a 200-frame job starting at 100 gives 25.
void SaveClipJob::Tick(std::string* from, std::string* status, int* percent) const
{
    const LONG a = copy_->GetCurrentFrame();
    if (timeline_ && a < timeline_->GetFrameCount()) {
        if (std::string path = timeline_->GetClipPathAt(a); !path.empty())
            *from = std::move(path);
    }
    *status = PositionText(a - in_);
    *percent = duration_ > 0 ? static_cast<int>(static_cast<LONGLONG>(a - in_) * 100 / duration_) : 0;
}

// The flag is set before the busy test, so Ended reports a cancel even if the copy had just
// finished. The caller's wait runs repeatedly until the thread is idle.
void SaveClipJob::Cancel(const std::function<void()>& wait)
{
    cancelled_ = true;
    if (!copy_->IsBusy())
        return;
    copy_->RequestStop();
    copy_->Stop();
    while (copy_->IsBusy())
        wait();
}

int SaveClipJob::Ended() const { return cancelled_ || !Exists(destination_) ? IDCANCEL : IDOK; }

bool SaveClipJob::Running() const { return copy_->IsBusy() != FALSE; }

// A negative frame shows timecode zero, but the number in brackets keeps its sign.
std::string SaveClipJob::PositionText(LONG frame) const
{
    WORD h = 0, m = 0, s = 0, f = 0;
    FrameToTimecodeIn(static_cast<DWORD>(std::max<LONG>(frame, 0)), pal_ ? 25 : 30, dropFrame_, h, m, s, f);
    char text[64];
    std::snprintf(text, sizeof text, "%s  ( %08ld )",
                  dvformat::FormatTimecode(h, m, s, f, dvformat::FrameSeparator(dropFrame_)).c_str(),
                  static_cast<long>(frame));
    return text;
}

} // namespace koedit
