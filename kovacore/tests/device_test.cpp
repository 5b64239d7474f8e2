/*
 * Drives the device object through its COM interfaces against a board service process, and looks
 * behind them at the shared section, the status block and the bridge's registers. The tests start
 * the service first, since without it no object can be made, then create a device, open it, and
 * close it once for each open that succeeded. Opens are counted in state that processes share: the
 * first brings up the board and its idle receive, the last close stops them. A probe program plays
 * the second process and is steered through files: it writes its open's result, waits for a go
 * file, then closes. The remaining tests cover interface identity, memory and timing values, and
 * the server's registration and lifetime.
 */
#include "board_hw.h"
#include "capture.h"
#include "device.h"
#include "driver.h"
#include "kovacore_fixture.h"

#include "kovacore/kovacore.h"

#include "platform/com.h"
#include "platform/registry.h"
#include "sim/i2c.h"

#include <array>
#include <chrono>
#include <cstring>
#include <csignal>

namespace {

using namespace std::chrono_literals;

// The bit of MC1 these tests take as the sign of a running program: set while the device is open,
// clear after the last close.
constexpr std::uint32_t kMc1ProgramRunning = 0x1000;

// The object lives by its reference count, so the smart pointer gives back its one reference and
// must not delete the object.
struct ReleaseDevice {
    void operator()(IKovaDevice* device) const { device->Release(); }
};
using DevicePtr = std::unique_ptr<IKovaDevice, ReleaseDevice>;

// Helpers for the tests below. Create() hands over an owned device, Inside() reaches the
// implementation behind it, and OpenInProbe(), ProbeReport() and Go() are used in that order with
// the same name, which picks the files the two processes talk through.
class KovaDeviceTest : public KovaCoreTest {
protected:
    static DevicePtr Create()
    {
        IKovaDevice* device = nullptr;
        // A failed creation is recorded but does not end the test, and the pointer may then be
        // null; that is why callers assert on it before its first use.
        const HRESULT result = KOVACOMCreateObject(reinterpret_cast<void**>(&device), 0);
        EXPECT_EQ(result, S_OK);
        return DevicePtr(device);
    }
    // The downcast relies on the pointer having come from Create(). The reference is good only as
    // long as the DevicePtr holds the object.
    static KovaDevice& Inside(const DevicePtr& device) { return *static_cast<KovaDevice*>(device.get()); }

    // A second process that opens a device and keeps it open until Go().
    kova::test::ChildProcess OpenInProbe(DWORD mode, DWORD standard, const std::string& name)
    {
        return kova::test::ChildProcess::Spawn(KOVACORE_PROBE, {"open", std::to_string(mode),
                                                                std::to_string(standard), Folders().Path(name),
                                                                Folders().Path(name + ".go")});
    }
    std::string ProbeReport(const std::string& name, const std::string& suffix = "")
    {
        const std::string path = Folders().Path(name + suffix);
        // An empty file counts as not written yet. On a time-out the failure names the path, and
        // the caller gets whatever the file holds by then.
        EXPECT_TRUE(kova::test::WaitUntil([&] { return !ReadText(path).empty(); }, 120s)) << path;
        return ReadText(path);
    }
    void Go(const std::string& name) { WriteText(Folders().Path(name + ".go"), "go"); }

    // MC1 as the bridge shows it, through a window of the test's own.
    static std::uint32_t Mc1()
    {
        // A driver handle and window of its own let this read the register after the tested device
        // has closed. The value for a failed read has all bits set, so it cannot pass for a
        // stopped program.
        std::unique_ptr<KovaDriver> driver;
        EXPECT_EQ(KovaDriver::Open(&driver), KOVA_S_OK);
        if (!driver)
            return 0xFFFFFFFF;
        auto window = driver->MapRegisters();
        return window ? window->Read(kKovaMc1) : 0xFFFFFFFF;
    }

    // The interrupt routine stops the program while it works on the link and
    // starts it again at its end, so one read may fall in that gap.
    static bool ProgramRuns()
    {
        return kova::test::WaitUntil([] { return (Mc1() & kMc1ProgramRunning) != 0; }, 10s);
    }

    // The deck gets PLAY FORWARD through the AV/C command slot.
    static void PlayTape(KovaStatusBlock& status)
    {
        // The command needs a device to go to, so the driver must have found one first. A failed
        // assertion leaves only this function, not the test that called it.
        ASSERT_TRUE(kova::test::WaitUntil([&] { return KovaShared(status.deviceStatus).load() >= 0x100; }, 60s));
        // The busy word is held around the whole write, and the length goes in after the command,
        // because a length other than 0 marks the slot as filled. The four wire bytes 00 20 C3 75
        // are packed with the first in the highest byte, giving 0x0020C375.
        KovaShared(status.commandWriterBusy).store(1);
        KovaShared(status.commandSlot.words[0]).store(0x0020C375);
        KovaShared(status.commandSlot.length).store(4);
        KovaShared(status.commandWriterBusy).store(0);
    }
};

TEST_F(KovaDeviceTest, TheFirstOpenBringsTheBoardUpAndTheLastCloseTakesItDown)
{
    // Long enough a tape that it still plays when a loaded machine has
    // started the second process.
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 30;
    StartService(options);
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, 0, 1), KOVA_S_OK);
    KovaDevice& a = Inside(device);
    KovaSharedSection& shared = a.Shared();
    KovaStatusBlock& status = a.Status();

    // The FPGA reports done, the link chip passed its presence test, the
    // geometry is NTSC and the idle receive runs. The receive program shares
    // DEBI, so a read may find it busy for longer than its polls on a loaded
    // machine: the done bit is read until a read gets through.
    EXPECT_TRUE(kova::test::WaitUntil([&] { return (a.Board().Io().DebiReadByte(0x8000) & 0x10) != 0; }, 10s));
    EXPECT_EQ(KovaShared(status.boardInitState).load(), 1u);
    // An NTSC frame has 10 DIF sequences of 150 blocks of 80 bytes: 10 * 12000 = 120000.
    EXPECT_EQ(shared.frameSize, 120000u);
    EXPECT_EQ(shared.difSequences, 10u);
    EXPECT_EQ(shared.sharing, kKovaSharingShared);
    EXPECT_EQ(shared.idleReceive, 1u);
    // Idle receive is no capture or playback, so the mode word keeps -1 although frames come in.
    EXPECT_EQ(KovaShared(status.mode).load(), -1);
    EXPECT_TRUE(ProgramRuns());
    EXPECT_EQ(device->GetOpenCount(), 1);

    // The information block follows the playing tape.
    PlayTape(status);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return KovaShared(status.hardwareFrameCount).load() >= 5; }, 60s));
    // The block changes as frames arrive, so its bytes are copied out for a later comparison. Five
    // bytes make one DV pack: its header, 0x13 for a time code, then four bytes of value, which
    // must have moved on ten frames later.
    std::array<std::uint8_t, 5> first{};
    std::memcpy(first.data(), a.InfoBlock().subcodeSync3, 5);
    const std::uint32_t framesThen = KovaShared(status.hardwareFrameCount).load();
    ASSERT_TRUE(kova::test::WaitUntil([&] { return KovaShared(status.hardwareFrameCount).load() >= framesThen + 10; },
                                      60s));
    std::array<std::uint8_t, 5> later{};
    std::memcpy(later.data(), a.InfoBlock().subcodeSync3, 5);
    EXPECT_EQ(first[0], 0x13);
    EXPECT_NE(first, later);

    // Process B opens without bringing the board up again, and closes
    // without taking it down.
    auto probe = OpenInProbe(0, 0, "b");
    // The report gives the open's result in hex and then the open count: 2 with A and B both open.
    // A refused open reports 1, as in the next test's table.
    EXPECT_EQ(ProbeReport("b"), "00040000 2");
    const std::uint32_t framesWithB = KovaShared(status.hardwareFrameCount).load();
    Go("b");
    EXPECT_EQ(ProbeReport("b", ".closed"), "00040000");
    ASSERT_TRUE(probe.Wait(60s));
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] { return KovaShared(status.hardwareFrameCount).load() >= framesWithB + 10; }, 60s));
    // Checked once B's process has ended. Had its close been taken for the last one, idleReceive
    // would be 0 and the program bit clear, as after A's own close below.
    EXPECT_EQ(KovaShared(status.boardInitState).load(), 1u);
    EXPECT_EQ(shared.idleReceive, 1u);
    EXPECT_TRUE(ProgramRuns());
    EXPECT_EQ(device->GetOpenCount(), 1);

    // A's last close stops the DMA.
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    // One read without a wait: the program must already be stopped when Close returns.
    EXPECT_FALSE(Mc1() & kMc1ProgramRunning);
    EXPECT_EQ(shared.idleReceive, 0u);
    EXPECT_EQ(shared.sharing, kKovaSharingNone);
    EXPECT_EQ(device->GetOpenCount(), 0);
    // Closing a device that is not open changes nothing.
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    EXPECT_EQ(device->GetOpenCount(), 0);
}

TEST_F(KovaDeviceTest, OpensFollowTheSharingAndStandardOfTheOpensBefore)
{
    StartService();
    struct Case {
        DWORD firstMode, firstStandard;
        DWORD mode, standard;
        const char* report;
    };
    // The second open comes from another process. Mode 4 tolerates no other open: asking for it
    // beside one gives 80040013, and asking for mode 0 beside it gives 80040014. Standards 0 and 1
    // mix freely on this NTSC board, while 2 and 3 are refused. A refusal leaves the count at 1.
    const Case cases[] = {
        {4, 0, 4, 0, "80040013 1"}, {4, 0, 0, 0, "80040014 1"}, {0, 0, 4, 0, "80040013 1"},
        {0, 1, 0, 0, "00040000 2"}, {0, 0, 0, 1, "00040000 2"}, {0, 0, 0, 2, "80040002 1"},
        {0, 0, 0, 3, "80040002 1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstMode << "/" << c.firstStandard << " then " << c.mode << "/"
                                        << c.standard);
        DevicePtr device = Create();
        ASSERT_TRUE(device);
        ASSERT_EQ(device->Open(c.firstMode, c.firstStandard, 0, 1), KOVA_S_OK);
        // A name of its own for each case keeps ProbeReport() from reading the report of the case
        // before.
        const std::string name = "case" + std::to_string(n++);
        auto probe = OpenInProbe(c.mode, c.standard, name);
        EXPECT_EQ(ProbeReport(name), c.report);
        Go(name);
        EXPECT_TRUE(probe.Wait(60s));
        // The close names the mode of the open. It also takes the board down, so the next case
        // starts with a first open again.
        EXPECT_EQ(device->Close(c.firstMode), KOVA_S_OK);
    }
}

TEST_F(KovaDeviceTest, OnlyTheBoardsOwnStandardAndValidArgumentsOpen)
{
    StartService();
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Open(0, 2, 0, 1), KOVA_E_BAD_ARGUMENT);
    EXPECT_EQ(device->Open(1, 0, 0, 1), KOVA_E_BAD_ARGUMENT);
    EXPECT_EQ(device->Open(0, 0, 0, 2), KOVA_E_BAD_ARGUMENT);
    EXPECT_EQ(device->Close(2), KOVA_E_BAD_ARGUMENT);
    // None of the refused calls may leave an open behind in the count.
    EXPECT_EQ(device->GetOpenCount(), 0);
    ASSERT_EQ(device->Open(0, 1, 0, 1), KOVA_S_OK);
    // A second open of the same object only counts.
    EXPECT_EQ(device->Open(0, 1, 0, 1), KOVA_S_OK);
    // The count is of open objects, not of Open calls, so it stays at 1. The object still needs
    // one Close for each Open: the first leaves the idle receive running, the second stops it.
    EXPECT_EQ(device->GetOpenCount(), 1);
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    EXPECT_EQ(Inside(device).Shared().idleReceive, 1u);
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    EXPECT_EQ(Inside(device).Shared().idleReceive, 0u);
}

TEST_F(KovaDeviceTest, WithoutAServiceNoDeviceIsMade)
{
    IKovaDevice* device = nullptr;
    EXPECT_EQ(KOVACOMCreateObject(reinterpret_cast<void**>(&device), 0), KOVA_E_NO_DRIVER);
    EXPECT_EQ(device, nullptr);
    // There is still no service, yet the answer is the bad argument: the second parameter is
    // checked before the driver is looked for.
    EXPECT_EQ(KOVACOMCreateObject(reinterpret_cast<void**>(&device), 1), KOVA_E_BAD_ARGUMENT);
    // The process attached all the same, with the board it could not read.
    EXPECT_EQ(Attach().Shared().boardType, 1);
}

TEST_F(KovaDeviceTest, TheSerialRecordAndBoardTypeComeFromTheBoard)
{
    StartService({.standard = "pal", .arguments = {"--board-type", "2"}});
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    KovaSharedSection& shared = Inside(device).Shared();
    EXPECT_EQ(shared.boardType, 2);
    // The adjustments are numbered from 256, so number 257 is entry 1.
    EXPECT_EQ(shared.adjustments[257 - 256], 1);
    DWORD type = 9;
    EXPECT_EQ(device->GetBoardType(&type), KOVA_S_OK);
    EXPECT_EQ(type, 2u);
    BYTE record[8] = {};
    EXPECT_EQ(device->GetHardwareSerial(record), KOVA_S_OK);
    // The record begins with the serial number, lowest byte first: 45 23 01 00 is 0x00012345, the
    // number GetSerialNumber gives below.
    const BYTE want[8] = {0x45, 0x23, 0x01, 0x00, 1, 1, 2, 0};
    EXPECT_EQ(0, std::memcmp(record, want, 8));
    DWORD serial = 0;
    EXPECT_EQ(device->GetSerialNumber(&serial), KOVA_S_OK);
    EXPECT_EQ(serial, 0x12345u);
    EXPECT_EQ(device->GetHardwareSerial(nullptr), KOVA_E_BAD_ARGUMENT);

    // The EEPROM is read through the open device's window, at most 128 bytes.
    BYTE eeprom[300] = {};
    DWORD read = 0;
    // The device is not open yet, so it has no register window to read through.
    EXPECT_EQ(device->ReadEeprom(eeprom, 300, &read), KOVA_E_HARDWARE);
    ASSERT_EQ(device->Open(0, 2, 0, 1), KOVA_S_OK);
    // PAL has 12 DIF sequences to a frame: 12 * 12000 = 144000. Standard 2 opens here because the
    // service runs a PAL board; the NTSC board above refuses it.
    EXPECT_EQ(shared.frameSize, 144000u);
    EXPECT_EQ(shared.ntscFlag, 0u);
    EXPECT_EQ(device->ReadEeprom(eeprom, 300, &read), KOVA_S_OK);
    EXPECT_EQ(read, 128u);
    const sim::EepromImage image = sim::make_board_eeprom(0x12345, 1, 1);
    EXPECT_EQ(0, std::memcmp(eeprom, image.data(), 128));
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
}

TEST_F(KovaDeviceTest, AnOpenFailsWhileALiveProcessHoldsTheLockAndGoesOnOnceItDied)
{
    StartService();
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    const std::string ready = Folders().Path("locked");
    auto holder = kova::test::ChildProcess::Spawn(KOVACORE_PROBE, {"hold-lock", ready});
    // The probe writes this file to say it has the lock; an open tried sooner could get in first
    // and succeed.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return !ReadText(ready).empty(); }));
    EXPECT_EQ(device->Open(0, 0, 0, 1), KOVA_E_WRONG_STATE);
    EXPECT_EQ(device->GetOpenCount(), 0);
    // The killed holder never releases the lock. The open that follows must notice the owner is
    // dead and take the lock over.
    holder.Kill();
    EXPECT_EQ(device->Open(0, 0, 0, 1), KOVA_S_OK);
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
}

TEST_F(KovaDeviceTest, ADeadServiceGivesHardwareErrorsNotAHang)
{
    StartService();
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, 0, 1), KOVA_S_OK);
    ::kill(service_->Pid(), SIGKILL);
    // The calls below have to meet a service that is already gone, not one still dying.
    ASSERT_TRUE(service_->Stop());

    BYTE eeprom[16];
    EXPECT_EQ(device->ReadEeprom(eeprom, sizeof eeprom, nullptr), KOVA_E_HARDWARE);
    EXPECT_FALSE(Inside(device).Board().StopProgram());
    // The close cannot reach the hardware any more, but it must still succeed and take this open
    // off the count.
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    EXPECT_EQ(device->GetOpenCount(), 0);
}

TEST_F(KovaDeviceTest, InterfacesShareOneObjectAndLockToTheMainOnes)
{
    StartService();
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    for (const IID& iid : {IID_IUnknown, IID_KovaDevice, IID_KovaDevice2, IID_KovaBoardHw, IID_KovaDeckApi,
                           IID_KovaDeckApi2, IID_KovaPlaybackApi, IID_KovaPlaybackApi2, IID_KovaPlaybackApi3,
                           IID_KovaCaptureApi, IID_KovaNotifyApi, IID_KovaNotifyApi2, IID_KovaCodecApi,
                           IID_KovaMemoryApi, IID_KovaTimingApi, IID_KovaPhysAddrApi}) {
        IUnknown* part = nullptr;
        ASSERT_EQ(device->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
        // Every interface answers for the device itself.
        IUnknown* main = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_KovaDevice, reinterpret_cast<void**>(&main)), S_OK);
        EXPECT_EQ(main, static_cast<IUnknown*>(device.get()));
        main->Release();
        // Release returns the references left: just the one the DevicePtr holds. The interfaces
        // therefore share a single count, and each QueryInterface here was matched by a Release.
        EXPECT_EQ(part->Release(), 1u);
    }
    EXPECT_EQ(device->LockInterfaces(TRUE), 1);
    void* deck = nullptr;
    // The loop above got this same interface, so only the lock can be the reason for the refusal.
    // The out pointer must be null as well.
    EXPECT_EQ(device->QueryInterface(IID_KovaDeckApi, &deck), E_NOINTERFACE);
    EXPECT_EQ(deck, nullptr);
    void* main = nullptr;
    EXPECT_EQ(device->QueryInterface(IID_KovaDevice2, &main), S_OK);
    static_cast<IUnknown*>(main)->Release();
    EXPECT_EQ(device->LockInterfaces(FALSE), 0);
    EXPECT_EQ(device->QueryInterface(IID_KovaDeckApi, &deck), S_OK);
    static_cast<IUnknown*>(deck)->Release();
}

TEST_F(KovaDeviceTest, MemoryTimingAndAddressesOfAnOpenDevice)
{
    StartService();
    // Written before the open, which takes the offset from this file; 4660 is 0x1234.
    WriteText(IniPath(), "[KOVA.kovacore.Conf]\nTimeStampOffset=4660\n");
    DevicePtr device = Create();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, 0, 1), KOVA_S_OK);
    KovaDevice& inside = Inside(device);

    IKovaMemoryApi* memory = nullptr;
    IKovaTimingApi* timing = nullptr;
    IKovaPhysAddrApi* phys = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_KovaMemoryApi, reinterpret_cast<void**>(&memory)), S_OK);
    ASSERT_EQ(device->QueryInterface(IID_KovaTimingApi, reinterpret_cast<void**>(&timing)), S_OK);
    ASSERT_EQ(device->QueryInterface(IID_KovaPhysAddrApi, reinterpret_cast<void**>(&phys)), S_OK);

    void* ring = nullptr;
    DWORD ringPhysical = 0, length = 0;
    EXPECT_EQ(memory->GetFrameRing(&ring, &ringPhysical, &length), KOVA_S_OK);
    EXPECT_EQ(ring, inside.BufferBase() + KOVA_FRAME_RING);
    EXPECT_EQ(length, inside.BufferMap().numFrames * 120000u);
    void* info = nullptr;
    EXPECT_EQ(memory->GetInfoBlockAddress(&info), KOVA_S_OK);
    EXPECT_EQ(info, inside.BufferBase() + KOVA_DV_INFO_BLOCK);
    void* common = nullptr;
    EXPECT_EQ(memory->GetCommonMem(&common), KOVA_S_OK);
    EXPECT_EQ(common, inside.Shared().commonMem);
    BYTE* slot = nullptr;
    // Frame numbers run on past the ring and wrap: numFrames + 5 lands in slot 5, which starts 5 *
    // 120000 = 600000 bytes into the ring.
    EXPECT_EQ(device->GetMonitoredFrameAddr(inside.BufferMap().numFrames + 5, &slot), KOVA_S_OK);
    EXPECT_EQ(slot, inside.BufferBase() + KOVA_FRAME_RING + 5 * 120000);

    DWORD physical = 0;
    EXPECT_EQ(phys->GetPhysicalAddress(ring, &physical), KOVA_S_OK);
    EXPECT_EQ(physical, ringPhysical);

    DWORD value = 0;
    EXPECT_EQ(timing->GetTimeStampOffset(&value), KOVA_S_OK);
    EXPECT_EQ(value, 4660u);
    EXPECT_EQ(timing->SetTimeStampOffset(0x12345), KOVA_S_OK);
    EXPECT_EQ(timing->GetTimeStampOffset(&value), KOVA_S_OK);
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(value, 0x2345u);
    EXPECT_EQ(timing->GetIsoWait(&value), KOVA_S_OK);
    EXPECT_EQ(value, 1184u);

    // The transmit set-up's wait value: 1170 for device type 2, else the
    // device's own, unless tirvane.ini names one.
    KovaBoardHw& board = inside.Board();
    // The receive program shares DEBI, and the register is read back below without a retry, so the
    // program has to be stopped first.
    ASSERT_TRUE(inside.Capture().StopIdleReceive());
    struct Case {
        DWORD deviceType, isoWait;
        const char* ini;
        std::uint16_t written;
    };
    for (const Case& c : {Case{2, 1184, "", 1170}, Case{1, 1000, "", 1000}, Case{2, 1000, "ISOWait=1500\n", 1500}}) {
        // The file is rewritten while the device stays open, so the 1500 of the last case shows
        // that TransmitSetup() looks the value up on each call. This also drops the
        // TimeStampOffset line.
        WriteText(IniPath(), std::string("[KOVA.kovacore.Conf]\n") + c.ini);
        EXPECT_EQ(device->SetDVDeviceType(c.deviceType), KOVA_S_OK);
        EXPECT_EQ(timing->SetIsoWait(c.isoWait), KOVA_S_OK);
        EXPECT_EQ(board.TransmitSetup(), KOVA_S_OK);
        EXPECT_EQ(board.Io().DebiReadWord(0x24), c.written);
    }
    EXPECT_EQ(device->SetDVDeviceType(5), KOVA_E_BAD_ARGUMENT);
    // The transmit program runs: its control blocks take turns, one per period.
    auto eventSlot = KovaShared(*reinterpret_cast<std::uint32_t*>(inside.BufferBase() + KOVA_WORK_EVENT_SLOT));
    // A marker other than 3, so that the 3 waited for can only have been stored by the program
    // started next.
    eventSlot.store(0xFFFF);
    board.StartProgram();
    EXPECT_TRUE(kova::test::WaitUntil([&] { return eventSlot.load() == 3; }, 60s));
    EXPECT_TRUE(ProgramRuns());

    memory->Release();
    timing->Release();
    phys->Release();
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
    // Close stops the transmit program too, not only the idle receive, which the test had already
    // stopped itself.
    EXPECT_FALSE(Mc1() & kMc1ProgramRunning);

    // The offset set through the interface is replaced by the INI value at the next open.
    WriteText(IniPath(), "[KOVA.kovacore.Conf]\nTimeStampOffset=4660\n");
    // The wait-value cases above removed the offset from the file, so it was put back before this
    // open. The result must be 4660 again, not the 0x2345 set earlier.
    ASSERT_EQ(device->Open(0, 0, 0, 1), KOVA_S_OK);
    EXPECT_EQ(inside.Board().TimeStampOffset(), 4660);
    EXPECT_EQ(device->Close(0), KOVA_S_OK);
}

TEST_F(KovaDeviceTest, TheServerRegistersItselfAndCreatesThroughItsFactory)
{
    StartService();
    void* object = nullptr;
    // An unknown class fails with E_FAIL; the right class asked for an interface its factory lacks
    // gives E_NOINTERFACE. Neither may hand out an object.
    EXPECT_EQ(DllGetClassObject(IID_KovaDevice, IID_IClassFactory, &object), E_FAIL);
    EXPECT_EQ(DllGetClassObject(CLSID_KovaDevice, IID_KovaDevice, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char text[256] = {};
    // The size goes in as the buffer's room and comes back as the length of the value. The null
    // value name asks for the key's default value.
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "KOVA Component");
    RegCloseKey(key);

    IKovaDevice* device = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_KovaDevice, nullptr, CLSCTX_INPROC_SERVER, IID_KovaDevice,
                               reinterpret_cast<void**>(&device)),
              S_OK);
    // A live object keeps the server loaded; its last Release lets it go.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    device->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_KovaDevice, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    // Any outer object that is not null asks for aggregation, which is refused; the factory merely
    // serves as one at hand.
    EXPECT_EQ(factory->CreateInstance(factory, IID_KovaDevice, &object),
              CLASS_E_NOAGGREGATION);
    factory->Release();
    // Unloading is allowed again only now, with the lock undone and the factory released.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // With the key already gone, a second removal reports an error instead of success.
    EXPECT_EQ(DllUnregisterServer(), SELFREG_E_CLASS);
}

} // namespace
