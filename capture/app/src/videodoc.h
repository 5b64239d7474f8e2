// CMltVideoDoc: the clip or sequence the view shows, its two folders, and
// the file dialogs that choose clips.
#pragma once

#include "platform/ui/frame.h"
#include "platform/wintypes.h"

#include <string>

namespace kovideo {

class CMltVideoView;

// ClipFileDialog's flags: the capture target, files added to the play list.
inline constexpr DWORD kClipDialogCapture = 0x2;
inline constexpr DWORD kClipDialogMultiple = 0x200;

class CMltVideoDoc : public ui::Document {
public:
    CMltVideoDoc();
    void SetView(CMltVideoView* view) { view_ = view; }
    void SetRecentFiles(ui::RecentFileList* list) { recentFiles_ = list; }
    HWND Owner() const;

    bool OnNewDocument() override;
    // Refused while a capture runs and for a name that is not a clip or a
    // sequence ("Wrong File"); then the view loads it.
    bool OnOpenDocument(const std::string& path) override;
    // The path as the document's, on the recent-file list unless a sequence.
    void SetPathWithRecent(const std::string& path);
    // Open (flags 0) and the play list's additions (0x200) choose existing
    // files; the capture target (2) is named in a save dialog.
    bool ClipFileDialog(DWORD flags);
    const std::string& OpenFolder() const { return openFolder_; }

private:
    CMltVideoView* view_ = nullptr;
    ui::RecentFileList* recentFiles_ = nullptr;
    std::string openFolder_;
    std::string playListFolder_;
};

} // namespace kovideo
