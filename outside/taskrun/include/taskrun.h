// Taskrun: worker tasks. A worker is one thread that runs one procedure at a
// time: MT_Run hands it a procedure and returns at once, MT_Wait returns when
// that procedure has finished. A worker lives until MT_Destroy.
#pragma once

#define TASKRUN_API __attribute__((visibility("default")))

struct TaskrunWorker;
using TaskrunProc = int (*)(void* argument);

extern "C" {

// A new worker, or null when its thread cannot start.
TASKRUN_API TaskrunWorker* MT_Create();
// 1, or 0 for a null worker or one whose procedure has not been waited for.
TASKRUN_API int MT_Run(TaskrunWorker* worker, TaskrunProc procedure, void* argument);
// The finished procedure's answer; 0 for a null worker or one given nothing.
TASKRUN_API int MT_Wait(TaskrunWorker* worker);
// Waits for the worker's procedure and ends its thread; null is ignored.
TASKRUN_API void MT_Destroy(TaskrunWorker* worker);

} // extern "C"
