/*
 * Keeps one project in step between disk and view. Opening reads and decodes the whole file before
 * the view is touched, so a failure up to that point leaves the current project as it was. Saving
 * captures the view, replaces the file and only then updates the path, version and kept files held
 * here.
 */
#include "suite/projectdocument.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace koedit {

bool CTrelmDoc::OnNewDocument()
{
    if (view_.Busy())
        return false;
    view_.ResetProject();
    path_.clear();
    timelineFileName_.clear();
    keptFiles_.clear();
    version_ = kProjectVersion;
    modified_ = false;
    return true;
}

bool CTrelmDoc::OnOpenDocument(const std::string& path)
{
    if (view_.Busy())
        return false;
    if (!IsProjectPath(path)) {
        view_.ShowMessage(kNotDataFile, false);
        return false;
    }
    std::vector<BYTE> bytes;
    if (const FileErrorCause cause = ReadWholeFile(path, bytes); cause != kFileNone) {
        view_.ShowMessage(FileErrorText(cause), true);
        return false;
    }
    ProjectFile project;
    try {
        project = DecodeProject(bytes);
    } catch (const ProjectVersionError&) {
        view_.ShowMessage(kNewerProject, true);
        return false;
    } catch (const CArchiveException&) {
        view_.ShowMessage(kFailedToOpen, true);
        return false;
    } catch (const std::bad_alloc&) {
        view_.ShowMessage(kFailedToOpen, true);
        return false;
    }
    // Runs before LoadProject so that a path changed in the records is the one the view loads.
    view_.ResolveMedia(project.timeline);
    view_.LoadProject(project);
    path_ = path;
    version_ = project.version;
    timelineFileName_ = project.timelineFileName;
    keptFiles_ = view_.KeptFiles();
    modified_ = false;
    return true;
}

bool CTrelmDoc::OnSaveDocument(const std::string& path, FileSink* sink)
{
    view_.PrepareSave();
    ProjectFile project = view_.CaptureProject();
    // The view's capture does not supply this name; the one read at opening is carried over into
    // the saved file.
    project.timelineFileName = timelineFileName_;
    const FileErrorCause cause = SaveFileDurably(path, EncodeProject(project), sink);
    if (cause != kFileNone) {
        view_.ShowMessage(FileErrorText(cause), true);
        // The path and the kept files stay as they were, so no older file is removed after a
        // failed save.
        modified_ = true;
        return false;
    }
    // Only now that the new file is in place do the files it no longer
    // uses go.
    const std::vector<std::string> kept = view_.KeptFiles();
    // With a and b kept before and b and c kept now, a is deleted from disk.
    for (const std::string& old : keptFiles_)
        if (std::find(kept.begin(), kept.end(), old) == kept.end())
            std::remove(old.c_str());
    keptFiles_ = kept;
    path_ = path;
    version_ = kProjectVersion;
    modified_ = false;
    return true;
}

std::string CTrelmDoc::Title() const
{
    if (path_.empty())
        return kUntitled;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path becomes the
    // title.
    return path_.substr(path_.rfind('/') + 1);
}

} // namespace koedit
