// A process that dies with the host-request and command-writer words raised
// does not silence the interrupt routine for everyone else.
#include <gtest/gtest.h>

#include <fstream>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

using Abandoned = ServiceTest;

// The probe is a second process with its own mapping of the same buffer, so what it stores in the
// status block shows through this test's mapping too. Killing it skips its unmapping and closing,
// which leaves both words at 1 until the service lowers them.
TEST_P(Abandoned, WordsRaisedByAKilledClientAreLowered)
{
    HANDLE device = INVALID_HANDLE_VALUE;
    KovaBufferMap m{};
    ASSERT_NO_FATAL_FAILURE(StartMapped(device, m));
    KovaStatusBlock& status = StatusOf(m);

    const std::string report = Folders().Path("probe-report");
    kova::test::ChildProcess probe =
        kova::test::ChildProcess::Spawn(ProbePath(), {service_->DeviceName(), report, "raise"});
    ASSERT_TRUE(probe.Running());
    const pid_t probe_pid = probe.Pid();
    // The probe raises the words first, then writes its report under another name and renames it,
    // so once the report can be read both words must already be 1.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return access(report.c_str(), R_OK) == 0; }));
    EXPECT_EQ(KovaShared(status.hostRequest).load(), 1u);
    EXPECT_EQ(KovaShared(status.commandWriterBusy).load(), 1u);

    probe.Kill();
    EXPECT_TRUE(kova::test::WaitUntil([&] {
        return KovaShared(status.hostRequest).load() == 0 && KovaShared(status.commandWriterBusy).load() == 0;
    }));
    // The log says so once the process's connection has been closed.
    EXPECT_TRUE(kova::test::WaitUntil([&] {
        const std::string log = service_->ReadLog();
        return log.find("host request (+440) left raised") != std::string::npos &&
               log.find("command writer (+248) left raised") != std::string::npos &&
               log.find("process " + std::to_string(probe_pid) + " closed") != std::string::npos;
    })) << service_->ReadLog();

    // The interrupt routine runs to its end again: it restarts the program.
    const Outcome registers = Control(device, IOCTL_KOVA_MAP_REGISTERS, {}, 4);
    ASSERT_TRUE(registers.ok);
    RegisterWindow* window = DeviceRegisterWindow(device, registers.word(0));
    ASSERT_NE(window, nullptr);
    // The 9x binding refuses this code without an input buffer, while NT takes it without one.
    ASSERT_TRUE(Nt() ? Control(device, IOCTL_KOVA_ENABLE_IRQ).ok : Control(device, IOCTL_KOVA_ENABLE_IRQ, {1}).ok);
    std::uint32_t& marker = StartInterruptProgram(*window, m);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return KovaShared(marker).load() != 0; }));

    EXPECT_TRUE(Control(device, IOCTL_KOVA_DISABLE_IRQ).ok);
    EXPECT_TRUE(UnmapBuffer(device, m, Nt()).ok);
    EXPECT_TRUE(CloseHandle(device));
}

// The counterpart of the test above: the passer maps, unmaps and closes in order, so its end must
// not lower a word that the keeper raised and still holds. Lowering the words on every close would
// break a handshake that is still in use.
TEST_P(Abandoned, AClientThatClosedProperlyLeavesTheWordsAlone)
{
    StartService();
    HANDLE keeper = Open();
    ASSERT_NE(keeper, INVALID_HANDLE_VALUE);
    // The mapping answer takes 40 bytes; the control tests expect an output of 39 to be refused.
    const KovaBufferMap m = MapOf(Control(keeper, IOCTL_KOVA_MAP_BUFFER, {}, 40));
    KovaStatusBlock& status = StatusOf(m);
    KovaShared(status.hostRequest).store(1);

    HANDLE passer = Open();
    ASSERT_NE(passer, INVALID_HANDLE_VALUE);
    const KovaBufferMap p = MapOf(Control(passer, IOCTL_KOVA_MAP_BUFFER, {}, 40));
    EXPECT_TRUE(UnmapBuffer(passer, p, Nt()).ok);
    EXPECT_TRUE(CloseHandle(passer));
    // A request on the keeper's connection is served after the passer's close.
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] { return service_->ReadLog().find("closed") != std::string::npos; }));
    EXPECT_TRUE(Control(keeper, IOCTL_KOVA_GET_VERSION, {}, 4).ok);
    EXPECT_EQ(KovaShared(status.hostRequest).load(), 1u) << "another process's handshake is not touched";
    // The keeper ends its handshake before it unmaps, since it reaches the status block through
    // that mapping.
    KovaShared(status.hostRequest).store(0);
    EXPECT_TRUE(UnmapBuffer(keeper, m, Nt()).ok);
    EXPECT_TRUE(CloseHandle(keeper));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Abandoned, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
