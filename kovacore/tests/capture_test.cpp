// Capture in place through the exports, against the board model's deck
// playing a tape.
#include "api_fixture.h"

#include "platform/sharedlock.h"
#include "task_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

constexpr std::size_t kFrameSize = KOVA_FRAME_SIZE_NTSC;
constexpr DWORD kFramesToTake = 300;

class KovaCaptureTest : public KovaApiTest {};

TEST_F(KovaCaptureTest, TakesThreeHundredFramesOfTheTapeInPlaceAndReturnsToIdleReceive)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    StartService(options);
    Open();
    KovaStatusBlock& status = Status();

    // Idle receive: the monitored count runs, the captured one does not, and
    // a release outside capture leaves nothing counted.
    PlayDeck();
    const DWORD monitored = ZELGetMonitoredFrame();
    ASSERT_TRUE(kova::test::WaitUntil([&] { return ZELGetMonitoredFrame() > monitored + 3; }, 30s));
    EXPECT_EQ(KdvGetCapturedFrame(), 0u);
    KdvSetCapturedFrame(5);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_S_OK));
    EXPECT_EQ(KovaShared(status.hostFrameCount).load(), 0u);
    EXPECT_EQ(KdvGetCapturedFrameAddr(37), GetDmaAddress() + 5 * kFrameSize);
    EXPECT_EQ(GetDmaBufferLength(), 32 * kFrameSize);

    EXPECT_FALSE(KdvStartCapture());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_WRONG_STATE));
    ASSERT_TRUE(KdvBeginCapture()) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetDriverState(), 256u);
    ASSERT_TRUE(KdvStartCapture());
    EXPECT_EQ(KdvGetDriverState(), 257u);

    std::vector<DvFrame> taken;
    const bool done = kova::test::WaitUntil(
        [&] {
            const DWORD captured = KdvGetCapturedFrame();
            for (DWORD f = static_cast<DWORD>(taken.size()); f < captured && taken.size() < kFramesToTake; ++f) {
                const BYTE* slot = KdvGetCapturedFrameAddr(f);
                taken.emplace_back(slot, slot + kFrameSize);
                KdvSetCapturedFrame(f + 1);
            }
            if (taken.size() < kFramesToTake)
                std::this_thread::sleep_for(5ms);
            return taken.size() == kFramesToTake;
        },
        120s);
    ASSERT_TRUE(done) << taken.size() << " frames";

    ASSERT_TRUE(KdvStopCapture());
    EXPECT_EQ(KdvGetDriverState(), 256u);
    // Stopped: the hold stays, the count stands still.
    const DWORD stopped = KdvGetCapturedFrame();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(KdvGetCapturedFrame(), stopped + 1);
    ASSERT_TRUE(KdvEndCapture());
    EXPECT_EQ(KdvGetDriverState(), 0u);
    EXPECT_EQ(KovaShared(status.mode).load(), -1);
    EXPECT_EQ(KdvGetCapturedFrame(), 0u);
    const DWORD idle = ZELGetMonitoredFrame();
    EXPECT_TRUE(kova::test::WaitUntil([&] { return ZELGetMonitoredFrame() > idle + 3; }, 30s));
    EXPECT_FALSE(KdvEndCapture());

    // The last close ends a capture that still runs; the next open finds
    // the board in idle receive.
    ASSERT_TRUE(KdvBeginCapture());
    ASSERT_TRUE(KdvStartCapture());
    Close();
    Open();
    EXPECT_EQ(KdvGetActualDriverState(), 0u);
    EXPECT_EQ(KovaShared(Status().mode).load(), -1);

    // The frames are the tape's, one after the other, byte for byte.
    const std::vector<DvFrame> tape = ReadTape();
    ASSERT_GT(tape.size(), kFramesToTake);
    const auto first = std::find(tape.begin(), tape.end(), taken.front());
    ASSERT_NE(first, tape.end());
    const auto start = static_cast<std::size_t>(first - tape.begin());
    ASSERT_LE(start + kFramesToTake, tape.size());
    for (std::size_t i = 0; i < kFramesToTake; ++i)
        ASSERT_TRUE(taken[i] == tape[start + i]) << "frame " << i << " is not tape frame " << start + i;
    for (std::size_t i = 1; i < kFramesToTake; ++i) {
        const auto before = TapeFrameNumber(taken[i - 1]);
        const auto now = TapeFrameNumber(taken[i]);
        ASSERT_TRUE(before && now);
        EXPECT_EQ(*now, *before + 1) << "frame " << i;
    }
}

TEST_F(KovaCaptureTest, WaitForTheNextFrameEndsWhenTheBoardCountsIt)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    StartService(options);
    Open();
    // Outside a capture there is no count to wait for.
    EXPECT_EQ(KdvWaitCapturedFrame(0, 10, nullptr), 0u);
    PlayDeck();
    ASSERT_TRUE(KdvBeginCapture()) << std::hex << GetLastError();
    ASSERT_TRUE(KdvStartCapture());

    // Thirty frames come in about a second; were the waits not woken as the
    // board counts each frame, thirty of them would last five minutes.
    constexpr DWORD kBoundMs = 10000;
    const auto start = std::chrono::steady_clock::now();
    DWORD seen = KdvGetCapturedFrame();
    DWORD notStopped = 0;
    for (int i = 0; i < 30; ++i) {
        KdvSetCapturedFrame(seen);
        // The second half with a stop word that stays 0: the count alone
        // still ends each wait.
        const DWORD next = KdvWaitCapturedFrame(seen, kBoundMs, i < 15 ? nullptr : &notStopped);
        ASSERT_GT(next, seen) << "wait " << i;
        seen = next;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    ASSERT_TRUE(KdvStopCapture());
    ASSERT_TRUE(KdvEndCapture());
}

// With the deck standing still no frame comes: only the stop word, set and
// woken by another thread while the wait sleeps, ends the wait before its
// three minutes, in a capture and outside one.
TEST_F(KovaCaptureTest, AStopWordEndsTheWaitWithNoFrameComing)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    StartService(options);
    Open();
    for (const bool capturing : {false, true}) {
        SCOPED_TRACE(capturing ? "in a capture" : "outside a capture");
        if (capturing) {
            ASSERT_TRUE(KdvBeginCapture()) << std::hex << GetLastError();
            ASSERT_TRUE(KdvStartCapture());
        }
        const DWORD seen = KdvGetCapturedFrame();
        DWORD stop = 0;
        std::promise<pid_t> waiting;
        std::promise<DWORD> ended;
        std::thread waiter([&] {
            waiting.set_value(gettid());
            ended.set_value(KdvWaitCapturedFrame(seen, 180000, &stop));
        });
        EXPECT_TRUE(WaitUntilSleeping(ThreadStatPath(waiting.get_future().get())));
        std::atomic_ref<DWORD>(stop).store(1);
        SharedWordWake(&stop);
        auto count = ended.get_future();
        const bool woken = count.wait_for(60s) == std::future_status::ready;
        waiter.join();
        ASSERT_TRUE(woken);
        EXPECT_EQ(count.get(), seen);
    }
    ASSERT_TRUE(KdvStopCapture());
    ASSERT_TRUE(KdvEndCapture());
}

} // namespace
