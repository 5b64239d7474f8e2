// Around the timeline model: the files behind generated clips and rendered
// effects kept or given back to the temporary pool with the project, clips
// whose files changed outside the program checked again, the per-frame
// states the timeline window draws, the export audio mode, and still images
// for the clip bin.
#include "media/mltavi.h"

#include "media/enginemessages.h"
#include "platform/lasterror.h"

#include <cstdio>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stored time of a clip whose file went missing: no file has it.
constexpr LONG kOfflineTime = -1;

std::string WithExtension(const std::string& name, const char* extension)
{
    if (name.size() < 3)
        return name;
    return name.substr(0, name.size() - 3) + extension;
}

bool EndsInDvf(const std::string& name) { return name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, "dvf") == 0; }

// Closes the file, moves it to the name with the new extension and reopens
// it for reading; a file that cannot be moved stays under its old name, and
// one without a name is left alone.
void RenameOpenFile(CNoBufferingFile& file, const char* extension)
{
    const std::string name = file.GetFileName();
    if (name.empty())
        return;
    const std::string renamed = WithExtension(name, extension);
    (void)file.Close(); // read only
    const bool moved = renamed == name || std::rename(name.c_str(), renamed.c_str()) == 0;
    // A file that cannot be opened again is told of when a frame of it is read.
    (void)file.Open(moved ? renamed : name, CNoBufferingFile::modeRead);
}

// The file's last modification as the clip stores it; FALSE when it is gone.
BOOL ModificationTime(const std::string& path, LONG* time)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    *time = static_cast<LONG>(st.st_mtime);
    return TRUE;
}

} // namespace

// ---- Generated and rendered files ----

void CMltAvi::KeepGeneratedClipFiles()
{
    for (const auto& clip : clipPool)
        if (IsGeneratedClip(clip.get()))
            RenameOpenFile(clip->clipFile, "dvf");
}

void CMltAvi::KeepRenderedEffectFiles()
{
    const auto keep = [](std::string* name, std::unique_ptr<CNoBufferingFile>& file) {
        if (!name || name->empty())
            return;
        const std::string renamed = WithExtension(*name, "dvf");
        if (file && file->IsOpen())
            (void)file->Close(); // read only
        if (renamed != *name && std::rename(name->c_str(), renamed.c_str()) == 0)
            *name = renamed;
        if (!file)
            file = std::make_unique<CNoBufferingFile>();
        // As in RenameOpenFile: a failed open is told of by the reads.
        (void)file->Open(*name, CNoBufferingFile::modeRead);
    };
    for (CTransitionList::Entry& transition : transitions)
        if (transition.rendered)
            keep(transition.fileName.get(), transition.file);
    for (CTitleList::Entry& title : titles)
        if (title.rendered)
            keep(title.fileName.get(), title.file);
}

void CMltAvi::ListGeneratedClipFiles(std::vector<std::string>& list) const
{
    list.clear();
    for (const auto& clip : clipPool)
        if (IsGeneratedClip(clip.get()) && EndsInDvf(clip->clipFile.GetFileName()))
            list.push_back(clip->clipFile.GetFileName());
    for (const CTransitionList::Entry& transition : transitions)
        if (transition.rendered && transition.fileName)
            list.push_back(*transition.fileName);
    for (const CTitleList::Entry& title : titles)
        if (title.rendered && title.fileName)
            list.push_back(*title.fileName);
}

void CMltAvi::DeleteGeneratedClipFiles()
{
    for (const auto& clip : clipPool)
        if (IsGeneratedClip(clip.get()))
            RenameOpenFile(clip->clipFile, "tmp");
    const auto drop = [](const std::unique_ptr<std::string>& name, std::unique_ptr<CNoBufferingFile>& file,
                         WORD& rendered) {
        if (file)
            (void)file->Close(); // the file goes
        if (name && !name->empty() && FileExists(*name))
            unlink(name->c_str());
        rendered = 0;
    };
    for (CTransitionList::Entry& transition : transitions)
        if (transition.rendered)
            drop(transition.fileName, transition.file, transition.rendered);
    for (CTitleList::Entry& title : titles)
        if (title.rendered)
            drop(title.fileName, title.file, title.rendered);
}

// ---- Clip validation ----

BOOL CMltAvi::IsClipOffline(const CAVIThread* clip) const
{
    // Outside a revalidation every clip of the pool holds its file open,
    // unless its file could not be found or opened.
    return clip && !IsGeneratedClip(clip) && !clip->clipFile.IsOpen() && !clipsChanged;
}

void CMltAvi::RefreshChangedClips()
{
    for (const auto& clip : clipPool) {
        if (IsGeneratedClip(clip.get()))
            continue;
        if (clip->clipFile.IsOpen()) {
            LONG time = 0;
            if (ModificationTime(clip->clipPath, &time))
                clip->SetLag(time);
            (void)clip->clipFile.Close(); // read only
            clipsChanged = 1;
        } else if (clip->GetLag() == kOfflineTime) {
            // An offline clip is looked for again.
            clipsChanged = 1;
        }
    }
    lastRevalidation = 0;
}

BOOL CMltAvi::RevalidateClips()
{
    if (!clipsChanged)
        return static_cast<BOOL>(lastRevalidation);
    BOOL changed = FALSE;
    // A file that is missing for a moment (a network drive, a file being
    // copied back) must not cost the user the entries: they stay, offline,
    // and come back with the file.
    const auto goOffline = [&](CAVIThread* clip) {
        if (clip->GetLag() != kOfflineTime) {
            ReportFailure(owner, LastErrorResult(clip->clipPath));
            changed = TRUE;
        }
        clip->SetLag(kOfflineTime);
    };
    for (const auto& owned : clipPool) {
        CAVIThread* clip = owned.get();
        if (IsGeneratedClip(clip) || clip->clipFile.IsOpen())
            continue;
        LONG time = 0;
        if (!ModificationTime(clip->clipPath, &time)) {
            goOffline(clip);
            continue;
        }
        if (time != clip->GetLag()) {
            changed = TRUE;
            if (!clip->Open(clip->clipPath, TRUE)) {
                goOffline(clip);
                continue;
            }
            clip->SetLag(time);
            FixEntriesOfClip(clip, FALSE);
        } else if (!clip->clipFile.Open(clip->clipPath, CNoBufferingFile::modeRead)) {
            goOffline(clip);
        }
    }
    clipsChanged = 0;
    lastRevalidation = changed;
    return changed;
}

void CMltAvi::FixEntriesOfClip(CAVIThread* clip, BOOL remove)
{
    // Removing the last entry of a clip deletes the clip: only the pointer
    // is compared from then on. An entry the clip no longer holds keeps its
    // range, and a read of its missing frames tells of it.
    for (LONG i = static_cast<LONG>(GetMainCount()) - 1; i >= 0; --i) {
        if (i >= static_cast<LONG>(GetMainCount()) || mainTrack[i].clip != clip)
            continue;
        if (remove) {
            (void)RemoveMainEntry(i);
        } else {
            // The entry's own range, fitted to the clip's new length by the trim.
            const DWORD in = mainTrack[i].in;
            (void)SetMainEntryTrim(i, in, in + mainTrack[i].duration - 1, 1);
        }
    }
    const CFreeRow<CAVIThread>& insert = rows.Insert();
    for (LONG i = static_cast<LONG>(insert.Count()) - 1; i >= 0; --i) {
        if (!insert.Valid(i) || insert[i].clip != clip)
            continue;
        if (remove) {
            (void)RemoveInsertEntry(i);
        } else {
            const DWORD in = insert[i].in;
            (void)SetInsertEntryTrim(i, in, in + insert[i].duration - 1, -1, TRUE);
        }
    }
}

// ---- Frame states ----

BOOL CMltAvi::IsFrameRendered(LONG frame)
{
    if (FindTitleAt(frame, nullptr) || FindTransitionAt(frame, nullptr))
        return TRUE;
    LONG index = FindInsertEntryAt(frame, nullptr);
    if (index >= 0)
        return IsGeneratedClip(rows.Insert()[index].clip);
    index = FindMainEntryAt(frame, FALSE, nullptr);
    return index >= 0 && IsGeneratedClip(mainTrack[index].clip);
}

LONG CMltAvi::IsFrameWideAt(LONG frame)
{
    LONG index = FindInsertEntryAt(frame, nullptr);
    if (index >= 0)
        return rows.Insert()[index].clip->IsWide();
    index = FindMainEntryAt(frame, TRUE, nullptr);
    return index >= 0 ? mainTrack[index].clip->IsWide() : 0;
}

LONG CMltAvi::IsCurrentFrameWide() { return IsFrameWideAt(IsBusy() ? GetDisplayFrame() : GetCurrentFrame()); }

BOOL CMltAvi::IsCurrentClipEdgeFree(BOOL startEdge)
{
    if (GetMainCount() == 0 || GetSyncRec())
        return FALSE;
    const LONG current = GetCurrentFrame();
    const LONG entry = FindMainEntryAt(current, FALSE, nullptr);
    if (entry < 0 || FindTransitionAt(current, nullptr))
        return FALSE;
    const LONG first = GetMainEntryStart(entry);
    const LONG edge = startEdge ? first : first + static_cast<LONG>(mainTrack[entry].duration) - 1;
    return !FindTransitionAt(edge, nullptr);
}

BOOL CMltAvi::IsCurrentClipFreeOfTransitions() { return IsCurrentClipEdgeFree(TRUE) || IsCurrentClipEdgeFree(FALSE); }

BOOL CMltAvi::HasUnrenderedEffects() const
{
    if (GetMainCount() == 0 || GetSyncRec())
        return FALSE;
    return transitions.AnyUnrendered() || titles.AnyUnrendered();
}

BOOL CMltAvi::CanRender() const
{
    return GetMainCount() != 0 && !GetSyncRec() && (GetTransitionCount() != 0 || titles.Count() != 0);
}

// ---- Export mode ----

void CMltAvi::SetClipsExportMode(LONG mode, LONG outputRate)
{
    SelectAudioRun(mode, outputRate);
    for (const auto& clip : clipPool) {
        clip->SelectAudioRate(mode, outputRate);
        // Every read position starts again at the new rate.
        clip->SelectAudioReadSlot(1);
        HeardAsSilence(clip->FillAudioBuffer(0));
        clip->SelectAudioReadSlot(0);
        HeardAsSilence(clip->FillAudioBuffer(0));
        HeardAsSilence(clip->FillAudioBufferB(0));
    }
    for (const auto& sound : soundPool) {
        sound->SelectAudioRate(mode, outputRate);
        sound->ResetWaveRead(0);
        sound->ResetWaveRead(1);
    }
}

// ---- Still images ----

std::vector<BYTE> LoadDibFromFile(CNoBufferingFile& file)
{
    constexpr DWORD kFileHeader = 14;
    struct stat st {};
    if (stat(file.GetFileName().c_str(), &st) != 0 || st.st_size < kFileHeader || st.st_size > 0x7FFFFFFF)
        return {};
    const auto length = static_cast<DWORD>(st.st_size);
    BYTE header[kFileHeader];
    if (file.Seek(0, 0) == CNoBufferingFile::kSeekFailed || file.Read(header, kFileHeader) != kFileHeader ||
        (header[0] | header[1] << 8) != 0x4D42)
        return {};
    std::vector<BYTE> dib(length, 0);
    if (file.Read(dib.data(), length - kFileHeader) != length - kFileHeader)
        return {};
    return dib;
}
