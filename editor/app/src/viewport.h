// The view's windows behind the port the main frame reaches them through:
// the timeline window and its engine, the clip bin, the project's commands
// and the deck work; and what the export commands need of the editor.
#pragma once

#include "koedit/commonmem.h"
#include "koedit/editorport.h"
#include "koedit/exportcommands.h"

namespace koedit {

class CMainFrame;
class CTrelmView;

class ViewPort : public EditorPort, public ExportHost {
public:
    ViewPort(CMainFrame* frame, CTrelmView* view, CommonMem memory) : frame_(frame), view_(view), memory_(memory) {}

    // EditorPort
    bool TimelinePlaying() const override;
    bool OutputActive() const override;
    bool Stepping() const override;
    bool Paused() const override;
    DWORD NextOutputFrame() const override;
    bool Busy() const override;
    bool WaitingForJobStop() const override;
    void StopPlayback() override;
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
    ExportHost* Exports() override { return this; }
    bool TitleEditorOpen() const override;

    // ExportHost
    CMltAvi* Engine() override;
    bool Pal() const override;
    bool Wide() const override;
    std::string ProjectPath() const override;
    std::string CurrentFolder() const override;
    HWND MainWindow() const override;
    DWORD OverScanWidth() const override;
    DWORD OverScanHeight() const override;
    void RedisplayCurrentFrame() override;
    void ShowFrame(const BYTE* dv) override;
    void SetCaptureBusy(bool on) override;
    void SetStartLock(bool on) override;
    HWND CallbackWindow() const override;
    void SetCallbackWindow(HWND window) override;

private:
    CMltAvi& Sequence() const;

    CMainFrame* frame_;
    CTrelmView* view_;
    CommonMem memory_;
};

} // namespace koedit
