// Two processes map the one DMA buffer through the service.
#include <gtest/gtest.h>

#include <cinttypes>
#include <fstream>
#include <sstream>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

using Mapping = ServiceTest;

// Maps the same DMA buffer through two handles and once more from a second process, and compares
// what each one sees. Values written through the first view serve as marks: they have to show
// through the second view, which proves both that the memory is shared and that the later mapping
// cleared nothing. At the end the views are unmapped one by one, to show that the buffer stays
// usable until its last user in this process lets go.
TEST_P(Mapping, TwoClientsShareOneBufferAndOnlyTheFirstMappingClears)
{
    StartService();
    HANDLE a = Open();
    HANDLE b = Open();
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);

    const Outcome first = Control(a, IOCTL_KOVA_MAP_BUFFER, {}, 40);
    ASSERT_TRUE(first.ok) << std::hex << first.error;
    EXPECT_EQ(first.bytes, 40u);
    const KovaBufferMap ma = MapOf(first);
    EXPECT_EQ(ma.numFrames, 32u);
    EXPECT_EQ(ma.baseHigh | ma.programHigh | ma.ringHigh, 0u);
    EXPECT_EQ(ma.programPhysical, ma.basePhysical + 0x4000);
    EXPECT_EQ(ma.ringPhysical, ma.basePhysical + 0x14000);
    EXPECT_EQ(ma.programCaller, ma.baseCaller + 0x4000);
    EXPECT_EQ(ma.ringCaller, ma.baseCaller + 0x14000);
    // The frames start at 0x14000, which is 81920, and 32 frames of 144000 bytes add 4608000,
    // giving 4689920 in all.
    EXPECT_EQ(MappingLength(ma.baseCaller), 4689920u);

    KovaStatusBlock& sa = StatusOf(ma);
    EXPECT_EQ(sa.boardInitState, 0u);
    EXPECT_EQ(sa.reserved236, 0u);
    EXPECT_EQ(sa.commandWriterBusy, 0u);
    // The three fields were just found to be zero, so nonzero marks would reveal a second
    // clearing.
    sa.boardInitState = 7;
    sa.reserved236 = 8;
    KovaShared(sa.commandWriterBusy).store(9);

    const Outcome second = Control(b, IOCTL_KOVA_MAP_BUFFER, {}, 40);
    ASSERT_TRUE(second.ok);
    const KovaBufferMap mb = MapOf(second);
    EXPECT_EQ(mb.basePhysical, ma.basePhysical);
    EXPECT_EQ(mb.programPhysical, ma.programPhysical);
    EXPECT_EQ(mb.ringPhysical, ma.ringPhysical);
    EXPECT_EQ(mb.numFrames, ma.numFrames);
    if (Nt()) {
        EXPECT_NE(mb.baseCaller, ma.baseCaller) << "NT maps anew at every call";
    } else {
        EXPECT_EQ(mb.baseCaller, ma.baseCaller) << "9x gives one linear address";
    }

    KovaStatusBlock& sb = StatusOf(mb);
    EXPECT_EQ(sb.boardInitState, 7u) << "a later mapping leaves +32";
    EXPECT_EQ(sb.reserved236, 8u);
    EXPECT_EQ(KovaShared(sb.commandWriterBusy).load(), 9u);
    KovaShared(sb.commandWriterBusy).store(0);

    // The same memory, also in another process.
    auto* ring_a = reinterpret_cast<std::uint8_t*>(std::uintptr_t{ma.ringCaller});
    auto* ring_b = reinterpret_cast<std::uint8_t*>(std::uintptr_t{mb.ringCaller});
    // Frame 31 is the last of the 32, so this byte also shows that the views agree near the far
    // end of the buffer.
    ring_a[31 * 144000] = 0x5A;
    EXPECT_EQ(ring_b[31 * 144000], 0x5A);

    const std::string report = Folders().Path("probe-report");
    kova::test::ChildProcess probe =
        kova::test::ChildProcess::Spawn(ProbePath(), {service_->DeviceName(), report});
    ASSERT_TRUE(probe.Running());
    ASSERT_TRUE(kova::test::WaitUntil([&] { return access(report.c_str(), R_OK) == 0; }));
    std::uint32_t probe_base = 0, probe_physical = 0, probe_frames = 0;
    std::ifstream(report) >> probe_base >> probe_physical >> probe_frames;
    EXPECT_EQ(probe_physical, ma.basePhysical);
    EXPECT_EQ(probe_frames, 32u);
    if (!Nt()) {
        EXPECT_EQ(probe_base, ma.baseCaller) << "the linear address is valid in every process";
    }
    probe.Kill();

    // Unmapping one view leaves the other.
    const Outcome unmap = UnmapBuffer(a, ma, Nt());
    EXPECT_TRUE(unmap.ok) << std::hex << unmap.error;
    // Under 9x both handles share one address, which b still holds at this point, so the mapping
    // can be expected to vanish only under NT.
    if (Nt()) {
        EXPECT_EQ(MappingLength(ma.baseCaller), 0u);
    }
    EXPECT_EQ(ring_b[31 * 144000], 0x5A);
    EXPECT_TRUE(UnmapBuffer(b, mb, Nt()).ok);
    EXPECT_EQ(MappingLength(mb.baseCaller), 0u);

    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Mapping, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
