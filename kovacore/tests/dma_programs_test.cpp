/*
 * Checks the DMA programs for transmit and receive in two ways: as plain lists of 32-bit words,
 * and running on the board model. The word tests build programs from a Layout and compare sizes,
 * jump targets, transfer chunks and set-up values. The run tests write a program into the rig's
 * buffer, start it, watch the work words it changes there and stop it again. For these the layout
 * must carry the bus address of the same buffer that the program is written to.
 */
#include "dma_programs.h"
#include "board_model_window.h"

#include "kovadrv/kovabuffer.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

constexpr std::uint32_t kBus = 0x10000000;

KovaProgramLayout Layout(std::uint32_t frameSize, std::uint32_t numFrames = 32, std::uint32_t base = kBus)
{
    return {base, base + KOVA_PROGRAM_AREA, base + KOVA_FRAME_RING, numFrames, frameSize};
}

bool TwoWordCommand(std::uint32_t w)
{
    // The top four bits select the command. These three take an operand in the following word, so
    // a walk has to skip that word or it would read data as a command.
    const std::uint32_t op = w >> 28;
    return op == 0x9 || op == 0xA || op == 0x8;
}

// Every jump of the program lands on a command word (or is one of the
// return jumps that the program patches while it runs, which start at 0).
void ExpectJumpsLandOnCommands(const std::vector<std::uint32_t>& program, const KovaProgramLayout& layout)
{
    std::set<std::uint32_t> commands;
    // Targets are only gathered during the walk and compared afterwards, since a jump may lead
    // forward to a command not yet reached.
    std::vector<std::uint32_t> targets;
    for (std::size_t i = 0; i < program.size(); ++i) {
        commands.insert(layout.programPhysical + static_cast<std::uint32_t>(4 * i));
        if (TwoWordCommand(program[i])) {
            if (program[i] >> 28 == 0x8 && program[i + 1] != 0)
                targets.push_back(program[i + 1]);
            ++i;
        }
    }
    for (std::uint32_t t : targets)
        EXPECT_TRUE(commands.count(t)) << std::hex << "jump to 0x" << t;
}

std::size_t CountWords(const std::vector<std::uint32_t>& program, std::uint32_t word)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < program.size(); ++i)
        n += program[i] == 0x90000120 && program[i + 1] == word; // load 0x80 (DEBI_COMMAND)
    return n;
}

TEST(KovaDmaPrograms, SizesFollowTheSlotCountAndStandard)
{
    struct Case {
        std::uint32_t frameSize;
        std::size_t transmit, receive;
    };
    // PAL adds 224 words to either program, which is 7 for each of the 32 slots.
    for (const Case& c : {Case{KOVA_FRAME_SIZE_NTSC, 7920, 6720}, Case{KOVA_FRAME_SIZE_PAL, 8144, 6944}}) {
        SCOPED_TRACE(c.frameSize);
        const KovaProgramLayout layout = Layout(c.frameSize);
        const auto tx = KovaBuildTransmitProgram(layout, 0x2028, 0x73);
        const auto rx = KovaBuildReceiveProgram(layout, 0x6C, 0xAC);
        EXPECT_EQ(tx.size(), c.transmit);
        EXPECT_EQ(rx.size(), c.receive);
        ExpectJumpsLandOnCommands(tx, layout);
        ExpectJumpsLandOnCommands(rx, layout);
    }
}

TEST(KovaDmaPrograms, FramesMoveInChunksOfAtMost30000Bytes)
{
    const auto pal = KovaBuildReceiveProgram(Layout(KOVA_FRAME_SIZE_PAL), 0, 0);
    // The byte count sits above bit 17, which leaves it 15 bits, at most 32767. A PAL frame of
    // 144000 bytes takes four chunks of 30000 and one of 24000; an NTSC frame of 120000 takes
    // exactly four.
    EXPECT_EQ(CountWords(pal, (30000u << 17) + 0x10010), 32u * 4);
    EXPECT_EQ(CountWords(pal, (24000u << 17) + 0x10010), 32u);
    const auto ntsc = KovaBuildTransmitProgram(Layout(KOVA_FRAME_SIZE_NTSC), 0, 0);
    EXPECT_EQ(CountWords(ntsc, (30000u << 17) + 0x10), 32u * 4);
}

TEST(KovaDmaPrograms, SetUpValuesGoToTheLinkChip)
{
    const auto rx = KovaBuildReceiveProgram(Layout(KOVA_FRAME_SIZE_NTSC), 0x1236C, 0x100AC);
    // Start sequence: link 0x12 = c2, link 0x20 = e2, each cut to 16 bits.
    EXPECT_EQ(rx[2558 + 2 + 1], 0x236Cu);
    EXPECT_EQ(rx[2558 + 4 + 1], 0x40012u);
    EXPECT_EQ(rx[2558 + 9 + 1], 0x00ACu);
    const auto tx = KovaBuildTransmitProgram(Layout(KOVA_FRAME_SIZE_NTSC), 0x2028, 0xFFFF);
    // All ones as input shows the mask at work: 0xFFFF & 0x7F93 is 0x7F93, and with 0x64 set it
    // becomes 0x7FF7, so bits 15 and 3 stay clear.
    EXPECT_EQ(tx[2558 + 16 + 1], (0xFFFFu & 0x7F93) | 0x64);
}

TEST(KovaDmaPrograms, OnlyProgramsThatFitBeforeTheStatusBlockAreWritten)
{
    std::vector<std::uint8_t> area(KOVA_PROGRAM_AREA_SIZE + 4096, 0xEE);
    EXPECT_TRUE(KovaWriteProgram(KovaBuildTransmitProgram(Layout(KOVA_FRAME_SIZE_PAL, 55), 0, 0), area.data()));
    // Filled afresh because the 55-slot program has just been written here; otherwise the last
    // check could not show that the refused one left the first byte alone.
    std::fill(area.begin(), area.end(), 0xEE);
    EXPECT_FALSE(KovaWriteProgram(KovaBuildTransmitProgram(Layout(KOVA_FRAME_SIZE_PAL, 56), 0, 0), area.data()));
    EXPECT_EQ(area[0], 0xEE);
}

// The programs run on the board model: without frames on the link, each
// period runs a control block (event slot word) and, for receive, marks the
// period as empty (no-frame word) and interrupts.
class KovaDmaProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig_.Make({});
        layout_ = Layout(KOVA_FRAME_SIZE_NTSC, KOVA_DEFAULT_NUM_FRAMES, rig_.Buffer().bus_address);
    }
    std::uint32_t WorkWord(std::uint32_t offset)
    {
        std::uint32_t w;
        std::memcpy(&w, rig_.Buffer().data + offset, 4);
        return w;
    }
    void Run(const std::vector<std::uint32_t>& program, bool receive)
    {
        ASSERT_TRUE(KovaWriteProgram(program, rig_.Buffer().data + KOVA_PROGRAM_AREA));
        // Overwrites the first three work words before the start, so that values from earlier use
        // cannot pass for the program's own.
        std::memset(rig_.Buffer().data, 0xFF, 12);
        KovaStartProgram(rig_.Io(), layout_.programPhysical);
        EXPECT_TRUE(kova::test::WaitUntil([&] { return WorkWord(KOVA_WORK_EVENT_SLOT) == 2; }));
        if (receive) {
            EXPECT_EQ(WorkWord(KOVA_WORK_NO_FRAME), 1u);
        }
        EXPECT_TRUE(rig_.Board().bridge().rps_running());
        EXPECT_TRUE(KovaStopProgram(rig_.Io()));
        // Checked right after the stop returns, without waiting: the program must have halted by
        // then.
        EXPECT_FALSE(rig_.Board().bridge().rps_running());
        EXPECT_TRUE(BoardFaults(rig_.Board()).empty()) << BoardFaults(rig_.Board()).front();
    }

    BoardModelRig rig_;
    KovaProgramLayout layout_;
};

TEST_F(KovaDmaProgramRun, Receive)
{
    Run(KovaBuildReceiveProgram(layout_, 0x6C, 0xAC), true);
}

TEST_F(KovaDmaProgramRun, Transmit)
{
    Run(KovaBuildTransmitProgram(layout_, 0x2028, 0x73), false);
}

TEST_F(KovaDmaProgramRun, StoppingAStoppedProgramSucceeds)
{
    EXPECT_TRUE(KovaStopProgram(rig_.Io()));
}

} // namespace
