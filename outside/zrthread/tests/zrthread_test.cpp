#include "zrthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Job {
    std::thread::id ranOn;
    std::atomic<bool> done { false };
    std::atomic<bool>* release = nullptr; // the job waits for it when given
};

void RunJob(void* p)
{
    auto* job = static_cast<Job*>(p);
    job->ranOn = std::this_thread::get_id();
    if (job->release) {
        while (!job->release->load())
            std::this_thread::yield();
    }
    job->done = true;
}

} // namespace

TEST(ZrThread, WorkerZeroRunsOnTheCallerAndWaitsForWorkerOne)
{
    std::atomic<bool> release { false };
    Job async;
    async.release = &release;
    Job local;
    ASSERT_EQ(ThreadRun(1, RunJob, &async), 1);
    // Worker 1's job is held until well after the caller's job is done: the
    // call on worker 0 must still wait for it.
    std::thread releaser([&] {
        while (!local.done)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    ASSERT_EQ(ThreadRun(0, RunJob, &local), 1);
    EXPECT_TRUE(async.done);
    EXPECT_EQ(local.ranOn, std::this_thread::get_id());
    EXPECT_NE(async.ranOn, std::this_thread::get_id());
    releaser.join();
    EXPECT_EQ(ThreadSuspend(1), 1);
}

TEST(ZrThread, SuspendWaitsForTheJobAndTheWorkerRestarts)
{
    std::atomic<bool> release { false };
    Job first;
    first.release = &release;
    ASSERT_EQ(ThreadRun(1, RunJob, &first), 1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    EXPECT_EQ(ThreadSuspend(1), 1);
    EXPECT_TRUE(first.done);
    releaser.join();

    Job second;
    ASSERT_EQ(ThreadRun(1, RunJob, &second), 1);
    Job none;
    ASSERT_EQ(ThreadRun(0, RunJob, &none), 1);
    EXPECT_TRUE(second.done);
    EXPECT_NE(second.ranOn, std::this_thread::get_id());
    EXPECT_EQ(ThreadSuspend(1), 1);
}

TEST(ZrThread, JobsOnOneWorkerRunOneAfterAnother)
{
    std::atomic<int> running { 0 };
    std::atomic<int> most { 0 };
    std::atomic<int> count { 0 };
    struct Shared {
        std::atomic<int>* running;
        std::atomic<int>* most;
        std::atomic<int>* count;
    } shared { &running, &most, &count };
    auto job = [](void* p) {
        auto* s = static_cast<Shared*>(p);
        int now = ++*s->running;
        int seen = s->most->load();
        while (now > seen && !s->most->compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --*s->running;
        ++*s->count;
    };
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(ThreadRun(1, job, &shared), 1);
    ASSERT_EQ(ThreadRun(0, [](void*) {}, nullptr), 1);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(ThreadSuspend(1), 1);
}

TEST(ZrThread, RefusesIndexesOutOfRange)
{
    Job job;
    EXPECT_EQ(ThreadRun(-1, RunJob, &job), 0);
    EXPECT_EQ(ThreadRun(ZRTHREAD_WORKERS, RunJob, &job), 0);
    EXPECT_EQ(ThreadRun(1, nullptr, &job), 0);
    EXPECT_EQ(ThreadSuspend(0), 0);
    EXPECT_EQ(ThreadSuspend(ZRTHREAD_WORKERS), 0);
    EXPECT_FALSE(job.done);
}
