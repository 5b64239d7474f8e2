// What the clip bin asks of the main view, and what the timeline asks of
// the bin through the view: frames of stills and colour clips, clips added
// to the bin.
#pragma once

#include "koedit/clipbinwindow.h"

namespace koedit {

class CTrelmView;

class ViewBinHost : public ClipBinHost {
public:
    explicit ViewBinHost(CTrelmView* view) : view_(view) {}
    void StopPlayback() override;
    void MarkModified() override;
    void ShowCurrentFrame() override;
    bool Loading() const override;
    bool JobRunning() const override;
    int StillDuration() const override;
    SiblingLink* Link() override;
    bool BoardWaitRunning() const override;
    bool Wide() const override;
    void ReleaseBoard() override;
    void TakeBoardBack() override;
    bool EditColorClip(ColorClipSettings& settings, LONG& duration) override;
    bool EditDuration(LONG& frames) override;
    std::string SaveClipAs(const std::string& path, LONG in, LONG out, bool reference) override;

private:
    CTrelmView* view_;
};

// The colour clip dialog on the settings and duration: true on OK.
bool RunColorClipDialog(QWidget* parent, ColorClipSettings& settings, LONG& duration);

// While clips are added one by one: Esc held and the user's yes to the
// editor's "Stop adding clips?" end the adding.
bool EscapeStopsAddingClips(HWND owner);

// A timeline clip to the bin: a colour clip as one of out - in + 1 frames.
void AddTimelineClipToBin(ClipBinWindow& bin, const std::string& path, LONG in, LONG out);

} // namespace koedit
