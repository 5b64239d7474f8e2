// The view's windows for tests that drive the view alone: nothing plays,
// nothing is busy, every request is let go. A test overrides what it needs.
#pragma once

#include "koedit/editorport.h"

namespace koedit {

class IdlePort : public EditorPort {
public:
    bool TimelinePlaying() const override { return false; }
    bool OutputActive() const override { return false; }
    bool Stepping() const override { return false; }
    bool Paused() const override { return false; }
    DWORD NextOutputFrame() const override { return 0; }
    bool Busy() const override { return false; }
    bool WaitingForJobStop() const override { return false; }
    void StopPlayback() override {}
    void StopOutput() override {}
    void LineStep(bool) override {}
    void StartScrub() override {}
    bool KeyDown(int, bool, bool) override { return false; }
    void AddClipToMainTrack(const std::string&, LONG, LONG) override {}
    void ApplyLinkUpdate(const LinkRecord&) override {}
    void AddClipToBin(const std::string&, LONG, LONG) override {}
    bool OpenProject(const std::string&) override { return true; }
    bool SaveModified() override { return true; }
    bool BatchCaptureRunning() const override { return false; }
    void DeckJog(int) override {}
    void DeckPlayPause() override {}
};

} // namespace koedit
