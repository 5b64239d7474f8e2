// Saving a clip of the bin or the timeline, or the whole timeline, as a
// complete DV AVI or as a reference AVI: the names the front end proposes,
// and the save clip dialog's job (its checks, its texts and its copy job)
// as a plain class that the dialog shows.
#pragma once

#include "koedit/commandids.h"
#include "media/copythread.h"

#include <functional>
#include <memory>
#include <string>

class CMltAvi;

namespace koedit {

// The save dialog's title for a clip or the timeline, complete or reference.
const char* SaveClipTitle(bool timeline, bool reference);
// The first free "<name>_CPY<n>.avi" ("_REF" for a reference AVI) in folder
// for the source; the file name only.
std::string ProposeCopyName(const std::string& source, const std::string& folder, bool reference);
// Two paths name one file (case-insensitive, as the names are compared).
bool SamePath(const std::string& a, const std::string& b);

class SaveClipJob;

struct SaveClipRequest {
    std::string source; // empty: the whole timeline
    LONG in = 0;
    LONG out = 0;
    bool reference = false;
    std::string folder;       // where the dialog starts (OpenDir3 or OpenDir5); empty: the current folder
    std::string proposedName; // the timeline's remembered name; a clip's is the first free copy name
};

// The save dialog, shown again until the user gives a name the job accepts
// (never a clip's own file); false when the user cancels it. *folder is the
// folder of the name chosen, for OpenDir3 or OpenDir5.
bool ChooseDestination(const SaveClipRequest& request, SaveClipJob& job, HWND owner, std::string* chosen,
                       std::string* folder);

class SaveClipJob {
public:
    // The free space of the folder holding a path (the editor's routine by default).
    using FreeSpace = std::function<ULONGLONG(const std::string& folder)>;

    SaveClipJob(bool pal, bool dropFrame, FreeSpace freeSpace = {});
    ~SaveClipJob();

    // Stores the job and checks it: a range longer than one file of the
    // kind holds is shortened (and the user told so); a destination without
    // room for the range is refused with the message below.
    bool SetJob(const std::string& source, LONG in, LONG out, const std::string& destination, bool reference);
    // The whole timeline as the source, between SetJob and Start.
    void SetTimelineSource(CMltAvi* timeline) { timeline_ = timeline; }

    // The copy started, reporting to owner; false when it would not start.
    bool Start(HWND owner);
    // The device API's timer: the "From" text (for the timeline, the clip
    // under the copy), the "Status" text and the percentage copied.
    void Tick(std::string* from, std::string* status, int* percent) const;
    // Cancel: the copy is asked to stop; wait dispatches messages until it has.
    void Cancel(const std::function<void()>& wait);
    // The copy's end: IDOK, or IDCANCEL when cancelled or nothing was written.
    int Ended() const;
    bool Running() const;

    // "hh:mm:ss;ff  ( nnnnnnnn )" (':' without drop frame).
    std::string PositionText(LONG frame) const;

    const std::string& Source() const { return source_; }
    LONG In() const { return in_; }
    LONG Out() const { return out_; }
    LONG Duration() const { return duration_; }
    const std::string& Destination() const { return destination_; }

    // Per frame in a complete AVI of the standard, and in a reference AVI.
    static LONGLONG FrameBytes(bool pal, bool reference);
    // The most frames one file of the kind holds.
    static LONG MaxFrames(bool pal, bool reference);

private:
    bool pal_;
    bool dropFrame_;
    FreeSpace freeSpace_;
    std::unique_ptr<CCopyThread> copy_;
    CMltAvi* timeline_ = nullptr;
    std::string source_;
    std::string destination_;
    LONG in_ = 0;
    LONG out_ = 0;
    LONG duration_ = 0;
    bool reference_ = false;
    bool cancelled_ = false;
};

inline constexpr const char* kNoDiskSpace = "ディスクの空き容量が足りません。";
inline constexpr const char* kSameFileName =
    "Can't save file. The new file name has to be different from the original file name.";
inline constexpr const char* kRangeShortened =
    "The range is longer than one file holds: only its first %ld frames are saved.";

} // namespace koedit
