/*
 * Checks that two workers really run at the same time, that answers come back through MT_Wait, and
 * that null or busy workers are refused. The procedures meet through a shared counter, so if
 * workers ran one after the other the test would hang rather than fail.
 */
#include "taskrun.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Meeting {
    std::atomic<int> arrived{0};
};

// Each of two procedures waits for the other: they finish only when both run
// at once.
int MeetAndAnswer(void* argument)
{
    auto* meeting = static_cast<Meeting*>(argument);
    ++meeting->arrived;
    while (meeting->arrived.load() < 2)
        std::this_thread::yield();
    return 7;
}

} // namespace

TEST(Taskrun, TwoWorkersRunAtOnceAndAnswerThroughWait)
{
    TaskrunWorker* first = MT_Create();
    TaskrunWorker* second = MT_Create();
    ASSERT_TRUE(first && second);
    for (int round = 0; round < 3; ++round) {
        Meeting meeting;
        ASSERT_EQ(MT_Run(first, MeetAndAnswer, &meeting), 1);
        ASSERT_EQ(MT_Run(second, MeetAndAnswer, &meeting), 1);
        EXPECT_EQ(MT_Wait(first), 7);
        EXPECT_EQ(MT_Wait(second), 7);
    }
    MT_Destroy(first);
    MT_Destroy(second);
}

TEST(Taskrun, RefusesWhatItCannotDo)
{
    EXPECT_EQ(MT_Run(nullptr, MeetAndAnswer, nullptr), 0);
    EXPECT_EQ(MT_Wait(nullptr), 0);
    MT_Destroy(nullptr);
    TaskrunWorker* worker = MT_Create();
    EXPECT_EQ(MT_Wait(worker), 0); // nothing handed yet
    Meeting meeting;
    // Counts as the missing partner, so a single procedure reaches 2 and finishes.
    meeting.arrived = 1;
    ASSERT_EQ(MT_Run(worker, MeetAndAnswer, &meeting), 1);
    // Refused even if the procedure has already returned, since only MT_Wait frees the worker.
    EXPECT_EQ(MT_Run(worker, MeetAndAnswer, &meeting), 0); // still busy
    EXPECT_EQ(MT_Wait(worker), 7);
    MT_Destroy(worker);
}
