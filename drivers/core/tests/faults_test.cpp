// What the driver must not trust or lose: oversized packets, a flood of link
// events, slot indexes and positions from shared memory, the hand-over with
// the device library.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "rig.h"
#include "sim/bridge.h"
#include "sim/bus.h"

namespace kovadrv::testing {
namespace {

// Puts a link event record into the work area's event ring, as the register
// program's control blocks do.
void put_event(Rig& rig, std::uint32_t index, std::uint16_t code)
{
    auto* record = reinterpret_cast<std::uint16_t*>(rig.buffer() + KOVA_WORK_EVENT_RING +
                                                    KOVA_EVENT_RECORD_BYTES * index);
    record[0] = code;
    record[1] = static_cast<std::uint16_t>(index + 1);
}

// An FCP response written to the board from the deck's node.
sim::Ack respond(Rig& rig, std::vector<std::uint8_t> data)
{
    sim::AsyncRequest request;
    request.source = static_cast<std::uint16_t>(sim::kLocalBusId | rig.driver().target_node());
    request.destination = static_cast<std::uint16_t>(sim::kLocalBusId | rig.link_read(0x128));
    request.tcode = data.size() == 4 ? sim::Tcode::WriteQuadlet : sim::Tcode::WriteBlock;
    request.offset = sim::kFcpResponseAddress;
    request.data = std::move(data);
    return rig.board().bus().write(request);
}

// A rig on the bus with a deck whose own answers never come in time: only the
// responses a test makes arrive. Null when the deck was not found.
std::unique_ptr<Rig> rig_hearing_made_responses()
{
    RigOptions o;
    o.response_delay = 60'000'000'000;
    auto rig = std::make_unique<Rig>(o);
    rig->start_receive(-1);
    return rig->connect() ? std::move(rig) : nullptr;
}

TEST(Faults, LongResponseIsBoundedToItsSlotAndDrained)
{
    const auto made = rig_hearing_made_responses();
    ASSERT_TRUE(made);
    Rig& rig = *made;
    auto& s = rig.status();

    std::vector<std::uint8_t> data;
    for (int i = 0; i < 100; ++i)
        data.push_back(static_cast<std::uint8_t>(0x80 + i));
    ASSERT_EQ(respond(rig, data), sim::Ack::Complete);
    rig.step();
    EXPECT_EQ(KovaShared(s.lastResponse.length).load(), 32u);
    EXPECT_EQ(KovaShared(s.lastResponse.words[0]).load(), 0x80818283u);
    EXPECT_EQ(KovaShared(s.lastResponse.words[7]).load(), 0x9C9D9E9Fu);
    // The words behind the slot hold what the driver put there.
    const std::uint32_t position = KovaShared(s.eventReadPosition).load();
    EXPECT_TRUE(position >= KOVA_WORK_EVENT_RING && position < KOVA_PROGRAM_AREA) << position;
    EXPECT_EQ(KovaShared(s.slotTrackingReset).load(), 0u);

    // The next response is read whole.
    ASSERT_EQ(respond(rig, {0x0C, 0x20, 0xC4, 0x60}), sim::Ack::Complete);
    rig.step();
    EXPECT_EQ(KovaShared(s.lastResponse.length).load(), 4u);
    EXPECT_EQ(KovaShared(s.lastResponse.words[0]).load(), 0x0C20C460u);
    EXPECT_FALSE(rig.board().faults().contains("link:")) << faults_text(rig.board());
}

TEST(Faults, FullEventQueueDropsAndCountsNewerEvents)
{
    Rig rig(no_device());
    // 70 device-change events in nine slots of the ring.
    for (std::uint32_t i = 0; i < 70; ++i)
        put_event(rig, i, 6);
    rig.work_word(KOVA_WORK_EVENT_SLOT) = 8;
    rig.driver().interrupt_body();

    auto& s = rig.status();
    EXPECT_EQ(KovaShared(s.deviceChangeCounter).load(), 64u);
    EXPECT_EQ(rig.driver().dropped_events(), 6u);
    EXPECT_EQ(KovaShared(s.eventReadPosition).load(), KOVA_WORK_EVENT_RING + 9 * KOVA_EVENT_SLOT_BYTES);
}

TEST(Faults, EventPositionIsTheDriversOwn)
{
    Rig rig(no_device());
    auto& s = rig.status();
    put_event(rig, 0, 6);
    rig.work_word(KOVA_WORK_EVENT_SLOT) = 0;
    // Whatever the shared word holds, the driver reads from its own position.
    KovaShared(s.eventReadPosition).store(0xDEADBEEFu);
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.deviceChangeCounter).load(), 1u);
    EXPECT_EQ(KovaShared(s.eventReadPosition).load(), KOVA_WORK_EVENT_RING + KOVA_EVENT_SLOT_BYTES);

    KovaShared(s.eventReadPosition).store(KOVA_WORK_EVENT_RING);
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.deviceChangeCounter).load(), 1u) << "a record read twice";
}

TEST(Faults, EventSlotOutsideTheRingCollectsNothing)
{
    Rig rig(no_device());
    put_event(rig, 0, 6);
    rig.work_word(KOVA_WORK_EVENT_SLOT) = 32;
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(rig.status().deviceChangeCounter).load(), 0u);
    rig.work_word(KOVA_WORK_EVENT_SLOT) = 0;
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(rig.status().deviceChangeCounter).load(), 1u);
}

TEST(Faults, SlotIndexIsCheckedAgainstTheRing)
{
    Rig rig(no_device());
    auto& s = rig.status();
    const std::uint32_t n = rig.driver().num_frames();
    for (std::uint32_t slot : {n, n + 1, 1000u, 0xFFFFFFFFu}) {
        KovaShared(s.hardwareFrameCount).store(5u);
        rig.work_word(KOVA_WORK_SLOT_INDEX) = slot;
        rig.driver().interrupt_body();
        EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 5u) << slot;
    }
    // In range the count follows the engine, forward only.
    rig.work_word(KOVA_WORK_SLOT_INDEX) = 2;
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), n + 2);
}

TEST(Faults, CountFollowsTheEngineSlotForwardOnly)
{
    RigOptions o = no_device();
    o.num_frames = 32;
    Rig rig(o);
    auto& s = rig.status();
    KovaShared(s.hardwareFrameCount).store(95u);
    rig.work_word(KOVA_WORK_SLOT_INDEX) = 2;
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 98u);
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 98u);
}

TEST(Faults, HostRequestKeepsTheRoutineOffTheBuffer)
{
    Rig rig(no_device());
    auto& s = rig.status();
    rig.work_word(KOVA_WORK_SLOT_INDEX) = 3;
    KovaShared(s.hostRequest).store(1u);
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 0u);
    EXPECT_EQ(KovaShared(s.isrBusy).load(), 0u);
    KovaShared(s.hostRequest).store(0u);
    rig.driver().interrupt_body();
    EXPECT_EQ(KovaShared(s.hardwareFrameCount).load(), 3u);
}

// The device library's side of the hand-over, run against the routine on
// another thread: once it has raised the request and seen the busy word
// clear, the routine must not touch the frame count until it lets go.
// The device library changes programs (stops the running one, sets up the
// next and rewinds the event ring) while the stopped one had already moved an
// answer's event into the ring: that event is not lost. A lost one left its
// packet in the link chip, and every later answer was read from the packet
// before it: the deck's answers stopped reaching the status block.
TEST(Faults, AProgramChangeKeepsTheEventsTheStoppedProgramMoved)
{
    const auto made = rig_hearing_made_responses();
    ASSERT_TRUE(made);
    Rig& rig = *made;
    auto& s = rig.status();

    ASSERT_EQ(respond(rig, {0x0C, 0x20, 0xC4, 0x60}), sim::Ack::Complete);
    rig.run_period(); // the program moves the event; the routine has not run yet
    rig.board().write_register(sim::Bridge::MC1, sim::Bridge::kMc1Rps0 << 16);
    rig.start_receive(-1);
    rig.step();
    EXPECT_EQ(KovaShared(s.lastResponse.words[0]).load(), 0x0C20C460u);

    const std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> next = {
        {{0x0C, 0x20, 0xC3, 0x75, 0x01, 0x02, 0x03, 0x04}, 8},
        {{0x0C, 0x20, 0x51, 0x71}, 4},
    };
    for (const auto& [answer, bytes] : next) {
        ASSERT_EQ(respond(rig, answer), sim::Ack::Complete);
        rig.step();
        EXPECT_EQ(KovaShared(s.lastResponse.length).load(), bytes);
        EXPECT_EQ(KovaShared(s.lastResponse.words[0]).load(),
                  std::uint32_t{answer[0]} << 24 | std::uint32_t{answer[1]} << 16 | answer[2] << 8 | answer[3]);
    }
    EXPECT_FALSE(rig.board().faults().contains("link:")) << faults_text(rig.board());
}

TEST(Faults, HandOverExcludesTheRoutine)
{
    Rig rig(no_device());
    auto& s = rig.status();
    std::atomic<bool> done{false};
    std::atomic<int> bodies{0};
    std::thread routine([&] {
        while (!done.load()) {
            rig.driver().interrupt_body();
            bodies.fetch_add(1);
        }
    });
    int violations = 0;
    for (int round = 0; round < 2000; ++round) {
        KovaShared(s.hostRequest).store(1u);
        while (KovaShared(s.isrBusy).load() != 0) {
        }
        KovaShared(s.hardwareFrameCount).store(0u);
        rig.work_word(KOVA_WORK_SLOT_INDEX) = 1 + round % 5;
        const int seen = bodies.load();
        while (bodies.load() < seen + 2) {
        }
        if (KovaShared(s.hardwareFrameCount).load() != 0u)
            ++violations;
        KovaShared(s.hostRequest).store(0u);
        const int released = bodies.load();
        while (bodies.load() < released + 2) {
        }
    }
    done = true;
    routine.join();
    EXPECT_EQ(violations, 0);
    EXPECT_NE(KovaShared(s.hardwareFrameCount).load(), 0u);
}

} // namespace
} // namespace kovadrv::testing
