// The view's windows behind the port the main frame reaches them through:
// the timeline window and its engine, the clip bin, the project's commands,
// the deck work and what the export commands reach of the editor.
#pragma once

#include "koedit/editorport.h"

class CMltAvi;

namespace koedit {

class CMainFrame;
class CTrelmView;

class ViewPort : public EditorPort {
public:
    ViewPort(CMainFrame* frame, CTrelmView* view) : frame_(frame), view_(view) {}

    // EditorPort
    bool TimelinePlaying() const override;
    bool OutputActive() const override;
    bool Stepping() const override;
    bool Paused() const override;
    DWORD NextOutputFrame() const override;
    bool Busy() const override;
    bool WaitingForJobStop() const override;
    void StopPlayback() override;
    void StopOutput() override;
    void LineStep(bool right) override;
    void StartScrub() override;
    bool KeyDown(int qtKey, bool shift, bool ctrl) override;
    void AddClipToMainTrack(const std::string& path, LONG in, LONG out) override;
    void ApplyLinkUpdate(const LinkRecord& record) override;
    void AddClipToBin(const std::string& path, LONG in, LONG out) override;
    bool OpenProject(const std::string& path) override;
    bool SaveModified() override;
    bool BatchCaptureRunning() const override;
    void DeckJog(int direction) override;
    void DeckPlayPause() override;
    ExportHost* Exports() override;
    bool TitleEditorOpen() const override;

private:
    CMltAvi& Sequence() const;

    CMainFrame* frame_;
    CTrelmView* view_;
};

} // namespace koedit
