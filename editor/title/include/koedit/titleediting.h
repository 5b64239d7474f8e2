// The timeline's side of the title editor: it opens the editor on a new
// title clip or an existing one, keeps the clip's timing in step while the
// editor runs and takes the result back when it has closed. What it needs
// of the view and the timeline window comes as a TitleEditingView.
#pragma once

#include "koedit/textsetting.h"
#include "koedit/titleclips.h"
#include "koedit/titleeditorowner.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace koedit {

struct TitleEditingView {
    std::function<void(bool restore)> stopPlayback;
    std::function<void()> play;
    std::function<void(LONG frame)> jumpToFrame;
    // "Full Preview size" and "Restore previous preview size".
    std::function<void()> fullPreviewSize;
    std::function<void()> restorePreviewSize;
    std::function<void(const BYTE* frame)> showDvFrame;
    std::function<void()> dropDvFrame;
    // The editor window is up (isNew: on a clip made for it), and it has
    // closed and its result is taken: the view's square pixels and keys.
    std::function<void(bool isNew)> editorOpened;
    std::function<void()> editorClosed;
};

class TitleEditing : public TitleEditorOwner {
public:
    TitleEditing(CMltAvi& sequence, TitleClipsHost& host, QWidget* previewWindow, TitleEditingView view);
    ~TitleEditing() override;

    // "Edit title" at the current position: the title there, else a new one
    // where a Main AV entry lies and the default length is free.
    bool EditTitleAtPosition();
    // An existing clip; motion opens on the Motion page without text entry.
    bool EditTitle(LONG index, bool motion);
    // "Edit title" of the title menu: the clip it was opened on, else as at
    // the position.
    bool EditMenuTitle(LONG menuTitle);
    bool IsTitleEditorFinished() const { return editor_ && editor_->m_finished; }
    // The editor's result goes to the clip; renderNow (Ctrl held) renders it.
    void CloseTitleEditor(bool renderNow);
    CTextSetting* Editor() const { return editor_.get(); }
    TitleClips& Clips() { return clips_; }
    const TitleClips& Clips() const { return clips_; }
    LONG EditedTitle() const { return m_editTitle; }
    // Clip index was moved or its motion edges dragged on the timeline (its
    // index is newIndex now): the open editor on it shows the new times.
    void SyncEditorTiming(LONG index, LONG newIndex);
    // The effect manager's title effects, in its order.
    static std::vector<std::string> TitleEffectNames();

    // TitleEditorOwner
    void StopPlayback(bool restore) override;
    void Play() override;
    void JumpToFrame(LONG frame) override;
    void ApplyEditorTiming() override;
    void FullPreviewSize() override;
    void ShowDvFrame(const BYTE* frame) override;
    void DropDvFrame() override;

private:
    void Open(const TitleTiming& timing, bool isNew, bool textMode);

    CMltAvi& sequence_;
    TitleClipsHost& host_;
    QWidget* previewWindow_;
    TitleEditingView view_;
    TitleClips clips_;
    std::unique_ptr<CTextSetting> editor_;
    LONG m_editTitle = -1;
    LONG m_editTitleFrame = 0;
    bool m_editIsNew = false;
    WORD m_editSavedRendered = 0;
};

} // namespace koedit
