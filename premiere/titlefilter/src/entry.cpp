// xFilter: the entry the editor and the playback module call.
#include "loader.h"
#include "params.h"
#include "render.h"
#include "setup.h"
#include "filtertexts.h"

#include "platform/dialogs.h"
#include "prhost/filterrecords.h"

namespace {

// The project settings as Tonix judges them; the message once until they
// serve again.
bool SettingsServe(TitleFilterApp& app, FilterCallRecord& record)
{
    if (record.privateData != 0)
        return true;
    if (app.Functions().getSettings(&record, 1)) {
        app.settingsWarned = false;
        return true;
    }
    if (!app.settingsWarned) {
        app.settingsWarned = true;
        MessageBox(0, kBadSettingsText, kFilterCaption, MB_OK);
    }
    return false;
}

// The record's block taken up for a render, its times held to the title,
// and written back after it; a render without a block draws with the
// defaults.
template <class Render> void WithParams(FilterCallRecord& record, Render render)
{
    TitleMotionParams params;
    if (record.params) {
        LoadTitleParams(static_cast<const BYTE*>(record.params), params);
        HoldTitleTimes(params.context);
    }
    render(params);
    if (record.params)
        StoreTitleParams(params, static_cast<BYTE*>(record.params));
}

} // namespace

extern "C" __attribute__((visibility("default"))) short xFilter(short selector, FilterCallRecord* record)
{
    TitleFilterApp& app = TheTitleFilterApp();
    if (!record || !record->suites || !record->suites->services.project || !app.EnsureLoaded())
        return 1;
    if (!SettingsServe(app, *record))
        return 1;
    switch (selector) {
    case kFilterRender:
        WithParams(*record, [&](TitleMotionParams& params) { RenderTitleFrame(app, *record, params); });
        return 0;
    case kFilterSetup: return RunTitleSetup(app, *record);
    case kFilterCleanup: return 1;
    case kFilterRealtime:
        WithParams(*record, [&](TitleMotionParams& params) { RenderRealtimeTitle(app, *record, params); });
        return 0;
    default: return 0;
    }
}
