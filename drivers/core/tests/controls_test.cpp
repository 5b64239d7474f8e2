// The control codes' effects on the board model and the buffer.
#include <gtest/gtest.h>

#include <vector>

#include "rig.h"
#include "sim/board_ids.h"
#include "sim/bridge.h"

namespace kovadrv::testing {
namespace {

// A driver loaded on a stepped board of its own without a deck, before any
// buffer is handed to it.
struct Unbuffered {
    // Members are built in the order they are declared, and each one needs the one before it: the
    // binding refers to the board and the driver to the binding. Keep the declarations in that
    // order.
    explicit Unbuffered(BindingKind kind) : board(options()), binding(board, kind), driver(binding, {}) {}

    // Static, because the constructor calls it before any member exists.
    static sim::BoardOptions options()
    {
        sim::BoardOptions b;
        b.stepped_clock = true;
        b.deck.kind = sim::DeckKind::NoDevice;
        return b;
    }

    sim::Board board;
    SimBinding binding;
    KovaDriver driver;
};

// The rig's own mapping has used up the one clearing, so the two words set to 1 here must survive
// a second map_buffer. The physical words are checked as offsets from wherever the model placed
// the buffer.
TEST(Controls, MapBufferGivesThePhysicalWordsAndClearsOnlyOnce)
{
    Rig rig(no_device()); // the rig has mapped once already
    auto& s = rig.status();
    KovaShared(s.boardInitState).store(1u);
    KovaShared(s.commandWriterBusy).store(1u);
    KovaBufferMap map{};
    ASSERT_TRUE(rig.driver().map_buffer(map));
    const std::uint32_t base = rig.board().dma_buffer()->bus_address;
    EXPECT_EQ(map.basePhysical, base);
    EXPECT_EQ(map.programPhysical, base + 0x4000);
    EXPECT_EQ(map.ringPhysical, base + 0x14000);
    // The OR is zero only if all three words are zero, so one check covers them.
    EXPECT_EQ(map.baseHigh | map.programHigh | map.ringHigh, 0u);
    EXPECT_EQ(map.baseCaller | map.programCaller | map.ringCaller, 0u);
    EXPECT_EQ(map.numFrames, 8u);
    EXPECT_EQ(KovaShared(s.boardInitState).load(), 1u);
    EXPECT_EQ(KovaShared(s.commandWriterBusy).load(), 1u);
}

TEST(Controls, FirstMapAfterLoadClearsTheInitialisationWords)
{
    Unbuffered loaded(BindingKind::Win9x);
    sim::Board& board = loaded.board;
    KovaDriver& driver = loaded.driver;
    KovaBufferMap map{};
    // Fails because set_buffer has not run. The clearing is still due after this, as the end of
    // the test shows.
    EXPECT_FALSE(driver.map_buffer(map)) << "no buffer yet";
    const sim::DmaBuffer* dma = board.allocate_dma_buffer(KovaBufferSize(2), nullptr);
    ASSERT_TRUE(dma);
    auto& s = *reinterpret_cast<KovaStatusBlock*>(dma->data + KOVA_STATUS_BLOCK);
    // Three different nonzero values, written directly since the driver does not know this memory
    // yet. They stand in for leftovers that the first successful map must clear.
    s.boardInitState = 1;
    s.reserved236 = 2;
    s.commandWriterBusy = 3;
    driver.set_buffer({dma->data, dma->size, dma->bus_address}, 2);
    ASSERT_TRUE(driver.map_buffer(map));
    EXPECT_EQ(s.boardInitState | s.reserved236 | s.commandWriterBusy, 0u);
}

TEST(Controls, VideoStandardTakesOnlyNtscOrPal)
{
    Rig rig(no_device());
    KovaDriver& d = rig.driver();
    EXPECT_TRUE(d.set_video_standard(2));
    EXPECT_EQ(d.frame_size(), 144000u);
    // The rejected values are tried while standard 2 is set, so both the frame size of 144000 and
    // the standard have to stay as they were.
    for (std::uint32_t bad : {0u, 3u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(d.set_video_standard(bad));
        EXPECT_EQ(d.frame_size(), 144000u);
        EXPECT_EQ(d.video_standard(), 2u);
    }
    EXPECT_TRUE(d.set_video_standard(1));
    EXPECT_EQ(d.frame_size(), 120000u);
}

// Starts are counted, and only the step from zero to one resets the fields. The rig has started
// once, so the start after the first scribble makes two and leaves the scribbled values alone.
TEST(Controls, FirstStartResetsTheStatusFields)
{
    Rig rig(no_device()); // started once
    KovaDriver& d = rig.driver();
    auto& s = rig.status();
    auto scribble = [&] {
        KovaShared(s.deviceStatus).store(0x105u);
        KovaShared(s.dvFormatCode).store(7u);
        KovaShared(s.connected).store(1u);
        KovaShared(s.lastResponse.words[0]).store(0x0C20C375u);
        rig.info()[offsetof(KovaDvInfoBlock, audioFormat)] = 1;
    };
    scribble();
    d.start();
    EXPECT_EQ(d.start_count(), 2u);
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), 0x105u) << "only the first start resets";

    // One stop more than there were starts: the count goes 2, 1, 0 and stays at 0, so the next
    // start is a first one again.
    d.stop();
    d.stop();
    d.stop();
    EXPECT_EQ(d.start_count(), 0u);
    d.start();
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_SEARCHING);
    EXPECT_EQ(KovaShared(s.dvFormatCode).load(), 260u);
    EXPECT_EQ(KovaShared(s.connected).load(), 0u);
    EXPECT_EQ(rig.buffer()[KOVA_STATUS_BLOCK + KOVA_STATUS_RESPONSE_OPCODE_BYTE], 0xFF);
    // Only the opcode byte of the old response is replaced: 0x0C20C375 becomes 0x0C20FF75, and its
    // neighbours stay.
    EXPECT_EQ(KovaShared(s.lastResponse.words[0]).load(), 0x0C20FF75u);
    EXPECT_EQ(rig.info()[offsetof(KovaDvInfoBlock, audioFormat)], 0xFF);
    EXPECT_EQ(rig.info()[offsetof(KovaDvInfoBlock, headerBits)], 0xFF);
    // 63 means that no device is chosen; the bus test expects any other number once the deck is
    // connected.
    EXPECT_EQ(d.target_node(), 63);
}

TEST(Controls, LatencyTimerAndHostBridgeModification)
{
    Rig rig(no_device());
    KovaDriver& d = rig.driver();
    sim::PciBus& pci = rig.board().pci();
    const auto board = *pci.find(sim::kBridgeVendorId, sim::kBridgeDeviceId, 0);
    const auto host = *pci.find(sim::kHostBridgeVendorId, sim::kHostBridgeDeviceId, 0);

    // Only the low byte reaches the one-byte latency timer at PCI configuration offset 0x0D, so
    // 0x1240 is written as 0x40.
    d.set_latency_timer(0x1240);
    EXPECT_EQ(pci.read_config(board, 0x0D, 1), 0x40u);

    pci.write_config(host, sim::kHostBridgeTimingOffset, 0x22, 1);
    // The modification is counted. The first call sets bit 0 (0x22 to 0x23), and only the off that
    // matches the last on brings 0x22 back.
    d.t1_modify_on();
    d.t1_modify_on();
    EXPECT_EQ(pci.read_config(host, sim::kHostBridgeTimingOffset, 1), 0x23u);
    d.t1_modify_off();
    EXPECT_EQ(pci.read_config(host, sim::kHostBridgeTimingOffset, 1), 0x23u);
    d.t1_modify_off();
    EXPECT_EQ(pci.read_config(host, sim::kHostBridgeTimingOffset, 1), 0x22u);
    // If this surplus call took the count to -1, the next on would only reach zero and the byte
    // would stay 0x22.
    d.t1_modify_off(); // never below zero
    d.t1_modify_on();
    EXPECT_EQ(pci.read_config(host, sim::kHostBridgeTimingOffset, 1), 0x23u);
}

TEST(Controls, InterruptEnableAndPathsReachTheBoard)
{
    Rig rig(no_device());
    KovaDriver& d = rig.driver();
    EXPECT_EQ(rig.board().read_register(sim::Bridge::IER), 0x08000000u);
    d.disable_irq();
    EXPECT_EQ(rig.board().read_register(sim::Bridge::IER), 0u);

    d.rx_on();
    EXPECT_TRUE(d.receive_on());
    // The isochronous registers are visible only on page 1. The test goes back to page 0 before it
    // calls the driver again.
    rig.link_write(0x13E, 1);
    EXPECT_EQ(rig.link_read(0x130), 0x403F);
    EXPECT_EQ(rig.link_read(0x13C), 1);
    rig.link_write(0x13E, 0);
    d.rx_off();
    d.tx_on();
    EXPECT_FALSE(d.receive_on());
    EXPECT_TRUE(d.transmit_on());
    rig.link_write(0x13E, 1);
    EXPECT_EQ(rig.link_read(0x120), 0x403F);
    // Zero shows that rx_off cleared the receive setting before the transmit path came up.
    EXPECT_EQ(rig.link_read(0x130), 0);
    EXPECT_EQ(rig.link_read(0x13C), 8);
    rig.link_write(0x13E, 0);
    EXPECT_FALSE(rig.board().faults().contains("link:")) << faults_text(rig.board());
}

TEST(Controls, LinkParameterIsWrittenAtTheNextInterruptOnlyWhenItChanges)
{
    Rig rig(no_device());
    // This call only hands over the value; the link register is written by the next
    // interrupt_body, with the low 16 bits.
    rig.driver().set_link_param(0x12345);
    rig.driver().interrupt_body();
    EXPECT_EQ(rig.link_read(0x30), 0x2345);
    // A marker put in behind the driver's back. It survives the next interrupt because the
    // parameter has not changed since it was last written.
    rig.link_write(0x30, 0x1111);
    rig.driver().interrupt_body();
    EXPECT_EQ(rig.link_read(0x30), 0x1111);
}

TEST(Controls, WithoutBlockPointersTheRoutineLeavesTheBufferAlone)
{
    Rig rig(no_device());
    auto& s = rig.status();
    rig.driver().detach_blocks();
    // No real connected value is 7, so it shows whether the routine touched the status block. Once
    // the blocks are attached again it turns to 0, and the 3 in the slot index word appears in
    // hardwareFrameCount.
    KovaShared(s.connected).store(7u);
    rig.work_word(KOVA_WORK_SLOT_INDEX) = 3;
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.connected).load(), 7u);
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 0u);
    rig.driver().attach_blocks();
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.connected).load(), 0u);
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 3u);
}

TEST(Controls, NumFramesIsBoundedByTheRuleAndTheBuffer)
{
    Unbuffered loaded(BindingKind::Nt);
    KovaDriver& driver = loaded.driver;
    std::vector<std::uint8_t> memory(KovaBufferSize(KOVA_MAX_NUM_FRAMES));
    struct Case {
        std::uint32_t asked;
        std::size_t size;
        std::uint32_t slots;
    };
    // Requests below 2 are raised to 2, and 100 is cut to 55 in memory sized for
    // KOVA_MAX_NUM_FRAMES. The size limits too: 32 slots asked for with room for 5 give 5.
    for (const Case& c : {Case{0, memory.size(), 2}, Case{1, memory.size(), 2}, Case{40, memory.size(), 40},
                          Case{100, memory.size(), 55}, Case{32, KovaBufferSize(5), 5}}) {
        driver.set_buffer({memory.data(), c.size, 0x10000000}, c.asked);
        EXPECT_TRUE(driver.has_buffer());
        EXPECT_EQ(driver.num_frames(), c.slots) << c.asked;
    }
    // Too small for even one slot. The buffer accepted in the loop does not remain in use after
    // this refusal.
    driver.set_buffer({memory.data(), KovaBufferSize(1) - 4096, 0x10000000}, 2);
    EXPECT_FALSE(driver.has_buffer());
}

} // namespace
} // namespace kovadrv::testing
