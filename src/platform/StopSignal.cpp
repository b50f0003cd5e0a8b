#include "platform/StopSignal.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t signalSeen = 0;
volatile std::sig_atomic_t repeatSeen = 0;
volatile std::sig_atomic_t holdRepeats = 0;
void (*restoreOnExit)() = nullptr;

void onStopSignal(int number)
{
    if (signalSeen && holdRepeats) {
        repeatSeen = number;
        return;
    }
    if (signalSeen) {
        // Asked twice: nobody takes messages (loading, a blocked box). Best effort restore.
        if (restoreOnExit) restoreOnExit();
        _exit(128 + number);
    }
    signalSeen = number;
}

void onCrashSignal(int number)
{
    if (restoreOnExit) restoreOnExit();
    std::signal(number, SIG_DFL);
    std::raise(number);
}
}

void installStopSignalHandlers(void (*restore)())
{
    restoreOnExit = restore;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGSEGV, onCrashSignal);
    std::signal(SIGBUS, onCrashSignal);
    std::signal(SIGFPE, onCrashSignal);
    std::signal(SIGILL, onCrashSignal);
    std::signal(SIGABRT, onCrashSignal);
}

int pendingStopSignal() { return signalSeen; }

void holdRepeatedStopSignals(bool hold) { holdRepeats = hold ? 1 : 0; }

int repeatedStopSignal() { return repeatSeen; }

void stopWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request was made.
    if (getppid() == 1) raise(SIGTERM);
}
