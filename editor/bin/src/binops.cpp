// What the bin does with its items: adding, opening, taking back a
// sibling's trim, removing, making AVI files, deleting files, and the
// project's records.
#include "koedit/clipbinwindow.h"

#include "binshared.h"
#include "koedit/editorprofile.h"
#include "media/avithread.h"
#include "media/dvclip.h"
#include "media/sndthread.h"
#include "picio.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "suite/clipkind.h"
#include "suite/droppedfiles.h"
#include "suite/siblinglink.h"

#include <QScrollBar>

#include <cstdio>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <strings.h>

// Handed to posix_spawn below, so a started program inherits the editor's environment.
extern char** environ;

namespace koedit {

namespace {

const char* const kHardwareInUse = "他のアプリケーションでハードウェアが使用されています。";

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The image library's list may be null, and a std::string must not be built from a null pointer.
std::string ImageFilter(int kind)
{
    const char* list = IMG_GetExtensionList(kind);
    return list ? list : "";
}

} // namespace

bool ClipBinHost::StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    // The array only borrows the strings' buffers, which stay alive through the call because
    // program and args belong to the caller. The program's own path comes first by convention, and
    // the closing null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes a path and does not search PATH. It returns an error number rather than
    // -1, so anything but zero is a failure.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The program runs on its own; its end is collected so no zombie stays.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool ClipBinHost::OpenWithDesktop(const std::string& path) { return OpenWithShell(path) != FALSE; }

void ClipBinWindow::Message(const std::string& text, UINT type) const { MessageBox(0, text.c_str(), "KoEdit", type); }

// On success the shared reader stays open on the file, which lets AddClip and RefreshClip take the
// frame count from it; the caller closes it afterwards by opening an empty path. On failure the
// item keeps its old values.
bool ClipBinWindow::ReadClip(BinItem& item, const std::string& path)
{
    if (!m_reader->Open(path, FALSE))
        return false;
    item.audioRate = m_reader->GetAudioRate();
    // The open alone may not yield a rate. The first frame is then read and its audio extracted,
    // and the reader is asked a second time; if that frame cannot be read, the second answer is
    // taken as it is.
    if (item.audioRate == 0) {
        std::vector<BYTE> frame(format_.FrameSize());
        if (m_reader->GetFrame(0, frame.data()))
            m_reader->ExtractFrameAudio(frame.data(), FALSE);
        item.audioRate = m_reader->GetAudioRate();
    }
    item.audioBits = 16;
    item.reference = m_reader->referenceClip != FALSE;
    return true;
}

std::unique_ptr<BinItem> ClipBinWindow::NewItem() const
{
    try {
        return std::make_unique<BinItem>();
    } catch (const std::bad_alloc&) {
        Message(kNoMemoryMessage, MB_OK);
        return nullptr;
    }
}

void ClipBinWindow::Append(std::unique_ptr<BinItem> item, bool refreshView)
{
    // The list holds pointers, so its growth does not move the items themselves and m_dragItem
    // stays valid.
    items_.push_back(std::move(item));
    RecalcLayout(true);
    if (refreshView)
        host_->ShowCurrentFrame();
}

// True does not promise a new item: a file the reader refuses and a kind the bin does not take
// also return true, with nothing appended. False is left for a failed allocation and for a still
// or title whose pictures could not be made.
bool ClipBinWindow::AddClip(const std::string& path, LONG in, LONG out, bool refreshView)
{
    host_->StopPlayback();
    std::unique_ptr<BinItem> item = NewItem();
    if (!item)
        return false;
    item->path = path;
    item->name = FileNameOf(path);
    item->kind = ClipKindOfPath(path);
    switch (item->kind) {
    case kClipKindAvi: {
        if (!ReadClip(*item, path))
            return true; // the reader has said why
        host_->MarkModified();
        const LONG frames = m_reader->GetFrameCount();
        item->in = in < 0 ? 0 : in;
        // The out point is the last frame itself, not the one after it: a clip of 300 frames runs
        // from 0 to 299. The same holds for every kind of item, so a length is out + 1.
        item->out = out < 0 ? frames - 1 : out;
        DrawAviThumbnails(*item, item->in);
        (void)m_reader->Open("", FALSE); // only closes
        break;
    }
    case kClipKindWave: {
        CSNDThread wave;
        if (!wave.OpenWave(path))
            return true;
        host_->MarkModified();
        // A WAV file has its own reader here, its length is counted in frames like that of a video
        // clip, and no thumbnail is drawn for it.
        item->in = in < 0 ? 0 : in;
        item->out = out < 0 ? wave.FrameCountOfWave() - 1 : out;
        item->audioRate = wave.GetWaveFormat().samplesPerSec;
        break;
    }
    case kClipKindStill:
        if (!DrawStillThumbnails(*item))
            return false;
        item->out = host_->StillDuration() - 1;
        break;
    case kClipKindTitle:
        if (!DrawTitleThumbnails(*item))
            return false;
        break;
    default:
        // Callers count this as done; the user hears that nothing was added.
        Message("This file cannot be added to the bin window.\n\n" + path, MB_OK | MB_ICONINFORMATION);
        return true;
    }
    Append(std::move(item), refreshView);
    return true;
}

bool ClipBinWindow::AddColorClip(const ColorClipSettings& settings, LONG duration, bool refreshView)
{
    std::unique_ptr<BinItem> item = NewItem();
    if (!item)
        return false;
    item->kind = kClipKindColor;
    // The name carries the settings as text. Project records have no colour fields, so LoadRecords
    // gets the colours back by parsing this name.
    item->name = item->path = FormatColorClipName(settings);
    item->color.count = settings.count;
    item->color.direction = settings.direction;
    // Only the colours in use are copied, four at the most whatever count says; the others keep
    // the defaults of a new item.
    for (int i = 0; i < settings.count && i < 4; ++i)
        item->color.colors[i] = settings.colors[i];
    item->out = duration - 1;
    DrawColorThumbnails(*item);
    Append(std::move(item), refreshView);
    return true;
}

void ClipBinWindow::AddClipsFromDialog()
{
    // The library is needed for the two extension lists in the filter. It is shut down after the
    // dialog, and only if it did start.
    const bool images = IMG_Initialize();
    FileDialogRequest request;
    request.title = "ﾋﾞﾝｳｨﾝﾄﾞｳにｸﾘｯﾌﾟを追加";
    request.filter = "Clip Files|*.avi;*.wav;*.tdf;" + ImageFilter(1) + "|" +
                     "AVI Files (*.avi)|*.avi|WAVE Files (*.wav)|*.wav|" + ImageFilter(10) +
                     "Title Data Files (*.tdf)|*.tdf|All Files (*.*)|*.*||";
    char folder[1024] = {};
    GetPrivateProfileString("Config", "OpenDir1", "", folder, sizeof folder, kEditorProfile);
    request.folder = folder;
    request.flags =
        OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING;
    std::vector<std::string> chosen;
    const int answer = FileDialog(request, chosen);
    if (images)
        IMG_Terminate();
    if (answer == IDOK) {
        for (const std::string& path : chosen) {
            // Each clip is added without refreshing the view, which then shows its frame once
            // after the loop instead of once per file.
            AddClip(path, -1, -1, false);
            if (EscapeStopsAdding(0, "Stop adding clips?", "KoEdit"))
                break;
        }
        host_->ShowCurrentFrame();
        if (!chosen.empty())
            request.folder = FolderOf(chosen.front());
    }
    WritePrivateProfileString("Config", "OpenDir1", request.folder.c_str(), kEditorProfile);
}

void ClipBinWindow::RemoveAllClips()
{
    (void)m_reader->Open("", FALSE); // only closes
    // The drag pointer and the two indexes refer to this list, so they are reset along with it.
    // Unlike RemoveAt, this neither marks the project modified nor tells the sibling link.
    items_.clear();
    m_dragItem = nullptr;
    contextIndex_ = pressIndex_ = -1;
    m_selRect = QRect();
    RecalcLayout(false);
}

void ClipBinWindow::RemoveAt(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    // The erase below frees the item, so a drag pointer to it has to be dropped first.
    if (m_dragItem == items_[index].get())
        m_dragItem = nullptr;
    items_.erase(items_.begin() + index);
    m_selRect = QRect();
    RecalcLayout(false);
    // OpenClip's jobs name their item by its index, and every later item has just moved down by
    // one, so the link has to learn which index went.
    if (SiblingLink* link = host_->Link())
        link->RecordsRemoved(kClipBin, static_cast<DWORD>(index));
    host_->MarkModified();
}

void ClipBinWindow::RemoveSelectedClip() { RemoveAt(contextIndex_); }

int ClipBinWindow::GetClipInfo(int index, std::string* path, LONG* in, LONG* out) const
{
    if (index < 0)
        index = contextIndex_;
    // The context index may itself be -1, so the range is tested after the fallback. The three
    // outputs are written only past this point.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return -1;
    const BinItem& item = *items_[index];
    *path = item.path;
    *in = item.in;
    *out = item.out;
    return item.kind;
}

void ClipBinWindow::ApplyLinkResult(const LinkRecord& record)
{
    // The list may have become shorter since the job was started, so a record whose index no
    // longer exists is ignored.
    if (record.clipIndex >= items_.size())
        return;
    BinItem& item = *items_[record.clipIndex];
    item.in = record.in;
    item.out = record.out;
    host_->MarkModified();
    // Other kinds are finished once their points are stored; an AVI item also gets its thumbnail
    // redrawn, since that shows the in frame. Its new points stay even if the file cannot be
    // opened.
    if (item.kind != kClipKindAvi)
        return;
    if (ReadClip(item, item.path))
        DrawAviThumbnails(item, item.in);
    (void)m_reader->Open("", FALSE); // only closes
    update();
    host_->ShowCurrentFrame();
}

void ClipBinWindow::RefreshClip(const std::string& path)
{
    for (auto& owned : items_) {
        BinItem& item = *owned;
        // Paths are compared without regard to case, and only the first match is renewed. As the
        // file was written anew, its old trim is dropped and the whole clip selected; with no
        // match the file is added as a new item.
        if (item.kind != kClipKindAvi || strcasecmp(item.path.c_str(), path.c_str()) != 0)
            continue;
        if (!ReadClip(item, path))
            return;
        host_->MarkModified();
        item.in = 0;
        item.out = m_reader->GetFrameCount() - 1;
        DrawAviThumbnails(item, 0);
        (void)m_reader->Open("", FALSE); // only closes
        update();
        host_->ShowCurrentFrame();
        return;
    }
    AddClip(path, -1, -1, true);
}

void ClipBinWindow::OpenClip(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    const BinItem& item = *items_[index];
    if (item.kind == kClipKindTitle)
        return;
    // Colour clips are edited in a dialog and do not need the board, so they are handled before
    // the check whether the board is being taken back.
    if (item.kind == kClipKindColor) {
        EditColorClip(index, true);
        return;
    }
    if (host_->BoardWaitRunning()) {
        Message(kHardwareInUse, MB_OK);
        return;
    }
    if (item.kind == kClipKindStill) {
        host_->ReleaseBoard();
        char program[1024] = {};
        GetPrivateProfileString("Config", "BMP_EXE", "", program, sizeof program, kEditorProfile);
        // The program and the picture go as separate arguments: no shell reads them.
        if (program[0])
            host_->StartProgram(program, {item.path});
        else
            host_->OpenWithDesktop(item.path);
        return;
    }
    if (item.kind != kClipKindAvi && item.kind != kClipKindWave)
        return;
    SiblingLink* link = host_->Link();
    // The flag is read only when the shared memory is valid. In each of these cases the request is
    // dropped without a message.
    if (!link || (memory_.Valid() && memory_.Load(KOVA_START_LOCK_FLAG) != 0) || host_->ClosePending())
        return;
    JobRequest request;
    request.clipType = kClipBin;
    request.clipIndex = static_cast<DWORD>(index);
    request.file = item.path;
    request.in = item.in;
    request.out = item.out;
    // The board is released through the callback, so the link decides when that happens. Only a
    // failed start takes it back here; after other results it is left as it is.
    if (link->StartJob(item.kind == kClipKindAvi ? "kovideo" : "koaudio", request,
                       [this] { host_->ReleaseBoard(); }) == JobStart::StartFailed)
        host_->TakeBoardBack();
}

bool ClipBinWindow::EditColorClip(int index, bool redraw)
{
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[index]->kind != kClipKindColor)
        return false;
    BinItem& item = *items_[index];
    // The dialog works on copies, so a cancel leaves the item untouched. An out of 149 is offered
    // as 150 frames, and 150 is stored as 149 again.
    ColorClipSettings settings = item.color;
    LONG duration = item.out + 1;
    if (!host_->EditColorClip(settings, duration))
        return false;
    item.color = settings;
    item.out = duration - 1;
    item.name = item.path = FormatColorClipName(settings);
    if (redraw) {
        DrawColorThumbnails(item);
        update();
    }
    return true;
}

void ClipBinWindow::SetStillDuration()
{
    if (contextIndex_ < 0 || contextIndex_ >= static_cast<int>(items_.size()))
        return;
    BinItem& item = *items_[contextIndex_];
    LONG frames = item.out + 1;
    if (host_->EditDuration(frames))
        item.out = frames - 1;
}

void ClipBinWindow::CreateAviFromClip(bool reference)
{
    if (host_->JobRunning() || contextIndex_ < 0 || contextIndex_ >= static_cast<int>(items_.size()))
        return;
    const BinItem& item = *items_[contextIndex_];
    const std::string written = host_->SaveClipAs(item.path, item.in, item.out, reference);
    // The new file holds just the chosen range, so it is added whole: frames 100 to 199 of the
    // source become 0 to 99.
    if (!written.empty())
        AddClip(written, -1, -1, true);
}

void ClipBinWindow::DeleteClipFile()
{
    if (contextIndex_ < 0 || contextIndex_ >= static_cast<int>(items_.size()))
        return;
    const BinItem& item = *items_[contextIndex_];
    // A colour clip's path is its settings text, so there is no file to delete.
    if (item.kind == kClipKindColor)
        return;
    if (MessageBox(0, "The file will be deleted completely. Continue?", "KoEdit", MB_YESNO | MB_ICONEXCLAMATION) !=
        IDYES)
        return;
    // A reference AVI's data files are the ones its own list names, read
    // before the AVI goes: no file is deleted on a guess from its name.
    const std::vector<std::string> dataFiles =
        item.kind == kClipKindAvi ? ReferencedFiles(item.path) : std::vector<std::string>{};
    // The AVI goes first: if that fails, its data files are not touched and the item stays in the
    // bin. Failures among the data files do not stop the removal of the item.
    if (std::remove(item.path.c_str()) != 0) {
        Message("Can't delete. This file is used.", MB_OK | MB_ICONSTOP);
        return;
    }
    if (!dataFiles.empty() && MessageBox(0, "Original files will be deleted completely. Continue?", "KoEdit",
                                         MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        for (const std::string& file : dataFiles)
            std::remove(file.c_str());
    }
    // This comes last because item is a reference into the list and would dangle after it.
    RemoveAt(contextIndex_);
}

std::vector<BinItemRecord> ClipBinWindow::Records() const
{
    std::vector<BinItemRecord> records;
    // Kind, colours and the reference flag are not saved: the first two are derived from the name
    // on loading, and RebuildThumbnails renews the flag. The casts to DWORD are reversed in
    // LoadRecords.
    for (const auto& item : items_)
        records.push_back({item->name, item->path, static_cast<DWORD>(item->in), static_cast<DWORD>(item->out),
                           item->audioRate, item->audioBits});
    return records;
}

void ClipBinWindow::LoadRecords(const std::vector<BinItemRecord>& records)
{
    RemoveAllClips();
    for (const BinItemRecord& r : records) {
        auto item = std::make_unique<BinItem>();
        item->name = r.name;
        item->path = r.path;
        item->in = static_cast<LONG>(r.in);
        item->out = static_cast<LONG>(r.out);
        item->audioRate = r.audioRate;
        item->audioBits = r.audioBits;
        item->kind = ClipKindOfPath(r.name);
        // A colour clip whose name holds no valid settings cannot be shown.
        if (item->kind == kClipKindColor && !ParseColorClipName(r.name, item->color)) {
            Message(CantReadMessage(r.name), MB_OK);
            // The record is skipped and loading goes on, so later items get a lower index than
            // their record had.
            continue;
        }
        items_.push_back(std::move(item));
    }
}

bool ClipBinWindow::EncodeStillFrame(const std::string& path, BYTE* frame)
{
    // The 16:9 mode is set on a copy, so it applies to this frame and the bin's own format stays
    // unchanged.
    FrameFormat format = format_;
    format.wide = host_->Wide();
    std::string error;
    // The namespace is spelled out because the bare name would find this member instead of the
    // free function.
    if (koedit::EncodeStillFrame(path, frame, format, *m_reader, error))
        return true;
    Message(error, MB_OK);
    return false;
}

bool ClipBinWindow::EncodeColorFrame(const std::string& name, BYTE* frame)
{
    FrameFormat format = format_;
    format.wide = host_->Wide();
    // A failure is only returned here, without the message that EncodeStillFrame shows.
    return koedit::EncodeColorFrame(name, frame, format, *m_reader);
}

} // namespace koedit
