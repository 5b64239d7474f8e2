// Title clips on the timeline's Title track, the timeline's side of them:
// a new clip from the editor's defaults, the timing handed to the title
// editor and taken back when it closes, the title clipboard, rendering,
// deleting, and saving to and loading from .tdf files. The clips live in
// the timeline engine; what the commands need of the window and the view
// comes through TitleClipsHost.
#pragma once

#include "koedit/titleclipfile.h"
#include "koedit/titletiming.h"
#include "media/mltavi.h"

#include <memory>
#include <optional>
#include <string>

namespace koedit {

class TitleClipsHost {
public:
    virtual ~TitleClipsHost() = default;
    virtual void TakeUndoSnapshot() {}
    virtual void DropUndoSnapshot() {}
    virtual void MarkModified() {}
    // The Title row changed.
    virtual void RedrawTracks() {}
    virtual void JumpToFrame(LONG /*frame*/) {}
    virtual void ShowMessage(const std::string& /*text*/) {}
};

// A new title's in motion, hold and out motion in frames ("EditInit"
// "TitleInDuration", "TitleDuration", "TitleOutDuration"; one second each
// by default).
struct TitleLengths {
    DWORD in = 0, hold = 0, out = 0;
    static TitleLengths Read(bool pal);
};

inline constexpr const char* kOutOfMemory = "メモリが確保できません。";
inline constexpr const char* kFileError = "ファイルエラーが発生しました。";
inline constexpr const char* kDefaultTitleEffect = "Dissolve";

class TitleClips {
public:
    TitleClips(CMltAvi& sequence, TitleClipsHost& host) : sequence_(sequence), host_(host) {}

    // ---- The title editor's clip ----
    // A new clip at frame p with one text object styled from TitleDef.dat,
    // when no title lies within p .. p + hold and a Main AV entry covers p:
    // its index, else -1. The timing gets the clip's as the engine took it.
    LONG NewTitle(LONG p, const TitleLengths& lengths, TitleTiming& timing);
    // The clip's timing, with copies of its effects' blocks.
    std::optional<TitleTiming> TimingOf(LONG index) const;
    // The editor's result for clip index. accepted with a title that holds
    // an object puts title and timing into the clip (its new index is
    // returned; renderNow renders it at once); accepted empty removes the
    // clip; cancelled removes a new clip and puts an existing one back to
    // callerTiming. -1 when the clip is gone.
    LONG FinishEdit(LONG index, bool isNew, bool accepted, std::unique_ptr<CTitleObj> title, TitleTiming timing,
                    const TitleTiming& callerTiming, WORD savedRendered, bool renderNow);
    // The editor's live timing written into clip index, kept when the clip
    // may stand there and put back otherwise; timing gets what the clip
    // holds afterwards. The clip's new index.
    LONG ApplyTiming(LONG index, TitleTiming& timing);

    // ---- Commands of the title menu ----
    bool Render(LONG index);
    bool Delete(LONG index);
    bool Copy(LONG index);
    // The clipboard's clip at frame p: false when a title covers p, the
    // span is not free or the engine refuses it.
    bool Paste(LONG p);
    bool ClipboardValid() const { return clipboard_.title != nullptr; }

    // ---- Title clip files ----
    TitleFileResult SaveToFile(LONG index, const std::string& path);
    // A file's clip at frame p; otherVersion, damaged and cannotOpen leave
    // the timeline as it was, and so does a clip the engine refuses
    // (answered as ok with false in *added).
    TitleFileResult LoadFromFile(const std::string& path, LONG p, bool* added);
    // The name proposed for saving into folder: the next free "ttl0000.tdf".
    std::optional<std::string> ProposedFileName(const std::string& folder) const;
    // "Save to file...": the save dialog in "TitleSaveDir" with the next free
    // name; a file that cannot be written is reported.
    void SaveMenuTitleToFile(LONG index);
    // "Load from file...": the open dialog; a damaged file is reported.
    void LoadTitleClipFromFile(LONG p);

private:
    TitleClip ClipOf(LONG index) const;
    // Adds the clip at p under an undo snapshot, dropped when refused; a p
    // inside another title is refused before.
    LONG AddClip(LONG p, TitleClip clip);
    EngineResult WriteTiming(LONG index, const TitleTiming& timing);

    CMltAvi& sequence_;
    TitleClipsHost& host_;
    TitleClip clipboard_;
};

} // namespace koedit
