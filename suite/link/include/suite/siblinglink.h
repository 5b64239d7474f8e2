// The editor's side of the sibling link: starting KoVideo and KoAudio on a
// clip job, the job records it owns, the trims that come back, and the
// trims it sends.
#pragma once

#include "suite/commonmem.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace koedit {

enum class JobStart {
    Started,        // a sibling is starting on a new record
    AlreadyServed,  // an attached sibling serves the clip: it came to the front
    StillStarting,  // a sibling is starting on the clip
    NoFreeRecord,   // all 16 records are in use
    StartFailed,    // the program could not be started; its record is free again
};

struct JobRequest {
    DWORD clipType = 0;
    DWORD clipIndex = 0;
    std::string file;
    LONG in = 0, out = 0;
    // The source frame to show first; -1 for none.
    LONG sourceFrame = -1;
};

class SiblingLink {
public:
    // Starts a sibling program of the editor's folder with an argument
    // vector; its pid, or -1 when it could not be started.
    using Launcher = std::function<pid_t(const std::string& program, const std::vector<std::string>& args)>;
    // True once the child ended (and was reaped).
    using ExitCheck = std::function<bool(pid_t pid)>;

    SiblingLink(CommonMem memory, HWND editorWindow, Launcher launcher = {}, ExitCheck exited = {});

    // "kovideo" for every clip type but the Ex Audio tracks and bin WAV
    // clips, which go to "koaudio" (the caller names the program).
    // releaseBoard runs once the record is taken, before the sibling starts:
    // released after, the editor could find the sibling's start lock
    // already set and keep the board.
    JobStart StartJob(const std::string& program, const JobRequest& request,
                      const std::function<void()>& releaseBoard = {});
    // Reaps the siblings this editor started that ended, and frees the
    // records of those that ended before they attached.
    void ReapStarts();
    // A sibling started with no job, reaped as the others.
    void StartWithoutJob(const std::string& program);
    // The records of this editor that are attached and changed: each one
    // goes to apply, then its changed flag is cleared. The number applied.
    int ApplyUpdates(const std::function<void(const LinkRecord&)>& apply);
    // After the editor changed an entry: the first attached record of this
    // editor with that type, index and file takes the new in and out, and
    // its sibling gets 32765 (sent, waiting at most timeoutMs). False when
    // no record serves the entry.
    bool SendTrim(DWORD clipType, DWORD clipIndex, const std::string& file, LONG in, LONG out,
                  UINT timeoutMs = 3000);
    // WM_CLOSE to this editor's attached siblings: selector 0 all, 1 every
    // timeline type (1, 3, 4, 5), otherwise that clip type.
    int CloseAttached(DWORD selector);

    // Keeps the attached records of one clip type pointing at their clips
    // when the list they index changes: a removal closes the sibling of the
    // removed clip and lowers the later indexes; an insert raises the indexes
    // from there on; a move takes the clip out at oldIndex and puts it back
    // at newIndex (counted after the removal), the others shifting round it.
    void RecordsRemoved(DWORD clipType, DWORD index);
    void RecordsInserted(DWORD clipType, DWORD index);
    void RecordsMoved(DWORD clipType, DWORD newIndex, DWORD oldIndex);

    HWND EditorWindow() const { return editor_; }

private:
    struct Start {
        int record; // -1 for a start without a job
        pid_t pid;
        bool attached = false;
    };
    bool Mine(const LinkRecord& r) const { return r.editor == editor_; }
    // Each attached record of this editor with that type gets its new index.
    void Renumber(DWORD clipType, const std::function<DWORD(const LinkRecord&)>& newIndex);

    CommonMem memory_;
    HWND editor_;
    Launcher launcher_;
    ExitCheck exited_;
    std::vector<Start> starts_;
};

// The private WM_COMMAND numbers of the applications.
inline constexpr int KovaDeferredOpenNotify = 32764;
inline constexpr int KovaLinkUpdateNotify = 32765;
inline constexpr int KovaFrameNotify = 32766;
inline constexpr int KovaTimerNotify = 32767;
inline constexpr int KovaCaptureDoneNotify = 32768;
inline constexpr int KovaStatusTextNotify = 32769;
inline constexpr int KovaPlayDoneNotify = 32770;
inline constexpr int KovaJobDoneNotify = 32771;

} // namespace koedit
