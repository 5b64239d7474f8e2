/*
 * Splits a frame's work over two threads that live as long as the pair. Run publishes a job under
 * lock_, raises generation_ and sleeps until pending_ falls to 0; each Loop wakes on the new
 * generation, runs its half without the lock and counts down.
 */
#include "fieldpair.h"

#include "blend.h"
#include "convertjob.h"
#include "fileclip.h"

RtFieldPair::RtFieldPair(RtConvertVariant conversion) : conversion_(conversion)
{
    for (int field = 0; field < 2; ++field)
        threads_[field] = std::thread([this, field] { Loop(field); });
}

RtFieldPair::~RtFieldPair()
{
    {
        std::lock_guard hold(lock_);
        command_ = kFieldEnd;
        ++generation_;
    }
    posted_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

// Must not be called from inside a job: the poster holds postLock_ until both halves end, so the
// inner call would wait forever.
void RtFieldPair::Run(RtFieldJob kind, RtFieldWork work, void* argument)
{
    // The wait below lets go of lock_, so without postLock_ a second caller could overwrite a job
    // that is still running.
    std::lock_guard one(postLock_);
    std::unique_lock hold(lock_);
    command_ = kind;
    work_ = work;
    argument_ = argument;
    pending_ = 2;
    ++generation_;
    posted_.notify_all();
    finished_.wait(hold, [this] { return pending_ == 0; });
}

void RtFieldPair::RunBlend(const RtBlendJob& job)
{
    Run(
        kFieldBlend, [](void* a, int field) { BlendField(*static_cast<const RtBlendJob*>(a), field); },
        const_cast<RtBlendJob*>(&job));
}

void RtFieldPair::RunConversion(const FrameConvertJob& job)
{
    // The argument can lie on the caller's stack, since Run returns only after both halves are
    // done with it.
    struct Conversion {
        const FrameConvertJob& job;
        RtConvertVariant variant;
    } conversion{job, conversion_};
    Run(
        kFieldConversion,
        [](void* a, int field) {
            const auto& c = *static_cast<const Conversion*>(a);
            ConvertField(c.job, field, c.variant);
        },
        &conversion);
}

void RtFieldPair::RunObjectJob(const RtFileClip& clip, const BYTE* src, BYTE* dst)
{
    struct Job {
        const RtFileClip& clip;
        const BYTE* src;
        BYTE* dst;
    } job{clip, src, dst};
    Run(
        kFieldObject,
        [](void* a, int field) {
            const auto& j = *static_cast<Job*>(a);
            j.clip.FilterField(field, j.src, j.dst);
        },
        &job);
}

void RtFieldPair::Loop(int field)
{
    unsigned long seen = 0;
    for (;;) {
        std::unique_lock hold(lock_);
        // Comparing generations keeps a thread that finishes first from running the same job
        // twice, and makes spurious wakeups harmless.
        posted_.wait(hold, [&] { return generation_ != seen; });
        seen = generation_;
        if (command_ == kFieldEnd)
            return;
        RtFieldWork work = work_;
        void* argument = argument_;
        hold.unlock();
        // Both halves always run, also when one field has nothing to do.
        work(argument, field);
        hold.lock();
        if (--pending_ == 0)
            finished_.notify_all();
    }
}
