// KoAudio's side of the editor's link block: the job record it serves when
// the editor started it with "/335", and the trims it sends back.
#pragma once

#include "suite/commonmem.h"

#include <optional>
#include <string>

namespace koaudio {

class EditorJob {
public:
    explicit EditorJob(koedit::CommonMem memory) : memory_(memory) {}

    // The record the header names, as the editor wrote it, left untaken.
    // None when the header's index is no record.
    std::optional<koedit::LinkRecord> Requested() const;
    // Takes the record the header names for mainWindow: its file, in and out.
    // None when the header's index is no record.
    std::optional<koedit::LinkRecord> Take(HWND mainWindow);
    bool Serving() const { return index_ >= 0; }
    int Index() const { return index_; }
    // The record's in and out after the editor's link update; none without a job.
    std::optional<std::pair<LONG, LONG>> Reread() const;
    // Frees the record (state 0) and ends the job.
    void Leave();

    // Sends in and out: into the served record while it still names
    // mainWindow, else with path through the header. The window to tell
    // with a link update; 0 when the editor is not running or out is before in.
    HWND SendPoints(HWND mainWindow, const std::string& path, LONG in, LONG out);
    // The editor's main window from the header.
    HWND EditorWindow() const { return memory_.Valid() ? memory_.TargetWindow() : 0; }

private:
    std::optional<int> RequestedIndex() const;

    koedit::CommonMem memory_;
    int index_ = -1;
};

} // namespace koaudio
