// CAudioRecDoc: the one WAVE file KoAudio works on (an existing file to
// play, trim and hand back, or the target of the next recording), and the
// folder its file dialog starts in. It never counts as modified.
#pragma once

#include "platform/ui/frame.h"

#include <string>

namespace ui {
class RecentFileList;
}

namespace koaudio {

// What the document asks of the view.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    // A capture job runs (state 1).
    virtual bool Capturing() const = 0;
    virtual void StopJob() = 0;
    // Opens the document's path as the WAVE file; false when it did not open.
    virtual bool Reopen() = 0;
};

class CAudioRecDoc : public ui::Document {
public:
    CAudioRecDoc();
    void SetView(DocumentView* view) { view_ = view; }
    void SetRecentFiles(ui::RecentFileList* list) { recentFiles_ = list; }
    void SetOwner(HWND owner) { owner_ = owner; }
    const std::string& OpenDir() const { return openDir_; }

    bool OnNewDocument() override;
    // Refused while capturing; "Wrong File" for a name that is no WAVE name.
    bool OnOpenDocument(const std::string& path) override;
    // The file dialog: for a recording target (the read-only box hidden) or
    // for ID_FILE_OPEN. The chosen path, or empty when cancelled or refused.
    std::string ChooseFile(bool recordingTarget);
    // A new path from the automatic names or the editor's job.
    void TakePath(const std::string& path);

private:
    DocumentView* view_ = nullptr;
    ui::RecentFileList* recentFiles_ = nullptr;
    HWND owner_ = 0;
    std::string openDir_;
};

} // namespace koaudio
