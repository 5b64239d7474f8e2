// Output to tape: with the device control module's tape output armed, the
// KOVA device takes finished DV frames, readies the deck, arms the device
// library's synchronous recording at the run's first commit and ends the
// recording at its stop; the deck's tape then holds the run's frames.
#include "rthal_fixture.h"

namespace {

using namespace rthaltest;

constexpr DWORD kTapeOutputArmed = 5132;
constexpr int kFrames = 60;
constexpr int kPrefill = 20;

class RthalTapeTest : public OpenDeviceTest {
protected:
    void SetUp() override
    {
        OpenDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice(4));
        // Recording starts with the material and pauses with its end.
        const auto set = Core<BOOL (*)(DWORD, LONG)>("KdvSetAdjustment");
        ASSERT_TRUE(set(270, 0));
        ASSERT_TRUE(set(271, 0));
        Deck(130, 2); // found on the bus and stopped
    }
    // Clip frames from..to-1 into the ring, committing after each once the
    // first few are in.
    void Write(int from, int to)
    {
        for (int n = from; n < to; ++n) {
            void* dv = device_->NextFrameBuffer();
            ASSERT_TRUE(dv);
            std::memcpy(dv, clip_[n % clip_.size()].data(), kNtscFrame);
            if (n + 1 >= kPrefill) {
                ASSERT_TRUE(device_->CommitFrames(FALSE));
            }
        }
    }
};

TEST_F(RthalTapeTest, RecordsTheRunFromItsFirstFrameAndRestartsTheStillAfterwards)
{
    SetCommonWord(kTapeOutputArmed, 1);
    EXPECT_TRUE(device_->IsSyncRec());
    // Armed: nothing is started, the ring waits for the run's DV frames.
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    EXPECT_EQ(DriverState(), 512u);

    ASSERT_EQ(device_->Play(0, kFrames, 0), 1);
    EXPECT_TRUE(WaitDeckMode(6)) << "the deck is not in record pause";
    Write(0, kFrames);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return device_->GetQueuedFrames() == kHalQueueEndOfOutput; }, 30s));
    // Once the recording window has passed the queue reads empty.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return device_->GetQueuedFrames() == 0; }, 60s));
    ASSERT_EQ(device_->Stop(), 1);
    EXPECT_FALSE(device_->IsSyncRec());
    // The still goes out again from frame 0.
    EXPECT_EQ(DriverState(), 513u);
    Deck(130, 2);

    // From the paused position on, the tape holds the run's frames in order.
    const std::vector<Frame> tape = ReadTape();
    const std::vector<long> at = FindClipOnTape(tape, kFrames);
    ASSERT_GE(at[0], 0);
    EXPECT_LE(at[0], 2) << "the recording began late";
    int recorded = 0;
    for (int n = 0; n < kFrames && at[n] >= 0; ++n, ++recorded)
        ASSERT_EQ(at[n], at[0] + n) << "clip frame " << n;
    EXPECT_GE(recorded, kFrames - 2);
}

TEST_F(RthalTapeTest, StoppingBeforeTheLastFrameAbortsTheRecordingAndStopsTheDeck)
{
    SetCommonWord(kTapeOutputArmed, 1);
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    ASSERT_EQ(device_->Play(0, kFrames, 0), 1);
    Write(0, kPrefill + 5);
    ASSERT_EQ(device_->Stop(), 1);
    EXPECT_FALSE(device_->IsSyncRec());
    EXPECT_TRUE(WaitDeckMode(2)) << "the deck was not stopped";
    EXPECT_EQ(Core<DWORD (*)()>("KdvIsSyncRec")(), 0u);
}

} // namespace
