// Every control code's buffer rules and errors, as each binding gives them.
#include <gtest/gtest.h>

#include <optional>

#include "service_client.h"

namespace kovasvc::testing {
namespace {

// What one binding must answer. An empty word0 is itself a demand: the driver must have left the
// first output word alone, which the test checks against kOut.
struct Expect {
    bool ok;
    DWORD error;   // when not ok
    // kUntouched means that the driver must not have written a count at all, which is not the same
    // as writing 0: a refused call gives 0 on NT and kUntouched on 9x.
    DWORD bytes;   // the byte count after the call
    std::optional<std::uint32_t> word0; // the first output word
};

// One call and the answer expected from each binding. Lengths and buffers are given apart, so a
// row can claim a length and pass no buffer: the version row without an output buffer still says 4
// bytes.
struct Case {
    const char* what;
    DWORD code;
    std::optional<std::vector<std::uint32_t>> input; // none: no input buffer
    DWORD in_bytes;
    DWORD out_bytes;
    bool pass_output;
    bool pass_count;
    Expect nt;
    Expect vxd;
};

// The comparison works only because the output holds this pattern before the call.
constexpr DWORD kOut = 0xEEEEEEEE; // an output word the driver left alone

Expect Ok(DWORD bytes, std::optional<std::uint32_t> word0 = std::nullopt) { return {true, 0, bytes, word0}; }
// A failing call may still have an output word: on 9x the version call without a byte count fails,
// yet the 4 is in the output.
Expect Fails(DWORD error, DWORD bytes, std::optional<std::uint32_t> word0 = std::nullopt)
{
    return {false, error, bytes, word0};
}

const std::vector<std::uint32_t> kNone;
const std::vector<std::uint32_t> kOne = {1};
const std::vector<std::uint32_t> kTwo = {1, 0};

// The rows run in order on one open device, so their order counts: "stop without a start" is one
// only because the row before it has stopped the device, and the row after "enable irq, no input"
// turns off what NT has enabled. NT tells a wrong buffer size from a wrong value, and writes a
// count of 0 when a call succeeds without output; 9x gives the same error for both and leaves the
// count alone.
const Case kCases[] = {
    {"version", IOCTL_KOVA_GET_VERSION, std::nullopt, 0, 4, true, true, Ok(4, 4), Ok(4, 4)},
    {"version, 3-byte output", IOCTL_KOVA_GET_VERSION, std::nullopt, 0, 3, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"version, no output buffer", IOCTL_KOVA_GET_VERSION, std::nullopt, 0, 4, false, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"version, no byte count", IOCTL_KOVA_GET_VERSION, std::nullopt, 0, 4, true, false, Ok(kUntouched, 4),
     Fails(kVxdInvalidParameter, kUntouched, 4)},
    {"standard 0", IOCTL_KOVA_SET_VIDEO_STANDARD, std::vector<std::uint32_t>{0}, 4, 0, true, true,
     Fails(kNtInvalidParameter, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"standard 3", IOCTL_KOVA_SET_VIDEO_STANDARD, std::vector<std::uint32_t>{3}, 4, 0, true, true,
     Fails(kNtInvalidParameter, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"standard PAL", IOCTL_KOVA_SET_VIDEO_STANDARD, std::vector<std::uint32_t>{2}, 4, 0, true, true, Ok(0),
     Ok(kUntouched)},
    {"standard NTSC", IOCTL_KOVA_SET_VIDEO_STANDARD, kOne, 4, 0, true, true, Ok(0), Ok(kUntouched)},
    {"standard, no input", IOCTL_KOVA_SET_VIDEO_STANDARD, std::nullopt, 0, 0, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"audio flag, 8 bytes", IOCTL_KOVA_SET_AUDIO_FLAG, kTwo, 8, 0, true, true, Fails(kNtInvalidBufferSize, 0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"audio flag", IOCTL_KOVA_SET_AUDIO_FLAG, kOne, 4, 0, true, true, Ok(0), Ok(kUntouched)},
    {"latency timer, 8 bytes", IOCTL_KOVA_SET_LATENCY_TIMER, kTwo, 8, 0, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"latency timer", IOCTL_KOVA_SET_LATENCY_TIMER, std::vector<std::uint32_t>{0x40}, 4, 0, true, true, Ok(0),
     Ok(kUntouched)},
    {"map registers, 2-byte output", IOCTL_KOVA_MAP_REGISTERS, std::nullopt, 0, 2, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"unmap registers, no input", IOCTL_KOVA_UNMAP_REGISTERS, std::nullopt, 0, 0, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"unmap registers of 0", IOCTL_KOVA_UNMAP_REGISTERS, std::vector<std::uint32_t>{0}, 4, 0, true, true, Ok(0),
     Ok(kUntouched)},
    {"map buffer, 39-byte output", IOCTL_KOVA_MAP_BUFFER, std::nullopt, 0, 39, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"unmap buffer, 4-byte input", IOCTL_KOVA_UNMAP_BUFFER, kOne, 4, 0, true, true, Fails(kNtInvalidBufferSize, 0),
     Ok(kUntouched)},
    {"physical address, no output", IOCTL_KOVA_PHYS_ADDR, kOne, 4, 0, true, true, Fails(kNtInvalidBufferSize, 0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"physical address outside the buffer", IOCTL_KOVA_PHYS_ADDR, std::vector<std::uint32_t>{0x1000}, 4, 4, true,
     true, Fails(kNtInvalidParameter, 0, kOut), Fails(kVxdInvalidAddress, kUntouched, kOut)},
    {"old physical address, 4-byte input", IOCTL_KOVA_PHYS_ADDR_OLD, std::vector<std::uint32_t>{0x1000}, 4, 4,
     true, true, Fails(kNtInvalidParameter, 0, kOut), Fails(kVxdInvalidParameter, kUntouched, kOut)},
    {"channel, no input", IOCTL_KOVA_SET_CHANNEL, std::nullopt, 0, 0, true, true, Fails(kNtInvalidBufferSize, 0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"channel", IOCTL_KOVA_SET_CHANNEL, kOne, 4, 0, true, true, Ok(0), Ok(kUntouched)},
    {"nop, no input", IOCTL_KOVA_NOP, std::nullopt, 0, 0, true, true, Fails(kNtInvalidBufferSize, 0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"nop", IOCTL_KOVA_NOP, kOne, 4, 0, true, true, Ok(0), Ok(kUntouched)},
    {"link parameter, no input", IOCTL_KOVA_SET_LINK_PARAM, std::nullopt, 0, 0, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"enable irq, no input", IOCTL_KOVA_ENABLE_IRQ, std::nullopt, 0, 0, true, true, Ok(0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"disable irq", IOCTL_KOVA_DISABLE_IRQ, std::nullopt, 0, 0, true, true, Ok(0), Ok(kUntouched)},
    {"adapter query", IOCTL_KOVA_QUERY_ADAPTER, std::nullopt, 0, 4, true, true, Ok(4, 0), Ok(kUntouched, 0)},
    {"adapter query, 3-byte output", IOCTL_KOVA_QUERY_ADAPTER, std::nullopt, 0, 3, true, true,
     Fails(kNtInvalidBufferSize, 0), Fails(kVxdInvalidParameter, kUntouched)},
    {"start and stop", IOCTL_KOVA_START, std::nullopt, 0, 0, true, true, Ok(0), Ok(kUntouched)},
    {"stop", IOCTL_KOVA_STOP, std::nullopt, 0, 0, true, true, Ok(0), Ok(kUntouched)},
    {"stop without a start", IOCTL_KOVA_STOP, std::nullopt, 0, 0, true, true, Ok(0), Ok(kUntouched)},
    {"status pointer reset", IOCTL_KOVA_RESET_STATUS_PTR, std::nullopt, 0, 0, true, true, Ok(0), Ok(kUntouched)},
    {"unknown code", 0x1D2050, std::nullopt, 0, 4, true, true, Fails(kNtInvalidParameter, 0),
     Fails(kVxdInvalidParameter, kUntouched)},
    {"code 1", 1, std::nullopt, 0, 8, true, true, Fails(kNtInvalidParameter, 0), Ok(8, 0x20000)},
};

using Controls = ServiceTest;

// The checks on a row do not stop the test, so one wrong row does not hide those after it.
TEST_P(Controls, BufferRulesAndErrors)
{
    StartService();
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Expect& e = Nt() ? c.nt : c.vxd;
        // A row without input passes a null pointer, not an empty vector, because the missing
        // buffer is what several rows test.
        const Outcome o =
            Control(device, c.code, c.input ? &*c.input : nullptr, c.in_bytes, c.out_bytes, c.pass_output, c.pass_count);
        EXPECT_EQ(o.ok, e.ok);
        if (!e.ok) {
            EXPECT_EQ(o.error, e.error) << std::hex << o.error;
        }
        EXPECT_EQ(o.bytes, e.bytes);
        // Rows that offer fewer than 4 bytes, such as the 3-byte version call, have no whole word
        // to compare.
        if (c.pass_output && c.out_bytes >= 4) {
            EXPECT_EQ(o.word(0), e.word0.value_or(kOut)) << std::hex << o.word(0);
        }
    }
    EXPECT_TRUE(CloseHandle(device));
}

// Translates one address inside the ring by the current code, then by the older ones, and expects
// the same physical address from each code the binding knows.
TEST_P(Controls, SecondCodeOfTheOldPhysicalAddressForm)
{
    HANDLE device = INVALID_HANDLE_VALUE;
    KovaBufferMap m{};
    ASSERT_NO_FATAL_FAILURE(StartMapped(device, m));
    // The same offset is added on both sides because the ring is taken to be physically contiguous
    // up to there: ringCaller + 0x1234 must give ringPhysical + 0x1234.
    const std::uint32_t inside = m.ringCaller + 0x1234;
    const std::uint32_t expected = m.ringPhysical + 0x1234;

    const Outcome current = Control(device, IOCTL_KOVA_PHYS_ADDR, {inside}, 4);
    ASSERT_TRUE(current.ok) << std::hex << current.error;
    EXPECT_EQ(current.word(0), expected);
    EXPECT_EQ(current.bytes, 4u);

    // The old form: NT takes the address as the current one; 9x a selector and
    // an offset, also under code 2.
    const std::vector<std::uint32_t> old_input = Nt() ? std::vector<std::uint32_t>{inside}
                                                      : std::vector<std::uint32_t>{0x0137, inside};
    // Code 2 belongs to 9x alone; NT must refuse it, and then there is no address to compare. The
    // elements of a braced list in a range-for must share one type, hence DWORD{2}.
    for (DWORD code : {IOCTL_KOVA_PHYS_ADDR_OLD, DWORD{2}}) {
        const Outcome old = Control(device, code, old_input, 4);
        if (Nt() && code == 2) {
            EXPECT_FALSE(old.ok);
            continue;
        }
        ASSERT_TRUE(old.ok) << std::hex << code << " " << old.error;
        EXPECT_EQ(old.word(0), expected);
    }
    // The buffer is 4689920 bytes long, so offset 4689919 is its last byte and this offset is the
    // first that must fail.
    EXPECT_FALSE(Control(device, IOCTL_KOVA_PHYS_ADDR, {m.baseCaller + 4689920}, 4).ok) << "one past the buffer";
    EXPECT_TRUE(UnmapBuffer(device, m, Nt()).ok);
    EXPECT_TRUE(CloseHandle(device));
}

// The table above runs without the option and expects 0 from both bindings; with it, NT's answer
// must change to 1 while the 9x one stays.
TEST_P(Controls, AQueryForThePresentAdapter)
{
    StartService({"--graphics-adapter"});
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    const Outcome o = Control(device, IOCTL_KOVA_QUERY_ADAPTER, {}, 4);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.word(0), Nt() ? 1u : 0u) << "only NT looks; 9x always answers 0";
    EXPECT_TRUE(CloseHandle(device));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Controls, ::testing::Values("nt", "9x"), BindingName);

} // namespace
} // namespace kovasvc::testing
