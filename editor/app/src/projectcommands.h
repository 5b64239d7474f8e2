// The project's commands of the main view: the document (new, open, save,
// save as), snapshot undo and redo, the edit defaults and their sheet, the
// smart playback list and play list imports, the clip clipboard in the
// common memory, and the settings the project carries or that change how
// it plays (toggles, playback rate, 16:9, the board's property sheet). The timeline is the timeline window's engine;
// the clip bin comes in through the hooks its window fills.
#pragma once

#include "koedit/runtempfolders.h"
#include "koedit/viewtoggles.h"
#include "suite/commonmem.h"
#include "suite/editdefaults.h"
#include "suite/listimport.h"
#include "suite/projectdocument.h"
#include "suite/timelinerecords.h"
#include "suite/undohistory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class CommandRouter;
}

namespace koedit {

class CMainFrame;
class SiblingLink;
class TimelineWindow;

inline constexpr const char* kUndoMemoryMessage = "アンドゥバッファのメモリが確保できません。";
inline constexpr const char* kUndoFailedMessage = "アンドゥに失敗しました。";
inline constexpr const char* kPathTooLongMessage = "The clip's path is too long to be copied (at most 255 bytes).";

class ProjectCommands : public ProjectView {
public:
    ProjectCommands(CMainFrame* frame, TimelineWindow* timeline, SiblingLink& link, CommonMem memory, bool pal);
    ~ProjectCommands() override;

    // The menu commands and their update rules.
    void Route(ui::CommandRouter& commands);

    CTrelmDoc& Document() { return doc_; }
    UndoHistory& History() { return history_; }
    const EditSettings& Defaults() const { return defaults_; }

    // The clip bin: its items as records, all replaced (none: emptied), and
    // one file added with in and out.
    std::function<std::vector<BinItemRecord>()> binItems;
    std::function<void(const std::vector<BinItemRecord>&)> setBinItems;
    std::function<bool(const std::string& path, LONG in, LONG out)> addToBin;
    // The preview's picture size changed (square pixels).
    std::function<void()> previewChanged;
    // The board's property sheet closed: the view reads what it keeps of
    // the board's settings again.
    std::function<void()> boardSettingsChanged;
    // The placement by clip kind (the engine's own for files on disk until
    // the timeline window gives its own).
    void SetPlacement(ClipPlacement* placement) { placement_ = placement; }
    // A project is being read into the bin and the timeline: they do not draw.
    bool Loading() const { return loading_; }

    bool NewProject();
    bool OpenProject(const std::string& path);
    bool OpenCommand();
    bool Save();
    bool SaveAs();
    // The framework's question for a modified project: false on Cancel or
    // a failed save.
    bool SaveModified();

    // Undo: a snapshot before an edit, dropped when it changed nothing.
    void SaveUndo();
    void DropLastUndo();
    void Undo();
    void Redo();

    void EditDefaultsCommand();
    void ImportSmartPlayList();
    bool LoadPlayList(const std::string& path);
    // The selected timeline entry, else the clip under the current frame
    // (Insert AV first), to the clipboard.
    bool CopyClip();
    bool PasteToBin();

    const ViewToggles& Toggles() const { return toggles_; }
    void FlipToggle(ViewToggle toggle);
    // 32012, 32016, 44100, anything else 48000: the engine's output, the
    // status bar and "PlaySampleRate".
    void SetPlaybackRateByValue(DWORD value);
    // The 16:9 edit mode, not kept in the profile.
    void Set16by9(bool on);
    void BoardProperties();

    // ProjectView.
    bool Busy() const override;
    void PrepareSave() override;
    ProjectFile CaptureProject() override;
    std::vector<std::string> KeptFiles() override;
    void ResolveMedia(TimelineSection& timeline) override;
    void LoadProject(const ProjectFile& project) override;
    void ResetProject() override;
    void ShowMessage(const std::string& text, bool stop) override;

private:
    void ClearTimeline();
    void ApplyViewState(const ViewState& state);
    bool Playing() const;
    std::vector<BYTE> Snapshot();
    void Restore(bool undo);

    CMainFrame* frame_;
    TimelineWindow* timeline_;
    SiblingLink& link_;
    CommonMem memory_;
    bool pal_;
    CTrelmDoc doc_;
    UndoHistory history_;
    EditSettings defaults_;
    std::unique_ptr<FilePlacement> filePlacement_;
    ClipPlacement* placement_;
    std::unique_ptr<MissingMediaResolver> resolver_;
    ViewToggles toggles_;
    bool loading_ = false;
    // The engine's temporary folders: this run's own, in the edit
    // defaults' drives; emptied of temporary files when the editor ends.
    RunTempFolders tempFolders_;
    void ApplyTempFolders();
};

} // namespace koedit
