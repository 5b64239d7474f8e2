// The KOVA device where the board stalls or its DV device comes back: a
// frame buffer waits a bounded time outside the device lock and reports
// the underrun, and the worker's restart after a reconnection never
// deadlocks with a caller that stops the worker.
#include "rthal_fixture.h"

#include <csignal>
#include <future>

namespace {

using namespace rthaltest;

class RthalFaultsTest : public OpenDeviceTest {
protected:
    void SetUp() override
    {
        OpenDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice(2));
        ASSERT_EQ(device_->Enable(0, TRUE), 1);
    }
    void TearDown() override
    {
        if (stopped_)
            kill(service_->Pid(), SIGCONT);
        OpenDeviceTest::TearDown();
    }

    bool stopped_ = false;
};

TEST_F(RthalFaultsTest, AStalledBoardEndsTheWaitForRingSpaceWithAnUnderrunAndLeavesTheLockFree)
{
    ASSERT_EQ(device_->Play(0, 1000, 0), 1);
    // The ring full ahead of the board, then the board stopped.
    while (device_->GetFreeFrames() >= 0) {
        ASSERT_TRUE(device_->NextFrameBuffer());
        ASSERT_TRUE(device_->CommitFrames(FALSE));
    }
    ASSERT_EQ(kill(service_->Pid(), SIGSTOP), 0);
    stopped_ = true;
    std::this_thread::sleep_for(100ms);
    const DWORD held = Played();
    // Whatever room the board made before it stopped is taken.
    while (device_->GetFreeFrames() >= 0)
        ASSERT_TRUE(device_->NextFrameBuffer());

    auto waiting = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        void* buffer = device_->NextFrameBuffer();
        return std::make_pair(buffer, std::chrono::steady_clock::now() - start);
    });
    // Meanwhile the device lock is free for the other threads.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device_->GetFreeFrames(), -1);
    EXPECT_FALSE(device_->IsSyncRec());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    const auto [buffer, took] = waiting.get();
    EXPECT_GE(took, 900ms);
    EXPECT_EQ(buffer, device_->GetStillBuffer()); // the frame is dropped, not written over a queued one
    EXPECT_EQ(Played(), held);
    // Reported once.
    EXPECT_EQ(device_->GetQueuedFrames(), kHalQueueUnderrun);
    EXPECT_NE(device_->GetQueuedFrames(), kHalQueueUnderrun);

    ASSERT_EQ(kill(service_->Pid(), SIGCONT), 0);
    stopped_ = false;
    ASSERT_TRUE(device_->CommitFrames(FALSE));
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Played() > held; }, 10s));
    EXPECT_NE(device_->NextFrameBuffer(), device_->GetStillBuffer());
}

TEST_F(RthalFaultsTest, AReconnectedDeckRestartsTheStillAndAStopDuringItDoesNotHang)
{
    const auto connected = Core<DWORD (*)()>("KdvIsConnectedDV2");
    ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() != 0; }, 60s));
    // WriteAudio starts the worker that watches the connection; the still
    // is repeated as the playback module does between runs.
    std::vector<short> silence(2 * 1602 * 3);
    EXPECT_GT(device_->WriteAudio(silence.data(), 1602 * 3, 0, TRUE), 0);
    std::atomic<bool> repeating{true};
    std::thread still([&] {
        while (repeating) {
            device_->CommitFrames(TRUE);
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(kova::test::WaitUntil([&] { return Played() > 20; }, 10s));
    const DWORD before = Played();

    ASSERT_EQ(kill(service_->Pid(), SIGUSR1), 0);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() == 0; }, 30s));
    ASSERT_EQ(kill(service_->Pid(), SIGUSR2), 0);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() != 0; }, 30s));
    // The worker began the output again: its count restarts from the still.
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Played() < before && DriverState() == 513u; }, 10s));
    repeating = false;
    still.join();

    // Once more, giving the device up at once while the worker restarts.
    ASSERT_EQ(kill(service_->Pid(), SIGUSR1), 0);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() == 0; }, 30s));
    ASSERT_EQ(kill(service_->Pid(), SIGUSR2), 0);
    auto disabling = std::async(std::launch::async, [&] {
        kova::test::WaitUntil([&] { return connected() != 0; }, 30s);
        return device_->Enable(0, FALSE);
    });
    ASSERT_EQ(disabling.wait_for(30s), std::future_status::ready) << "Enable(FALSE) hangs";
    EXPECT_EQ(disabling.get(), 1);
}

} // namespace
