// The flat conventions of the exports, case by case: what each returns and
// leaves as the last error, before and after an open, without a device.
#include "api_fixture.h"

#include <functional>

namespace {

// Set before every case: a case that must not touch the last error leaves it.
constexpr DWORD kUntouched = 0x12345678;

// Gives a result the type of GetLastError, so that both sides of a comparison are unsigned 32-bit
// values.
constexpr DWORD Code(KovaResult result) { return static_cast<DWORD>(result); }

class KovaExportsTest : public KovaApiTest {};

// Runs one table of calls from top to bottom in a single process. The cases are not independent:
// opens, closes and stored adjustments carry over to the ones below, so moving or inserting a case
// can change what later ones should expect.
TEST_F(KovaExportsTest, EachExportFollowsItsConvention)
{
    // Without a deck the service still opens, and the device cases further down get their answers
    // for an absent device.
    kova::test::BoardServiceOptions options;
    options.arguments = {"--deck", "none"};
    StartService(options);

    BYTE serial[8] = {};
    // Start at 7 so that the sum of 0 in the audio level case proves both outputs were written.
    WORD left = 7, right = 7;
    struct Case {
        const char* what;
        // Every return type is widened to uintptr_t. A negative LONG is sign-extended on the way,
        // which is why -3 is expected through the same LONG cast; the raw results are cast to
        // DWORD first to stay comparable with Code.
        std::function<std::uintptr_t()> call;
        std::uintptr_t value;
        DWORD lastError;
    };
    // Some expected values follow from the arguments. 0x10104 keeps only its low 16 bits, 0x0104,
    // which is 260; 0xFFFD read as a signed 16-bit number is -3; 0x8101 is 257 with bit 15 set and
    // asks for the default. The opens are counted: two succeed, the exclusive one is refused and
    // adds nothing, so the first close leaves the board open and the second ends it. A return of
    // TRUE does not imply success, as a close without an open returns TRUE and reports the failure
    // only in the last error.
    const Case cases[] = {
        // Before an open: the version and the adjustments answer, the rest refuse.
        {"version", [] { return KdvGetVersion(); }, 0x2101, kUntouched},
        {"set 264 to 0x10104", [] { return KdvSetAdjustment(264, 0x10104); }, TRUE, Code(KOVA_S_OK)},
        {"low 16 bits stored", [] { return KdvGetAdjustment(264); }, 260, Code(KOVA_S_OK)},
        {"set sign-extended", [] { return KdvSetAdjustment(270, 0xFFFD); }, TRUE, Code(KOVA_S_OK)},
        {"-3 stored", [] { return KdvGetAdjustment(270); }, static_cast<std::uintptr_t>(LONG{-3}), Code(KOVA_S_OK)},
        {"default of 257", [] { return KdvGetAdjustment(0x8101); }, 0, Code(KOVA_S_OK)},
        {"drop frame before an open", [] { return KdvGetAdjustment(260); }, 0, Code(KOVA_E_DROP_FRAME_UNAVAILABLE)},
        {"state before an open", [] { return KdvGetDriverState(); }, 0, Code(KOVA_E_WRONG_STATE)},
        {"capture before an open", [] { return KdvBeginCapture(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"address before an open", [] { return reinterpret_cast<std::uintptr_t>(GetCordaxAddress()); }, 0,
         Code(KOVA_E_WRONG_STATE)},
        {"raw before an open", [] { return static_cast<DWORD>(DisableCallbackWindowHandle()); },
         Code(KOVA_E_WRONG_STATE), kUntouched},
        {"close before an open", [] { return VPClose(); }, TRUE, Code(KOVA_E_WRONG_STATE)},
        {"own last error", [] { ZELSetLastError(0xABCD); return ZELGetLastError(); }, 0xABCD, 0xABCD},

        // Opened twice, closed once: the cache stays.
        {"open", [] { return ZELOpen(0, 0, 0); }, TRUE, Code(KOVA_S_OK)},
        {"open again", [] { return VPOpen(0); }, TRUE, Code(KOVA_S_OK)},
        {"exclusive beside it", [] { return ZELOpen(4, 0, 0); }, FALSE, Code(KOVA_E_EXCLUSIVE)},
        {"close once", [] { return ZELClose(0); }, TRUE, Code(KOVA_S_OK)},
        {"still open", [] { return KdvGetDriverState(); }, 0, Code(KOVA_S_OK)},
        {"drop frame once opened", [] { return KdvGetAdjustment(260); }, 1, Code(KOVA_S_OK)},

        // In idle receive no step of a capture or a playback under way is taken.
        {"start capture in idle", [] { return KdvStartCapture(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"stop capture in idle", [] { return KdvStopCapture(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"end capture in idle", [] { return KdvEndCapture(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"start playback in idle", [] { return KdvStartPlayback(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"pause playback in idle", [] { return KdvPausePlayback(TRUE); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"stop playback in idle", [] { return KdvStopPlayback(); }, FALSE, Code(KOVA_E_WRONG_STATE)},
        {"still idle", [] { return KdvGetDriverState(); }, 0, Code(KOVA_S_OK)},

        // Values, BOOLs and their failures.
        {"no serial pointer", [] { return KdvGetHardwareSerial(nullptr); }, FALSE, Code(KOVA_E_BAD_ARGUMENT)},
        {"serial", [&] { return KdvGetHardwareSerial(serial); }, TRUE, Code(KOVA_S_OK)},
        {"dock", [] { return ZELIsDockConnected(); }, 0, Code(KOVA_S_OK)},
        {"device type without last error", [] { return ZELGetDVDeviceType(); }, 1, kUntouched},
        {"device type 5", [] { return ZELSetDVDeviceType(5); }, FALSE, Code(KOVA_E_BAD_ARGUMENT)},
        {"pause mode without last error", [] { return ZELGetPlayPauseMode(); }, 0, kUntouched},
        {"pause mode 4", [] { return ZELSetPlayPauseMode(4); }, FALSE, Code(KOVA_E_BAD_ARGUMENT)},
        {"raw enable", [] { return static_cast<DWORD>(EnableCallbackWindowHandle()); }, Code(KOVA_S_OK), kUntouched},
        {"monitored slot of frame 37",
         [] { return static_cast<std::uintptr_t>(ZELGetMonitoredFrameAddr(37) - GetDmaAddress()); },
         5 * KOVA_FRAME_SIZE_NTSC, Code(KOVA_S_OK)},
        {"audio level without outputs", [] { KdvGetAudioLevel(nullptr, nullptr); return 0; }, 0,
         Code(KOVA_E_BAD_ARGUMENT)},
        {"audio level", [&] { KdvGetAudioLevel(&left, &right); return left + right; }, 0, Code(KOVA_S_OK)},
        {"queueing outside playback", [] { KdvSetPlaybackFrame(3); return 0; }, 0, Code(KOVA_E_WRONG_STATE)},
        {"sync record outside 512", [] { return KdvSyncRecStart(10); }, FALSE, Code(KOVA_E_NO_SESSION)},
        {"not sync recording", [] { return KdvIsSyncRec(); }, 0, Code(KOVA_S_OK)},
        {"stored material length", [] { return KdvSetSyncRecNumFrames(10); }, TRUE, Code(KOVA_S_OK)},
        {"sync record with it outside 512", [] { return KdvSyncRecNoParam(); }, FALSE, Code(KOVA_E_NO_SESSION)},
        {"sync record abort", [] { return KdvSyncRecAbort(); }, TRUE, Code(KOVA_S_OK)},
        {"save", [] { KdvSaveConfiguration(); return 0; }, 0, Code(KOVA_S_OK)},
        {"load", [] { KdvLoadConfiguration(); return KdvGetAdjustment(270); }, static_cast<std::uintptr_t>(LONG{-3}),
         Code(KOVA_S_OK)},

        // Without a device.
        {"deck status 2", [] { return KdvDeckStatus2(); }, 32766, Code(KOVA_S_OK)},
        {"format 2", [] { return KdvGetDvFormat2(); }, 4095, Code(KOVA_S_OK)},
        {"input without a device", [] { return KdvSetConnectedDV(0x202); }, TRUE, kUntouched},
        {"input unchanged", [] { return KdvGetConnectedDV(); }, 0x201, Code(KOVA_S_OK)},
        {"unknown input", [] { return KdvSetInputChannel(0x301); }, FALSE, Code(KOVA_E_BAD_ARGUMENT)},

        // The second close empties the cache.
        {"close again", [] { return ZELClose(0); }, TRUE, Code(KOVA_S_OK)},
        {"closed", [] { return KdvGetActualDriverState(); }, 0, Code(KOVA_E_WRONG_STATE)},
        {"bad close mode", [] { return ZELClose(2); }, TRUE, Code(KOVA_E_WRONG_STATE)},
    };
    for (const Case& c : cases) {
        // Seeded anew for each case, so a call that leaves the last error alone is told apart from
        // one that sets it, even to success.
        ZELSetLastError(kUntouched);
        // Called once and kept, because many of the calls change state and the value is needed
        // apart from the last error.
        const std::uintptr_t value = c.call();
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(GetLastError(), c.lastError) << c.what << std::hex << ": " << GetLastError();
    }
    // Filled through the reference captured by the serial case, so it can only be checked after
    // the loop.
    EXPECT_EQ(serial[6], 1);
    // The -3 set as adjustment 270 near the top has reached the file through the save case.
    EXPECT_NE(ReadText(IniPath()).find("SRDelay=-3"), std::string::npos);
}

} // namespace

namespace {

// After its last close a process may open the board of another service (in
// another runtime folder): the state it shares is that service's, not the
// one the process first attached to.
TEST_F(KovaExportsTest, AfterItsLastCloseAProcessOpensAnotherServicesBoard)
{
    StartService();
    Open();
    // 0 here and 1 under the PAL service below: this adjustment tells which service's state the
    // process is reading.
    EXPECT_EQ(KdvGetAdjustment(257), 0);
    // A mark in the first service's common memory, which must not show up after the second open.
    static_cast<BYTE*>(KdvGetCommonMem())[100] = 0x11;
    Close();
    // The first service is stopped after the close and before the second one starts, so only one
    // runs at a time.
    service_.reset();

    // Declared before the service that uses it, and so destroyed after it.
    kova::test::PrivateFolders other;
    kova::test::BoardServiceOptions pal;
    pal.standard = "pal";
    kova::test::BoardService service(other, pal);
    ASSERT_TRUE(service.Ready()) << service.ReadLog();
    ASSERT_TRUE(VPOpen(0)) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetAdjustment(257), 1);
    auto* common = static_cast<BYTE*>(KdvGetCommonMem());
    ASSERT_NE(common, nullptr);
    // Still 0, not the 0x11 written earlier, so this is a different section and not the old
    // mapping.
    EXPECT_EQ(common[100], 0);
    common[100] = 0x5A;
    // Reads the section through its file instead of the pointer, which proves that the write went
    // to the second service's folder. The common memory starts 264 bytes into the section, so its
    // byte 100 is byte 364 of the file, and the size must exceed 364 for that index to exist.
    const std::string section = kova::test::ReadFileBytes(other.RuntimeDir() + "/KOVACORE.shared.shm");
    ASSERT_GT(section.size(), 364u);
    EXPECT_EQ(static_cast<BYTE>(section[264 + 100]), 0x5A);
    EXPECT_TRUE(VPClose());
}

} // namespace
