#include <atomic>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board.h"
#include "sim/board_ids.h"
#include "fpga/image.h"
#include "kova/testsupport.h"
#include "sim/testing/board_driver.h"

namespace sim {
namespace {

BoardOptions stepped(BoardOptions o = {})
{
    o.stepped_clock = true;
    o.deck.kind = DeckKind::NoDevice;
    return o;
}

TEST(Board, PciWalkFindsTheBoardAndTheHostBridge)
{
    Board board(stepped());
    PciBus& pci = board.pci();
    const auto at = pci.find(kBridgeVendorId, kBridgeDeviceId, 0);
    ASSERT_TRUE(at);
    EXPECT_EQ(pci.read_config(*at, 0x2C, 2), kBoardSubsystemVendorId);
    EXPECT_EQ(pci.read_config(*at, 0x2E, 2), kBoardSubsystemId);
    EXPECT_EQ(pci.read_config(*at, 0x10, 4), Board::kRegisterWindowBase);
    EXPECT_EQ(pci.read_config(*at, 0x3C, 1), Board::kInterruptLine);
    EXPECT_EQ(pci.read_config(*at, 0x3D, 1), 1u);

    pci.write_config(*at, 0x0D, 0x40, 1);
    EXPECT_EQ(pci.read_config(*at, 0x0D, 1), 0x40u);
    pci.write_config(*at, 0x04, pci.read_config(*at, 0x04, 2) | 0x6, 2);
    EXPECT_EQ(pci.read_config(*at, 0x04, 2) & 0x6, 0x6u);

    const auto host = pci.find(kHostBridgeVendorId, kHostBridgeDeviceId, 0);
    ASSERT_TRUE(host);
    const auto timing = pci.read_config(*host, kHostBridgeTimingOffset, 1);
    pci.write_config(*host, kHostBridgeTimingOffset, timing | 1, 1);
    EXPECT_EQ(pci.read_config(*host, kHostBridgeTimingOffset, 1), timing | 1);

    EXPECT_FALSE(pci.find(kGraphicsVendorId, kGraphicsDeviceId, 0));
    EXPECT_EQ(pci.bus_count(), 1u);
    EXPECT_FALSE(board.faults().contains("pci:"));
}

TEST(Board, GraphicsAdapterIsThereWhenAskedFor)
{
    BoardOptions o = stepped();
    o.graphics_adapter = true;
    Board board(o);
    EXPECT_TRUE(board.pci().find(kGraphicsVendorId, kGraphicsDeviceId, 0));
}

TEST(Board, BoardTypeFollowsTheStandardUnlessGiven)
{
    struct Case {
        VideoStandard standard;
        std::optional<int> type;
        int expect;
    };
    for (const Case& c : {Case{VideoStandard::NTSC, {}, 1}, Case{VideoStandard::PAL, {}, 0},
                          Case{VideoStandard::PAL, 2, 2}, Case{VideoStandard::NTSC, 3, 3}}) {
        BoardOptions o = stepped();
        o.standard = c.standard;
        o.board_type = c.type;
        Board board(o);
        EXPECT_EQ(board.board_type(), c.expect);
        // The configuration register shows the type in bits 7-6.
        board.write_register(Bridge::DEBI_COMMAND, (1u << 17) | 0x10000 | 0x8000);
        board.write_register(Bridge::MC2, 0x00020002);
        EXPECT_EQ(board.read_register(Bridge::DEBI_AD) >> 6, static_cast<std::uint32_t>(c.expect));
    }
    BoardOptions bad = stepped();
    bad.board_type = 4;
    EXPECT_THROW(Board{bad}, std::invalid_argument);
}

TEST(Board, DmaBufferIsOneSharedMemfdAtTheBusBase)
{
    Board board(stepped());
    std::string error;
    EXPECT_FALSE(board.allocate_dma_buffer(0, &error));
    EXPECT_FALSE(board.allocate_dma_buffer(Board::kMaxDmaBuffer + 1, &error));
    EXPECT_FALSE(board.dma_buffer());

    const std::size_t size = 802816;
    const DmaBuffer* buffer = board.allocate_dma_buffer(size, &error);
    ASSERT_TRUE(buffer) << error;
    EXPECT_EQ(buffer->bus_address, Board::kDmaBusBase);
    EXPECT_EQ(buffer->size, size);
    EXPECT_EQ(board.dma_buffer(), buffer);
    EXPECT_FALSE(board.allocate_dma_buffer(size, &error));
    EXPECT_NE(error.find("already"), std::string::npos);

    // A second mapping of the fd (a client's) sees what the bridge writes, zero-filled elsewhere.
    void* client = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, buffer->fd, 0);
    ASSERT_NE(client, MAP_FAILED);
    testing::RpsWriter w(buffer->data, buffer->bus_address);
    w.seek(buffer->bus_address + 0x4000);
    w.load(0x94, 0xCAFEF00D);
    w.store(0x94, buffer->bus_address + size - 4);
    w.stop();
    board.write_register(Bridge::RPS_ADDR0, buffer->bus_address + 0x4000);
    board.write_register(Bridge::MC1, 0x10001000);
    const auto* bytes = static_cast<const std::uint8_t*>(client);
    std::uint32_t word;
    std::memcpy(&word, bytes + size - 4, 4);
    EXPECT_EQ(word, 0xCAFEF00Du);
    EXPECT_EQ(bytes[0x10000], 0);
    munmap(client, size);

    // One byte past the end is refused.
    w.seek(buffer->bus_address + 0x4000);
    w.store(0x94, buffer->bus_address + size - 3);
    board.write_register(Bridge::RPS_ADDR0, buffer->bus_address + 0x4000);
    board.write_register(Bridge::MC1, 0x10001000);
    EXPECT_TRUE(board.faults().contains("outside the DMA buffer"));
}

TEST(Board, InterruptThreadWakesWhenTheProgramInterrupts)
{
    Board board(stepped());
    const DmaBuffer* buffer = board.allocate_dma_buffer(0x20000, nullptr);
    ASSERT_TRUE(buffer);
    testing::RpsWriter w(buffer->data, buffer->bus_address);
    w.interrupt();
    w.stop();
    board.write_register(Bridge::IER, 0x08000000);
    EXPECT_FALSE(board.wait_interrupt(std::chrono::nanoseconds(0)));

    bool woke = false;
    std::thread waiter([&] { woke = board.wait_interrupt(std::chrono::seconds(30)); });
    board.write_register(Bridge::RPS_ADDR0, buffer->bus_address);
    board.write_register(Bridge::MC1, 0x10001000);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(board.interrupt_raised());
    board.write_register(Bridge::ISR, 0x08000000);
    EXPECT_FALSE(board.interrupt_raised());
    EXPECT_FALSE(board.wait_interrupt(std::chrono::nanoseconds(0)));
}

TEST(Board, EepromCarriesTheConfiguredSerial)
{
    BoardOptions o = stepped();
    o.serial_number = 0x0A0B0C0D;
    Board board(o);
    auto read_byte = [&](std::uint8_t address) {
        board.write_register(Bridge::I2C_TRANSFER, 0xA0000000u | (std::uint32_t(address) << 16) | 0xD0);
        board.write_register(Bridge::MC2, 0x00010001);
        board.write_register(Bridge::I2C_TRANSFER, 0xA10000D0);
        board.write_register(Bridge::MC2, 0x00010001);
        return static_cast<std::uint8_t>(board.read_register(Bridge::I2C_TRANSFER) >> 16);
    };
    EXPECT_EQ(read_byte(0x29), 0x0D);
    EXPECT_EQ(read_byte(0x2C), 0x0A);
}

TEST(Board, FpgaLoadsFromTheDmaBufferAndTheWrongImageDoesNot)
{
    for (int image_type : {1, 0}) {
        Board board(stepped());
        const DmaBuffer* buffer = board.allocate_dma_buffer(0x14000 + 8192, nullptr);
        ASSERT_TRUE(buffer);
        auto port = [&](std::uint8_t v) {
            board.write_register(Bridge::DEBI_AD, v);
            board.write_register(Bridge::DEBI_COMMAND, (1u << 17) | 0x8000);
            board.write_register(Bridge::MC2, 0x00020002);
        };
        port(0);
        port(1);
        const auto image = fpga::image(image_type);
        std::uint32_t half = 0;
        for (std::size_t at = 0; at < image.size(); at += 256, half ^= 4096) {
            const std::size_t n = std::min<std::size_t>(256, image.size() - at);
            std::uint8_t* out = buffer->data + 0x14000 + half;
            for (std::size_t i = 0; i < n; ++i)
                for (int bit = 0; bit < 8; ++bit) {
                    *out++ = ((image[at + i] >> bit) & 1) ? 5 : 1;
                    *out++ = ((image[at + i] >> bit) & 1) ? 7 : 3;
                }
            board.write_register(Bridge::DEBI_CONFIG, 0x10420000);
            board.write_register(Bridge::DEBI_AD, buffer->bus_address + 0x14000 + half);
            board.write_register(Bridge::DEBI_COMMAND, (std::uint32_t(n * 16) << 17) | 0x8000);
            board.write_register(Bridge::MC2, 0x00020002);
        }
        for (int i = 0; i < 20; ++i) {
            port(3);
            port(1);
        }
        EXPECT_EQ(board.fpga().configured(), image_type == board.board_type());
    }
}

TEST(Board, RealTimeBoardMovesFramesAndStopsCleanly)
{
    kova::test::PrivateFolders dir;
    ASSERT_FALSE(testing::write_marked_tape(dir.Path("picture.dv"), VideoStandard::NTSC, 10).empty());
    BoardOptions o;
    o.deck.kind = DeckKind::Camera;
    o.deck.tape_path = dir.Path("picture.dv");
    auto board = std::make_unique<Board>(o);
    ASSERT_FALSE(board->stepped_clock());
    testing::BoardDriver driver(*board);
    const DmaBuffer* buffer = board->allocate_dma_buffer(0x14000 + 4 * 120000, nullptr);
    ASSERT_TRUE(buffer);
    driver.receive_on(VideoStandard::NTSC);
    driver.start_receive_program(*buffer, 4, 120000);

    // The clock's thread runs the program while this thread answers interrupts.
    int filled = 0;
    std::uint32_t slot = 0;
    for (int waits = 0; filled < 8 && waits < 100; ++waits) {
        if (!board->wait_interrupt(std::chrono::seconds(5)))
            continue;
        ASSERT_TRUE(driver.service_interrupt());
        std::uint32_t now;
        std::memcpy(&now, buffer->data, 4);
        filled += now != slot;
        slot = now;
    }
    EXPECT_EQ(filled, 8);
    // Destroyed while the program, the camera and the link chip still run.
    board.reset();
}

// The board's time runs at the clock rate against the host's: bounded by the
// host readings taken just inside and just outside the two board readings.
TEST(Board, AFasterClockRunsTheBoardThatManyTimesAsFast)
{
    BoardOptions o;
    o.deck.kind = DeckKind::NoDevice;
    o.clock_rate = 8;
    Board board(o);
    using Host = std::chrono::steady_clock;
    const auto ns = [](Host::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
    const Host::time_point h0 = Host::now();
    const SimTime c0 = board.clock().now();
    const Host::time_point h1 = Host::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Host::time_point h2 = Host::now();
    const SimTime c1 = board.clock().now();
    const Host::time_point h3 = Host::now();
    EXPECT_GE(c1 - c0, 8 * ns(h2 - h1) - 1000);
    EXPECT_LE(c1 - c0, 8 * ns(h3 - h0) + 1000);
}

// What callbacks on the clock's thread noted, in the order they ran.
class CallbackOrder {
public:
    void note(const std::string& what)
    {
        std::lock_guard lock(mutex_);
        order_.push_back(what);
    }
    std::vector<std::string> noted() const
    {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
};

// A real-time clock whose thread runs late still runs each callback at its
// own time: what a late callback starts "now" comes before the work due after
// it. A hold keeps every callback from starting until it is released.
TEST(Board, ALateClockRunsEachCallbackAtItsOwnTime)
{
    RealTimeClock clock;
    CallbackOrder order;
    const SimTime due = clock.now() + 10'000'000;
    SimTime seen = 0;
    clock.hold();
    clock.schedule(due, [&] {
        seen = clock.now();
        clock.schedule(clock.now(), [&] { order.note("started by the first"); });
        order.note("first");
    });
    clock.schedule(due + 1'000'000, [&] { order.note("second"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_TRUE(order.noted().empty()) << "held";
    clock.release();
    EXPECT_TRUE(kova::test::WaitUntil([&] { return order.noted().size() == 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(order.noted(), (std::vector<std::string>{"first", "started by the first", "second"}));
    EXPECT_EQ(seen, due);
    EXPECT_GT(clock.now(), due + 1'000'000) << "other threads see the host's time";
}

// A callback that holds the clock, as a raised interrupt does until its
// routine has run, stops the board's time there for every thread: what the
// routine's thread, woken late, starts "now" (a deck command's change of
// mode) comes before the work that fell due meanwhile (the next frame).
TEST(Board, AHeldClockStandsAtItsTimeForEveryThread)
{
    RealTimeClock clock;
    CallbackOrder order;
    const SimTime due = clock.now() + 10'000'000;
    std::atomic<bool> held{false};
    clock.schedule(due, [&] {
        clock.hold();
        held = true;
    });
    // A nanosecond on: past by the time this thread sees the hold.
    clock.schedule(due + 1, [&] { order.note("due after"); });
    ASSERT_TRUE(kova::test::WaitUntil([&] { return held.load(); }, std::chrono::seconds(10)));
    const SimTime seen = clock.now();
    clock.schedule(seen, [&] { order.note("started while held"); });
    clock.release();
    ASSERT_TRUE(kova::test::WaitUntil([&] { return order.noted().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(seen, due);
    EXPECT_EQ(order.noted(), (std::vector<std::string>{"started while held", "due after"}));
    EXPECT_GT(clock.now(), due) << "unheld, other threads see the host's time again";
}

// The clock's thread sleeps until its next due time and is woken only for
// work due before it: work scheduled from another thread ahead of a far
// callback, once unheld, still runs at its own time, long before the far one.
TEST(Board, WorkScheduledAheadOfTheSleepingClocksNextCallbackRunsAtItsTime)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "scheduled while held" : "scheduled while sleeping");
        RealTimeClock clock;
        std::atomic<bool> far{false};
        std::atomic<bool> near{false};
        clock.schedule(clock.now() + 60'000'000'000, [&] { far = true; });
        if (held)
            clock.hold();
        clock.schedule(clock.now() + 5'000'000, [&] { near = true; });
        if (held)
            clock.release();
        EXPECT_TRUE(kova::test::WaitUntil([&] { return near.load(); }, std::chrono::seconds(10)));
        EXPECT_FALSE(far.load());
    }
}

// Holds nest: work that falls due under two holds starts only at the last
// release, and then at once.
TEST(Board, DueWorkWaitsForTheLastOfNestedHolds)
{
    RealTimeClock clock;
    std::atomic<bool> ran{false};
    const SimTime due = clock.now() + 1'000'000;
    clock.hold();
    clock.hold();
    clock.schedule(due, [&] { ran = true; });
    // A held clock stands for every thread, so the work falls due only on
    // the host's time: let that pass it.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    clock.release();
    EXPECT_FALSE(kova::test::WaitUntil([&] { return ran.load(); }, std::chrono::milliseconds(50)))
        << "one hold is still on";
    clock.release();
    EXPECT_TRUE(kova::test::WaitUntil([&] { return ran.load(); }, std::chrono::seconds(10)));
}

// Work that may wait for a later wake (a deck's frame that shows at the link
// chip only from its next tick) does not wake the clock's thread at its own
// due time; it runs, at its own time and in order, when the thread wakes for
// the first other work due after it, or at the time it named at the latest.
TEST(Board, WorkThatMayWaitSharesTheNextWakeAndRunsAtItsOwnTime)
{
    struct Case {
        const char* name;
        bool other_work_between;
    };
    for (const Case& c : {Case{"the wake it named", false}, Case{"other work due first", true}}) {
        SCOPED_TRACE(c.name);
        RealTimeClock clock;
        CallbackOrder order;
        const SimTime start = clock.now();
        const SimTime due = start + 5'000'000;
        const SimTime wake_by = start + 2'000'000'000;
        std::atomic<SimTime> seen{0};
        clock.schedule(due, wake_by, [&] {
            seen = clock.now();
            order.note("waited");
        });
        clock.schedule(wake_by, [&] { order.note("due at the wake"); });
        if (c.other_work_between)
            clock.schedule(due + 100'000'000, [&] { order.note("other"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!c.other_work_between) {
            EXPECT_TRUE(order.noted().empty()) << "due, but nothing woke the clock yet";
        }
        ASSERT_TRUE(kova::test::WaitUntil([&] { return order.noted().size() == (c.other_work_between ? 3u : 2u); },
                                          std::chrono::seconds(10)));
        EXPECT_EQ(seen.load(), due);
        EXPECT_EQ(order.noted(), c.other_work_between
                                     ? (std::vector<std::string>{"waited", "other", "due at the wake"})
                                     : (std::vector<std::string>{"waited", "due at the wake"}));
    }
}

// The host's time as the next test moves it.
std::atomic<std::int64_t> g_host_ns{0};
std::chrono::steady_clock::time_point TestHostTime()
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g_host_ns.load()));
}

// A clock the host kept from running (its thread without a processor, or a
// long hold) makes up at most kCatchUp of what it missed and goes on from
// there at the host's pace: the frame periods beyond are never run in a burst,
// as no board's time waits for a processor.
TEST(Board, ALateClockMakesUpOnlyAShortCatchUp)
{
    constexpr SimTime kPeriod = 33'366'667;
    constexpr SimTime kCatchUp = RealTimeClock::kCatchUp;
    struct Case {
        const char* name;
        SimTime host;    // where the host's time stands when the clock's thread first runs
        SimTime now;     // the clock's time after it
        std::size_t ran; // the periods run meanwhile
    } cases[] = {
        {"late within the catch-up: made up in full", kPeriod + kCatchUp / 2, kPeriod + kCatchUp / 2, 2},
        {"two seconds late: the rest dropped", 2'000'000'000, kPeriod + kCatchUp, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_host_ns = 0;
        std::mutex mutex;
        std::vector<SimTime> periods;
        std::function<void()> period;
        RealTimeClock clock(1.0, &TestHostTime);
        period = [&] {
            std::lock_guard lock(mutex);
            periods.push_back(clock.now());
            clock.schedule(clock.now() + kPeriod, period);
        };
        const auto ran = [&] {
            std::lock_guard lock(mutex);
            return periods.size();
        };
        clock.schedule(kPeriod, period);
        g_host_ns = c.host;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return ran() >= c.ran; }, std::chrono::seconds(10)));
        EXPECT_EQ(clock.now(), c.now);
        EXPECT_EQ(ran(), c.ran);
        // One more period of the host's time: one more period on the board.
        g_host_ns = c.host + kPeriod;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return ran() > c.ran; }, std::chrono::seconds(10)));
        EXPECT_EQ(clock.now(), c.now + kPeriod);
        std::lock_guard lock(mutex);
        EXPECT_EQ(periods.size(), c.ran + 1);
        EXPECT_EQ(periods.back(), static_cast<SimTime>(c.ran + 1) * kPeriod);
    }
}

} // namespace
} // namespace sim
