// The event queue's two readers (the interrupt routine's record-at-a-time
// reads and the register program's 80-byte blocks) and the records that
// arrive while they read.
#include <gtest/gtest.h>

#include "event_queue.h"
#include "link_driver.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

using link::EventQueue;
using link::EventRecord;

EventRecord record(std::uint16_t code, std::uint16_t tag) { return {code, tag, 0, 0, 0}; }

// Reads as the interrupt routine does: up to eight records, stopping at an
// all-zero one, then one advance per word read.
std::vector<EventRecord> driver_read(EventQueue& q, const EventRecord* arriving = nullptr)
{
    std::vector<EventRecord> got;
    int words = 0;
    for (int i = 0; i < 8; ++i) {
        EventRecord r;
        for (auto& w : r) {
            w = q.read_word();
            ++words;
        }
        if (r == EventRecord{})
            break;
        got.push_back(r);
    }
    if (arriving) {
        EXPECT_TRUE(q.post(*arriving));
    }
    for (int i = 0; i < words; ++i)
        q.advance();
    return got;
}

// Reads as the register program does: 40 words, then 40 advances.
std::vector<EventRecord> program_read(EventQueue& q, const EventRecord* arriving = nullptr)
{
    std::vector<EventRecord> got;
    for (int i = 0; i < 8; ++i) {
        EventRecord r;
        for (auto& w : r)
            w = q.read_word();
        if (r != EventRecord{})
            got.push_back(r);
    }
    if (arriving) {
        EXPECT_TRUE(q.post(*arriving));
    }
    for (int i = 0; i < 40; ++i)
        q.advance();
    return got;
}

TEST(EventQueue, NeitherReaderLosesARecordThatArrivesWhileItReads)
{
    using Reader = std::vector<EventRecord> (*)(EventQueue&, const EventRecord*);
    for (Reader read : {Reader{driver_read}, Reader{program_read}}) {
        for (int queued : {0, 2, 7}) {
            EventQueue q;
            for (int i = 0; i < queued; ++i)
                ASSERT_TRUE(q.post(record(5, static_cast<std::uint16_t>(i))));
            EventRecord late = record(161, 99);
            auto first = read(q, &late);
            EXPECT_EQ(first.size(), static_cast<std::size_t>(queued));
            auto second = read(q, nullptr);
            ASSERT_EQ(second.size(), 1u) << queued;
            EXPECT_EQ(second[0], late);
            EXPECT_TRUE(q.empty());
        }
    }
}

TEST(EventQueue, MoreThanEightWaitForTheNextRead)
{
    EventQueue q;
    for (std::uint16_t i = 0; i < 9; ++i)
        q.post(record(129, i));
    EXPECT_EQ(driver_read(q).size(), 8u);
    auto rest = driver_read(q);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0][1], 8);
}

TEST(EventQueue, RecordsWaitAsideWhileTheGateIsHeld)
{
    EventQueue q;
    q.post(record(5, 1));
    q.hold(true);
    q.post(record(5, 2));
    EXPECT_EQ(driver_read(q).size(), 1u);
    EXPECT_FALSE(q.empty());
    EXPECT_TRUE(driver_read(q).empty());
    q.hold(false);
    auto later = driver_read(q);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0][1], 2);
}

TEST(EventQueue, AFullQueueRefuses)
{
    EventQueue q;
    for (std::size_t i = 0; i < EventQueue::kCapacity; ++i)
        EXPECT_TRUE(q.post(record(1, 0)));
    EXPECT_FALSE(q.post(record(1, 0)));
}

class RecordingLine : public InterruptLine {
public:
    void set_level(bool raised) override { levels.push_back(raised); }
    std::vector<bool> levels;
};

TEST(LinkEvents, BothReadersThroughTheRegistersSeeEachEventOnce)
{
    TempDir dir;
    DeckOptions options;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 2);
    BoardFixture board(options);
    RecordingLine line;
    board.chip.set_interrupt_line(&line);
    EXPECT_EQ(line.levels, (std::vector<bool>{false}));
    board.advance(Bus::kResetTime);
    EXPECT_EQ(line.levels.back(), true) << "events raise the line";

    // The register program moves 80 bytes out and advances over them.
    std::uint8_t block[80];
    board.driver.write(0x22, 0);
    board.chip.debi_block_read(0x40, block, sizeof block);
    // A reset that ends while the program holds the gate waits aside.
    board.driver.write(0x104, 0x1100);
    board.advance(Bus::kResetTime);
    board.chip.debi_block_write(0x42, block, sizeof block);
    board.driver.write(0x22, 3);

    std::vector<std::uint16_t> codes;
    for (int i = 0; i < 8; ++i) {
        std::uint16_t code = static_cast<std::uint16_t>(block[10 * i] | block[10 * i + 1] << 8);
        if (code)
            codes.push_back(code);
    }
    // The cable and power-up reset: the PHY's reset, then reset done with
    // the board's node id and the highest node number.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{1, 5}));
    EXPECT_EQ(block[12] | block[13] << 8, 0xFFC1);
    EXPECT_EQ(block[14], 1);

    board.driver.take_gate();
    auto rest = board.driver.drain_events();
    board.driver.give_gate();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0][0], 5);
    board.advance(0);
    EXPECT_EQ(line.levels.back(), false) << "an empty queue lowers the line";
}

} // namespace
} // namespace sim::test
