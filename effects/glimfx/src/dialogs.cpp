// The settings dialogs of SoftWipe (template 100) and SoftSlide (101) over
// LpxGui's dialog tables; BorderSettings decides, the procedure only moves
// values between it and the controls.
#include "bordersettings.h"

#include "lpxgui.h"

#include <QApplication>

namespace glimfx {
namespace {

constexpr int kWipeDialog = 100, kSlideDialog = 101;
constexpr int kIdWidth = 1000, kIdSpin = 1001, kIdInside = 1002;

// Dialog units of the templates, in pixels for the 9-point dialog font.
constexpr int X(int units)
{
    // Integer division drops the fraction: 7 units give 49 / 4 = 12 pixels and 61 units give 427 /
    // 4 = 106.
    return units * 7 / 4;
}
constexpr int Y(int units)
{
    return units * 15 / 8;
}

constexpr const char* kWidthGroup = "ボーダー幅(&w)";
constexpr const char* kCancel = "ｷｬﾝｾﾙ";

constexpr LpxControlTemplate kWipeControls[] = {
    {LPX_GROUP, -1, X(7), Y(7), X(61), Y(31), kWidthGroup, nullptr, 0, 0},
    {LPX_EDIT, kIdWidth, X(15), Y(19), X(44), Y(12), nullptr, nullptr, 0, 0},
    {LPX_SPIN, kIdSpin, X(52), Y(19), X(7), Y(12), nullptr, nullptr, kIdWidth, 0},
    {LPX_DEFBUTTON, IDOK, X(76), Y(7), X(50), Y(14), "OK", nullptr, 0, 0},
    {LPX_BUTTON, IDCANCEL, X(76), Y(24), X(50), Y(14), kCancel, nullptr, 0, 0},
};

constexpr LpxControlTemplate kSlideControls[] = {
    {LPX_GROUP, -1, X(7), Y(7), X(81), Y(31), kWidthGroup, nullptr, 0, 0},
    {LPX_EDIT, kIdWidth, X(15), Y(19), X(44), Y(12), nullptr, nullptr, 0, 0},
    {LPX_SPIN, kIdSpin, X(52), Y(19), X(7), Y(12), nullptr, nullptr, kIdWidth, 0},
    {LPX_CHECK, kIdInside, X(7), Y(45), X(93), Y(10), "ボーダーを内側に付ける(&I)", nullptr, 0, 0},
    {LPX_DEFBUTTON, IDOK, X(102), Y(7), X(50), Y(14), "OK", nullptr, 0, 0},
    {LPX_BUTTON, IDCANCEL, X(102), Y(24), X(50), Y(14), kCancel, nullptr, 0, 0},
};

constexpr LpxDialogTemplate kDialogs[] = {
    {kWipeDialog, X(133), Y(45), "ソフトワイプ設定", nullptr, kWipeControls, static_cast<int>(std::size(kWipeControls))},
    {kSlideDialog, X(159), Y(62), "ソフトスライド設定", nullptr, kSlideControls,
     static_cast<int>(std::size(kSlideControls))},
};

constexpr LpxModule kModule = {"glimfx", nullptr, 0, kDialogs, static_cast<int>(std::size(kDialogs)),
                               nullptr, 0, nullptr, 0};

// What a running dialog works on.
struct Session {
    BorderSettings settings;
    // One of the two pointers is set and the other null; a null slide makes IDOK write to wipe.
    WipeParams* wipe;
    SlideParams* slide;
};

INT_PTR DialogProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Later messages do not carry the session, so the pointer from WM_INITDIALOG is kept across
    // calls. There is one for the whole process, so two of these dialogs cannot be open at once.
    static Session* session = nullptr;
    switch (message) {
    case WM_INITDIALOG:
        session = reinterpret_cast<Session*>(lParam);
        // The controls are filled before Opened(), so a change notice raised by the filling is
        // ignored by EditChanged and the stored position stays, even one outside 1 to 256.
        ZrItemInitNumber(dlg, kIdSpin, BorderSettings::kMinimum, BorderSettings::kMaximum, 1, 0,
                         session->settings.position());
        ZrItemSetCheck(dlg, kIdInside, session->settings.inside() ? 1 : 0);
        session->settings.Opened();
        return TRUE;
    case WM_VSCROLL:
        ZrItemSpinNumber(dlg, reinterpret_cast<LpxWnd>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!session)
            return FALSE;
        switch (LOWORD(static_cast<DWORD>(wParam))) {
        case kIdWidth:
            if (HIWORD(static_cast<DWORD>(wParam)) == EN_CHANGE) {
                char text[256];
                // The buffer holds 255 characters and the terminator, the same length EditChanged
                // reads at most.
                ZrItemGetText(dlg, kIdWidth, text, sizeof text);
                session->settings.EditChanged(text);
                ZrItemEditNumber(dlg, wParam);
            }
            return TRUE;
        case IDOK:
            // The wipe template has no kIdInside control, but Accept for a wipe block does not use
            // the flag, so what is read here has no effect there.
            session->settings.SetInside(ZrItemGetCheck(dlg, kIdInside) == 1);
            // Accept writes the block before the dialog is ended, and its answer becomes the
            // result. A wipe at position 0 thus ends with 0, as a cancel does, with its block
            // unchanged.
            LpxEndDialog(dlg, session->slide ? session->settings.Accept(*session->slide)
                                             : session->settings.Accept(*session->wipe));
            return TRUE;
        case IDCANCEL:
            // Accept is not called, so the edits in the session are dropped and the block keeps
            // its values.
            LpxEndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

int Run(int templateId, Session& session)
{
    // The session is a local of the caller passed by address, so the dialog must be over when this
    // call returns.
    return LpxDialogBox(&kModule, templateId, QApplication::activeWindow(), DialogProc,
                        reinterpret_cast<LPARAM>(&session));
}

} // namespace

int ShowWipeDialog(const EffectContext&, WipeParams& block)
{
    Session session{BorderSettings(block.borderWidth), &block, nullptr};
    return Run(kWipeDialog, session);
}

int ShowSlideDialog(const EffectContext&, SlideParams& block)
{
    Session session{BorderSettings(block.borderWidth, block.insideBorder), nullptr, &block};
    return Run(kSlideDialog, session);
}

} // namespace glimfx
