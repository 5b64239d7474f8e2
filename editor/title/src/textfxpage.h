// "Motion": the title's timing. Where it starts on the timeline, which
// effect brings it in and for how long, how long it holds, which effect
// takes it out and for how long, with each effect's parameters; times are
// shown and typed as time codes.
#pragma once

#include "titlepages.h"

#include <memory>

namespace koedit {

struct TitleTiming;

class CTextFxPage : public TitlePage {
public:
    CTextFxPage(CTextSetting* sheet, TitleTiming* timing, std::unique_ptr<PageTemplate> layout);
    static std::unique_ptr<PageTemplate> Layout();

    // The effect lists from the sheet's effect names (set after the pages
    // are made).
    void LoadEffects();
    // The four time fields from the timing.
    void RefreshTimes();
    void ShowTime(DWORD frames, int id);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    void OnSetActive() override;

private:
    DWORD* TimeField(int id) const;
    void ChooseEffect(bool in);
    void UpdateEffectControls();
    void SetInPoint();
    void MotionButton(int id);
    void GoButton(int id);
    void LoopPlay();
    LONG CurrentFrame() const;
    LONG FrameCount() const;

    TitleTiming* timing_;
    std::unique_ptr<PageTemplate> layout_;
    bool dropFrame_ = false;
    bool pal_ = false;
};

} // namespace koedit
