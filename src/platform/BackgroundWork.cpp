#include "platform/BackgroundWork.h"

#include <sched.h>

bool runAsBackgroundWork()
{
#ifdef SCHED_BATCH
    // On Linux the policy is the calling thread's alone; threads it starts inherit it.
    sched_param parameters{};
    parameters.sched_priority = 0;
    return sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
#else
    return false;
#endif
}
