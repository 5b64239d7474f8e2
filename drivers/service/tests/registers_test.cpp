// The register window: mapped per call (NT) or at one address (9x), reached
// through its object, batched writes, register steps run by the service, and
// the interrupt routine behind it.
#include <gtest/gtest.h>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

using Registers = ServiceTest;

TEST_P(Registers, TheWindowObjectReadsAndWritesTheBridge)
{
    StartService();
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    const Outcome first = Control(device, IOCTL_KOVA_MAP_REGISTERS, {}, 4);
    const Outcome second = Control(device, IOCTL_KOVA_MAP_REGISTERS, {}, 4);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(first.bytes, 4u);
    ASSERT_NE(first.word(0), 0u);
    if (Nt()) {
        EXPECT_NE(first.word(0), second.word(0)) << "NT maps anew at every call";
    } else {
        EXPECT_EQ(first.word(0), second.word(0)) << "9x answers the one linear address";
    }
    RegisterWindow* window = DeviceRegisterWindow(device, first.word(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DeviceRegisterWindow(device, second.word(0)), window);
    EXPECT_EQ(DeviceRegisterWindow(device, first.word(0) + 4), nullptr);

    window->Write32(kRpsAddr0, 0x10004000);
    EXPECT_EQ(window->Read32(kRpsAddr0), 0x10004000u);
    // More writes than one request carries, in order.
    std::vector<RegisterWrite> writes;
    for (DWORD i = 0; i < 600; ++i)
        writes.push_back({kRpsAddr0, 0x10000000 + 4 * i});
    window->WriteBatch(writes.data(), writes.size());
    EXPECT_EQ(window->Read32(kRpsAddr0), 0x10000000u + 4 * 599);

    // Another handle of the process has no window until it maps one.
    HANDLE other = Open();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeviceRegisterWindow(other, first.word(0)), nullptr);
    EXPECT_TRUE(CloseHandle(other));

    const Outcome unmap = Control(device, IOCTL_KOVA_UNMAP_REGISTERS, {first.word(0)});
    EXPECT_TRUE(unmap.ok);
    if (Nt()) {
        EXPECT_EQ(DeviceRegisterWindow(device, first.word(0)), nullptr);
        const Outcome again = Control(device, IOCTL_KOVA_UNMAP_REGISTERS, {first.word(0)});
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.error, kNtNotMappedView);
        EXPECT_NE(DeviceRegisterWindow(device, second.word(0)), nullptr) << "the other view stays";
    } else {
        EXPECT_EQ(DeviceRegisterWindow(device, first.word(0)), window) << "9x unmaps nothing";
    }
    EXPECT_TRUE(CloseHandle(device));
}

TEST_P(Registers, StepsRunInOrderAndStopAtAWaitThatNeverEnds)
{
    using kova::device::RegisterStep;
    using Kind = kova::device::RegisterStepKind;
    StartService();
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    const Outcome map = Control(device, IOCTL_KOVA_MAP_REGISTERS, {}, 4);
    ASSERT_TRUE(map.ok);
    RegisterWindow* window = DeviceRegisterWindow(device, map.word(0));
    ASSERT_NE(window, nullptr);

    // More steps than one request carries, each write read back by the step
    // after it; then a modify, a wait that ends at once, one that never ends,
    // and a write that must not happen.
    std::vector<RegisterStep> steps;
    for (std::uint32_t i = 0; i < 300; ++i) {
        steps.push_back({Kind::Write, kRpsAddr0, 0x10000000 + 4 * i, 0});
        steps.push_back({Kind::Read, kRpsAddr0, 0, 0});
    }
    steps.push_back({Kind::Modify, kRpsAddr0, 0x0000FF00, 0xFFFF0000});
    steps.push_back({Kind::WaitClear, kRpsAddr0, 1000, 0x000000FF});
    steps.push_back({Kind::WaitClear, kRpsAddr0, 1000, 0x0000FF00});
    steps.push_back({Kind::Write, kRpsAddr0, 0, 0});
    const kova::device::RegisterStepsResult result = window->Run(steps);

    EXPECT_EQ(result.stop, kova::device::RegisterStepsStop::WaitNeverEnded);
    ASSERT_EQ(result.Ran(), 602u) << "the run stops at the wait that never ends";
    for (std::uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(result.values[2 * i + 1], 0x10000000 + 4 * i) << i;
    EXPECT_EQ(result.values[600], 0x10000000u + 4 * 299) << "a modify gives the value it found";
    EXPECT_EQ(result.values[601], 0x1000FF00u) << "a wait gives its last read";
    EXPECT_EQ(window->Read32(kRpsAddr0), 0x1000FF00u) << "the write after the wait did not run";
    EXPECT_TRUE(CloseHandle(device));
}

TEST_P(Registers, TheInterruptRoutineRunsWhenTheBoardInterrupts)
{
    HANDLE device = INVALID_HANDLE_VALUE;
    KovaBufferMap m{};
    ASSERT_NO_FATAL_FAILURE(StartMapped(device, m));
    const Outcome registers = Control(device, IOCTL_KOVA_MAP_REGISTERS, {}, 4);
    RegisterWindow* window = DeviceRegisterWindow(device, registers.word(0));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Nt() ? Control(device, IOCTL_KOVA_ENABLE_IRQ).ok : Control(device, IOCTL_KOVA_ENABLE_IRQ, {1}).ok);

    std::uint32_t& marker = StartInterruptProgram(*window, m);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return KovaShared(marker).load() != 0; }));

    // With the host request raised the routine only acknowledges: the
    // program is not started again.
    KovaStatusBlock& status = StatusOf(m);
    KovaShared(status.hostRequest).store(1);
    std::uint32_t& held = StartInterruptProgram(*window, m);
    // The program raised the interrupt and stopped; the interrupt was taken.
    EXPECT_TRUE(kova::test::WaitUntil([&] {
        return window->Read32(kRpsAddr0) == m.programPhysical + 8 && (window->Read32(kMc1) & 0x1000) == 0 &&
               (window->Read32(0x10C) & 0x08000000) == 0;
    }));
    // A control code takes the interrupt's lock: once it is answered, the
    // routine that acknowledged has ended.
    EXPECT_TRUE(Control(device, IOCTL_KOVA_GET_VERSION, {}, 4).ok);
    EXPECT_EQ(KovaShared(held).load(), 0u);
    EXPECT_EQ(window->Read32(kRpsAddr0), m.programPhysical + 8) << "the program was not started again";
    KovaShared(status.hostRequest).store(0);

    EXPECT_TRUE(Control(device, IOCTL_KOVA_DISABLE_IRQ).ok);
    EXPECT_TRUE(UnmapBuffer(device, m, Nt()).ok);
    EXPECT_TRUE(CloseHandle(device));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Registers, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
