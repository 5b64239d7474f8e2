// The editor's single document, CTrelmDoc: the project's path, its modified
// flag and the timeline file name, with the new, open and save steps. What
// the project holds comes from the view (ProjectView), whole: a project is
// read completely before the open one is replaced, and written beside the
// old file before it takes its place.
#pragma once

#include "suite/projectfile.h"
#include "suite/projectsave.h"

#include <string>
#include <vector>

namespace koedit {

// What the document asks of the main view.
class ProjectView {
public:
    virtual ~ProjectView() = default;
    // An engine job runs: new and open are refused.
    virtual bool Busy() const = 0;
    // Saving: playback stopped, the engine's generated and rendered files
    // kept; then the project as records (the document adds its own fields);
    // then the files the saved project uses.
    virtual void PrepareSave() = 0;
    virtual ProjectFile CaptureProject() = 0;
    virtual std::vector<std::string> KeptFiles() = 0;
    // Loading: missing media resolved in the records, then the open project
    // replaced by them (undo history, bin, timeline, siblings).
    virtual void ResolveMedia(TimelineSection& timeline) = 0;
    virtual void LoadProject(const ProjectFile& project) = 0;
    // A new, empty project.
    virtual void ResetProject() = 0;
    // A message box: stop icon when stop, else information.
    virtual void ShowMessage(const std::string& text, bool stop) = 0;
};

inline constexpr const char* kNotDataFile = "This File is not Data File";
inline constexpr const char* kFailedToOpen = "Failed to open document.";
inline constexpr const char* kNewerProject =
    "This project was saved by a newer version of KoEdit and cannot be opened.";
inline constexpr const char* kUntitled = "Untitled";

class CTrelmDoc {
public:
    explicit CTrelmDoc(ProjectView& view) : view_(view) {}

    // Refused while the view is busy.
    bool OnNewDocument();
    // Refused silently while busy; a path that is not a project, a file
    // that cannot be read, a damaged or newer one: the message, and the
    // open project stays.
    bool OnOpenDocument(const std::string& path);
    // A failure says why and leaves the project modified and the file on
    // disk as it was.
    bool OnSaveDocument(const std::string& path, FileSink* sink = nullptr);

    const std::string& PathName() const { return path_; }
    // The file name without its folder, or "Untitled".
    std::string Title() const;
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    DWORD Version() const { return version_; }
    const std::string& TimelineFileName() const { return timelineFileName_; }
    void SetTimelineFileName(const std::string& name) { timelineFileName_ = name; }
    // The files the last save kept for the project.
    const std::vector<std::string>& KeptFiles() const { return keptFiles_; }

private:
    ProjectView& view_;
    std::string path_;
    bool modified_ = false;
    DWORD version_ = kProjectVersion;
    std::string timelineFileName_;
    std::vector<std::string> keptFiles_;
};

} // namespace koedit
