/*
 * Runs register programs in the bridge and checks what they leave in memory, on the link and on
 * the interrupt line. A test writes command words into DMA memory, sets the start address and MC1,
 * then feeds in frames, period ticks or MC2 signals and looks at the results. The signals steer a
 * running program and stay raised until lowered, so what one step sets can still act on the next
 * start.
 */
#include <gtest/gtest.h>

#include "sim/bridge.h"
#include "sim/testing/fakes.h"
#include "sim/testing/receive_program.h"

namespace sim {
namespace {

using namespace sim::testing;

constexpr std::uint32_t kBase = 0x10000000;
constexpr std::uint32_t kProgram = kBase + 0x4000;
constexpr std::uint32_t kRing = kBase + 0x14000;
constexpr std::uint32_t kFrame = 120000;
constexpr unsigned kSlots = 4;

std::vector<std::uint8_t> make_frame(int seed)
{
    std::vector<std::uint8_t> f(kFrame);
    // i * 31 alone repeats every 256 bytes; i >> 11 shifts the pattern every 2048 bytes so that
    // misplaced data shows. The seed adds 101 per step, so the frames used here differ from each
    // other in every byte.
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i * 31 + seed * 101 + (i >> 11));
    return f;
}

class Rps : public ::testing::Test, protected BridgeBench {
protected:
    Rps() : BridgeBench(kBase, 0x14000 + kSlots * kFrame, kFrameReadyEvent, kPeriodEvent), w(dma.data(), kBase)
    {
        bridge.write(Bridge::IER, 0x08000000);
    }

    void start(std::uint32_t at)
    {
        // Lowers signal 2, which would end the program again if an earlier stop had left it
        // raised. The address comes before MC1 because setting bit 12 there runs the program at
        // once.
        bridge.write(Bridge::MC2, 0x20000000);
        bridge.write(Bridge::RPS_ADDR0, at);
        bridge.write(Bridge::MC1, 0x10001000);
    }
    void start_receive()
    {
        w.seek(kProgram);
        program = write_receive_program(w, kBase, kRing, kSlots, kFrame);
        start(program.start);
    }
    std::uint32_t word_at(std::uint32_t bus) const { return const_cast<Rps*>(this)->w.peek(bus); }
    bool slot_holds(unsigned slot, const std::vector<std::uint8_t>& f)
    {
        return std::equal(f.begin(), f.end(), dma.data() + 0x14000 + slot * kFrame);
    }
    void frame_arrives(const std::vector<std::uint8_t>& f)
    {
        link.push_frame(f);
        // The arrival only schedules the program's resume; advancing by 0 runs it without moving
        // time.
        clock.advance(0);
    }
    void acknowledge() { bridge.write(Bridge::ISR, 0x08000000); }

    RpsWriter w;
    ReceiveProgram program{};
};

TEST_F(Rps, ReceiveProgramFillsSuccessiveSlotsAndInterrupts)
{
    start_receive();
    EXPECT_TRUE(bridge.rps_running());
    EXPECT_FALSE(line.level);

    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 6; ++n) {
        frames.push_back(make_frame(n));
        frame_arrives(frames.back());
        EXPECT_TRUE(line.level) << n;
        acknowledge();
        EXPECT_EQ(word_at(kBase), (n + 1) % kSlots) << "slot index the program is on";
    }
    // Six frames through four slots: slots 0 and 1 hold frames 4 and 5.
    EXPECT_TRUE(slot_holds(0, frames[4]));
    EXPECT_TRUE(slot_holds(1, frames[5]));
    EXPECT_TRUE(slot_holds(2, frames[2]));
    EXPECT_TRUE(slot_holds(3, frames[3]));
    EXPECT_EQ(word_at(kBase + 8), 0u);
    // The message is evaluated only on failure, when there is at least one entry for front().
    EXPECT_EQ(faults.count(), 0u) << faults.entries().front();
}

TEST_F(Rps, DriverStopParksTheProgramAndRestartResumesAtTheStoredReturn)
{
    start_receive();
    frame_arrives(make_frame(0));
    acknowledge();

    bridge.write(Bridge::MC2, 0x08000800);
    EXPECT_FALSE(bridge.rps_running());
    // The subroutine stored its caller's wait address into its own jump.
    const std::uint32_t resume = word_at(program.return_word);
    EXPECT_GT(resume, program.start);

    // A frame arriving while stopped waits for the restart.
    const auto f = make_frame(9);
    link.push_frame(f);
    clock.advance(0);
    EXPECT_FALSE(slot_holds(1, f));

    // Signal 0 must fall before the restart, or the program would park again. RPS_ADDR0 is not
    // rewritten, so the run continues from where the bridge left it and finds the waiting frame.
    bridge.write(Bridge::MC2, 0x08000000);
    bridge.write(Bridge::MC1, 0x10001000);
    EXPECT_TRUE(bridge.rps_running());
    EXPECT_TRUE(slot_holds(1, f));
    EXPECT_TRUE(line.level);
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(Rps, HoldSignalKeepsTheProgramOnOneSlot)
{
    start_receive();
    bridge.write(Bridge::MC2, 0x80008000);
    const auto a = make_frame(1), b = make_frame(2);
    frame_arrives(a);
    EXPECT_TRUE(slot_holds(0, a));
    frame_arrives(b);
    EXPECT_TRUE(slot_holds(0, b));
    EXPECT_EQ(word_at(kBase), 0u);

    // Releasing the signal does not move the program by itself: the next frame still goes to slot
    // 0, and only then does the index become 1.
    bridge.write(Bridge::MC2, 0x80000000);
    frame_arrives(a);
    EXPECT_TRUE(slot_holds(0, a));
    EXPECT_EQ(word_at(kBase), 1u);
}

TEST_F(Rps, PeriodWithoutFrameSetsTheNoFrameWord)
{
    start_receive();
    link.tick();
    clock.advance(0);
    EXPECT_EQ(word_at(kBase + 8), 1u);
    EXPECT_EQ(link.reg(0x22), 1u);
    EXPECT_TRUE(line.level);
    EXPECT_EQ(word_at(kBase), 0u);
    EXPECT_TRUE(bridge.rps_running());
}

TEST_F(Rps, LibraryStopEndsTheProgramForGood)
{
    start_receive();
    bridge.write(Bridge::MC2, 0x20002000);
    EXPECT_FALSE(bridge.rps_running());
    // Signal 2 is still raised, so the program does not stay running.
    bridge.write(Bridge::MC1, 0x10001000);
    EXPECT_FALSE(bridge.rps_running());
    // A host write of MC1 bit 12 clear stops a paused program too.
    bridge.write(Bridge::MC2, 0x20000000);
    start_receive();
    bridge.write(Bridge::MC1, 0x10000000);
    EXPECT_FALSE(bridge.rps_running());
}

TEST_F(Rps, ConditionsCombineSignalsAndEvents)
{
    struct Case {
        std::uint32_t mc2, levels, condition;
        bool taken;
    };
    // A condition of 0 is always taken. Several bits must all hold unless kAnyOf is set. With bit
    // 26 the signal must be low: 0x2000 is signal 2, so the ninth case jumps and the tenth does
    // not.
    const Case cases[] = {
        {0x0000, 0, 0, true},
        {0x0800, 0, kSig0, true},
        {0x0000, 0, kSig0, false},
        {0x8800, 0, kSig0 | kSig4, true},
        {0x0800, 0, kSig0 | kSig4, false},
        {0x0800, 0, kAnyOf | kSig0 | kSig4, true},
        {0x0000, kFrameReadyEvent, kAnyOf | kSig2 | kFrameReadyEvent, true},
        {0x0000, 0, kAnyOf | kSig2 | kFrameReadyEvent, false},
        {0x0000, 0, (1u << 26) | kSig2, true},
        {0x2000, 0, (1u << 26) | kSig2, false},
    };
    for (const auto& c : cases) {
        // The mask covers bits 15 to 11, so each case replaces the signals left by the one before;
        // the event inputs are likewise lowered first.
        bridge.write(Bridge::MC2, 0xF8000000 | c.mc2);
        bridge.set_event_level(Bridge::kEventInputs, false);
        bridge.set_event_level(c.levels, true);
        w.seek(kProgram);
        // The target is not known yet, so the jump gets 0 and is patched once the second branch's
        // address is known. Falling through stores 2, jumping stores 1, and each branch ends in
        // its own stop.
        const std::uint32_t to_a = w.jump(c.condition, 0);
        w.load(0x94, 2);
        w.store(0x94, kBase + 0x100);
        w.stop();
        w.poke(to_a, w.here());
        w.load(0x94, 1);
        w.store(0x94, kBase + 0x100);
        w.stop();
        bridge.write(Bridge::RPS_ADDR0, kProgram);
        bridge.write(Bridge::MC1, 0x10001000);
        EXPECT_EQ(word_at(kBase + 0x100), c.taken ? 1u : 2u) << std::hex << c.condition << " mc2 " << c.mc2;
    }
}

TEST_F(Rps, MalformedProgramsAreFaultsThatStopTheProgram)
{
    struct Case {
        std::vector<std::uint32_t> words;
        const char* fault;
        std::uint32_t start_offset = 0;
    };
    // Some of these differ from a good program in one detail: 0x90000025 lacks the 0x100 that load
    // adds, 0x90000180 names offset 0x80 * 4 = 0x200, just past the registers, and the jump to
    // kProgram would loop forever. The last case holds a good stop but is started two bytes into
    // it.
    const Case cases[] = {
        {{0x70000000}, "unknown command"},
        {{0x90000025}, "malformed load"},
        {{0x90010125, 0}, "malformed load"},
        {{0x90000180, 0}, "past the end"},
        {{0xA0000125, 0x00001000}, "store of 4 bytes"},
        {{0x80000000, kProgram + 2}, "misaligned"},
        {{0x80000000, kProgram}, "without a pause"},
        {{0x80000000, 0x00000040}, "command fetch"},
        {{0x50000001}, "malformed stop"},
        {{0x60000004}, "malformed interrupt"},
        {{0x0C000000}, "malformed clear"},
        {{0x50000000}, "not word-aligned", 2},
    };
    for (const auto& c : cases) {
        faults.clear();
        w.seek(kProgram);
        for (auto word : c.words)
            w.word(word);
        start(kProgram + c.start_offset);
        EXPECT_FALSE(bridge.rps_running()) << c.fault;
        EXPECT_TRUE(faults.contains(c.fault)) << c.fault << ": " << (faults.count() ? faults.entries()[0] : "none");
    }
}

TEST_F(Rps, DebiBlockOutsideTheBufferIsRefusedAndTheProgramGoesOn)
{
    w.seek(kProgram);
    // The block address lies below kBase. The refused transfer must still count as done, or the
    // pause inside debi would hold the program and the 5 would never be stored.
    w.debi(0x010A0000, 0x00001000, (100u << 17) + 0x10010);
    w.load(0x94, 5);
    w.store(0x94, kBase + 0x100);
    w.stop();
    start(kProgram);
    EXPECT_TRUE(faults.contains("block read of 100 bytes at bus address 0x00001000"));
    EXPECT_EQ(word_at(kBase + 0x100), 5u);
}

// A clock that keeps what is scheduled on it and counts it.
class CountingClock final : public Clock {
public:
    SimTime now() const override { return 0; }
    void run() { run_due(0); }
    int scheduled() const
    {
        // wakes_for updates the count under this same mutex, so reading it takes the lock too.
        std::lock_guard lock(mutex_);
        return scheduled_;
    }

private:
    // Asked, under the lock, for each piece of work scheduled.
    bool wakes_for(SimTime) const override
    {
        ++scheduled_;
        return false;
    }
    mutable int scheduled_ = 0;
};

// A device that changes an event input while it answers the host's write or
// the program's own transfer leaves nothing to the clock: the write, or the
// run, goes on to run the program. Only a change from outside (a period
// tick) leaves the program's resume to the clock.
TEST(RpsResume, OnlyAnInputChangedFromOutsideTheBridgeIsLeftToTheClock)
{
    CountingClock clock;
    FaultLog faults;
    Bridge bridge(clock, faults);
    VectorDma dma(kBase, 0x5000);
    FrameSource link(bridge, 0x10, kFrameReadyEvent, kPeriodEvent);
    bridge.attach_local_bus(0x0000, 0x8000, link);
    bridge.set_dma_space(&dma);
    // Waits for a period and gives it back through link register 0x22,
    // which lowers the input again.
    RpsWriter w(dma.data(), kBase);
    w.seek(kProgram);
    w.pause(kPeriodEvent);
    // 0x40022 is a two-byte write to 0x22. The jump after it leads back to the pause, without
    // which the loop would be refused.
    w.debi(0x00CE0000, 3, 0x40022);
    w.jump(0, kProgram);
    bridge.write(Bridge::RPS_ADDR0, kProgram);
    bridge.write(Bridge::MC1, 0x10001000);

    bridge.write(Bridge::DEBI_AD, 2);
    bridge.write(Bridge::DEBI_COMMAND, 0x40022);
    bridge.write(Bridge::MC2, 0x00020002);
    EXPECT_EQ(link.reg(0x22), 2u);
    EXPECT_EQ(clock.scheduled(), 0) << "the host's write";

    link.tick();
    EXPECT_EQ(clock.scheduled(), 1) << "a tick";
    clock.run();
    EXPECT_EQ(link.reg(0x22), 3u) << "the program ran";
    // The count is never reset, so 1 here still means the tick's own entry and nothing added by
    // the run.
    EXPECT_EQ(clock.scheduled(), 1) << "the program's own transfer";
    EXPECT_TRUE(bridge.rps_running());
    EXPECT_EQ(faults.count(), 0u);
}

} // namespace
} // namespace sim
