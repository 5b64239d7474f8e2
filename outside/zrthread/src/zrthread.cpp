#include "zrthread.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class Worker {
public:
    ~Worker() { Park(); }

    bool Run(ThreadJobFn function, void* job)
    {
        std::unique_lock lock(mutex_);
        // One job at a time: a second job waits for the first.
        idle_.wait(lock, [this] { return !pending_; });
        if (!thread_.joinable()) {
            stop_ = false;
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        function_ = function;
        job_ = job;
        pending_ = true;
        wake_.notify_one();
        return true;
    }

    void Wait()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !pending_; });
    }

    void Park()
    {
        std::thread thread;
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !pending_; });
            stop_ = true;
            thread = std::move(thread_);
        }
        wake_.notify_one();
        if (thread.joinable())
            thread.join();
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stop_; });
            if (pending_) {
                ThreadJobFn function = function_;
                void* job = job_;
                lock.unlock();
                function(job);
                lock.lock();
                pending_ = false;
                idle_.notify_all();
            } else {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread thread_;
    ThreadJobFn function_ = nullptr;
    void* job_ = nullptr;
    bool pending_ = false;
    bool stop_ = false;
};

// Workers 1 and up; worker 0 is the calling thread. The pool goes with the
// library, parking every thread first.
std::array<Worker, ZRTHREAD_WORKERS - 1> workers;

} // namespace

int ThreadRun(int worker, ThreadJobFn function, void* job)
{
    if (worker < 0 || worker >= ZRTHREAD_WORKERS || !function)
        return 0;
    if (worker > 0)
        return workers[worker - 1].Run(function, job) ? 1 : 0;
    function(job);
    for (Worker& w : workers)
        w.Wait();
    return 1;
}

int ThreadSuspend(int worker)
{
    if (worker < 1 || worker >= ZRTHREAD_WORKERS)
        return 0;
    workers[worker - 1].Park();
    return 1;
}
