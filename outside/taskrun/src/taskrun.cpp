/*
 * Runs procedures one at a time on a thread that each worker keeps for its whole life. MT_Run
 * stores the procedure under the lock and wakes the thread; Loop runs it unlocked and stores the
 * answer, which MT_Wait collects. One condition variable serves both directions, so each side
 * waits on its own predicate. busy lasts until MT_Wait, running only until the procedure returns.
 */
#include "taskrun.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct TaskrunWorker {
    std::mutex lock;
    std::condition_variable changed;
    TaskrunProc procedure = nullptr;
    void* argument = nullptr;
    bool busy = false;    // handed a procedure that has not been waited for
    bool running = false; // the procedure has not finished
    bool quit = false;
    int answer = 0;
    std::thread thread;

    void Loop()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return quit || (running && procedure); });
            if (quit)
                return;
            TaskrunProc run = procedure;
            procedure = nullptr;
            guard.unlock();
            // argument is read without the lock; that holds because MT_Run changes nothing while
            // busy is set, and only MT_Wait clears it after running falls.
            const int result = run(argument);
            guard.lock();
            answer = result;
            running = false;
            changed.notify_all();
        }
    }
};

TaskrunWorker* MT_Create()
{
    auto* worker = new (std::nothrow) TaskrunWorker;
    if (!worker)
        return nullptr;
    try {
        worker->thread = std::thread([worker] { worker->Loop(); });
    } catch (const std::system_error&) {
        delete worker;
        return nullptr;
    }
    return worker;
}

int MT_Run(TaskrunWorker* worker, TaskrunProc procedure, void* argument)
{
    if (!worker || !procedure)
        return 0;
    std::lock_guard<std::mutex> guard(worker->lock);
    if (worker->busy)
        return 0;
    worker->procedure = procedure;
    worker->argument = argument;
    worker->busy = true;
    worker->running = true;
    worker->changed.notify_all();
    return 1;
}

int MT_Wait(TaskrunWorker* worker)
{
    if (!worker)
        return 0;
    std::unique_lock<std::mutex> guard(worker->lock);
    if (!worker->busy)
        return 0;
    worker->changed.wait(guard, [worker] { return !worker->running; });
    worker->busy = false;
    return worker->answer;
}

void MT_Destroy(TaskrunWorker* worker)
{
    if (!worker)
        return;
    // Loop tests quit before looking for work, so setting it first could drop a procedure not yet
    // picked up.
    MT_Wait(worker);
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->quit = true;
        worker->changed.notify_all();
    }
    // The thread uses the worker's members until Loop returns, so it must be joined before the
    // delete.
    worker->thread.join();
    delete worker;
}
