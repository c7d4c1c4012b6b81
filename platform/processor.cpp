/*
 * Scheduling helpers: pinning to the lowest-numbered processor the current affinity mask allows,
 * and lowering one thread's niceness a single time.
 */
#include "platform/processor.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvane {

void confine_to_first_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

void lower_this_thread_priority(int niceness) {
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        // The flag is set before the call, so a failed call is not tried again.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
    }
}

}  // namespace quorvane
