// xDevice: the device-control module's one export, dispatching the host's
// selectors and the commands of its device record.
#include "deckdialog.h"
#include "deviceapp.h"
#include "gotothread.h"
#include "jumpthread.h"

#include "kovacore/kovaapi.h"
#include "kovaconf/kovaconf.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/timer.h"
#include "prhost/recordrecords.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kCapabilities = 0x5FFF8;
constexpr DWORD kRealtimeCapabilities = 0x180000;
constexpr DWORD kOverlayWaitMs = 10000;

// Numbers not named here, such as 6 and 7, fall to the default in Command and answer 0.
enum DeviceCommand : SHORT {
    kCmdCapabilities = 0,
    kCmdStatus = 1,
    kCmdSetMode = 2,
    kCmdLocate = 3,
    kCmdCue = 4,
    kCmdShuttle = 5,
    kCmdEject = 8,
    kCmdNothing = 9,
    kCmdRecordPrepare = 10,
};

// The module's private data: the host mode it last reported or set.
SHORT* StoredMode(HostDeviceRecord& record)
{
    // The host's handle points to a pointer, so both levels are checked; without a block, Store
    // does nothing and Stored answers 0.
    return record.privateData && *record.privateData ? reinterpret_cast<SHORT*>(*record.privateData) : nullptr;
}

void Store(HostDeviceRecord& record, SHORT mode)
{
    if (SHORT* stored = StoredMode(record))
        *stored = mode;
}

SHORT Stored(HostDeviceRecord& record)
{
    const SHORT* stored = StoredMode(record);
    return stored ? *stored : 0;
}

HostHandleFuncs* Handles(HostDeviceRecord& record) { return record.services ? record.services->handles : nullptr; }

LONG SetModeCommand(HostDeviceRecord& record);

LONG Status(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    Sleep(20);
    // PropertySheet sets this around its modal loop; a status call made during it leaves the
    // record untouched.
    if (app.setupRunning)
        return -2;
    if (app.IsPal()) {
        record.dropFrame = 0;
        record.frameRate = 25;
    } else {
        record.dropFrame = KdvGetAdjustment(260) == 1 ? 1 : 0;
        record.frameRate = 30;
    }
    SHORT mode = app.ModeFromDeck(Stored(record));
    // The host learns that a locate ended from the deck's mode.
    if (mode == kHostLocating && app.Locator() && !app.Locator()->IsBusy()) {
        // Stored is cleared and the deck asked again with 0, so the finished locate no longer
        // enters into the answer.
        Store(record, 0);
        mode = app.ModeFromDeck(0);
    }
    Store(record, mode);
    record.mode = mode;
    if (mode == kHostLocating) {
        // SetModeCommand finds kHostLocating through the Store above and therefore stops the
        // locate thread before it sends the stop. While locating, the record's time code is left
        // as it was.
        if (record.abortQuery && record.abortQuery() != 0) {
            record.command = kCmdSetMode;
            record.mode = kHostStop;
            SetModeCommand(record);
        }
        return 0;
    }
    const LONG tc = app.CurrentTimecode();
    // An unreadable position (-1) reaches the host as frame 0.
    record.timecode = tc == -1 ? 0 : tc;
    return 0;
}

LONG SetModeCommand(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    // The locate thread sends deck commands of its own, so it must end before the new mode goes
    // out. Storing stop here keeps a refused mode from leaving the record locating.
    if (Stored(record) == kHostLocating) {
        app.StopLocate();
        Store(record, kHostStop);
    }
    // A refused mode keeps the stored one, and the host still gets 0.
    if (app.SetMode(record.mode) != -1)
        Store(record, record.mode);
    return 0;
}

LONG Locate(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    if (!DeviceControlApp::DeviceConnected() || !app.Locator())
        return -1;
    app.Locator()->StartLocate(std::max<LONG>(record.timecode, 0));
    // A locate still running answers 0 and Status later notices its end; one already over answers
    // 1 with the mode at stop.
    const bool running = app.Locator()->IsBusy();
    const SHORT mode = running ? kHostLocating : kHostStop;
    record.mode = mode;
    Store(record, mode);
    return running ? 0 : 1;
}

LONG Cue(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    if (!DeviceControlApp::DeviceConnected())
        return 1;
    app.SetCommonWord(kCommonTargetFrame, static_cast<DWORD>(record.timecode));
    CJumpThread cue;
    // The preroll is taken off the target and held at the tape's start: frame 100 with a preroll
    // of 150 gives -50, so the cue goes to 0.
    cue.StartCue(std::max<LONG>(record.timecode - record.preroll, 0));
    while (cue.IsBusy()) {
        // Each turn refreshes the record's mode and time code, so the host can show progress while
        // this call blocks; the record's command is overwritten by it.
        record.command = kCmdStatus;
        Status(record);
        if (record.abortQuery && record.abortQuery() != 0) {
            // The thread is told first, then the deck is stopped. The wait lets the thread finish
            // before the answer, as `cue` lives on this stack.
            cue.RequestStop();
            KdvDeckControl(130);
            while (cue.IsBusy())
                Sleep(1);
            return 1;
        }
        Sleep(1);
    }
    // The host's answer has room for no cause: the thread's last error
    // keeps it, as a failed system call leaves its own.
    const EngineResult& cued = cue.Result();
    if (!cued) {
        SetLastError(cued.code);
        return 1;
    }
    return 0;
}

// Watches a prepared record on each call from the host. Once the tape output is disarmed or the
// deck's mode is no longer record, it stops the deck and unhooks itself.
LONG RecordCallback(HostDeviceRecord** handle, LONG)
{
    DeviceControlApp& app = TheDeviceApp();
    HostDeviceRecord* record = handle ? *handle : nullptr;
    if (!record)
        return 0;
    Sleep(10);
    if (app.CommonWord(kCommonTapeOutArmed) == 0)
        app.recordPrepared = FALSE;
    record->command = kCmdStatus;
    Status(*record);
    if (record->mode != kHostRecord || !app.recordPrepared) {
        app.DeckCommand(130);
        record->recordCallback = nullptr;
    }
    return 0;
}

LONG RecordPrepare(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    if (!DeviceControlApp::DeviceConnected())
        return -1;
    if (record.services && record.services->device && record.services->device->recordPrepared)
        record.services->device->recordPrepared();
    if (app.CommonWord(kCommonRealtimeOpen) != 0) {
        const DWORD start = GetTickCount();
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32
        // ms. After ten seconds the dialog opens even if the overlay is still in use.
        while (OverlayInUse() && GetTickCount() - start < kOverlayWaitMs)
            Sleep(1);
        if (RunDeckControlDialog(app) != kDeckDialogTapeOut)
            return -1;
    }
    // Set before the callback is installed, because RecordCallback stops the deck when it finds
    // this clear.
    app.recordPrepared = TRUE;
    record.recordCallback = &RecordCallback;
    record.mode = kHostRecord;
    Store(record, kHostRecord);
    return 0;
}

LONG Command(HostDeviceRecord& record)
{
    DeviceControlApp& app = TheDeviceApp();
    switch (record.command) {
    case kCmdCapabilities:
        // With the realtime word set, the two masks combine to 0x1DFFF8.
        record.features = kCapabilities | (app.CommonWord(kCommonRealtimeOpen) ? kRealtimeCapabilities : 0);
        return 0;
    case kCmdStatus: return Status(record);
    case kCmdSetMode: return SetModeCommand(record);
    case kCmdLocate: return Locate(record);
    case kCmdCue: return Cue(record);
    // Here the record's mode field carries a speed, not a host mode, so it isn't stored.
    case kCmdShuttle: app.Shuttle(record.mode); return 0;
    case kCmdEject:
        if (Stored(record) == kHostLocating)
            app.StopLocate();
        app.SetMode(kHostEject);
        Store(record, kHostEject);
        return 0;
    case kCmdNothing: return -1;
    case kCmdRecordPrepare: return RecordPrepare(record);
    default: return 0;
    }
}

// The board's property sheet, on its page of detailed settings.
LONG PropertySheet()
{
    DeviceControlApp& app = TheDeviceApp();
    HMODULE conf = LoadLibrary("KOVACONF");
    if (!conf)
        return 0;
    const auto construct = reinterpret_cast<HWND (*)(const char*, HWND)>(GetProcAddress(conf, KDVCONFIG_CONSTRUCT));
    const auto active = reinterpret_cast<BOOL (*)(HWND, int)>(GetProcAddress(conf, KDVCONFIG_SET_ACTIVE_PAGE));
    const auto modal = reinterpret_cast<int (*)(HWND)>(GetProcAddress(conf, KDVCONFIG_DOMODAL));
    const auto destruct = reinterpret_cast<BOOL (*)(HWND)>(GetProcAddress(conf, KDVCONFIG_DESTRUCT));
    // The sheet is shown only if all four entry points were found; the host gets 0 either way.
    if (construct && active && modal && destruct) {
        app.setupRunning = TRUE;
        const HWND sheet = construct(nullptr, 0);
        active(sheet, 2);
        modal(sheet);
        destruct(sheet);
        app.setupRunning = FALSE;
    }
    FreeLibrary(conf);
    return 0;
}

LONG Reopen(HostDeviceRecord& record)
{
    HostHandleFuncs* handles = Handles(record);
    if (!record.privateData || !handles)
        return -1;
    // The block holds one SHORT. A handle of another size is resized and zeroed, and its pointer
    // is read again afterwards because resizing may move the block.
    if (handles->getHandleSize(record.privateData) != 2) {
        handles->setHandleSize(record.privateData, 2);
        if (*record.privateData)
            std::memset(*record.privateData, 0, 2);
    }
    Store(record, 0);
    DeviceControlApp& app = TheDeviceApp();
    if (!app.OpenDevice())
        return -1;
    // Reached only with the device open; after a failed open the stored mode stays 0.
    Store(record, app.ModeFromDeck(Stored(record)));
    return 0;
}

LONG Dispatch(SHORT selector, HostDeviceRecord& record)
{
    switch (selector) {
    case 0: {
        HostHandleFuncs* handles = Handles(record);
        record.privateData = handles ? handles->newHandle(2) : nullptr;
        // If the device fails to open, the new handle stays in the record for selector 3 to
        // dispose of.
        return record.privateData ? Reopen(record) : -1;
    }
    case 1: return PropertySheet();
    case 2: return Command(record);
    case 3:
        if (HostHandleFuncs* handles = Handles(record); handles && record.privateData)
            handles->disposeHandle(record.privateData);
        // Cleared so that a repeated dispose skips the freed handle and StoredMode finds no block.
        record.privateData = nullptr;
        return 0;
    case 4: return Reopen(record);
    // Closing keeps the private data, so selector 4 can reopen with the same handle.
    case 5: TheDeviceApp().CloseDevice(); return 0;
    default: return 0;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) SHORT xDevice(SHORT selector, HostDeviceRecord** handle)
{
    if (!handle || !*handle)
        return 0;
    return static_cast<SHORT>(Dispatch(selector, **handle));
}
