/*
 * Carries a settings request from the host through to its answer. RunSetup first settles a waiting
 * rebuild notice, then makes the project's block usable, fills the dialog's values from that
 * block, the ini file and the board, and has DecideSetup compare the options before and after. The
 * new options go back into the same block, and once the dialog has closed the shared pending flag
 * matches the returned answer.
 */
#include "setup.h"

#include "cutlistshared.h"
#include "module.h"
#include "outside.h"
#include "rtstrings.h"

#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <cstring>
#include <string>

// The two results exclude each other: a re-evaluation is set only when no rebuild is due. With
// just the decision changed, code 0x50100 gives a rebuild and 0x60000 a re-evaluation.
RtSetupOutcome DecideSetup(const RtPrefs& before, const RtPrefs& after, bool reevaluateAnswer, LONG versionCode)
{
    RtSetupOutcome out;
    out.rebuild = before.quickTransparency != after.quickTransparency || reevaluateAnswer;
    if (before.decision != after.decision) {
        if (versionCode < 0x60000)
            out.rebuild = true;
        else if (!out.rebuild)
            out.reevaluate = true;
    }
    return out;
}

LONG HostVersionCode(LONG version) { return version <= 1 ? 0x50000 : version == 2 ? 0x50100 : 0x60000; }

LONG RunSetup(HostStdRecord* record, HostSetupRecord* setup, RtModuleContext& module)
{
    if (!record || !setup)
        return kPlayUnsupported;
    RtCutListShared& lists = module.CutLists();
    if (lists.RebuildNotice()) {
        // Read before the message box takes the activation. The OK posted to this window is
        // queued, not handled inside this call.
        const HWND active = GetActiveWindow();
        RtMessage(102, MB_ICONINFORMATION);
        lists.SetRebuildPending(FALSE);
        lists.SetRebuildNotice(FALSE);
        PostMessage(active, WM_COMMAND, IDOK, 0);
        return kPlayRebuild;
    }
    HostMemoryFuncs* memory = record->services ? record->services->memory : nullptr;
    if (setup->prefs && !IsValidPrefs(setup->prefs)) {
        if (memory && memory->dispose)
            memory->dispose(setup->prefs);
        setup->prefs = nullptr;
    }
    if (!setup->prefs) {
        if (!memory || !memory->allocate || !(setup->prefs = memory->allocate(kRtPrefsSize)))
            return kPlayUnsupported;
        // A new block starts from the module's own preferences and stays in the record even if the
        // dialog is then cancelled.
        RtPrefs copy = module.Prefs();
        copy.tagged = TRUE;
        const RtPrefsBytes bytes = EncodePrefs(copy);
        std::memcpy(setup->prefs, bytes.data(), bytes.size());
    }
    const LONG versionCode = HostVersionCode(record->version);
    RtSetupValues values;
    DecodePrefs(setup->prefs, values.options);
    values.overlayQuality = static_cast<int>(GetPrivateProfileInt("Premiere", "OverlayQuality", 0, "tirvane.ini"));
    // The device serves only to read one capability bit and is released before the dialog opens.
    // Without a factory, a device or a description the decision stays visible.
    const auto factory = module.Outside().createDeviceObject;
    if (HalDevice* device = factory ? factory(2) : nullptr) {
        const BoardDescription* board = device->GetBoardDescription();
        values.hideDecision = board && (board->caps2 & 1);
        device->Release();
    }
    const RtPrefs before = values.options;
    if (ShowSetupDialog(values) != IDOK) {
        lists.SetRebuildPending(FALSE);
        return kPlayDone;
    }
    bool reevaluate = false;
    // No is the default button, and an answer other than Yes leaves the outcome to the changed
    // options alone.
    if (lists.TimelineCutLists() > 0 && versionCode < 0x60000)
        reevaluate =
            MessageBox(0, RtString(100), "Tirvane Swiftline", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    WritePrivateProfileString("Premiere", "OverlayQuality", std::to_string(values.overlayQuality).c_str(),
                              "tirvane.ini");
    const RtSetupOutcome outcome = DecideSetup(before, values.options, reevaluate, versionCode);
    if (outcome.reevaluate)
        InvalidateTimeline(record->services, 0, kOpenEnd);
    values.options.tagged = TRUE;
    const RtPrefsBytes bytes = EncodePrefs(values.options);
    std::memcpy(setup->prefs, bytes.data(), bytes.size());
    lists.SetRebuildPending(outcome.rebuild);
    return outcome.rebuild ? kPlayRebuild : kPlayDone;
}
