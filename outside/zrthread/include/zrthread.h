// zrthread: a small pool of worker threads for splitting one job in parts.
//
// ThreadRun hands a job to a worker. Worker 0 is the calling thread itself:
// ThreadRun(0, ...) runs the job there and returns only when it and every job
// handed to the other workers are finished. Workers 1 to ZRTHREAD_WORKERS - 1
// run their jobs asynchronously, one at a time each, on a thread started on
// first use. ThreadSuspend parks a worker: it waits for the worker's job and
// ends its thread, which the next ThreadRun starts again.
#pragma once

#define ZRTHREAD_API __attribute__((visibility("default")))

constexpr int ZRTHREAD_WORKERS = 4;

using ThreadJobFn = void (*)(void* job);

extern "C" {

// 1, or 0 for a worker index out of range or a worker thread that cannot start.
ZRTHREAD_API int ThreadRun(int worker, ThreadJobFn function, void* job);
// 1, or 0 for an index out of range (worker 0 has nothing to park).
ZRTHREAD_API int ThreadSuspend(int worker);

} // extern "C"
