/*
 * Keeps one process-wide object for the video standard, the settings and a board open shared by
 * its callers. The constructor sets up error reporting and the engine's device link, then reads
 * the adjustments. OpenBoard and CloseBoard count under one lock: the first open acquires the
 * board and its common memory, the last close gives both back.
 */
#include "recordapp.h"

#include "kovacore/kovaapi.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/profile.h"
#include "rthal/handover.h"

#include <atomic>
#include <string>

namespace {

constexpr DWORD kAdjustStandard = 257;
constexpr DWORD kAdjustDropFrameCode = 260;

} // namespace

RecordModuleApp& TheRecordApp()
{
    // engineMessages is finished inside this object's constructor, so it is destroyed later and
    // outlives the destructor's CloseBoard calls.
    static RecordModuleApp app;
    return app;
}

RecordModuleApp::RecordModuleApp()
{
    // The engine's failures reach the user as the host's message boxes.
    static MessageBoxReporter engineMessages;
    InstallEngineReporter(&engineMessages);
    BindEngineToDeviceLibrary();
    SelectModuleBuild();
    // Must precede ReadDropFrame, which tests pal_ and leaves drop frame off for PAL.
    pal_ = KdvGetAdjustment(kAdjustStandard) == 1;
    ReadDropFrame();
    ReadSeparateCapture();
    halfDecode_ = static_cast<LONG>(GetPrivateProfileInt(kPreviewSection, "HalfDecode", 1, kTirvaneIni));
}

RecordModuleApp::~RecordModuleApp()
{
    // The host may unload the module with contexts still open.
    while (openCount_ > 0)
        CloseBoard();
}

void RecordModuleApp::ReadDropFrame() { dropFrame_ = !pal_ && KdvGetAdjustment(kAdjustDropFrameCode) == 1; }

void RecordModuleApp::ReadSeparateCapture()
{
    separateCapture_ = GetPrivateProfileInt(kRecordSection, "SeparateCapture", 0, kTirvaneIni) != 0;
}

LONG RecordModuleApp::TimecodeToFrame(LONG hours, LONG minutes, LONG seconds, LONG frames) const
{
    // Tested before the casts to WORD, which would wrap: 65536 hours would pass as 0.
    if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0 || hours > 0xFFFF || minutes > 0xFFFF ||
        seconds > 0xFFFF || frames > 0xFFFF)
        return -1;
    return TimecodeToFrameIn(static_cast<WORD>(hours), static_cast<WORD>(minutes), static_cast<WORD>(seconds),
                             static_cast<WORD>(frames), FramesPerSecond(), dropFrame_);
}

BOOL RecordModuleApp::OpenBoard()
{
    std::lock_guard<std::mutex> hold(openLock_);
    if (openCount_ == 0) {
        // A refusal leaves the count at 0, so the next call tries again.
        if (!VPOpen(0))
            return FALSE;
        common_ = static_cast<BYTE*>(KdvGetCommonMem());
        if (common_)
            handover::CountUser(common_);
        SetCommonWord(kCommonRecordOpen, 1);
    }
    ++openCount_;
    return TRUE;
}

void RecordModuleApp::CloseBoard()
{
    std::lock_guard<std::mutex> hold(openLock_);
    if (openCount_ == 0)
        return;
    // After two opens, the first close goes from 2 to 1 and returns; the second reaches 0 and
    // releases.
    if (--openCount_ > 0)
        return;
    // Written while common_ still points at the block, hence before it is cleared.
    SetCommonWord(kCommonRecordOpen, 0);
    if (common_)
        handover::UncountUser(common_);
    common_ = nullptr;
    VPClose();
}

DWORD RecordModuleApp::CommonWord(DWORD offset) const { return handover::ReadWord(common_, offset); }

void RecordModuleApp::SetCommonWord(DWORD offset, DWORD value) { handover::WriteWord(common_, offset, value); }
