#pragma once

// Where and how eagerly this process's threads run.
namespace quorvane {

// Confines the whole process to processor 0, or, where it may not run
// there (a cpuset without it), to the first processor it may run on.
void confine_to_first_processor();

// Lowers the calling thread's priority to `niceness` once; later calls on
// the same thread do nothing, so a thread pool may call it per task.
void lower_this_thread_priority(int niceness);

}  // namespace quorvane
