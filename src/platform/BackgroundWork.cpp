#include "platform/BackgroundWork.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

bool runAsBackgroundWork()
{
#if defined(_WIN32)
    // Windows has no batch class; below normal priority likewise leaves the drawing thread
    // its core whenever both want one.
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
#elif defined(SCHED_BATCH)
    // On Linux the policy is the calling thread's alone; threads it starts inherit it.
    sched_param parameters{};
    parameters.sched_priority = 0;
    return sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
#else
    return false;
#endif
}
