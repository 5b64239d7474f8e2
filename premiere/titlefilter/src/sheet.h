// The title's property sheet: a dialog with one tab, "Motion", whose page
// picks the in and out effects, opens their settings and sets the in, hold
// and out times. OK writes the page into the block; Cancel puts back what
// the block held when the sheet opened (effect settings changed through
// "Config" stay changed).
#pragma once

#include "loader.h"
#include "params.h"
#include "timecode.h"

#include "platform/ui/dialog.h"

#include <string>

enum TitleSheetId : int {
    IDD_TITLE_SHEET = 10001,
    IDC_TITLE_TAB = 10166,
    IDD_TITLE_EFFECT_PAGE = 109,
    IDC_IN_DESCRIPTION = 10146,
    IDC_IN_EFFECTS = 10148,
    IDC_IN_TIME = 10150,
    IDC_IN_SPIN = 10151,
    IDC_IN_CONFIG = 10152,
    IDC_HOLD_TIME = 10154,
    IDC_OUT_DESCRIPTION = 10157,
    IDC_OUT_EFFECTS = 10159,
    IDC_OUT_TIME = 10161,
    IDC_OUT_SPIN = 10162,
    IDC_OUT_CONFIG = 10163,
    IDC_TOTAL_TIME = 10165,
};

class TitleEffectPropPage : public ui::Dialog {
public:
    TitleEffectPropPage(QWidget* parent, TitleMotionParams& params, bool created, const TitleFunctions& functions);

    // The page's values into the block (OK).
    void Apply();
    const TitleTimes& Times() const { return times_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    // Enter and Esc inside the page do nothing.
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct Phase {
        bool in;
        int list, description, config, time, spin;
        char* name;
        BYTE* area;
    };
    Phase PhaseOf(bool in);
    void FillList(const Phase& phase);
    void ShowEffect(const Phase& phase);
    void PrepareParams(const Phase& phase);
    void TakeTypedTime(const Phase& phase);
    void ShowTimes();

    TitleMotionParams& params_;
    const TitleFunctions& functions_;
    bool created_;
    TitleTimes times_;
    char inName_[kEffectNameSize] = {};
    char outName_[kEffectNameSize] = {};
    HWND window_ = 0;
};

class TitleSheetDialog : public ui::Dialog {
public:
    TitleSheetDialog(TitleMotionParams& params, bool created, TitleFilterApp& app);

    TitleEffectPropPage* Page() const { return page_; }

protected:
    bool OnInitDialog() override;
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowPage();

    TitleMotionParams& params_;
    TitleFilterApp& app_;
    bool created_;
    TitleEffectPropPage* page_ = nullptr;
    // What Cancel puts back.
    std::int32_t savedPage_, savedIn_, savedLength_, savedOut_;
    std::string savedInName_, savedOutName_;
};

// Runs the sheet modally: true for OK. Without a running application the
// sheet takes its default, OK, with the block unchanged.
bool ShowTitleSheet(TitleMotionParams& params, bool created, TitleFilterApp& app);
